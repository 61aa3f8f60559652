// Preset compiler: readable preset sources (Content/Presets/*.xml) -> the factory bank ("abnk"
// chunk) and the initial stored preset lists ("alst" chunks), written with the project's own
// preset, bank and compressed-chunk writers after every name and value is checked against the
// parameter definitions of the shared tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace presetc {

// One parameter registry of the instance template of the shared tree source.
struct RegistryDesc {
    std::string id;            // "k482", "QLCP" ...
    std::string hierarchy;     // "plugin.modMain"
    std::string defNamePrefix; // "" or "audio.modMain.modCorvantis.eqrange-params"
    bool isEnumerated = false;
    // Definition-name remaps in the order the registry tries them (def-name-prefix pair first,
    // then the "def-name-remap" pairs).
    std::vector<std::pair<std::string, std::string>> remaps;
};

// Reads every "audio:param-registry" element of the shared tree source text. False with
// error set when there is none, or one misses its "id" or "hierarchy".
bool readRegistries(const std::string& sourceName, const std::string& xml,
                    std::vector<RegistryDesc>& out, std::string& error);

// The shared tree source reduced to the node "audio": the parameter definitions and their
// converters, without the skin and the instance template (the compiler loads no skin).
bool audioTreeSource(const std::string& sourceName, const std::string& xml, std::string& out,
                     std::string& error);

// Source form (one output per file):
//
//   <presets kind="bank|list" registry="ID" name="bank name" fill="none|storable|stored">
//     <preset title="Title" fill="...">
//       <set param="key" value="display values"/>          through the parameter's converters
//       <set param="key" stored="stored values"/>          numbers as the parameter stores them
//       <set param="key" foreign="true" [type="string"] stored|value="..."/>
//     </preset>
//   </presets>
//
// kind "bank" writes one "abnk" chunk holding the bank "name"; kind "list" writes one "alst"
// chunk: int32 1, then the bank with an empty name. Preset names are "ID:Title". Keys are
// parameter names relative to the registry's hierarchy. Values use the syntax of the tree's
// "def-values": groups separated by ";", elements by ",", components by blanks; a single group
// given for a parameter whose defaults hold several is repeated into each of them.
// "fill" puts every member of the registry that the preset does not set in at its tree
// default: "storable" the storable members, "stored" the persistent ones too (a preset as the
// plug-in captures it); "none" (the default) writes the set entries only. "foreign" marks an
// entry that the product defines no parameter for (the plug-in skips it when it applies the
// preset; preset lists check some of them); it is refused when a definition exists after all.
//
// Checks, each failing with "<source>:<line>: error: <reason>": unknown registry, unknown or
// non-member parameter, parameters that are not storable, values that do not parse, values
// out of a parameter's range, fractional values of discrete parameters, more than one group
// or element where the definition allows one, an element count that differs from that of the
// definition's defaults when those hold several, repeated titles and keys.
class PresetCompiler {
public:
    explicit PresetCompiler(std::vector<RegistryDesc> registries);

    // Compiles one source against the definitions of the running shared tree into the chunk
    // bytes. False with error set on the first rejected line.
    bool compile(const std::string& sourceName, const std::string& xml,
                 std::vector<uint8_t>& out, std::string& error) const;

private:
    std::vector<RegistryDesc> registries_;
};

}  // namespace presetc
