// Tree compiler: XML object tree -> binary object tree (layout in TreeCompiler.h).
#include "tools/treec/TreeCompiler.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace treec {
namespace {

// An element with this tag, compared exactly and case-sensitively, goes through writeTemplate
// instead of writeNode and is never merged with another element when sources are joined.
constexpr const char* kTemplateTag = "template";
constexpr const char* kNameAttribute = "name";
constexpr const char* kIncludeTag = "include";
constexpr const char* kIncludeTemplateAttribute = "template";
constexpr size_t kMaxStrings = 65536;       // indices are unsigned 16-bit
constexpr size_t kMaxCount = 65535;         // attribute and child counts are unsigned 16-bit
constexpr size_t kMaxLength = 0x7FFFFFFF;   // pool size, body length and tree size

// True when text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(const char* text) {
    // The bytes are read as unsigned so that the mask tests and the comparison with 0x80 work for
    // bytes above 0x7F, which a signed char would hold as negative numbers.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned c = *p;
        int more = 0;
        unsigned value = 0;
        // min is the smallest value that needs a sequence of this length. A smaller decoded value
        // means an overlong form: C0 80 decodes to 0, below the 0x80 a two-byte sequence must
        // reach, and is refused.
        unsigned min = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, value = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, value = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, value = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;  // also stops at the terminator
            // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC,
            // which is above the three-byte minimum of 0x800 and outside the surrogates, so it is
            // accepted.
            value = value << 6 | (*p & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    }
    return true;
}

// Appends the low byte first, so 0x1234 becomes 34 12 on every host. Bits above the sixteenth are
// dropped without notice, so callers check counts against kMaxCount before they get here.
void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, which keeps the whole number little-endian: 0x12345678 becomes 78 56 34 12.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Compiles one source. writeNode, writeChild and writeTemplate recurse over the elements and
// append records to a byte buffer, while intern turns each text into a 16-bit index. The string
// pool therefore fills up as a side effect of writing the nodes. The strings and the error stay in
// the object, so an instance serves a single run.
class Compiler {
public:
    Compiler(const std::string& sourceName, const std::string& xml) : sourceName_(sourceName), xml_(xml) {
        // Index 0 is reserved for the empty text. A child without a "name" gets it through the
        // ordinary lookup, and the fixed zeros in the root record and in template bodies mean the
        // same thing.
        strings_.push_back("");
        index_.emplace("", 0);
    }

    // On failure out keeps its former content, because compile clears it only after every check
    // has passed; error is written only on failure.
    bool run(std::vector<uint8_t>& out, std::string& error) {
        if (!compile(out)) {
            error = error_;
            return false;
        }
        return true;
    }

private:
    bool compile(std::vector<uint8_t>& out) {
        pugi::xml_document doc;
        // Default parsing: escapes, end-of-line and attribute whitespace normalisation; comments,
        // processing instructions and the declaration are skipped; whitespace-only text dropped.
        const pugi::xml_parse_result parsed =
            doc.load_buffer(xml_.data(), xml_.size(), pugi::parse_default, pugi::encoding_utf8);
        // The parser's offset is clamped at 0 before the cast, since a negative one would turn
        // into a huge size_t.
        if (!parsed) return failAt(static_cast<size_t>(std::max<ptrdiff_t>(parsed.offset, 0)), parsed.description());

        pugi::xml_node root;
        for (pugi::xml_node node : doc.children()) {
            if (node.type() == pugi::node_element) {
                if (root) return fail(node, "a second document element; a tree has one root");
                root = node;
            } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
                return fail(node, "text outside the root element");
            }
        }
        if (!root) return failAt(xml_.size(), "no root element");
        // The root record is written as an ordinary node with a zero header, so it has no place
        // for the template layout or for a name. Both are refused here instead of being lost.
        if (std::strcmp(root.name(), kTemplateTag) == 0) return fail(root, "the root cannot be a template");
        if (root.attribute(kNameAttribute)) return fail(root, "the root takes no \"name\"");

