// skinc: command-line entry of the skin generators.
//   skinc font <fonts.txt> <font file name> <font folder> <out>
//   skinc brushes <brushes.txt> <out>
//   skinc palette <palette.txt> <out>
//   skinc imageset <image-set folder> <out>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Sources/Core/CDataSet.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/COutputStream.h"
#include "tools/skin/SkinTool.h"

namespace qel::skin {

namespace {

// Lets a data set write its body into a file. A failed open or write leaves the stream in a failed
// state that persists, so ok() still shows it after later calls.
class FileSink : public COutputStream {
public:
    // Binary mode keeps newline bytes in the body from being translated on platforms that do so.
    // Opening empties an existing file.
    explicit FileSink(const std::string& path) : out_(path, std::ios::binary) {}
    bool ok() const { return static_cast<bool>(out_); }
    CError* write(const void* source, int32_t count) override {
        out_.write(static_cast<const char*>(source), count);
        return out_ ? nullptr : QEL_ERROR("@qelstr_skinc_write Write failed.");
    }

private:
    std::ofstream out_;
};

}  // namespace

// Every stored line has at least one word, which is why the generators read words[0] without a
// check. Lines are appended to the vector, not replaced.
bool readSource(const std::string& path, std::vector<SourceLine>& lines) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: error: cannot open\n", path.c_str());
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counts skipped lines too, so error messages match the numbers an editor shows.
        ++number;
        SourceLine line;
        line.number = number;
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            // "#" at the start of a line, or as a word of its own, begins a comment; "#RRGGBB"
            // later in a line is a colour.
            if (c == '#' && (line.words.empty() || i + 1 >= text.size() || text[i + 1] == ' ' ||
                             text[i + 1] == '\t'))
                break;
            // Treating "\r" as a blank lets files with Windows line ends parse the same way.
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            std::string word;
            // A quote counts only where a word starts, and there is no escape for a quote inside.
            // An empty pair of quotes still yields a word, and a quoted word opening a line may
            // begin with "#" without becoming a comment.
            if (c == '"') {
                const size_t end = text.find('"', i + 1);
                if (end == std::string::npos) {
                    std::fprintf(stderr, "%s:%d: error: unterminated quote\n", path.c_str(), number);
                    return false;
                }
                word = text.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
                    word += text[i++];
            }
            line.words.push_back(word);
        }
        if (!line.words.empty()) lines.push_back(line);
    }
    return true;
}

// The end test rejects trailing text: "12px" returns false, although value has already become 12.
// An empty word, a leading blank or a leading "+" fails too.
bool parseNumber(const std::string& word, double& value) {
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

int writeBody(CDataSet& set, const std::string& path) {
    FileSink sink(path);
    // The body is generated only if the file opened. The second test of the sink also catches a
    // stream failure that came back without an error object.
    CError* err = sink.ok() ? set.write(sink) : nullptr;
    if (!sink.ok() || err != nullptr) {
        CError::destroy(err);
        std::fprintf(stderr, "%s: error: cannot write\n", path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace qel::skin

// argc counts the program name and the generator name, so the four arguments of "font" make 6. An
// unknown name or a wrong count falls through to the usage text and returns 2, which sets it apart
// from the 1 of a failed generator.
int main(int argc, char** argv) {
    using namespace qel::skin;
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind == "font" && argc == 6) return buildFont(argv[2], argv[3], argv[4], argv[5]);
    if (kind == "brushes" && argc == 4) return buildBrushes(argv[2], argv[3]);
    if (kind == "palette" && argc == 4) return buildPalette(argv[2], argv[3]);
    if (kind == "imageset" && argc == 4) return buildImageSet(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: skinc font <fonts.txt> <name> <font folder> <out>\n"
                 "       skinc brushes <brushes.txt> <out>\n"
                 "       skinc palette <palette.txt> <out>\n"
                 "       skinc imageset <folder> <out>\n");
    return 2;
}
