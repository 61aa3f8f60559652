// Build-time check of the interface description (DescriptionCheck.h).
#include "tools/treec/DescriptionCheck.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace treec {

namespace {

// A tree of object names: what the loader would build, names only. Siblings may share a name.
struct NameNode {
    std::string name;
    std::vector<std::unique_ptr<NameNode>> children;

    NameNode* child(const std::string& n, bool create) {
        for (auto& c : children) {
            if (c->name == n) return c.get();
        }
        if (!create) return nullptr;
        children.push_back(std::make_unique<NameNode>());
        children.back()->name = n;
        return children.back().get();
    }
    // Every node reached by following the dotted names from here (siblings of one name all count).
    bool resolves(const std::vector<std::string>& path, size_t at = 0) const {
        if (at == path.size()) return true;
        for (const auto& c : children) {
            if (c->name == path[at] && c->resolves(path, at + 1)) return true;
        }
        return false;
    }
    bool containsName(const std::string& n) const {
        for (const auto& c : children) {
            if (c->name == n || c->containsName(n)) return true;
        }
        return false;
    }
    const NameNode* find(const std::string& n) const {
        for (const auto& c : children) {
            if (c->name == n) return c.get();
            if (const NameNode* f = c->find(n)) return f;
        }
        return nullptr;
    }
};

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    if (!s.empty() && s.back() == sep) out.emplace_back();
    return out;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

size_t lineOf(const std::string& text, ptrdiff_t offset) {
    const size_t at = std::min(static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)), text.size());
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\n'));
}

// Levenshtein distance, cut off above 3.
int editDistance(const std::string& a, const std::string& b) {
    if (a.size() > b.size() + 3 || b.size() > a.size() + 3) return 4;
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

void addNames(const pugi::xml_node& element, NameNode& node) {
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || std::string(c.name()) == "template") continue;
        addNames(c, *node.child(c.attribute("name").value(), true));
    }
}

// The second word of every line whose first word is one of kinds: the colours and series of a
// palette source, the ranges of a set.txt ("-", the default range, as the empty name).
std::set<std::string> declaredNames(const std::string& text, const std::set<std::string>& kinds) {
    std::set<std::string> names;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kinds.count(kind)) names.insert(name == "-" ? std::string() : name);
    }
    return names;
}

class Checker {
public:
    explicit Checker(const DescriptionInputs& in) : in_(in) {}

    DescriptionReport run() {
        loadFactory();
        loadStates();
        loadAttributeNames();
        for (const auto& [name, text] : in_.palettes) palettes_[name] = declaredNames(text, {"colour", "series"});
        for (const auto& [name, text] : in_.imageSets) ranges_[name] = declaredNames(text, {"range"});
        pugi::xml_document shared;
        if (!shared.load_string(in_.shared.xml.c_str())) {
            report_.errors.push_back(in_.shared.name + ":1: error: the shared tree does not parse");
            return report_;
        }
        addNames(shared.document_element(), sharedRoot_);
        collectProcesses(shared.document_element());

        std::vector<std::unique_ptr<pugi::xml_document>> docs;
        for (const SourceFile& source : in_.uiSources) {
            auto doc = std::make_unique<pugi::xml_document>();
            const pugi::xml_parse_result parsed = doc->load_string(source.xml.c_str());
            if (!parsed) {
                report_.errors.push_back(source.name + ":" + std::to_string(lineOf(source.xml, parsed.offset)) +
                                         ": error: " + parsed.description());
                return report_;
            }
            addNames(doc->document_element(), uiRoot_);
            collectTemplatesAndStates(doc->document_element());
            docs.push_back(std::move(doc));
        }
        for (size_t i = 0; i < docs.size(); ++i) {
            source_ = &in_.uiSources[i];
            checkChildren(docs[i]->document_element(), {});
        }
        return report_;
    }

private:
    // The path of names from the root to an element, to follow relative paths.
    using Trail = std::vector<std::string>;

    void error(const pugi::xml_node& at, const std::string& reason) {
        report_.errors.push_back(where(at) + ": error: " + reason);
    }
    void warning(const pugi::xml_node& at, const std::string& reason) {
        report_.warnings.push_back(where(at) + ": warning: " + reason);
    }
    std::string where(const pugi::xml_node& at) const {
        return source_->name + ":" + std::to_string(lineOf(source_->xml, at.offset_debug()));
    }

