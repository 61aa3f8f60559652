// Fuzz target: application-data items through the product's parsers, read from the store as
// embedded initial contents (the store's last source): stored preset lists through the preset
// converter, "ccmap" through the controller table, "ui-scale" and "default-preset".
#include <cstddef>
#include <cstdint>
#include <string>

#include "Plugin/UiScale.h"
#include "Sources/Audio/Converters/CAudioParamConverterPreset.h"
#include "Sources/Audio/Params/CAudioCCTable.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CObject.h"
#include "fuzz/FuzzSupport.h"

using namespace qel;

namespace {

struct Item {
    const char* name;
    uint32_t type;
};
const Item kItems[] = {{"compander-presets", chunkId("alst")},
                       {"ccmap", chunkId("adat")},
                       {"ui-scale", chunkId("dstr")},
                       {"default-preset", chunkId("aprs")}};

}  // namespace

// First byte: the item (low bits) and whether the rest is the item file as stored (bit 7) or
// its payload, which the target puts into a chunk of the item's type first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Resources resources(nullptr);
    static CClassTable* table = [] {
        fuzz::prepareProcess();
        auto* t = new CClassTable;
        CObject::buildClassTable(t);
        return t;
    }();
    if (size < 1) return 0;
    const Item& item = kItems[(data[0] & 0x7F) % 4];
    const bool asStored = (data[0] & 0x80) != 0;
    if (asStored) {
        resources.set(std::string("AppDataLocal_") + item.name, data + 1, size - 1);
    } else {
        CByteBuffer payload;
        payload.assign(data + 1, static_cast<int32_t>(size - 1));
        CMemoryWriteBuffer chunk;
        CError::destroy(writeCompressedData(chunk, payload, item.type));
        CByteBuffer bytes;
        chunk.getData(bytes, true);
        resources.set(std::string("AppDataLocal_") + item.name, bytes.getData(),
                      static_cast<size_t>(bytes.getLength()));
    }
    resources.install();
    g_localData.resetForTesting();

    switch ((data[0] & 0x7F) % 4) {
        case 0: {
            CObject* converter = CAudioParamConverterPreset::create(table);
            converter->setupRoot();
            CError::destroy(converter->setAttribute("store-name", item.name, false));
            CError::destroy(converter->init());
            CObject::destroyTree(converter);
            break;
        }
        case 1: {
            CObject* cctable = CAudioCCTable::create(table);
            cctable->setupRoot();
            CError::destroy(cctable->initChilds());
            CObject::destroyTree(cctable);
            break;
        }
        case 2:
            parseUiScale(g_localData.readString(CString(item.name), CString("1")));
            break;
        default: {
            CByteBuffer bytes;
            g_localData.readValue(CString(item.name), bytes, item.type, true);
            CMemoryReader reader(bytes.getData(), bytes.getLength());
            CAudioPreset preset;
            CError::destroy(preset.read(reader));
            break;
        }
    }
    return 0;
}
