// The build's wisdom tool: plans the FFT orders named on its command line as the module plans
// them, each in a planner without other wisdom, and writes the planner's wisdom for each as a
// C++ source that defines kZeftaFftWisdom (one text per order, from kZeftaFftWisdomFirstOrder).
//
//   zefta_wisdom <output.cpp> <first order> <last order>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Zefta/ZEFTAFftProvider.h"

namespace {

// The text as a C++ string literal, one wisdom line per source line.
std::string literal(const std::string& text) {
    std::string out = "    \"";
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n\"\n    \"";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    out += "\"";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zefta_wisdom <output.cpp> <first order> <last order>\n");
        return 2;
    }
    const int first = std::atoi(argv[2]);
    const int last = std::atoi(argv[3]);
    if (first < qel::kZEFTAFftMinOrder || last > qel::kZEFTAFftMaxOrder || first > last) {
        std::fprintf(stderr, "zefta_wisdom: orders %s to %s are not from %d to %d\n", argv[2], argv[3],
                     qel::kZEFTAFftMinOrder, qel::kZEFTAFftMaxOrder);
        return 2;
    }
    std::string texts;
    for (int order = first; order <= last; ++order) {
        const std::string wisdom = qel::zeftaFftMakeWisdom(order);
        if (wisdom.empty()) {
            std::fprintf(stderr, "zefta_wisdom: the plans of order %d could not be made\n", order);
            return 1;
        }
        texts += "    // order " + std::to_string(order) + "\n" + literal(wisdom) + ",\n";
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string source = "// Made by zefta_wisdom at build time: FFTW's wisdom for the plans of orders " +
                               std::to_string(first) + " to " + std::to_string(last) +
                               ", one text per order.\n#include <cstdint>\n\nnamespace qel {\n"
                               "extern const int32_t kZeftaFftWisdomFirstOrder;\n"
                               "extern const int32_t kZeftaFftWisdomOrderCount;\n"
                               "extern const char* const kZeftaFftWisdom[];\n"
                               "const int32_t kZeftaFftWisdomFirstOrder = " + std::to_string(first) + ";\n"
                               "const int32_t kZeftaFftWisdomOrderCount = " + std::to_string(last - first + 1) + ";\n"
                               "const char* const kZeftaFftWisdom[] = {\n" + texts + "};\n}  // namespace qel\n";
    const bool written = std::fwrite(source.data(), 1, source.size(), file) == source.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "zefta_wisdom: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
