// Preset and bank files of the preset manager.
#pragma once

#include <cstdint>

#include "Sources/Core/CString.h"
#include "Sources/UI/Presets/CFileDialogRequest.h"

namespace qel {

class CAudioPreset;
class CAudioPresetBank;
class CByteBuffer;
class CError;

// File layout: exactly one compressed chunk (see CCompressedChunk.h), nothing before or after
// it. A bank file (".cbf") holds an "abnk" chunk with one bank body, a preset file (".cpf") an
// "aprs" chunk with one preset body. Every preset name inside is "<registry id>:<title>".
//
// Reading goes through the resource reader of the presets, which bounds every count and
// length by the bytes left before sizing anything. Writing never truncates the old file: the
// chunk goes to a temporary file in the same folder that is then renamed over the target, so
// a failed save leaves the previous file as it was.
// Thread rule: GUI thread; every call works on its own file and temporaries.
class CPresetFile {
public:
    // The preset manager's four file commands.
    enum class Command { BankLoad, BankSave, PresetLoad, PresetSave };

    // The file dialog request of a command: open or save mode, one filter ("cbf" "Compressed
    // bank files" or "cpf" "Compressed preset files"), the result event ("on-bank-load" ...),
    // the remembered folder ("defpath-bank" or "defpath-preset"); a save proposes prefix
    // followed by the selected row's text.
    static CFileDialogRequest fileRequest(Command command, const CString& prefix, const CString& rowText);

    // Reads the bank file at path into out. Fails (out unchanged) when the file cannot be
    // read as one bank, or when any preset's type tag differs from registryId (exact,
    // case-sensitive): a bank of another registry is refused as a whole.
    static CError* loadBank(const CString& path, const CString& registryId,
                            CAudioPresetBank& out);
    // Reads the preset file at path into out; the same rules for one preset.
    static CError* loadPreset(const CString& path, const CString& registryId, CAudioPreset& out);

    // Writes bank (or preset) as a bank (preset) file at path, replacing an existing file only
    // once the new one is complete.
    static CError* saveBank(const CString& path, const CAudioPresetBank& bank);
    static CError* savePreset(const CString& path, const CAudioPreset& preset);

    // Writes body as one chunk with id to path through a temporary file in path's folder
    // ("<path>.<thread id>.tmp") renamed over path. On failure the temporary file is removed
    // and whatever was at path stays untouched.
    static CError* writeChunkFile(const CString& path, const CByteBuffer& body, uint32_t id);

    // The words a user reads after writing path failed with failure: the file's name and why,
    // in the system's words for the code the failure carries ("Permission denied", "No space
    // left on device", ...). A failure without one (or none given) is asked of the folder as
    // it is now; to learn whether it takes new files this creates and removes an empty file
    // beside path.
    static CString saveFailureMessage(const CString& path, const CError* failure = nullptr);
};

}  // namespace qel