        // The nodes go to a buffer of their own because the pool precedes them in the output, yet
        // its content is known only after the last node has been written.
        std::vector<uint8_t> nodes;
        putU16(nodes, 0);  // root record header: tag and name index, not used
        putU16(nodes, 0);
        if (!writeNode(root, nodes)) return false;

        // Pool: offset table, then the strings in order of first use.
        const size_t count = strings_.size();
        // Four bytes of offset per string, then each string with its terminator. For the two
        // strings "" and "a" this is 8 + 1 + 2 = 11.
        size_t poolSize = 4 * count;
        for (const std::string& s : strings_) poolSize += s.size() + 1;
        if (poolSize > kMaxLength || 8 + poolSize + nodes.size() > kMaxLength)
            return failAt(xml_.size(), "the compiled tree is larger than 2 GiB");
        out.clear();
        out.reserve(8 + poolSize + nodes.size());
        putU32(out, static_cast<uint32_t>(count));
        putU32(out, static_cast<uint32_t>(poolSize));
        // Offsets count from the start of the offset table, so the first string lies right behind
        // the table. With the strings "" and "a" the table holds 8 and 9.
        uint32_t offset = static_cast<uint32_t>(4 * count);
        for (const std::string& s : strings_) {
            putU32(out, offset);
            offset += static_cast<uint32_t>(s.size() + 1);
        }
        // The extra byte copies the terminating zero that c_str() guarantees, matching the + 1 in
        // the pool size and in the offsets.
        for (const std::string& s : strings_) out.insert(out.end(), s.c_str(), s.c_str() + s.size() + 1);
        out.insert(out.end(), nodes.begin(), nodes.end());
        return true;
    }

    // Ordinary node of element: flag 0, attributes but "name", children.
    bool writeNode(pugi::xml_node element, std::vector<uint8_t>& out) {
        out.push_back(0);
        // pugixml accepts an attribute that is given twice, so the repetition has to be caught
        // here. The test comes before "name" is skipped, so a doubled "name" is refused as well.
        std::unordered_set<std::string> seen;
        std::vector<uint16_t> pairs;
        for (pugi::xml_attribute a : element.attributes()) {
            if (!seen.insert(a.name()).second)
                return fail(element, std::string("attribute \"") + a.name() + "\" given twice");
            // The name is not part of the node: writeChild puts it into the child record ahead of
            // the node.
            if (std::strcmp(a.name(), kNameAttribute) == 0) continue;
            uint16_t name = 0;
            uint16_t value = 0;
            if (!intern(element, a.name(), name) || !intern(element, a.value(), value)) return false;
            pairs.push_back(name);
            pairs.push_back(value);
        }
        // pairs holds two entries per attribute, hence the halving. The check must come before
        // putU16, which would cut 65536 down to 0.
        if (pairs.size() / 2 > kMaxCount) return fail(element, "more than 65535 attributes");
        putU16(out, static_cast<uint32_t>(pairs.size() / 2));
        for (uint16_t index : pairs) putU16(out, index);

        // The children are gathered first because their count stands in front of their records.
        // Comments never get here, and text is an error, so the count covers elements only.
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node child : element.children()) {
            if (child.type() == pugi::node_element) {
                children.push_back(child);
            } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                return fail(child, "text content; values are written as attributes");
            }
        }
        if (children.size() > kMaxCount) return fail(element, "more than 65535 children");
        putU16(out, static_cast<uint32_t>(children.size()));
        for (pugi::xml_node child : children) {
            if (!writeChild(child, out)) return false;
        }
        return true;
    }

    // Child record: tag, name, then an ordinary or a template node.
    bool writeChild(pugi::xml_node element, std::vector<uint8_t>& out) {
        uint16_t tag = 0;
        uint16_t name = 0;
        // A missing "name" attribute reads as an empty string in pugixml and so gets index 0. Tag
        // and name are interned before the node's own texts, which fixes their place in the pool's
        // order of first use.
        if (!intern(element, element.name(), tag) || !intern(element, element.attribute(kNameAttribute).value(), name))
            return false;
        putU16(out, tag);
        putU16(out, name);
        if (std::strcmp(element.name(), kTemplateTag) != 0) return writeNode(element, out);
        return writeTemplate(element, out);
    }

    // Template node: flag 1, instance tag, body length, body (tag, name 0, ordinary node).
    bool writeTemplate(pugi::xml_node holder, std::vector<uint8_t>& out) {
        pugi::xml_node body;
        for (pugi::xml_attribute a : holder.attributes()) {
            if (std::strcmp(a.name(), kNameAttribute) != 0)
                return fail(holder, std::string("a template takes only \"name\", not \"") + a.name() + "\"");
        }
        for (pugi::xml_node child : holder.children()) {
            if (child.type() == pugi::node_element) {
                if (body) return fail(child, "a template holds exactly one element, found a second");
                body = child;
            } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                return fail(child, "text content in a template");
            }
        }
        if (!body) return fail(holder, "a template holds exactly one element, found none");
        // The body is written with writeNode, which knows no template layout, so a template
        // directly inside a template could not be represented. Templates deeper inside the body
        // are fine, as they pass through writeChild.
        if (std::strcmp(body.name(), kTemplateTag) == 0)
            return fail(body, "a template's instance tag cannot be \"template\"");
        if (body.attribute(kNameAttribute))
            return fail(body, "the element of a template takes no \"name\" (name the template instead)");

        uint16_t tag = 0;
        if (!intern(body, body.name(), tag)) return false;
        // The body is built separately because its length is written in front of it. Its texts
        // still go into the shared pool, so its indices are valid for the whole tree.
        std::vector<uint8_t> bytes;
        putU16(bytes, tag);
        putU16(bytes, 0);
        if (!writeNode(body, bytes)) return false;
        if (bytes.size() > kMaxLength) return fail(holder, "a template body larger than 2 GiB");
        out.push_back(1);
        putU16(out, tag);
        // The length covers the body's tag, its zero name and the node. A body without attributes
        // and children takes 2 + 2 + 1 + 2 + 2 = 9 bytes. The instance tag stands both before the
        // length and inside the body.
        putU32(out, static_cast<uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    }

    // Returns the index of a text, adding it on first use. Equal texts share one entry whether
    // they are tags, names, attribute names or values. The element at serves only to locate an
    // error.
    bool intern(pugi::xml_node at, const char* text, uint16_t& index) {
        const auto found = index_.find(text);
        if (found != index_.end()) {
            index = found->second;
            return true;
        }
        if (!isUtf8(text)) return fail(at, "text that is not valid UTF-8");
        // Checked before the cast below: with 65536 entries, the empty one included, the last
        // index is 65535 and a further one would wrap to 0.
        if (strings_.size() == kMaxStrings) return fail(at, "more than 65536 distinct texts");
        index = static_cast<uint16_t>(strings_.size());
        strings_.push_back(text);
        index_.emplace(text, index);
        return true;
    }

    bool fail(pugi::xml_node at, const std::string& reason) {
        return failAt(static_cast<size_t>(std::max<ptrdiff_t>(at.offset_debug(), 0)), reason);
    }

    bool failAt(size_t offset, const std::string& reason) {
        offset = std::min(offset, xml_.size());
        const size_t line = 1 + static_cast<size_t>(std::count(xml_.begin(), xml_.begin() + static_cast<ptrdiff_t>(offset), '\n'));
        error_ = sourceName_ + ":" + std::to_string(line) + ": error: " + reason;
        return false;
    }

    // Held by reference, so both texts must outlive the compiler. compileTree uses it as a
    // temporary within one expression, which keeps its arguments alive long enough.
    const std::string& sourceName_;
    const std::string& xml_;
    std::vector<std::string> strings_;
    // Maps each text to its position in strings_. intern adds to both together, and neither ever
    // shrinks.
    std::unordered_map<std::string, uint16_t> index_;
    std::string error_;
};

