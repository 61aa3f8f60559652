// The system's file dialogs and the user's web browser (beside Platform.h, same conventions).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qel::platform {

// GUI thread only (never the audio thread).

enum class FileDialogMode { Open, Save, Folder };

struct FileDialogSpec {
    FileDialogMode mode = FileDialogMode::Open;
    std::string initialFolder;     // empty: the system's choice
    std::string initialName;       // proposed in the name field (open and save)
    std::string defaultExtension;  // no dot: preselects its filter (else the first)
    // Extension (no dot) and description, one filter each, in the order shown.
    std::vector<std::pair<std::string, std::string>> filters;
    bool multiSelect = false;  // open mode: several files may be chosen
    uint64_t owner = 0;        // window the dialog is placed at (ours or a host's); 0: none
};

// True when the system has file dialogs of its own (Windows). Elsewhere the editor runs the
// desktop's chooser program instead, and runFileDialog gives ENOSYS.
bool hasSystemFileDialogs();
// Shows the system's dialog and returns once the user is done; meanwhile the calling thread's
// windows, timers and message targets keep being served (the dialog is modal to an invisible
// window of its own, never to the editor or the host). 0 with `chosen` holding one full path, or
// for several files the folder followed by the names; ECANCELED when the user cancelled;
// another code when the dialog could not be shown. Save asks before replacing a file.
int runFileDialog(const FileDialogSpec& spec, std::vector<std::string>& chosen);

// Hands a web address to the user's browser without waiting for it. 0, ENOENT when the system
// has no way to open it (Linux: no "xdg-open" on PATH), EINVAL when the address is refused
// (Windows: anything but an http or https address), or the launch's error.
int openURL(const std::string& url);
// False when openURL would give ENOENT.
bool urlOpenerAvailable();

}  // namespace qel::platform
