// The system's own file dialogs as a file chooser (platform::runFileDialog).
#include "Sources/UI/Presets/CSystemFileChooser.h"

#include <cerrno>

#include "Sources/Core/CError.h"
#include "Sources/Core/CSystem.h"

namespace qel {

platform::FileDialogSpec CSystemFileChooser::makeSpec(const CFileDialogRequest& request, uint64_t owner) {
    platform::FileDialogSpec spec;
    spec.mode = request.mode == CFileDialogRequest::kSave     ? platform::FileDialogMode::Save
                : request.mode == CFileDialogRequest::kFolder ? platform::FileDialogMode::Folder
                                                              : platform::FileDialogMode::Open;
    spec.initialFolder = utf8FromString(request.initialFolder);
    if (spec.initialFolder == ".") spec.initialFolder.clear();
    spec.initialName = utf8FromString(request.initialName);
    spec.defaultExtension = utf8FromString(request.defaultExtension);
    for (const auto& [extension, description] : request.filters) {
        spec.filters.emplace_back(utf8FromString(extension), utf8FromString(description));
    }
    spec.multiSelect = request.multiSelect;
    spec.owner = owner;
    return spec;
}

CError* CSystemFileChooser::start(const CFileDialogRequest& request) {
    std::vector<std::string> chosen;
    const int rc = platform::runFileDialog(makeSpec(request, owner_), chosen);
    chosen_.clear();
    if (rc == 0) {
        for (const std::string& text : chosen) chosen_.push_back(wideFromUtf8(text));
        state_ = chosen_.empty() ? State::Cancelled : State::Chosen;
    } else if (rc == ECANCELED) {
        state_ = State::Cancelled;
    } else {
        return QEL_ERROR("@qelstr_CFileDialog_start_System The file dialog could not be shown (error %1).", rc);
    }
    return nullptr;
}

CFileChooser::State CSystemFileChooser::poll(std::vector<CString>& chosen) {
    if (state_ == State::Chosen) chosen = std::move(chosen_);
    const State done = state_;
    state_ = State::Failed;
    chosen_.clear();
    return done;
}

}  // namespace qel
