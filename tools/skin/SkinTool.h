// skinc: shared helpers of the skin generators (source text parsing and body output).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel {
class CDataSet;
}

namespace qel::skin {

// The UI scales every layer and brush is stored for.
inline constexpr double kScales[] = {0.8, 1.0, 1.25};

// Lines of a text source without comments ("#" opening a line or standing as a word, to the
// end of the line) and blank lines, each
// split at blanks; a quoted word may hold blanks. Prints the failure and returns false when the
// source is unreadable.
struct SourceLine {
    int number = 0;
    std::vector<std::string> words;
};
bool readSource(const std::string& path, std::vector<SourceLine>& lines);

// Writes a data set's body to path; 0 on success, else prints the failure and returns 1.
int writeBody(qel::CDataSet& set, const std::string& path);

// Locale-free number parsing; false when the word is not entirely a number.
bool parseNumber(const std::string& word, double& value);

// The generators: each returns 0 on success, else prints "file:line: error" and returns 1.
int buildFont(const std::string& source, const std::string& name, const std::string& fontDir,
              const std::string& output);
int buildBrushes(const std::string& source, const std::string& output);
int buildPalette(const std::string& source, const std::string& output);
int buildImageSet(const std::string& folder, const std::string& output);

}  // namespace qel::skin
