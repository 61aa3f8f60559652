// The file dialog: runs a chooser for an object of a tree and sends the choice back as an event.
#include "Sources/UI/Presets/CFileDialog.h"

#include "Platform/SystemDialogs.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Presets/CDesktopFileChooser.h"
#include "Sources/UI/Presets/CSystemFileChooser.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

namespace {

// Runs file dialogs without making the caller wait. createDialog completes a request, files it in
// entries_ under a fresh id and posts a message to a target made for it. When the thread pumps,
// onMessage leads to handleEvent, which picks and starts a chooser, and pollChooser then watches
// it on timer messages. finish takes the entry out and, for a choice, remembers the folder and
// sends the result event. lock_ guards entries_, nextId_ and factory_, and is released before a
// chooser is started or polled and before an event is sent.
constexpr uint32_t kFolderItemType = chunkId("adat");

// Takes ownership of err, for places where no caller is left to return it to, such as message
// handling. Null means success, so a call can be wrapped directly.
void logAndDestroy(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

// Builds the parameter names of a numbered answer: "filename" with k = 2 gives "filename2".
CString numbered(const char* name, size_t k) {
    CString text(name);
    append(text, fromInt(static_cast<int32_t>(k), 0, 10));
    return text;
}

}  // namespace

CFileDialog& CFileDialog::instance() {
    static CFileDialog dialog;
    return dialog;
}

// Also affects requests already filed whose chooser has not been made yet, because handleEvent
// reads the factory, not createDialog.
void CFileDialog::setChooserFactory(ChooserFactory factory) {
    std::lock_guard<std::mutex> hold(lock_);
    factory_ = std::move(factory);
}

int32_t CFileDialog::pendingCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int32_t>(entries_.size());
}

CError* CFileDialog::createDialog(CObject* caller, CFileDialogRequest request) {
    if (CError* err = prepareFileDialogRequest(request)) return QEL_PASS_NAMED(err, caller->fullName);
    if (request.folderItem.length() != 0) {
        CByteBuffer bytes;
        g_localData.readValue(request.folderItem, bytes, kFolderItemType, true);
        if (!bytes.isEmpty()) {
            // A remembered folder that does not read, or is longer than one a caller may give,
            // is logged and the dialog starts where it would without one: a damaged item must
            // not keep its user from loading and saving.
            CMemoryReader reader(bytes.getData(), bytes.getLength());
            CString folder;
            CError* err = reader.readString(folder);
            if (err == nullptr) {
                // Puts the remembered folder through the same limit as a caller's folder, in a
                // throwaway request so that a refusal leaves the real one untouched. A stored
                // folder of 5000 bytes exceeds 4095 and is dropped.
                CFileDialogRequest check;
                check.initialFolder = folder;
                err = prepareFileDialogRequest(check);
            }
            if (err == nullptr) {
                request.initialFolder = folder;
            } else {
                err = QEL_PASS_NAMED(err, caller->fullName);
                reportError(err);
                CError::destroy(err);
            }
        }
    }
    int32_t id = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The id is used up even if a later step fails, so a failed request leaves a gap and its
        // id is not handed out again.
        id = nextId_++;
    }
    Entry entry;
    // The handler captures the id rather than a pointer to the entry: a message handled after the
    // entry is erased looks the id up, finds nothing and has no effect.
    entry.target = platform::createTarget(
        [this, id](uint32_t msg, uint64_t, int64_t) { onMessage(id, msg); });
    if (!entry.target) {
        return QEL_ERROR_NAMED(caller->fullName, "@qelstr_CFileDialog_createDialog_Target Unable to create new window (error %1).",
                               0);
    }
    entry.request = std::move(request);
    entry.senderName = caller->fullName;
    entry.notifyServerId = caller->getNotifyServerId();
    if (auto* view = dynamic_cast<CView*>(caller)) entry.ownerWindow = view->getWindowHandle();
    // Kept apart because entry is moved into the map below, while the post and its error path
    // still need the handle.
    const platform::TargetHandle target = entry.target;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Must be filed before the post: handleEvent quietly ignores an id it cannot find, so a
        // message handled too early would lose the request.
        entries_.emplace(id, std::move(entry));
    }
    // A nonzero result is a failure; the target and the entry are then both removed, so
    // pendingCount does not keep counting a request that can never start.
    if (const int rc = platform::post(target, kRequestMessage, 0, id)) {
        platform::destroyTarget(target);
        std::lock_guard<std::mutex> hold(lock_);
        entries_.erase(id);
        return QEL_ERROR_NAMED(caller->fullName, "@qelstr_CFileDialog_createDialog_Post Post message error %1.", rc);
    }
    return nullptr;
}

void CFileDialog::onMessage(int32_t id, uint32_t msg) {
    if (msg == kRequestMessage) {
        logAndDestroy(handleEvent(id));
    } else if (msg == platform::kTimerMessage) {
        pollChooser(id);
    }
}

// The returned pointer outlives the lock because std::map does not move its entries. It dangles
// once finish has erased the entry, so look it up again after any call that may finish the
// request.
CFileChooser* CFileDialog::chooserOf(int32_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.chooser.get();
}

