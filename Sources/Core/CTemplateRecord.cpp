// Run-time template record: body storage (borrowed or copied) and the pool reference.
#include "Sources/Core/CTemplateRecord.h"

#include <cstring>

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringPool.h"

namespace qel {

CTemplateRecord::CTemplateRecord(CStringPool* pool, const CString& tag) : tag_(tag), pool_(pool) {
    pool_->addRef();
}

CTemplateRecord::~CTemplateRecord() {
    pool_->release();
}

CError* CTemplateRecord::create(CStringPool* pool, const CString& tag, const uint8_t* body, uint32_t length,
                                bool borrowed, CTemplateRecord*& out) {
    out = nullptr;
    if (length > 0x7FFFFFFFu) {
        return QEL_ERROR("@qelstr_CTemplateRecord_create_Length Template body of %1 bytes is too long.", length);
    }
    auto* record = new CTemplateRecord(pool, tag);
    record->bodySize_ = static_cast<int32_t>(length);
    record->borrowed_ = borrowed;
    if (borrowed) {
        record->body_ = body;
    } else {
        uint8_t* copy = record->bodyBuffer_.allocate(static_cast<int32_t>(length));
        if (copy == nullptr) {
            delete record;
            return QEL_ERROR("@qelstr_CTemplateRecord_create_Memory Out of memory copying a template body of %1 bytes.",
                             length);
        }
        if (length > 0) std::memcpy(copy, body, length);
        record->body_ = copy;
    }
    out = record;
    return nullptr;
}

}  // namespace qel