    // Every quoted tag of the factory's tag list; the tags that have a row.
    void loadFactory() {
        const std::string& text = in_.factoryTable;
        const size_t rows = text.find("kFactoryTable[]");
        static const std::regex quoted("\"([a-z]+:[A-Za-z0-9-]+|font|imageset|palette|brushset)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it) {
            const std::string tag = (*it)[1];
            (static_cast<size_t>(it->position()) < rows ? tags_ : rowTags_).insert(tag);
        }
    }

    // State names that code switches: string literals given to the state operations
    // (setState, unsetState, isStateSet, ... ( [CString(] "name" ).
    void loadStates() {
        static const std::set<std::string> operations{"setState", "unsetState", "isStateSet", "setStateFlag",
                                                      "toggleState"};
        for (const std::string& text : in_.stateSources) {
            for (size_t at = text.find("State"); at != std::string::npos; at = text.find("State", at + 5)) {
                size_t begin = at;
                while (begin > 0 && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '_')) --begin;
                size_t end = at + 5;
                while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
                if (operations.count(text.substr(begin, end - begin)) == 0 || end >= text.size() || text[end] != '(') continue;
                size_t i = end + 1;
                while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
                if (text.compare(i, 8, "CString(") == 0) i += 8;
                if (i >= text.size() || text[i] != '"') continue;
                const size_t close = text.find('"', i + 1);
                if (close != std::string::npos) states_.insert(text.substr(i + 1, close - i - 1));
            }
        }
    }

    // Attribute names that code reads or writes: the hyphenated string literals of the code
    // (two words at least, as every attribute the views read is named).
    void loadAttributeNames() {
        static const std::regex quoted("\"([a-z][a-z0-9]*(-[a-z0-9]+)+)\"");
        for (const std::string& text : in_.stateSources) {
            for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it) {
                codeAttributes_.insert((*it)[1]);
            }
        }
    }

    void collectTemplatesAndStates(const pugi::xml_node& element) {
        for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            if (std::string(c.name()) == "template") templates_.insert(c.attribute("name").value());
            // States the description itself switches: view commands name them (space-separated
            // lists), state switches by their state data.
            for (const char* attr : {"set-state", "unset-state", "toggle-state"}) {
                std::istringstream names(c.attribute(attr).value());
                for (std::string n; names >> n;) states_.insert(n);
            }
            if (std::string(c.name()) == "ui:state-data") states_.insert(c.attribute("name").value());
            collectTemplatesAndStates(c);
        }
    }

    // The process definitions' subtrees of the shared tree: what "plugin.<process>..." reaches.
    void collectProcesses(const pugi::xml_node& element) {
        for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            if (std::string(c.name()) == "template" && std::string(c.attribute("name").value()) == "plugin") {
                // The per-instance template: its inner element is the instance "plugin".
                for (pugi::xml_node inner = c.first_child(); inner; inner = inner.next_sibling()) {
                    if (inner.type() == pugi::node_element) addNames(inner, instance_);
                }
            }
            if (std::string(c.name()) == "audio:process-def") {
                auto node = std::make_unique<NameNode>();
                node->name = c.attribute("name").value();
                addNames(c, *node);
                processes_.push_back(std::move(node));
            }
            collectProcesses(c);
        }
    }

    void checkChildren(const pugi::xml_node& element, const Trail& trail) {
        for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            if (std::string(c.name()) == "template") {
                // A template's inner element stands for an object created later: no trail.
                const bool outer = inTemplate_;
                inTemplate_ = true;
                for (pugi::xml_node inner = c.first_child(); inner; inner = inner.next_sibling()) {
                    if (inner.type() != pugi::node_element) continue;
                    checkElement(inner, {});
                    checkChildren(inner, {});
                }
                inTemplate_ = outer;
                continue;
            }
            if (std::string(c.name()) == "include") {
                // Stands for the children of the template it names, checked where it is written.
                const std::string name = c.attribute("template").value();
                if (templates_.count(name) == 0) error(c, "<include> names '" + name + "', which is no template");
                continue;
            }
            Trail next = trail;
            next.push_back(c.attribute("name").value());
            checkElement(c, next);
            checkChildren(c, next);
        }
    }

    void checkElement(const pugi::xml_node& e, const Trail& trail) {
        const std::string tag = e.name();
        if (tags_.count(tag) == 0) {
            error(e, "unknown type tag '" + tag + "'");
        } else if (rowTags_.count(tag) == 0) {
            warning(e, "type tag '" + tag + "' has no factory row yet (a plain object is built)");
        }
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            const std::string name = a.name();
            const std::string value = a.value();
            if (name == "name") continue;
            checkAttributeName(e, name);
            checkPaths(e, trail, name, value);
            // A shared attribute's default is one of the names its "valid-values" allow.
            if (tag == "core:shared-attribute" && name == "valid-values" && startsWith(value, "shared::") &&
                endsWith(value, "*")) {
                checkPath(e, trail, "def-value", value.substr(0, value.size() - 1) + e.attribute("def-value").value());
            }
            if (endsWith(name, "-tag")) checkTemplate(e, name, value);
            if (tag == "ui:param-data" && name == "value" && endsWith(e.attribute("attr").value(), "-tag")) {
                checkTemplate(e, e.attribute("attr").value(), value);
            }
            if (name.find("color") != std::string::npos && name != "color-state") {
                // One absolute name, or several separated by blanks.
                std::istringstream words(value);
                for (std::string word; words >> word;) {
                    if (startsWith(word, "/")) checkColour(e, name, word.substr(1));
                }
            }
        }
        // A number in "color" is a colour index (surface layers), not a name. A colour slot's
        // "color" is a suffix of its view's base colour (an absolute name when it starts with "/").
        static const std::regex number("^-?[0-9]+$");
        if (tag == "ui:view-color-slot") {
            const std::string slot = e.attribute("color").value();
            const std::string base = e.parent().attribute("color").value();
            if (startsWith(slot, "/")) {
                checkColour(e, "color", slot.substr(1));
            } else if (!base.empty() && base.find('{') == std::string::npos) {
                checkColour(e, "color", base + slot);
            }
        } else if (const char* color = e.attribute("color").value();
                   *color != 0 && std::string(color).find('{') == std::string::npos && !std::regex_match(color, number)) {
            checkColour(e, "color", color);
            checkColourVariants(e, color);
        }
        if (!e.attribute("image-set-range").empty()) checkRange(e);
        if (tag == "ui:view-state" && !e.attribute("state-name").empty()) checkState(e);
    }

    // Plain paths and the object paths inside "{...}" expressions.
    void checkPaths(const pugi::xml_node& e, const Trail& trail, const std::string& attr, const std::string& value) {
        if (value.empty()) return;
        if (attr == "if") {
            checkConditionBridges(e, trail, value);
            return;
        }
        if (value.front() == '{') {
            // "{[?][*]/path attribute}" and "{[?]path}": the object path is checked; anything
            // else is built at run time.
            static const std::regex expression(R"(^\{\??(?:\*?/)?(\S+?)(?: [A-Za-z0-9_?-]+)?\}$)");
            std::smatch m;
            if (std::regex_match(value, m, expression)) {
                checkPath(e, trail, attr, m[1]);
            } else if (value.find("shared::") != std::string::npos || value.find("ui.") != std::string::npos) {
                warning(e, "'" + attr + "' is built at run time ('" + value + "'): not checked");
            }
            return;
        }
        if (value.find('{') != std::string::npos || value.find(' ') != std::string::npos) return;
        checkPath(e, trail, attr, value);
    }

    // A state switch's condition: groups split at "|", conditions at "&"; the bridge path of
    // each condition stands before its "=" (after it only values), without a trailing "!" or
    // an element offset in brackets. A condition without "=" reads the switch's own bridge.
    void checkConditionBridges(const pugi::xml_node& e, const Trail& trail, const std::string& value) {
        auto trim = [](std::string s) {
            const size_t first = s.find_first_not_of(" \t\r\n");
            if (first == std::string::npos) return std::string();
            return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
        };
        for (const std::string& group : split(value, '|')) {
            for (const std::string& condition : split(group, '&')) {
                const size_t equals = condition.find_first_not_of('=') == std::string::npos
                                          ? std::string::npos
                                          : condition.find('=', condition.find_first_not_of('='));
                if (equals == std::string::npos) continue;
                std::string bridge = trim(condition.substr(0, equals));
                if (!bridge.empty() && bridge.back() == '!') bridge = trim(bridge.substr(0, bridge.size() - 1));
                if (const size_t open = bridge.find('['); open != std::string::npos && bridge.find(']', open) != std::string::npos) {
                    bridge = trim(bridge.substr(0, open));
                }
                if (!bridge.empty()) checkPath(e, trail, "if", bridge);
            }
        }
    }

    void checkPath(const pugi::xml_node& e, const Trail& trail, const std::string& attr, const std::string& path) {
        if (path.find('{') != std::string::npos) return;  // a nested substitution: run time only
        if (startsWith(path, "shared::")) {
            // "shared::PATH*" (a shared attribute's "valid-values"): the names below PATH.
            std::string named = path.substr(8);
            if (!named.empty() && named.back() == '*') {
                named.pop_back();
                if (!named.empty() && named.back() == '.') named.pop_back();
            }
            if (!sharedRoot_.resolves(split(named, '.'))) {
                error(e, "'" + attr + "' names '" + path + "', which the shared tree does not hold");
            }
        } else if (startsWith(path, "ui.")) {
            if (!uiRoot_.resolves(split(path, '.'))) {
                error(e, "'" + attr + "' names '" + path + "', which the interface description does not hold");
            }
        } else if (startsWith(path, "plugin.")) {
            checkAudioPath(e, attr, path);
        } else if (!inTemplate_ && !trail.empty() && path.find("..") == std::string::npos &&
                   (path.front() == '^' || (path.front() == '.' && path.size() > 1))) {
            checkRelative(e, trail, attr, path);
        }
    }

    void checkAudioPath(const pugi::xml_node& e, const std::string& attr, const std::string& path) {
        // A spectrum process publishes its secondary spectrum under its path followed by "-sec".
        static const std::string kSecondary = "-sec";
        if (startsWith(attr, "viz-name") && path.size() > kSecondary.size() &&
            path.compare(path.size() - kSecondary.size(), kSecondary.size(), kSecondary) == 0) {
            checkAudioPath(e, attr, path.substr(0, path.size() - kSecondary.size()));
            return;
        }
        std::vector<std::string> names = split(path, '.');
        names.erase(names.begin());  // "plugin", the instance
        if (instance_.resolves(names)) return;
        for (const auto& process : processes_) {
            if (!names.empty() && process->name == names[0] &&
                process->resolves(std::vector<std::string>(names.begin() + 1, names.end()))) {
                return;
            }
        }
        for (const auto& process : processes_) {
            if (!names.empty() && (process->name == names.back() || process->containsName(names.back()))) {
                warning(e, "'" + attr + "' names '" + path + "', found by its last name only");
                return;
            }
        }
        error(e, "'" + attr + "' names the audio object '" + path + "', which no process definition holds");
    }

    // "^name", "^^", ".name": followed from the element, or from its parent (commands and states
    // name targets from their view).
    void checkRelative(const pugi::xml_node& e, const Trail& trail, const std::string& attr, const std::string& path) {
        if (resolvesFrom(trail, path)) return;
        Trail parent = trail;
        parent.pop_back();
        if (resolvesFrom(parent, path)) return;
        warning(e, "'" + attr + "' follows '" + path + "', which the sources do not hold here");
    }
    bool resolvesFrom(Trail at, const std::string& path) const {
        size_t i = 0;
        while (i < path.size() && path[i] == '^') {
            if (at.empty()) return false;
            at.pop_back();
            ++i;
        }
        if (i < path.size() && path[i] == '.') ++i;
        if (i < path.size()) {
            for (const std::string& n : split(path.substr(i), '.')) at.push_back(n);
        }
        return uiRoot_.resolves(at);
    }

    void checkTemplate(const pugi::xml_node& e, const std::string& attr, const std::string& value) {
        if (value.empty() || value.find('{') != std::string::npos) return;
        if (templates_.count(value) || tags_.count(value)) return;
        error(e, "'" + attr + "' names '" + value + "', which is neither a template nor a type tag");
    }

    // The palettes that lack a colour, "'A', 'B'"; empty when all hold it. A name built at run
    // time ("Band{n}") stands for every name its literal parts make with some text in place of
    // each "{...}": a palette holds it when it holds one such name.
    std::string lacking(const std::string& colour) const {
        std::string out;
        if (colour.find('{') == std::string::npos) {
            for (const auto& [palette, names] : palettes_) {
                if (names.count(colour) == 0) out += (out.empty() ? "'" : ", '") + palette + "'";
            }
            return out;
        }
        std::string expression;
        for (size_t i = 0; i < colour.size(); ++i) {
            const size_t close = colour[i] == '{' ? colour.find('}', i) : std::string::npos;
            if (close != std::string::npos) {
                expression += ".+";
                i = close;
            } else {
                if (std::strchr(".^$|()[]{}*+?\\", colour[i]) != nullptr) expression += '\\';
                expression += colour[i];
            }
        }
        const std::regex pattern(expression);
        for (const auto& [palette, names] : palettes_) {
            const bool has = std::any_of(names.begin(), names.end(),
                                         [&](const std::string& n) { return std::regex_match(n, pattern); });
            if (!has) out += (out.empty() ? "'" : ", '") + palette + "'";
        }
        return out;
    }

    void checkColour(const pugi::xml_node& e, const std::string& attr, const std::string& colour) {
        const std::string missing = lacking(colour);
        if (!missing.empty()) error(e, "'" + attr + "' names the colour '" + colour + "', which palettes " + missing + " lack");
    }

    // "<base>_<variant>" for every colour state of the view's own view states.
    void checkColourVariants(const pugi::xml_node& e, const std::string& base) {
        for (pugi::xml_node s = e.first_child(); s; s = s.next_sibling()) {
            if (std::string(s.name()) != "ui:view-state") continue;
            const std::string variant = s.attribute("color-state").value();
            if (variant.empty() || variant.front() == '/' || variant.find('{') != std::string::npos) continue;
            const std::string missing = lacking(base + "_" + variant);
            if (!missing.empty()) {
                error(s, "state '" + std::string(s.attribute("state-name").value()) + "' needs the colour '" + base +
                             "_" + variant + "', which palettes " + missing + " lack");
            }
        }
    }

    void checkRange(const pugi::xml_node& e) {
        const std::string range = e.attribute("image-set-range").value();
        if (range.find('{') != std::string::npos) return;
        pugi::xml_node holder = e;
        while (holder && holder.attribute("image-set").empty()) holder = holder.parent();
        const std::string set = holder ? holder.attribute("image-set").value() : std::string();
        if (!startsWith(set, "shared::is.")) {
            if (!set.empty()) warning(e, "range '" + range + "' of the image set '" + set + "': not checked");
            return;
        }
        const auto found = ranges_.find(set.substr(11));
        if (found == ranges_.end()) return;  // the set itself is reported by the path check
        if (found->second.count(range) == 0) {
            error(e, "image set '" + set + "' has no range '" + range + "'");
        }
    }

    // An attribute that no code names but that is one or two edits from a name the code reads
    // is a misspelling: the view would never see it.
    void checkAttributeName(const pugi::xml_node& e, const std::string& name) {
        if (codeAttributes_.count(name) || name.find('-') == std::string::npos) return;
        for (const std::string& known : codeAttributes_) {
            if (editDistance(name, known) <= 2) {
                error(e, "attribute '" + name + "' is read by no code (did you mean '" + known + "'?)");
                return;
            }
        }
    }

    void checkState(const pugi::xml_node& e) {
        const std::string state = e.attribute("state-name").value();
        if (states_.count(state)) return;
        for (const std::string& known : states_) {
            if (editDistance(state, known) <= 2) {
                error(e, "view state '" + state + "' is never switched (did you mean '" + known + "'?)");
                return;
            }
        }
        warning(e, "view state '" + state + "' is not switched by name anywhere the check reads");
    }

    const DescriptionInputs& in_;
    const SourceFile* source_ = nullptr;
    bool inTemplate_ = false;  // relative paths inside templates depend on where they are created
    DescriptionReport report_;
    std::set<std::string> tags_, rowTags_, templates_, states_, codeAttributes_;
    std::map<std::string, std::set<std::string>> palettes_, ranges_;
    NameNode sharedRoot_, uiRoot_, instance_;
    std::vector<std::unique_ptr<NameNode>> processes_;
};

}  // namespace