// 1-based line of a byte offset of a text.
size_t lineAt(const std::string& xml, ptrdiff_t offset) {
    const size_t at = std::min(static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)), xml.size());
    return 1 + static_cast<size_t>(std::count(xml.begin(), xml.begin() + static_cast<ptrdiff_t>(at), '\n'));
}

// The document element of a source already checked by compileTree.
pugi::xml_node documentElement(pugi::xml_document& doc) {
    for (pugi::xml_node node : doc.children()) {
        if (node.type() == pugi::node_element) return node;
    }
    return pugi::xml_node();
}

bool sameObject(pugi::xml_node a, pugi::xml_node b) {
    // An absent name compares as empty, so two unnamed elements with the same tag count as the
    // same object and their content is merged.
    return std::strcmp(a.name(), b.name()) == 0 &&
           std::strcmp(a.attribute(kNameAttribute).value(), b.attribute(kNameAttribute).value()) == 0;
}

// Merges the later source's element `from` into the tree's element `into` (see compileTrees).
bool mergeInto(pugi::xml_node into, pugi::xml_node from, const SourceFile& source, std::string& error) {
    const auto fail = [&](pugi::xml_node at, const std::string& reason) {
        error = source.name + ":" + std::to_string(lineAt(source.xml, at.offset_debug())) + ": error: " + reason;
        return false;
    };
    for (pugi::xml_attribute a : from.attributes()) {
        pugi::xml_attribute there = into.attribute(a.name());
        // An attribute repeated with the same value is harmless. A different value is an error, so
        // the order of the sources never silently decides between two values.
        if (!there) {
            into.append_attribute(a.name()).set_value(a.value());
        } else if (std::strcmp(there.value(), a.value()) != 0) {
            return fail(from, std::string("attribute \"") + a.name() + "\" is \"" + a.value() +
                                  "\" here and \"" + there.value() + "\" in an earlier file");
        }
    }
    // Only what earlier sources gave can take a merge.
    std::vector<pugi::xml_node> earlier;
    // This list is taken before anything is appended. Two children of the same tag and name within
    // one later source therefore stay two elements, as they would in a source compiled alone.
    for (pugi::xml_node child : into.children()) {
        if (child.type() == pugi::node_element) earlier.push_back(child);
    }
    for (pugi::xml_node child : from.children()) {
        if (child.type() != pugi::node_element) continue;
        pugi::xml_node match;
        // Templates are always appended, even when the name exists already, which leaves both in
        // the tree with the later one behind the earlier.
        if (std::strcmp(child.name(), kTemplateTag) != 0) {
            for (pugi::xml_node candidate : earlier) {
                if (!sameObject(candidate, child)) continue;
                // The search goes on after the first hit so that a second candidate is noticed;
                // joining with whichever came first would be arbitrary.
                if (match) {
                    return fail(child, std::string("<") + child.name() + " name=\"" +
                                           child.attribute(kNameAttribute).value() +
                                           "\"> could join two elements of earlier files");
                }
                match = candidate;
            }
        }
        if (!match) {
            into.append_copy(child);
        } else if (!mergeInto(match, child, source, error)) {
            return false;
        }
    }
    return true;
}

