// Preset and bank files of the preset manager.
#include "Sources/UI/Presets/CPresetFile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFileReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Two flags derived from the command choose everything else. BankSave, for example, gives bank and
// save both true: save mode, the "cbf" filter, "on-bank-save" and "defpath-bank".
CFileDialogRequest CPresetFile::fileRequest(Command command, const CString& prefix,
                                           const CString& rowText) {
    const bool bank = command == Command::BankLoad || command == Command::BankSave;
    const bool save = command == Command::BankSave || command == Command::PresetSave;
    // Indexed by the enum value, so the order must follow Command: PresetLoad is 2 and picks
    // "on-preset-load". CPresetManager::init listens for these same names.
    static const char* const kEvents[] = {"on-bank-load", "on-bank-save", "on-preset-load", "on-preset-save"};
    CFileDialogRequest request;
    request.mode = save ? CFileDialogRequest::kSave : CFileDialogRequest::kOpen;
    request.initialFolder = CString(".");
    // Only a save proposes a name: prefix "My " and row text "Lead" give "My Lead". For a load
    // initialName is left as constructed.
    if (save) {
        request.initialName = prefix;
        append(request.initialName, rowText);
    }
    request.filters[CString(bank ? "cbf" : "cpf")] =
        CString(bank ? "Compressed bank files" : "Compressed preset files");
    request.resultEvent = CString(kEvents[static_cast<int>(command)]);
    request.folderItem = CString(bank ? "defpath-bank" : "defpath-preset");
    return request;
}

CError* CPresetFile::loadBank(const CString& path, const CString& registryId,
                              CAudioPresetBank& out) {
    // Read into a scratch bank so that a refused file leaves out as it was.
    CAudioPresetBank bank;
    if (CError* err = bank.readResource(path)) return QEL_PASS(err);
    // The registry check runs before the swap, so a readable bank of another registry is refused
    // without touching out.
    if (CError* err = bank.checkRegistryId(registryId, -1)) return QEL_PASS(err);
    // The swap hands the old content of out to the local bank, which frees it on return.
    out.swap(bank);
    return nullptr;
}

CError* CPresetFile::loadPreset(const CString& path, const CString& registryId,
                                CAudioPreset& out) {
    // Same scratch object pattern as in loadBank: out changes only after both checks have passed.
    CAudioPreset preset;
    if (CError* err = preset.readResource(path)) return QEL_PASS(err);
    if (CError* err = preset.checkRegistryId(registryId)) return QEL_PASS(err);
    out.swap(preset);
    return nullptr;
}

namespace {

// Works for types whose write fills a memory buffer. The body is complete in memory before any
// file is touched, so a serialization error leaves the disk alone.
template <typename T>
CError* saveBody(const CString& path, const T& item, uint32_t id) {
    CMemoryWriteBuffer buffer;
    if (CError* err = item.write(buffer)) return QEL_PASS(err);
    CByteBuffer body;
    buffer.getData(body, true);
    if (CError* err = CPresetFile::writeChunkFile(path, body, id)) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

CError* CPresetFile::saveBank(const CString& path, const CAudioPresetBank& bank) {
    return saveBody(path, bank, chunkId("abnk"));
}

CError* CPresetFile::savePreset(const CString& path, const CAudioPreset& preset) {
    return saveBody(path, preset, chunkId("aprs"));
}

// The thread id keeps two threads that save the same path from sharing a temporary file:
// "/p/a.cpf" on thread 42 goes through "/p/a.cpf.42.tmp".
CError* CPresetFile::writeChunkFile(const CString& path, const CByteBuffer& body, uint32_t id) {
    // Same folder as the target, so that the rename stays on one file system.
    CString tempPath(path);
    append(tempPath, ".");
    append(tempPath, fromInt(static_cast<int32_t>(platform::currentThreadId()), 0, 10));
    append(tempPath, ".tmp");
    if (CError* err = writeCompressedFile(path, tempPath, body, id)) {
        return QEL_PASS_MESSAGE(err, "@qelstr_CPresetFile_writeChunkFile_Failed File '%1' not written.",
                                path);
    }
    return nullptr;
}

namespace {

// The folder's state now, as an errno value: why a new file at target cannot be written there
// (0 when it can).
int folderError(const std::string& target) {
    const size_t slash = target.rfind('/');
    // "/home/a.cpf" gives "/home" and a bare "a.cpf" gives ".". For "/a.cpf" the slash is at 0, so
    // one character is kept to get "/" instead of an empty folder name.
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    platform::PathInfo info;
    int code = platform::statPath(folder, info);
    // Each further test runs only while code is still 0, so the first reason found is the one
    // reported.
    if (code == 0 && !info.isDirectory) code = ENOTDIR;
    // A target that does not exist is the normal case for a new file; its stat result is therefore
    // not stored in code.
    if (code == 0 && platform::statPath(target, info) == 0 && info.isDirectory) code = EISDIR;
    if (code == 0) {
        const std::string probe = target + ".probe";
        platform::File file;
        // Really creating a file also finds obstacles that the folder's attributes do not show,
        // such as a read-only file system.
        code = file.open(probe, platform::OpenMode::Write);
        if (code == 0) {
            // Closed before removal, because some platforms refuse to delete a file that is still
            // open.
            file.close();
            platform::removeFile(probe);
        }
    }
    return code;
}

}  // namespace

CString CPresetFile::saveFailureMessage(const CString& path, const CError* failure) {
    int code = failure != nullptr ? failure->systemError() : 0;
    // The code carried by the failure wins, since the folder may have changed since then; the
    // folder is probed only when there is none.
    if (code == 0) code = folderError(fileSystemPath(path));
    CString message("The file '");
    append(message, path);
    append(message, "' could not be saved: ");
    // A code of 0 at this point means that neither the failure nor the folder gave a reason, so a
    // fixed phrase takes its place.
    append(message, code != 0 ? std::strerror(code) : "its data could not be written completely");
    append(message, ".");
    return message;
}

}  // namespace qel