DescriptionReport checkDescription(const DescriptionInputs& inputs) { return Checker(inputs).run(); }

bool loadDescriptionInputs(const std::string& sourceRoot, const std::vector<std::string>& uiSources,
                           DescriptionInputs& in, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path root = sourceRoot;
    auto read = [&](const fs::path& path, std::string& text) {
        if (readFile(path.string(), text)) return true;
        error = path.string() + ": error: cannot read the file (" + std::strerror(errno) + ")";
        return false;
    };
    for (const std::string& name : uiSources) {
        in.uiSources.push_back(SourceFile{name, std::string()});
        if (!read(name, in.uiSources.back().xml)) return false;
    }
    in.shared.name = (root / "Content/SharedData.xml").string();
    if (!read(in.shared.name, in.shared.xml) || !read(root / "Plugin/FactoryTable.cpp", in.factoryTable)) return false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / "Gfx/Palettes", ec)) {
        if (entry.path().extension() != ".txt") continue;
        if (!read(entry.path(), in.palettes[entry.path().stem().string()])) return false;
    }
    for (const auto& entry : fs::directory_iterator(root / "Gfx/Imagesets", ec)) {
        const fs::path set = entry.path() / "set.txt";
        if (!fs::exists(set)) continue;
        if (!read(set, in.imageSets[entry.path().filename().string()])) return false;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root / "Sources/UI", ec)) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        in.stateSources.emplace_back();
        if (!read(entry.path(), in.stateSources.back())) return false;
    }
    if (ec) {
        error = sourceRoot + ": error: cannot read the skin or code folders (" + ec.message() + ")";
        return false;
    }
    return true;
}

}  // namespace treec