// The templates of a source by name, a later one replacing an earlier one as at load.
void collectTemplates(pugi::xml_node element, std::map<std::string, pugi::xml_node>& templates) {
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), kTemplateTag) == 0) templates[child.attribute(kNameAttribute).value()] = child;
        collectTemplates(child, templates);
    }
}

void collectIncludes(pugi::xml_node element, std::vector<pugi::xml_node>& includes) {
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), kIncludeTag) == 0) {
            includes.push_back(child);
        } else {
            collectIncludes(child, includes);
        }
    }
}

// Replaces each <include template="N"/> of a source by copies of the children of template N's
// inner element and gives its parent the inner element's attributes it lacks (see compileTrees).
bool expandIncludes(pugi::xml_node root, const std::map<std::string, pugi::xml_node>& templates,
                    const SourceFile& source, std::string& error) {
    // The includes are collected before any is replaced, because the loop below inserts and
    // removes nodes in the same tree.
    std::vector<pugi::xml_node> includes;
    collectIncludes(root, includes);
    for (pugi::xml_node include : includes) {
        const std::string name = include.attribute(kIncludeTemplateAttribute).value();
        const auto fail = [&](const std::string& reason) {
            error = source.name + ":" + std::to_string(lineAt(source.xml, include.offset_debug())) +
                    ": error: <include template=\"" + name + "\"> " + reason;
            return false;
        };
        const auto found = templates.find(name);
        if (found == templates.end()) return fail("names no template");
        pugi::xml_node inner;
        // compileTree has accepted every source before this runs, so a template is known to hold
        // one element, and that element has no "name" that could pass to the parent.
        for (pugi::xml_node child : found->second.children()) {
            if (child.type() == pugi::node_element) inner = child;
        }
        std::vector<pugi::xml_node> nested;
        collectIncludes(inner, nested);
        // Includes go one level deep. This also ends the case of a template that includes itself,
        // since its own include is found here.
        if (!nested.empty()) return fail("names a template that includes another");
        pugi::xml_node parent = include.parent();
        for (pugi::xml_attribute a : inner.attributes()) {
            // The parent's own value wins: with w="5" on the parent and w="9" h="2" on the inner
            // element, the parent ends up with w="5" h="2".
            if (!parent.attribute(a.name())) parent.append_attribute(a.name()).set_value(a.value());
        }
        for (pugi::xml_node child : inner.children()) {
            // Inserting each copy in front of the include keeps the children's order and puts them
            // exactly where the include stood. The include marks that place, so it is removed only
            // afterwards.
            if (child.type() == pugi::node_element) parent.insert_copy_before(child, include);
        }
        parent.remove_child(include);
    }
    return true;
}

}  // namespace

