// The desktop's file chooser, run as a helper program.
#include "Sources/UI/Presets/CDesktopFileChooser.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CSystem.h"

namespace qel {

namespace {

// The start location: the folder (none when empty or "."), then the proposed name.
std::string startPath(const CFileDialogRequest& request) {
    // The slash marks the folder as a folder and lets the name follow directly: "/presets" and
    // "a.bin" give "/presets/a.bin", and in folder mode just "/presets/". A folder that already
    // ends in a slash, such as "/", gets no second one. The result may be empty, which each tool
    // handles in its own way.
    std::string folder = utf8FromString(request.initialFolder);
    if (folder == ".") folder.clear();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (request.mode == CFileDialogRequest::kFolder) return folder;
    return folder + utf8FromString(request.initialName);
}

}  // namespace

CDesktopFileChooser::Tool CDesktopFileChooser::findTool() {
    if (platform::findOnPath("zenity")) return Tool::Zenity;
    if (platform::findOnPath("kdialog")) return Tool::KDialog;
    return Tool::None;
}

std::vector<std::string> CDesktopFileChooser::arguments(Tool tool, const CFileDialogRequest& request) {
    const bool save = request.mode == CFileDialogRequest::kSave;
    const bool folder = request.mode == CFileDialogRequest::kFolder;
    // multiSelect counts only when opening files; the save and folder modes ignore it.
    const bool multiple = request.mode == CFileDialogRequest::kOpen && request.multiSelect;
    const std::string start = startPath(request);
    std::vector<std::string> args;
    if (tool == Tool::Zenity) {
        args = {"zenity", "--file-selection"};
        // Saving over a file asks first (kdialog's save dialog always asks).
        if (save) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        if (folder) args.push_back("--directory");
        if (multiple) {
            args.push_back("--multiple");
            // zenity would otherwise join the paths with "|", while parseOutput splits at line
            // ends. The newline is a real character inside the argument, which works because no
            // shell reads it.
            args.push_back("--separator=\n");
        }
        if (!start.empty()) args.push_back("--filename=" + start);
        if (!folder) {
            // The filter of the default extension first: zenity preselects the first one.
            std::vector<std::string> filters;
            for (const auto& [ext, description] : request.filters) {
                const std::string e = utf8FromString(ext);
                // The text before the bar is what the user sees, the pattern after it does the
                // filtering: "wav" with "Audio" gives "Audio (*.wav) | *.wav".
                std::string f = "--file-filter=" + utf8FromString(description) + " (*." + e + ") | *." + e;
                if (ext == request.defaultExtension) {
                    // The others keep their order: a, b, c with default b becomes b, a, c.
                    filters.insert(filters.begin(), f);
                } else {
                    filters.push_back(f);
                }
            }
            args.insert(args.end(), filters.begin(), filters.end());
        }
        return args;
    }
    if (tool == Tool::KDialog) {
        args = {"kdialog"};
        args.push_back(folder ? "--getexistingdirectory" : save ? "--getsavefilename" : "--getopenfilename");
        // kdialog takes the start location and the filter by position, so "." fills the place when
        // there is no start; otherwise the filter would be read as the location.
        args.push_back(start.empty() ? "." : start);
        if (!folder) {
            std::string filter;
            for (const auto& [ext, description] : request.filters) {
                const std::string e = utf8FromString(ext);
                if (!filter.empty()) filter += "\n";
                // Here the pattern comes first and the shown text second, the reverse of zenity,
                // and all filters share one argument, one per line: "*.wav|Audio (*.wav)".
                filter += "*." + e + "|" + utf8FromString(description) + " (*." + e + ")";
            }
            if (!filter.empty()) args.push_back(filter);
        }
        if (multiple) {
            args.push_back("--multiple");
            // Makes kdialog print one path per line, the form parseOutput expects.
            args.push_back("--separate-output");
        }
    }
    return args;
}

std::vector<CString> CDesktopFileChooser::parseOutput(const std::string& output) {
    std::vector<std::string> paths;
    size_t begin = 0;
    while (begin < output.size()) {
        size_t end = output.find('\n', begin);
        // The last path may lack a line end; the text then runs to the end of the output.
        if (end == std::string::npos) end = output.size();
        // Empty lines are skipped, so a closing newline adds no path.
        if (end > begin) paths.push_back(output.substr(begin, end - begin));
        begin = end + 1;
    }
    std::vector<CString> chosen;
    if (paths.size() == 1) chosen.push_back(wideFromUtf8(paths[0]));
    if (paths.size() > 1) {
        // The folder comes from the first path alone, so the paths are expected to share it:
        // "/a/x" and "/a/y" become "/a", "x", "y".
        const size_t slash = paths[0].rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : paths[0].substr(0, slash);
        chosen.push_back(wideFromUtf8(folder));
        for (const std::string& p : paths) {
            const size_t s = p.rfind('/');
            chosen.push_back(wideFromUtf8(s == std::string::npos ? p : p.substr(s + 1)));
        }
    }
    return chosen;
}

CError* CDesktopFileChooser::start(const CFileDialogRequest& request) {
    const Tool tool = findTool();
    // Stops before arguments() would return an empty vector, which has no program name to run.
    if (tool == Tool::None) {
        return QEL_ERROR("@qelstr_CFileDialog_start_NoChooser No file chooser is installed (zenity or kdialog); Debian's package zenity provides one.");
    }
    if (const int rc = process_.start(arguments(tool, request))) {
        return QEL_ERROR("@qelstr_CFileDialog_start_Spawn Cannot run the file chooser (error %1).", rc);
    }
    return nullptr;
}

CFileChooser::State CDesktopFileChooser::poll(std::vector<CString>& chosen) {
    if (!process_.poll()) return State::Running;
    // Tested before the general check, since 1 is the user's cancel and not a failure. chosen is
    // written only after exit status 0.
    if (process_.exitCode() == 1) return State::Cancelled;
    if (process_.exitCode() != 0) return State::Failed;
    chosen = parseOutput(process_.output());
    // A normal exit without any path counts as a cancel, so Chosen always comes with at least one
    // string.
    return chosen.empty() ? State::Cancelled : State::Chosen;
}

}  // namespace qel
