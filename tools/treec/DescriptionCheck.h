// Build-time check of the interface description: every name the "UserInterface" sources use
// must resolve against the shared tree, the skin sources and the factory table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/treec/TreeCompiler.h"

namespace treec {

// What the check reads, all as texts so that tests can change one of them.
struct DescriptionInputs {
    std::vector<SourceFile> uiSources;               // in the order treec joins them
    SourceFile shared;                               // the shared tree (SharedData.xml)
    std::map<std::string, std::string> palettes;     // palette name -> its source (Palettes/N.txt)
    std::map<std::string, std::string> imageSets;    // image set name -> its set.txt
    std::string factoryTable;                        // Plugin/FactoryTable.cpp
    std::vector<std::string> stateSources;           // the views' code: the state and attribute names it uses
};

// Diagnostics, each "<source>:<line>: error: <reason>" or "...: warning: <reason>".
struct DescriptionReport {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// Checks, over every element of every UI source (templates included):
//   - the element's tag is a type tag of the factory table (warning when the tag has no row yet);
//   - "shared::" paths, also inside "{...}" expressions, name objects of the shared tree (image
//     sets, fonts, the project object, ...);
//   - absolute "ui." paths, also inside expressions, name objects of the joined UI tree (bridges,
//     UI parameters, shared attributes, command targets);
//   - "plugin." paths name audio parameters and objects below the shared tree's process
//     definitions (a path whose last name exists there but not along the path: warning);
//   - attributes ending in "-tag" (and "ui:param-data" values of such attributes) name a
//     run-time template or a factory type tag;
//   - "image-set-range" names a range of the image set in force (the element's own literal
//     "image-set", else its nearest ancestor's);
//   - "color" and the absolute colour names ("/Name" in any attribute whose name holds "color",
//     each of a blank-separated list) are colours or series of every palette (a name with a
//     "{...}" part: some colour of every palette fits it), and "<base>_<color-state>" exists
//     for every view state's colour variant of a view with a literal base colour;
//   - an attribute name one or two edits from one the code names, and named by no code, is an
//     error (a misspelling the views would never read);
//   - "state-name" of a view state is a state that code or the description switches (an unknown
//     name one or two edits from a known one is an error, any other unknown name a warning).
// Values built at run time ("{...}" substitutions other than plain object expressions) and
// relative paths that cannot be followed in the sources are listed as warnings, never guessed.
DescriptionReport checkDescription(const DescriptionInputs& inputs);

// Reads the inputs from a source tree: the given UI sources, Content/SharedData.xml,
// Gfx/Palettes/*.txt, Gfx/Imagesets/*/set.txt, Plugin/FactoryTable.cpp and the code under
// Sources/UI. False with error set ("<path>: error: <reason>") when something cannot be read.
bool loadDescriptionInputs(const std::string& sourceRoot, const std::vector<std::string>& uiSources,
                           DescriptionInputs& in, std::string& error);

}  // namespace treec
