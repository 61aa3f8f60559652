// The vsthost command line: parsing and the run of one command.
#pragma once

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/Render.h"

namespace vsthost {

// The whole text as one number (locale-free); false for anything else.
template <typename T>
bool parseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// The value after the option at args[i] (i moves onto it); false with `error` set at the end.
bool optionValue(const std::vector<std::string>& args, size_t& i, std::string& into,
                 std::string& error);
// A positional argument: the plug-in path, once; false with `error` set for an unknown option
// or a second path.
bool pluginArgument(const std::string& arg, std::string& pluginPath, std::string& error);

struct ParameterSetting {
    std::string target;  // an index or a parameter name
    float value = 0.0f;
};

struct CommandLine {
    std::string pluginPath;
    RenderOptions render;
    std::vector<ParameterSetting> parameters;
    int32_t program = -1;
    std::string loadState;
    std::string saveState;
    bool formatGiven = false;
    bool process = false;  // an input, an output or --bench was named
    bool help = false;
    HostConfig host;
};

// Parses the arguments after the program name; false with `error` set on a bad one.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// The usage text.
std::string usage();

// Runs one command: load, configure, state, program, parameters, resume, print the plug-in's
// description, process when asked, suspend, save state, close. Returns the exit code (0 on
// success, 1 on failure, 2 on a bad command line); messages go to `err`, results to `out`.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vsthost
