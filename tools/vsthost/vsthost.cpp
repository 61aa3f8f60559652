// vsthost: a command-line host for Linux VST 2.x plug-ins (see CommandLine.h).
#include <iostream>

#include "tools/vsthost/CommandLine.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vsthost::runCommandLine(args, std::cout, std::cerr);
}
