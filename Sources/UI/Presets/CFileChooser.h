// File chooser providers: what shows the file dialog's choice to the user.
#pragma once

#include <deque>
#include <vector>

#include "Sources/Core/CString.h"
#include "Sources/UI/Presets/CFileDialogRequest.h"

namespace qel {

class CError;

// One chooser runs one prepared request at a time. start() never waits for the user; the
// pump calls poll() until the chooser is no longer Running.
// Thread rule: the GUI thread that started it.
class CFileChooser {
public:
    enum class State { Running, Chosen, Cancelled, Failed };

    virtual ~CFileChooser() = default;
    virtual CError* start(const CFileDialogRequest& request) = 0;
    // With Chosen, chosen holds the strings for makeFileDialogResult (one full path, or a
    // folder followed by names).
    virtual State poll(std::vector<CString>& chosen) = 0;
};

// For tests and machines without a desktop: answers come from a queue (an empty answer
// cancels; no queued answer cancels too) and every request is recorded.
class CHeadlessFileChooser : public CFileChooser {
public:
    CError* start(const CFileDialogRequest& request) override;
    State poll(std::vector<CString>& chosen) override;

    void queueAnswer(std::vector<CString> chosen) { answers_.push_back(std::move(chosen)); }
    const std::vector<CFileDialogRequest>& requests() const { return requests_; }

private:
    std::deque<std::vector<CString>> answers_;
    std::vector<CFileDialogRequest> requests_;
    std::vector<CString> current_;
    bool started_ = false;
};

}  // namespace qel
