// File chooser providers: what shows the file dialog's choice to the user.
#include "Sources/UI/Presets/CFileChooser.h"

namespace qel {

CError* CHeadlessFileChooser::start(const CFileDialogRequest& request) {
    requests_.push_back(request);
    current_.clear();
    if (!answers_.empty()) {
        current_ = std::move(answers_.front());
        answers_.pop_front();
    }
    started_ = true;
    return nullptr;
}

CFileChooser::State CHeadlessFileChooser::poll(std::vector<CString>& chosen) {
    if (!started_) return State::Failed;
    started_ = false;
    if (current_.empty()) return State::Cancelled;
    chosen = std::move(current_);
    current_.clear();
    return State::Chosen;
}

}  // namespace qel
