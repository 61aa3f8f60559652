// Preset compiler: preset sources -> "abnk" / "alst" chunks (source form in PresetCompiler.h).
#include "tools/presetc/PresetCompiler.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CObject.h"

namespace presetc {

using qel::CAudioParamDef;
using qel::CAudioParamInfo;
using qel::CString;

namespace {

// The tag keeps its prefix because pugixml matches element names as written and does not resolve
// namespaces; readRegistries puts it behind "//" to find such elements at any depth.
constexpr const char* kRegistryTag = "audio:param-registry";

// Works on a copy because narrow() changes the string it is called on. The length is read after
// narrowing, so it counts the bytes of the narrow form.
std::string text(const CString& s) {
    CString copy = s;
    if (copy.isWide()) copy.narrow();
    return std::string(copy.narrowData(), static_cast<size_t>(copy.length()));
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The message entry of an error record (entry 0), destroying the record.
std::string takeMessage(qel::CError* err) {
    // The text is copied out before destroy() ends the record's life. A null or empty record still
    // gives a usable reason, "failed".
    std::string message = err != nullptr && err->count() > 0 ? text(err->entry(0)) : "failed";
    qel::CError::destroy(err);
    return message;
}

// Splits at every separator, keeping empty pieces.
std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        // "a;;b" gives "a", "" and "b", and an empty string gives one empty piece, so the result
        // has at least one entry.
        pieces.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

// Splits at blanks, dropping empty pieces.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The whole token has to be a finite number: "1.5x" is refused because parsing stops before the
// end. std::from_chars ignores the locale, so the decimal point is the same on every build
// machine. It takes no leading '+', hence the skip, and it does accept "inf" and "nan", which the
// last test turns away.
bool parseNumber(const std::string& token, double& value) {
    if (token.empty()) return false;
    const char* first = token.data();
    const char* last = first + token.size();
    if (*first == '+') ++first;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

// Line of a byte offset of the source text (1-based).
int lineOf(const std::string& xml, ptrdiff_t offset) {
    if (offset < 0) return 0;
    const size_t end = std::min(static_cast<size_t>(offset), xml.size());
    return 1 + static_cast<int>(std::count(xml.begin(), xml.begin() + static_cast<ptrdiff_t>(end), '\n'));
}

// "<source>:<line>: error: <reason>", the line of the byte offset in the source.
std::string errorAt(const std::string& sourceName, const std::string& xml, ptrdiff_t offset,
                    const std::string& reason) {
    return sourceName + ":" + std::to_string(lineOf(xml, offset)) + ": error: " + reason;
}

// Parses a source; false with "<source>:<line>: error: <reason>" when it is not well-formed.
bool parseSource(const std::string& sourceName, const std::string& xml, pugi::xml_document& doc,
                 std::string& error) {
    // load_buffer parses a private copy, so xml stays as it was and lineOf can still count its
    // newlines for errors found later.
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (parsed) return true;
    error = errorAt(sourceName, xml, parsed.offset, parsed.description());
    return false;
}

// A definition of the shared tree by its path, or null.
CAudioParamDef* findDef(const std::string& path) {
    qel::CObject* root = qel::sharedRoot();
    if (root == nullptr || path.empty()) return nullptr;
    // A path that leads nowhere and a node of another type both end as null, so callers need one
    // test only.
    return dynamic_cast<CAudioParamDef*>(root->findObject(CString(path.c_str())));
}

// Visits the node before its children, and goes on below a definition as well, so nested
// definitions are gathered too.
void collectDefs(qel::CObject* node, std::vector<CAudioParamDef*>& out) {
    if (node == nullptr) return;
    if (auto* def = dynamic_cast<CAudioParamDef*>(node)) out.push_back(def);
    for (int32_t i = 0; i < node->children.count(); ++i) collectDefs(node->children[i], out);
}

// The compiler's work on one source: the registry it writes for and its diagnostics.
class Job {
public:
    // Holds references to the registries and the source text, so both must outlive the job; only
    // the source name is copied. The chosen registry, the error and the member list stay in the
    // object, so each source gets a job of its own.
    Job(const std::vector<RegistryDesc>& registries, const std::string& sourceName,
        const std::string& xml)
        : registries_(registries), sourceName_(sourceName), xml_(xml) {}

    bool run(std::vector<uint8_t>& out, std::string& error);

private:
    struct Member {
        // Name relative to the registry's hierarchy, the same form as the "param" attribute, so
        // the fill step can compare it with the keys already set.
        std::string key;
        CAudioParamDef* def;
    };

    // Returns false in every case, so a check can record its reason and leave in one statement.
    // The text stays in error_ until run() hands it to the caller.
    bool fail(const pugi::xml_node& node, const std::string& reason) {
        error_ = errorAt(sourceName_, xml_, node.offset_debug(), reason);
        return false;
    }

    // The enumerated registry with the longest hierarchy that holds the runtime name, or null.
    const RegistryDesc* enumeratedOwner(const std::string& runtimeName) const {
        const RegistryDesc* best = nullptr;
        for (const RegistryDesc& r : registries_) {
            if (!r.isEnumerated || !startsWith(runtimeName, r.hierarchy + ".")) continue;
            // At least one character must follow the dot; the hierarchy itself is not a parameter.
            if (runtimeName.size() <= r.hierarchy.size() + 1) continue;
            // Hierarchies may nest. With enumerated "plugin" and "plugin.modMain", the name
            // "plugin.modMain.gain" goes to the second. On equal length the earlier registry
            // stays.
            if (best == nullptr || r.hierarchy.size() > best->hierarchy.size()) best = &r;
        }
        return best;
    }

    // Whether the registry takes the parameter of that runtime name as a member.
    bool isMember(const std::string& runtimeName) const {
        const std::string prefix = registry_->hierarchy + ".";
        if (runtimeName.size() <= prefix.size() || !startsWith(runtimeName, prefix)) return false;
        const RegistryDesc* owner = enumeratedOwner(runtimeName);
        // An enumerated registry takes the names it owns; one that is not enumerated takes what
        // lies under its hierarchy and no enumerated registry claims. Comparing pointers works
        // because both point into registries_.
        return registry_->isEnumerated ? owner == registry_ : owner == nullptr;
    }

    // The definition the registry finds for a runtime name through its remaps, or null.
    CAudioParamDef* resolve(const std::string& runtimeName) const {
        // The order of the remaps matters: the first one that leads to an existing definition
        // wins, and a match without a definition lets the next one try. A name is looked up only
        // in its remapped form.
        for (const auto& [from, to] : registry_->remaps) {
            if (!startsWith(runtimeName, from)) continue;
            if (CAudioParamDef* def = findDef(to + runtimeName.substr(from.size()))) return def;
        }
        return nullptr;
    }

    // The definition name a value block of that runtime name carries when the product has no
    // definition for it: the name the remaps would look up first.
    std::string foreignDefName(const std::string& runtimeName) const {
        // Unlike resolve(), this cannot ask the tree which remap fits, so the first matching
        // non-empty prefix decides. With the pair plugin=audio, "plugin.modMain.gain" becomes
        // "audio.modMain.gain"; a name no pair matches is kept.
        for (const auto& [from, to] : registry_->remaps) {
            if (!from.empty() && startsWith(runtimeName, from)) {
                return to + runtimeName.substr(from.size());
            }
        }
        return runtimeName;
    }

    // The runtime name of a definition of the shared tree (the inverse of the remaps).
    std::string runtimeNameOf(const std::string& defName) const {
        for (const auto& [from, to] : registry_->remaps) {
            // The added dot makes the match end at a whole path component, so "audio" does not
            // match "audiofx.gain". The cut leaves the dot in place: with plugin=audio,
            // "audio.modMain.gain" turns back into "plugin.modMain.gain".
            if (!from.empty() && startsWith(defName, to + ".")) {
                return from + defName.substr(to.size());
            }
        }
        return defName;
    }

    // Stored members of the registry in the shared tree, key order; gathered on first use.
    const std::vector<Member>& members() {
        // Needs registry_ to be set. The returned reference is to the cached list, shared by the
        // presets of one source; an empty result is gathered again on the next call.
        if (!members_.empty()) return members_;
        std::vector<CAudioParamDef*> defs;
        collectDefs(qel::sharedRoot(), defs);
        std::map<std::string, CAudioParamDef*> byKey;
        for (CAudioParamDef* def : defs) {
            // Same condition under which compilePreset refuses a <set>, so fill cannot add a
            // parameter that could not be set by hand.
            if (!def->info.isStorable && !def->info.isPersistent) continue;
            const std::string runtime = runtimeNameOf(text(def->info.name));
            // Several remaps may overlap, so turning a definition name back is not certain to be
            // exact. Resolving the result again and demanding the same definition drops those that
            // the registry would not reach, and leaves one definition per key.
            if (!isMember(runtime) || resolve(runtime) != def) continue;
            // The cut removes the hierarchy and its dot: with "plugin.modMain" (14 characters),
            // "plugin.modMain.gain" is cut at 15 and leaves "gain". The map sorts by key, so the
            // fill order does not depend on the layout of the tree.
            byKey.emplace(runtime.substr(registry_->hierarchy.size() + 1), def);
        }
        for (const auto& [key, def] : byKey) members_.push_back(Member{key, def});
        return members_;
    }

    bool compilePreset(const pugi::xml_node& node, const std::string& defaultFill,
                       qel::CAudioPreset& preset);
    bool valuesFromStored(const pugi::xml_node& node, const std::string& textValue,
                          CAudioParamInfo& info);
    bool checkValues(const pugi::xml_node& node, const std::string& key,
                     const CAudioParamDef& def, CAudioParamInfo& info);
    bool writeBlock(const pugi::xml_node& node, const std::string& defName,
                    const CAudioParamInfo& info, qel::CByteBuffer& block);

    const std::vector<RegistryDesc>& registries_;
    // Null until run() has matched the "registry" attribute; the name and compile methods use it
    // without a test, so they must not be called earlier.
    const RegistryDesc* registry_ = nullptr;
    std::string sourceName_;
    const std::string& xml_;
    std::string error_;
    std::vector<Member> members_;
};

// Appends groups to info, so the caller must hand it over with none. With two components per
// element, "1 2, 3 4; 5 6" gives the groups {1, 2, 3, 4} and {5, 6}. No converter is applied here.
// On failure info may be partly filled and must be dropped.
bool Job::valuesFromStored(const pugi::xml_node& node, const std::string& textValue,
                           CAudioParamInfo& info) {
    if (!info.format.isNumeric()) return fail(node, "'stored' takes numbers only; use 'value'");
    // An element size of 0 is treated as 1, so that a plain number still counts as one component.
    const int32_t esize = std::max(info.format.esize, 1);
    const std::vector<std::string> groups = split(textValue, ';');
    if (static_cast<int32_t>(groups.size()) > qel::kParamMaxGroups) {
        return fail(node, "more than " + std::to_string(qel::kParamMaxGroups) + " groups");
    }
    for (const std::string& group : groups) {
        qel::CAudioParamValueList list;
        for (const std::string& element : split(group, ',')) {
            // Only elements of several components are split at blanks. A scalar is kept whole, so
            // "1 2" fails below as not a number, not as a wrong component count.
            std::vector<std::string> components =
                esize > 1 ? words(element) : std::vector<std::string>{element};
            if (static_cast<int32_t>(components.size()) != esize) {
                return fail(node, "element '" + element + "' needs " + std::to_string(esize) +
                                      " components");
            }
            for (std::string& component : components) {
                const auto from = component.find_first_not_of(" \t");
                const auto to = component.find_last_not_of(" \t");
                // Scalars still carry the blanks around their commas and semicolons, which
                // parseNumber would refuse. A piece of blanks only becomes empty and is refused
                // there, as is an empty attribute.
                component = from == std::string::npos ? "" : component.substr(from, to - from + 1);
                double value = 0.0;
                if (!parseNumber(component, value)) {
                    return fail(node, "'" + component + "' is not a number");
                }
                // Tested before the list grows, so a group never goes past its limit.
                if (list.count() >= qel::kParamMaxGroupValues) {
                    return fail(node, "too many values in a group");
                }
                list.setCount(list.count() + 1);
                list[list.count() - 1] = value;
            }
        }
        info.setDefGroupCount(info.defGroupCount() + 1);
        *info.defValues[info.defGroupCount() - 1] = list;
    }
    return true;
}

// Expects info to be a copy of the definition's info with the given values in place of the
// defaults: limits, format and converters come from info, the shape of the defaults from def. It
// may also change info, so it has to run before the block is written.
bool Job::checkValues(const pugi::xml_node& node, const std::string& key,
                      const CAudioParamDef& def, CAudioParamInfo& info) {
    const int32_t esize = std::max(info.format.esize, 1);
    const int32_t groups = info.defGroupCount();
    if (groups == 0) return fail(node, "'" + key + "' has no value");
    if (info.format.isSingleGroup && groups > 1) {
        return fail(node, "'" + key + "' holds one group; " + std::to_string(groups) + " given");
    }
    // The first default group stands for the shape of them all. It binds only when it holds
    // several elements: with 4 by default, 3 given are refused, while a default of 1 or none sets
    // no count here.
    const int32_t defaultElements =
        def.info.defGroupCount() > 0 ? def.info.defGroup(0).count() / esize : 0;
    for (int32_t g = 0; g < groups; ++g) {
        const qel::CAudioParamValueList& list = info.defGroup(g);
        const int32_t elements = list.count() / esize;
        if (info.format.isSingleElement && elements > 1) {
            return fail(node, "'" + key + "' holds one element; " + std::to_string(elements) +
                                  " given");
        }
        if (defaultElements > 1 && elements != defaultElements) {
            return fail(node, "'" + key + "' holds " + std::to_string(defaultElements) +
                                  " elements per group; " + std::to_string(elements) + " given");
        }
        if (!info.format.isNumeric()) continue;
        for (int32_t i = 0; i < list.count(); ++i) {
            // Values lie flat in the list, and limits and converters are kept per component: with
            // two components, index 3 is component 1 of the second element.
            const int32_t c = i % esize;
            const double v = list[i];
            const double a = c < info.minValues.count() ? info.minValues[c] : 0.0;
            const double b = c < info.maxValues.count() ? info.maxValues[c] : 0.0;
            // The limits may be given in descending order, so they are sorted first: 10 and -10
            // give the range -10 .. 10.
            const double lo = std::min(a, b);
            const double hi = std::max(a, b);
            // Room for rounding in the converters, scaled to the larger limit. For 20 .. 20000 it
            // is 0.00002, so 20000.00001 passes and 20000.0001 does not. The 1.0 keeps it above
            // zero for limits near 0.
            const double slack = 1e-9 * std::max({1.0, std::fabs(lo), std::fabs(hi)});
            // The finite test is needed on its own: a NaN compares false with both limits and
            // would pass. Numbers given through "value" have not been through parseNumber.
            if (!std::isfinite(v) || v < lo - slack || v > hi + slack) {
                std::ostringstream why;
                // 17 digits tell any two doubles apart, so a value just past a limit is not
                // printed as the limit itself.
                why.precision(17);
                why << "'" << key << "' value " << v << " is out of range " << lo << " .. " << hi
                    << " (stored units)";
                return fail(node, why.str());
            }
            const qel::CAudioParamConverter* converter =
                c < info.converters.count() ? info.converters[c] : nullptr;
            // The comparison is exact, without the slack of the range test: 3 passes and 3.0000001
            // does not. A component without a converter takes fractions.
            if (converter != nullptr && converter->isDiscrete && v != std::round(v)) {
                std::ostringstream why;
                why.precision(17);
                why << "'" << key << "' takes whole values; " << v << " given";
                return fail(node, why.str());
            }
        }
    }
    // One group for a parameter whose defaults hold several: the same in each of them.
    if (groups == 1 && def.info.defGroupCount() > 1) {
        // Copied before the group count changes, so the source does not depend on what resizing
        // does to the groups. One group given for three default groups becomes three equal ones;
        // two given for three stay two. Being copies of a checked group, the new ones need no
        // check.
        const qel::CAudioParamValueList first = info.defGroup(0);
        info.setDefGroupCount(def.info.defGroupCount());
        for (int32_t g = 1; g < info.defGroupCount(); ++g) *info.defValues[g] = first;
    }
    return true;
}

// Builds the bytes of one preset entry: the definition name relative to the registry's prefix,
// then the stored values. Both compiled <set> entries and filled defaults go through here, so they
// share one layout.
bool Job::writeBlock(const pugi::xml_node& node, const std::string& defName,
                     const CAudioParamInfo& info, qel::CByteBuffer& block) {
    const std::string& prefix = registry_->defNamePrefix;
    // The cut takes the prefix and its dot by length alone, so defName has to lie under the
    // prefix. With prefix "audio.fx" (8 characters), "audio.fx.gain" loses 9 and leaves "gain". A
    // name no longer than the cut gives an empty block name.
    const size_t cut = prefix.empty() ? 0 : prefix.size() + 1;
    const std::string blockName = cut < defName.size() ? defName.substr(cut) : std::string();
    qel::CAudioParamStorage storage;
    storage.setup(info, -1, -1);
    qel::CMemoryWriteBuffer buffer;
    qel::CError* err = buffer.writeString(CString(blockName.c_str()));
    // The values are saved only if the name was written, so at most one error record exists, and
    // takeMessage releases it.
    if (err == nullptr) err = storage.save(buffer, -1);
    if (err != nullptr) return fail(node, "cannot write the value block: " + takeMessage(err));
    buffer.getData(block, true);
    return true;
}

// Writes the explicit <set> entries first and the fill afterwards, so a default never replaces a
// given value. On failure the preset is left half built; run() then stops and discards the whole
// bank.
bool Job::compilePreset(const pugi::xml_node& node, const std::string& defaultFill,
                        qel::CAudioPreset& preset) {
    const std::string title = node.attribute("title").as_string();
    preset.name = CString((registry_->id + ":" + title).c_str());
    // A "fill" on the preset replaces the document's, even with "none". An attribute that is
    // present but empty also counts, and is refused below.
    const std::string fill = node.attribute("fill") ? node.attribute("fill").as_string()
                                                    : defaultFill;
    if (fill != "none" && fill != "storable" && fill != "stored") {
        return fail(node, "fill '" + fill + "' is not none, storable or stored");
    }
    std::set<std::string> keys;
    for (pugi::xml_node set : node.children()) {
        // Comments and text between the entries are skipped.
        if (set.type() != pugi::node_element) continue;
        if (std::strcmp(set.name(), "set") != 0) {
            return fail(set, std::string("unexpected element <") + set.name() + ">");
        }
        const std::string key = set.attribute("param").as_string();
        if (key.empty()) return fail(set, "<set> without 'param'");
        // The set rejects repeats, and later tells the fill step which members are already given.
        if (!keys.insert(key).second) return fail(set, "'" + key + "' set twice");
        const bool hasValue = static_cast<bool>(set.attribute("value"));
        const bool hasStored = static_cast<bool>(set.attribute("stored"));
        // The flags are equal when both attributes are given and when neither is, so one test
        // covers both mistakes.
        if (hasValue == hasStored) return fail(set, "'" + key + "' needs one of value or stored");
        const std::string valueText =
            hasValue ? set.attribute("value").as_string() : set.attribute("stored").as_string();
        const std::string runtime = registry_->hierarchy + "." + key;
        CAudioParamDef* def = resolve(runtime);
        CAudioParamInfo info;

        // Handled before the unknown-parameter check, which a foreign key would fail. With no
        // definition there are no limits, converters or default shape to compare with, so
        // checkValues is not called and the type must come from the source.
        if (set.attribute("foreign").as_bool()) {
            if (def != nullptr) {
                return fail(set, "'" + key + "' is defined in the shared tree; drop 'foreign'");
            }
            const std::string type = set.attribute("type").as_string("number");
            if (type == "string") {
                info.format.dtype = qel::kParamDataString;
                if (!hasValue) return fail(set, "foreign string '" + key + "' needs 'value'");
                if (qel::CError* err = info.parseDefValues(CString(valueText.c_str()))) {
                    return fail(set, "'" + key + "': " + takeMessage(err));
                }
            } else if (type == "number") {
                if (!hasStored) return fail(set, "foreign number '" + key + "' needs 'stored'");
                if (!valuesFromStored(set, valueText, info)) return false;
            } else {
                return fail(set, "type '" + type + "' is not number or string");
            }
            // The entry is filed under the key as written, while the block inside it carries the
            // definition name.
            if (!writeBlock(set, foreignDefName(runtime), info, preset.findOrInsertEntry(CString(key.c_str())))) {
                return false;
            }
            continue;
        }

        if (def == nullptr) {
            return fail(set, "unknown parameter '" + key + "' (no definition for '" + runtime +
                                 "' in the shared tree)");
        }
        // A key is not empty here, so its name does lie under this hierarchy; being no member
        // means that an enumerated registry claims it. For a registry "plugin" that is not
        // enumerated, "modMain.gain" is refused when an enumerated "plugin.modMain" exists, and
        // the message names that owner.
        if (!isMember(runtime)) {
            const RegistryDesc* owner = enumeratedOwner(runtime);
            return fail(set, "'" + key + "' belongs to registry " +
                                 (owner != nullptr ? owner->id : std::string("none")) + ", not " +
                                 registry_->id);
        }
        if (!def->info.isStorable && !def->info.isPersistent) {
            return fail(set, "'" + key + "' is not stored in presets (neither storable nor persistent)");
        }
        // The copy brings the format, limits and converters. The default groups are then removed,
        // because valuesFromStored appends and checkValues must see only what the source gave.
        info = def->info;
        info.setDefGroupCount(0);
        info.items.assign(qel::CAudioParamData());
        if (hasValue) {
            if (qel::CError* err = info.parseDefValues(CString(valueText.c_str()))) {
                return fail(set, "'" + key + "' value '" + valueText + "': " + takeMessage(err));
            }
        } else if (!valuesFromStored(set, valueText, info)) {
            return false;
        }
        // Must come before writeBlock, since it also repeats a single group into the others. The
        // entry is created only once the checks have passed.
        if (!checkValues(set, key, *def, info)) return false;
        if (!writeBlock(set, text(def->info.name), info, preset.findOrInsertEntry(CString(key.c_str())))) {
            return false;
        }
    }

    if (fill != "none") {
        for (const Member& m : members()) {
            if (keys.count(m.key) != 0) continue;
            // members() holds storable and persistent ones alike. "storable" leaves out those that
            // are only persistent; "stored" takes both.
            if (!m.def->info.isStorable && !(fill == "stored" && m.def->info.isPersistent)) continue;
            // The definition's own info is written, so its default values go in as they stand,
            // without the range checks. A failure is reported at the line of the <preset>, as no
            // <set> exists for it.
            if (!writeBlock(node, text(m.def->info.name), m.def->info,
                            preset.findOrInsertEntry(CString(m.key.c_str())))) {
                return false;
            }
        }
    }
    return true;
}

// Checks the document element, then compiles each preset into one bank, and serializes only when
// all of them passed. out is assigned at the very end, so a failed run leaves it as it was.
bool Job::run(std::vector<uint8_t>& out, std::string& error) {
    pugi::xml_document doc;
    if (!parseSource(sourceName_, xml_, doc, error)) return false;
    const pugi::xml_node top = doc.document_element();
    if (std::strcmp(top.name(), "presets") != 0) {
        fail(top, "the document element must be <presets>");
        error = error_;
        return false;
    }
    const std::string kind = top.attribute("kind").as_string();
    const std::string id = top.attribute("registry").as_string();
    const std::string fill = top.attribute("fill").as_string("none");
    for (const RegistryDesc& r : registries_) {
        // There is no early exit, so of several registries with the same id the last one is used.
        if (r.id == id) registry_ = &r;
    }
    bool ok = true;
    // From here on each check runs only while ok holds, so error_ keeps the first reason and
    // registry_ is not used while null.
    if (registry_ == nullptr) ok = fail(top, "unknown registry '" + id + "'");
    if (ok && kind != "bank" && kind != "list") ok = fail(top, "kind must be bank or list");
    const std::string bankName = top.attribute("name").as_string();
    if (ok && kind == "list" && !bankName.empty()) ok = fail(top, "a stored list's bank has no name");

    qel::CAudioPresetBank bank;
    bank.name = CString(bankName.c_str());
    std::set<std::string> titles;
    for (pugi::xml_node node = top.first_child(); ok && node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "preset") != 0) {
            ok = fail(node, std::string("unexpected element <") + node.name() + ">");
            break;
        }
        const std::string title = node.attribute("title").as_string();
        if (title.empty()) ok = fail(node, "<preset> without 'title'");
        else if (!titles.insert(title).second) ok = fail(node, "title '" + title + "' used twice");
        // A preset is added to the bank only after its title passed, in source order.
        if (ok) ok = compilePreset(node, fill, *bank.addPreset());
    }
    if (ok && bank.presetCount() == 0) ok = fail(top, "no presets");
    if (!ok) {
        error = error_;
        return false;
    }

    qel::CMemoryWriteBuffer body;
    // The leading 1 belongs to the list form alone and lies inside the compressed data, ahead of
    // the bank.
    qel::CError* err = kind == "list" ? body.writeInt32(1) : nullptr;
    if (err == nullptr) err = bank.write(body);
    qel::CByteBuffer bytes;
    body.getData(bytes, true);
    qel::CMemoryWriteBuffer chunk;
    // err runs through all the writing steps, and each is skipped once one has failed, so a single
    // record is left to report and release.
    if (err == nullptr) {
        err = qel::writeCompressedData(chunk, bytes,
                                       kind == "list" ? qel::chunkId("alst") : qel::chunkId("abnk"));
    }
    if (err != nullptr) {
        // Carries no line number: a writing failure concerns the whole output, not one element.
        error = sourceName_ + ": error: " + takeMessage(err);
        return false;
    }
    qel::CByteBuffer written;
    chunk.getData(written, true);
    out.assign(written.getData(), written.getData() + written.getLength());
    return true;
}

}  // namespace

// out is cleared only once the source has parsed. If a later registry is refused, it still holds
// those read before, so it is of use only after true.
bool readRegistries(const std::string& sourceName, const std::string& xml,
                    std::vector<RegistryDesc>& out, std::string& error) {
    pugi::xml_document doc;
    if (!parseSource(sourceName, xml, doc, error)) return false;
    out.clear();
    for (pugi::xpath_node found : doc.select_nodes((std::string("//") + kRegistryTag).c_str())) {
        const pugi::xml_node node = found.node();
        RegistryDesc r;
        r.id = node.attribute("id").as_string();
        r.hierarchy = node.attribute("hierarchy").as_string();
        r.isEnumerated = node.attribute("is-enumerated").as_bool();
        r.defNamePrefix = node.attribute("def-name-prefix").as_string();
        if (r.id.empty() || r.hierarchy.empty()) {
            error = errorAt(sourceName, xml, node.offset_debug(), "a registry without id or hierarchy");
            return false;
        }
        // The empty left side matches every runtime name in resolve(), and being first it is tried
        // before the explicit pairs. foreignDefName and runtimeNameOf pass over it.
        if (!r.defNamePrefix.empty()) r.remaps.emplace_back("", r.defNamePrefix);
        for (const std::string& item : words(node.attribute("def-name-remap").as_string())) {
            const std::vector<std::string> pair = split(item, '=');
            // "a=b" is taken; "a", "a=b=c", "=b" and "a=" are not. Refusing an empty left side
            // leaves the prefix pair as the only one that has it.
            if (pair.size() != 2 || pair[0].empty() || pair[1].empty()) {
                error = errorAt(sourceName, xml, node.offset_debug(), "invalid remapping '" + item + "'");
                return false;
            }
            r.remaps.emplace_back(pair[0], pair[1]);
        }
        out.push_back(r);
    }
    if (out.empty()) {
        error = sourceName + ": error: no parameter registry found";
        return false;
    }
    return true;
}

// Reduces the parsed document in place and writes it back as text. Only direct children of the
// document element are looked at, so an "audio" node deeper down does not count.
bool audioTreeSource(const std::string& sourceName, const std::string& xml, std::string& out,
                     std::string& error) {
    pugi::xml_document doc;
    if (!parseSource(sourceName, xml, doc, error)) return false;
    pugi::xml_node root = doc.document_element();
    bool found = false;
    for (pugi::xml_node child = root.first_child(); child;) {
        // The next sibling is fetched first, because a removed node can no longer be asked for it.
        const pugi::xml_node next = child.next_sibling();
        // The test is on the "name" attribute, not the element's tag. Everything else at this
        // level goes, comments and text included.
        const bool isAudio = child.type() == pugi::node_element &&
                             std::strcmp(child.attribute("name").as_string(), "audio") == 0;
        if (isAudio) found = true;
        else root.remove_child(child);
        child = next;
    }
    if (!found) {
        error = sourceName + ": error: the shared tree has no node \"audio\"";
        return false;
    }
    std::ostringstream stream;
    // The raw format adds no indentation or line breaks of its own.
    doc.save(stream, "", pugi::format_raw);
    out = stream.str();
    return true;
}

PresetCompiler::PresetCompiler(std::vector<RegistryDesc> registries)
    : registries_(std::move(registries)) {}

// Each call makes a new Job, so nothing carries over from one source to the next and the compiler
// itself stays unchanged. The job refers to registries_ and xml, which both outlast it.
bool PresetCompiler::compile(const std::string& sourceName, const std::string& xml,
                             std::vector<uint8_t>& out, std::string& error) const {
    Job job(registries_, sourceName, xml);
    return job.run(out, error);
}

}  // namespace presetc