CError* CFileDialog::handleEvent(int32_t id) {
    CFileChooser* chooser = nullptr;
    CFileDialogRequest request;
    platform::TargetHandle target;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return nullptr;
        // Copied so that start below can run without the lock held.
        request = it->second.request;
        target = it->second.target;
        // Any other mode leaves chooser null, which ends the request below with an error and no
        // event to the caller.
        if (request.mode >= CFileDialogRequest::kOpen && request.mode <= CFileDialogRequest::kFolder) {
            // An installed factory wins over both built-in choosers. It runs with lock_ held, and
            // the mutex is not recursive, so a factory must not call back into this dialog.
            if (factory_) {
                it->second.chooser = factory_();
            } else if (platform::hasSystemFileDialogs()) {
                it->second.chooser = std::make_unique<CSystemFileChooser>(it->second.ownerWindow);
            } else {
                it->second.chooser = std::make_unique<CDesktopFileChooser>();
            }
            chooser = it->second.chooser.get();
        }
    }
    if (chooser == nullptr) {
        finish(id, nullptr);
        return QEL_ERROR("@qelstr_CFileDialog_handleEvent_Mode Invalid file dialog mode.");
    }
    if (CError* err = chooser->start(request)) {
        // Must come before finish, which erases the entry that holds the sender and the server id.
        // err is only read there and is still passed on afterwards.
        notifyFailure(id, err);
        finish(id, nullptr);
        return QEL_PASS(err);
    }
    // The first poll follows at once, so a chooser that already has its answer finishes within
    // this message. The timer is set only if the entry still exists, that is, while the chooser is
    // running.
    pollChooser(id);
    if (chooserOf(id) != nullptr) platform::setTimer(target, kPollTimer, kPollMs);
    return nullptr;
}

// Running leaves the entry for the next timer message; each other state ends the request through
// finish, which also destroys the chooser.
void CFileDialog::pollChooser(int32_t id) {
    CFileChooser* chooser = chooserOf(id);
    if (chooser == nullptr) return;
    std::vector<CString> chosen;
    switch (chooser->poll(chosen)) {
        case CFileChooser::State::Running:
            return;
        case CFileChooser::State::Chosen:
            finish(id, &chosen);
            return;
        case CFileChooser::State::Failed:
            logAndDestroy(QEL_ERROR("@qelstr_CFileDialog_poll_Failed The file chooser failed."));
            finish(id, nullptr);
            return;
        case CFileChooser::State::Cancelled:
            finish(id, nullptr);
            return;
    }
}

void CFileDialog::notifyFailure(int32_t id, const CError* err) {
    CString sender;
    int32_t server = 0;
    {
        // The sender and server are copied out under the lock and the event is sent after it is
        // released, so a receiver may open another dialog from its handler.
        std::lock_guard<std::mutex> hold(lock_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        sender = it->second.senderName;
        server = it->second.notifyServerId;
    }
    CAttributeMap params;
    params.getOrInsertCStr("title-message").setText(err->entry(0));
    logAndDestroy(CNotifyServer::sendEventToServer(server, sender, CString(kFailedEvent), params));
}

void CFileDialog::finish(int32_t id, const std::vector<CString>* chosen) {
    Entry entry;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        // Moving the entry out and erasing it first makes a second finish for the same id return
        // early. The chooser now belongs to this local and is destroyed on return.
        entry = std::move(it->second);
        entries_.erase(it);
    }
    platform::destroyTarget(entry.target);
    if (chosen == nullptr) return;
    const CFileDialogResult result = makeFileDialogResult(entry.request, *chosen);
    if (entry.request.folderItem.length() != 0) {
        CMemoryWriteBuffer buffer;
        // Written as one stream string, the form that createDialog reads back with readString. For
        // files this is the folder with its trailing "/", not the chosen name.
        logAndDestroy(buffer.writeString(result.path));
        CByteBuffer bytes;
        buffer.getData(bytes, true);
        g_localData.writeValue(entry.request.folderItem, bytes, this, kFolderItemType);
    }
    // Starts from the caller's own parameters and sets the file parameters afterwards, so "path"
    // and the names win over entries of the same name.
    CAttributeMap params(entry.request.resultParams);
    params.getOrInsertCStr("path").setFromText(result.path);
    if (result.numbered) {
        params.getOrInsertCStr("filecount").setInt(static_cast<int32_t>(result.files.size()));
        // Names count from 1 while the vector counts from 0: two files give "filename1" from
        // files[0] and "filename2" from files[1], with "filecount" 2.
        for (size_t k = 1; k <= result.files.size(); ++k) {
            params.findOrInsert(numbered("filename", k))->value.setFromText(result.files[k - 1].name);
            params.findOrInsert(numbered("extension", k))->value.setFromText(result.files[k - 1].extension);
        }
    } else if (!result.files.empty()) {
        // Reached with a single name and multiSelect off; a folder choice has no files and sends
        // "path" without names.
        params.getOrInsertCStr("filename").setFromText(result.files[0].name);
        params.getOrInsertCStr("extension").setFromText(result.files[0].extension);
    }
    logAndDestroy(CNotifyServer::sendEventToServer(entry.notifyServerId, entry.senderName,
                                                   entry.request.resultEvent, params));
}

}  // namespace qel
