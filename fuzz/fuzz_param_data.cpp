// Fuzz target: change records (loaded, then applied to storages and to the parameters of a small
// registry), parameter-info data sets and storage data sets.
#include <cstddef>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "fuzz/RegistryInstance.h"

using namespace qel;

namespace {

CAudioParamFormat formatOf(int32_t esize, int32_t dtype) {
    CAudioParamFormat f;
    f.esize = esize;
    f.dtype = dtype;
    return f;
}

// A loaded change applied as the interface base would: to a parameter of the same data type
// (its format taken over, so that the values reach the storage), and to a scratch storage.
void applyChange(CObject* root, CAudioParamChange change) {
    static const char* const kParams[] = {"plugin.modMain.gain", "plugin.modMain.instance-name"};
    auto* collector = fuzz::findIn<CAudioParamCollector>(root, "plugin.param-collector");
    CAudioParam* param = collector->acquireParam(CString(kParams[change.format.isNumeric() ? 0 : 1]));
    CAudioParamStorage scratch;
    scratch.setFormat(change.format);
    scratch.applyChange(change);
    if (param->info.format.esize == change.format.esize &&
        param->info.format.dtype == change.format.dtype) {
        change.format = param->info.format;
        // A queue of its own, freed here: nothing collects the collector's batch in this process.
        CAudioParamPendingList queue;
        CAudioParamApplyContext context;
        context.pendingList = &queue;
        param->setValues(change, nullptr, context);
    }
}

}  // namespace

// First byte: what the rest is (a change record, an info data set, a storage data set of one
// of four formats).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CObject* root = fuzz::registryInstance();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    CMemoryReader reader(data + 1, static_cast<int32_t>(size - 1));
    switch (mode % 3) {
        case 0: {
            CAudioParamChangeData holder;
            CAudioParamChange change;
            if (CError* err = change.load(holder, reader)) {
                CError::destroy(err);
            } else {
                applyChange(root, change);
            }
            break;
        }
        case 1: {
            CAudioParamInfo info;
            if (CError* err = info.load(reader)) {
                CError::destroy(err);
            } else {
                CAudioParamStorage storage;
                storage.setup(info, -1, -1);
                CMemoryWriteBuffer out;
                CError::destroy(info.save(out));
            }
            break;
        }
        default: {
            static const CAudioParamFormat kFormats[] = {formatOf(1, 0), formatOf(2, 0),
                                                         formatOf(1, 1), formatOf(1, 2)};
            CAudioParamStorage storage;
            storage.setFormat(kFormats[(mode >> 2) & 3u]);
            if (CError* err = storage.load(reader)) {
                CError::destroy(err);
            } else {
                CMemoryWriteBuffer out;
                CError::destroy(storage.save(out, -1));
            }
            break;
        }
    }
    return 0;
}
