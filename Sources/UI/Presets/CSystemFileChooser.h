// The system's own file dialogs as a file chooser (platform::runFileDialog).
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/SystemDialogs.h"
#include "Sources/UI/Presets/CFileChooser.h"

namespace qel {

// start() shows the system's dialog and returns when the user is done (the dialog's own loop
// keeps the thread's timers and messages running meanwhile); the following poll() reports the
// outcome. The dialog is placed at ownerWindow (0: none).
// Thread rule: the GUI thread, from its pump (never inside a caller's event handler).
class CSystemFileChooser : public CFileChooser {
public:
    explicit CSystemFileChooser(uint64_t ownerWindow) : owner_(ownerWindow) {}

    // The platform's form of a prepared request, placed at owner.
    static platform::FileDialogSpec makeSpec(const CFileDialogRequest& request, uint64_t owner);

    CError* start(const CFileDialogRequest& request) override;
    State poll(std::vector<CString>& chosen) override;

private:
    uint64_t owner_ = 0;
    State state_ = State::Failed;
    std::vector<CString> chosen_;
};

}  // namespace qel