bool compileTrees(const std::vector<SourceFile>& sources, std::vector<uint8_t>& out,
                  std::string& error) {
    if (sources.empty()) {
        error = "no source";
        return false;
    }
    for (const SourceFile& source : sources) {
        // Each source is first compiled alone, so that its errors carry its own name and line and
        // the later steps can rely on its form. Every pass overwrites out, so its content counts
        // only when the function returns true; for a single source it is already the result.
        if (!compileTree(source.name, source.xml, out, error)) return false;
    }
    if (sources.size() == 1) return true;
    // The node handles in templates point into these documents, so all of them must live until the
    // includes are expanded and merged. Holding them by pointer keeps them in place when the
    // vector grows.
    std::vector<std::unique_ptr<pugi::xml_document>> docs;
    std::map<std::string, pugi::xml_node> templates;
    for (const SourceFile& source : sources) {
        docs.push_back(std::make_unique<pugi::xml_document>());
        // The result is not tested because the same text has just been parsed with the same
        // options.
        docs.back()->load_buffer(source.xml.data(), source.xml.size(), pugi::parse_default, pugi::encoding_utf8);
        collectTemplates(documentElement(*docs.back()), templates);
    }
    // This runs only after the templates of all sources are collected, so an include can name a
    // template from a later source. It comes before merging so that an error still belongs to a
    // single source.
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!expandIncludes(documentElement(*docs[i]), templates, sources[i], error)) return false;
    }
    pugi::xml_document joined;
    for (size_t i = 0; i < sources.size(); ++i) {
        const pugi::xml_node root = documentElement(*docs[i]);
        if (i == 0) {
            joined.append_copy(root);
        } else if (!mergeInto(documentElement(joined), root, sources[i], error)) {
            return false;
        }
    }
    // The joined tree is written as text and compiled like any source, which applies the limits on
    // strings, counts and size to the whole. An error found at this stage refers to the joined
    // text, not to a line of one source.
    std::ostringstream text;
    joined.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return compileTree(sources.front().name + " (joined)", text.str(), out, error);
}

bool compileTree(const std::string& sourceName, const std::string& xml, std::vector<uint8_t>& out,
                 std::string& error) {
    return Compiler(sourceName, xml).run(out, error);
}

bool readFile(const std::string& path, std::string& text) {
    // Binary mode keeps line ends as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The bytes go to a neighbouring file that is renamed at the end, so a failed write leaves
    // whatever was at path untouched. Being in the same directory, the file needs no move between
    // file systems.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so the stream is tested only after it. The same test
        // also catches a file that could not be opened.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace treec
