// Fuzz target: preset and bank bodies applied to a small registry, as the host state and the
// preset manager hand them over.
#include <cstddef>
#include <cstdint>

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "fuzz/RegistryInstance.h"

using namespace qel;

namespace {

// The body in a chunk of that id, as the writers produce it.
CByteBuffer chunked(const uint8_t* data, size_t size, const char (&id)[5]) {
    CByteBuffer payload;
    payload.assign(data, static_cast<int32_t>(size));
    CMemoryWriteBuffer out;
    CError::destroy(writeCompressedData(out, payload, chunkId(id)));
    CByteBuffer bytes;
    out.getData(bytes, true);
    return bytes;
}

}  // namespace

// First byte: the mode (which registry, which operation, with persistent parameters or not,
// the group); the rest: a preset or bank body (or a whole chunk in mode 3).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CObject* root = fuzz::registryInstance();
    static auto* master = fuzz::findIn<CAudioParamRegistry>(root, "plugin.param-registry");
    static auto* comp = fuzz::findIn<CAudioParamRegistry>(root, "plugin.param-registry-comp");
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    const bool withPersistent = (mode & 0x10) != 0;
    const int32_t group = (mode & 0x20) != 0 ? (mode >> 6) : -1;
    CAudioParamRegistry* registry = (mode & 0x08) != 0 ? comp : master;
    switch (mode & 7u) {
        case 0: {
            const CByteBuffer bytes = chunked(body, length, "aprs");
            CMemoryReader reader(bytes.getData(), bytes.getLength());
            CError::destroy(registry->activatePreset(reader, withPersistent, group));
            break;
        }
        case 1: {
            const CByteBuffer bytes = chunked(body, length, "abnk");
            CMemoryReader reader(bytes.getData(), bytes.getLength());
            CError::destroy(registry->activateBank(reader, withPersistent));
            break;
        }
        case 2: {
            CMemoryReader reader(body, static_cast<int32_t>(length));
            CError::destroy(master->loadPreset(reader));
            break;
        }
        case 3: {
            CMemoryReader reader(body, static_cast<int32_t>(length));
            CError::destroy(registry->activatePreset(reader, withPersistent, group));
            break;
        }
        case 4: {
            CMemoryReader reader(body, static_cast<int32_t>(length));
            CError::destroy(registry->activateBank(reader, withPersistent));
            break;
        }
        default: {
            // The bodies alone, read and written back.
            CMemoryReader reader(body, static_cast<int32_t>(length));
            CAudioPresetBank bank;
            if (CError* err = bank.read(reader)) {
                CError::destroy(err);
            } else {
                CMemoryWriteBuffer out;
                CError::destroy(bank.write(out));
            }
            CMemoryReader again(body, static_cast<int32_t>(length));
            CAudioPreset preset;
            CError::destroy(preset.read(again));
            break;
        }
    }
    return 0;
}
