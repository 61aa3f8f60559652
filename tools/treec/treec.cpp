// Build tool: compiles one XML object tree into the binary object-tree format.
//
// Usage: treec <source.xml>... <output.bin>
//
// Several sources are joined into one tree (TreeCompiler.h, compileTrees), in the order given.
// Diagnostics go to stderr as "<source>:<line>: error: <reason>"; the exit code is 0 on
// success, 1 on a rejected source or an I/O failure, 2 on a usage error. The output is written
// to a temporary file next to it and renamed into place, so a failed run leaves no partial tree.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/treec/TreeCompiler.h"


int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: treec <source.xml>... <output.bin>\n");
        return 2;
    }
    const std::string output = argv[argc - 1];
    std::vector<treec::SourceFile> sources;
    for (int i = 1; i < argc - 1; ++i) {
        treec::SourceFile source{argv[i], std::string()};
        if (!treec::readFile(source.name, source.xml)) {
            std::fprintf(stderr, "%s: error: cannot read the file (%s)\n", source.name.c_str(),
                         std::strerror(errno));
            return 1;
        }
        sources.push_back(std::move(source));
    }
    std::vector<uint8_t> tree;
    std::string error;
    if (!treec::compileTrees(sources, tree, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!treec::writeFile(output, tree)) {
        std::fprintf(stderr, "%s: error: cannot write the file (%s)\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
