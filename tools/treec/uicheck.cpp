// Build tool: checks that every name the interface description uses resolves (DescriptionCheck.h).
//
// Usage: uicheck [--warnings] [--stamp FILE] <source root> <ui source.xml>...
//
// The source root holds Content/SharedData.xml, Gfx/Palettes/*.txt, Gfx/Imagesets/*/set.txt,
// Plugin/FactoryTable.cpp and the code under Sources/UI that switches view states. Errors go to
// stderr as "<source>:<line>: error: <reason>" and make the exit code 1; warnings are printed
// only with --warnings. On success the stamp file, when given, is written (the build's output).
// Exit code 2 on a usage or I/O error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/treec/DescriptionCheck.h"

int main(int argc, char** argv) {
    bool warnings = false;
    std::string stamp;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--warnings") == 0) {
            warnings = true;
        } else if (std::strcmp(argv[i], "--stamp") == 0 && i + 1 < argc) {
            stamp = argv[++i];
        } else {
            break;
        }
    }
    if (argc - i < 2) {
        std::fprintf(stderr, "usage: uicheck [--warnings] [--stamp FILE] <source root> <ui source.xml>...\n");
        return 2;
    }
    const std::string root = argv[i++];
    treec::DescriptionInputs in;
    std::string error;
    if (!treec::loadDescriptionInputs(root, std::vector<std::string>(argv + i, argv + argc), in, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }

    const treec::DescriptionReport report = treec::checkDescription(in);
    if (warnings) {
        for (const std::string& line : report.warnings) std::fprintf(stderr, "%s\n", line.c_str());
    }
    for (const std::string& line : report.errors) std::fprintf(stderr, "%s\n", line.c_str());
    if (!report.errors.empty()) return 1;
    if (!stamp.empty() && !treec::writeFile(stamp, std::vector<uint8_t>{'o', 'k', '\n'})) {
        std::fprintf(stderr, "%s: error: cannot write the file (%s)\n", stamp.c_str(), std::strerror(errno));
        return 2;
    }
    return 0;
}
