// The file dialog: runs a chooser for an object of a tree and sends the choice back as an event.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Platform.h"
#include "Sources/Core/CString.h"
#include "Sources/UI/Presets/CFileChooser.h"
#include "Sources/UI/Presets/CFileDialogRequest.h"

namespace qel {

class CError;
class CObject;

// One object per process serves every instance and editor. A caller never waits:
// createDialog files the request under a new id and posts it to a message target made for
// this request on the caller's thread; the chooser starts when that thread pumps, and is
// polled by a timer of the same target until the user is done. The answer goes out as the
// request's result event in the caller's name through the caller's notify server (looked up by
// id, so a caller whose tree is gone gets nothing):
//
//   "path"                      folder, "/" separators, trailing "/" for files
//   "filename", "extension"     one name, multiSelect off
//   "filecount", "filename<k>", "extension<k>" (k from 1)   multiSelect on or several names
//
// Nothing is sent when the user cancels. The folder of a choice is remembered in the product
// store under the request's folderItem ("adat": one stream string) and proposed next time.
// Thread rule: createDialog on the caller's GUI thread; the rest runs from that thread's pump.
class CFileDialog {
public:
    static constexpr uint32_t kRequestMessage = 0x1403;
    static constexpr uint32_t kPollTimer = 1;
    static constexpr uint32_t kPollMs = 50;

    using ChooserFactory = std::function<std::unique_ptr<CFileChooser>()>;

    static CFileDialog& instance();

    // The chooser for requests that start from now on; empty gives the system's dialogs where
    // the platform has them (placed at the caller's window), else the desktop chooser.
    void setChooserFactory(ChooserFactory factory);

    // The event sent in the caller's name when no chooser could be started (none installed,
    // cannot run), with the reason as "title-message"; the caller shows it to the user.
    static constexpr const char* kFailedEvent = "file-dialog-failed";

    // Prepares request (see prepareFileDialogRequest; the remembered folder replaces
    // initialFolder, unless it does not read or is refused: that is logged and the request's
    // own folder stays) and files it. Errors: a refused name, a failed post; nothing stays
    // filed after an error.
    CError* createDialog(CObject* caller, CFileDialogRequest request);

    // Requests filed and not yet finished.
    int32_t pendingCount();

private:
    struct Entry {
        platform::TargetHandle target;
        CFileDialogRequest request;
        CString senderName;
        int32_t notifyServerId = 0;
        uint64_t ownerWindow = 0;  // the caller's window (0: none)
        std::unique_ptr<CFileChooser> chooser;
    };

    void onMessage(int32_t id, uint32_t msg);
    CError* handleEvent(int32_t id);
    void pollChooser(int32_t id);
    // Tells the caller of request id that its chooser did not start (kFailedEvent).
    void notifyFailure(int32_t id, const CError* err);
    // Sends the answer (chosen not null) and ends the request.
    void finish(int32_t id, const std::vector<CString>* chosen);
    CFileChooser* chooserOf(int32_t id);

    std::mutex lock_;
    std::map<int32_t, Entry> entries_;
    int32_t nextId_ = 1;
    ChooserFactory factory_;
};

}  // namespace qel
