// The desktop's file chooser, run as a helper program.
#pragma once

#include <string>
#include <vector>

#include "Platform/ChildProcess.h"
#include "Sources/UI/Presets/CFileChooser.h"

namespace qel {

// Runs "zenity" or else "kdialog" from PATH with an argument vector built from the request
// (every name copied whole; no shell). The program prints the chosen path(s), one a line, and
// exits 0; any other exit status is a cancel (1) or a failure.
class CDesktopFileChooser : public CFileChooser {
public:
    enum class Tool { None, Zenity, KDialog };

    // The first chooser program found on PATH.
    static Tool findTool();
    // The argument vector for tool (argv[0] included).
    static std::vector<std::string> arguments(Tool tool, const CFileDialogRequest& request);
    // Splits the program's output into the strings of makeFileDialogResult: one path stays as
    // it is; several paths become their folder followed by the names.
    static std::vector<CString> parseOutput(const std::string& output);

    CError* start(const CFileDialogRequest& request) override;
    State poll(std::vector<CString>& chosen) override;

private:
    platform::ChildProcess process_;
};

}  // namespace qel
