// `vsthost editor`: a plug-in's editor in a window of its own, optionally captured to a PNG.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vsthost {

struct EditorCommandLine {
    std::string pluginPath;
    std::string screenshot;   // PNG to write; empty: stay open until the window is closed
    double afterSeconds = 2.0;  // pumping before the capture
    double scale = 0.0;       // UI scale for the run; 0: the plug-in's own
    bool help = false;
};

bool parseEditorCommandLine(const std::vector<std::string>& args, EditorCommandLine& line,
                            std::string& error);
std::string editorUsage();

// Runs `vsthost editor` with the arguments after "editor". Exit code as runCommandLine's.
int runEditorCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vsthost
