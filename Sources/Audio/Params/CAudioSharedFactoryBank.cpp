// Shared factory banks: one list of banks read from embedded bodies, under one lock.
#include "Sources/Audio/Params/CAudioSharedFactoryBank.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

namespace {

// One kept bank and the embedded body it was read from (a copy, compared byte by byte).
struct CKeptBank {
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CByteBuffer body;
    CAudioPresetBank bank;
};

// The kept banks, freed when the module is unloaded (before the pooled allocator's chunks go).
struct CKeptBanks {
    ~CKeptBanks() {
        for (int32_t i = banks.count() - 1; i >= 0; --i) delete banks[i];
        banks.destroy(0);
    }
    platform::RecursiveMutex lock;
    CPtrArrayOf<CKeptBank> banks;
};

CKeptBanks& keptBanks() {
    static CKeptBanks kept;
    return kept;
}

}  // namespace

const CAudioPresetBank* CAudioSharedFactoryBank::find(const CString& resourceName, CError*& err) {
    err = nullptr;
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    if (!CResourceReader::findEmbedded(resourceName, body, length)) return nullptr;
    CKeptBanks& kept = keptBanks();
    platform::ScopedLock guard(kept.lock);
    for (const CKeptBank* entry : kept.banks) {
        if (entry->body.getLength() == static_cast<int32_t>(length) &&
            std::memcmp(entry->body.getData(), body, length) == 0) {
            return &entry->bank;
        }
    }
    auto* entry = new CKeptBank;
    if ((err = entry->bank.readResource(resourceName)) != nullptr) {
        delete entry;
        return nullptr;
    }
    entry->body.assign(body, static_cast<int32_t>(length));
    entry->bank.name = CString("Factory ROM");
    kept.banks.add(entry);
    return &entry->bank;
}

}  // namespace qel
