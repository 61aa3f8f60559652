// Building one interface message, and the id scheme of listeners and undo steps.
#include "Sources/Audio/Interface/CInterfaceMessage.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"

namespace qel {

CInterfaceMessage::CInterfaceMessage(const char* name) { note(m_buffer.writeString(CString(name))); }

CInterfaceMessage::~CInterfaceMessage() { CError::destroy(m_error); }

// Takes ownership of err. Later failures are destroyed, so the one kept is the first cause.
void CInterfaceMessage::note(CError* err) {
    if (err == nullptr) return;
    if (m_error == nullptr) {
        m_error = err;
    } else {
        CError::destroy(err);
    }
}

CInterfaceMessage& CInterfaceMessage::u32(uint32_t value) {
    note(m_buffer.writeInt32(static_cast<int32_t>(value)));
    return *this;
}

CInterfaceMessage& CInterfaceMessage::f64(double value) {
    note(m_buffer.writeDouble(value));
    return *this;
}

CInterfaceMessage& CInterfaceMessage::string(const CString& text) {
    note(m_buffer.writeString(text));
    return *this;
}

// Clearing the member passes ownership on: the destructor will not destroy the error, and a later
// finish() has nothing to log.
CError* CInterfaceMessage::takeError() {
    CError* err = m_error;
    m_error = nullptr;
    return err;
}

void CInterfaceMessage::finish(CByteBuffer& out) {
    if (m_error != nullptr) {
        reportError(m_error);
        CError::destroy(m_error);
        m_error = nullptr;
    }
    m_buffer.getData(out, true);
}

CError* nextInterfaceId(uint32_t clientId, uint32_t& counter, uint32_t& id) {
    // Valid counters run from 0 to 65534. For client 2 that gives ids 0x20001 to 0x2FFFF, and
    // clientOfId() returns 2 for each. Counter 65535 would give 0x30000, the range of client 3, so
    // it is refused and id is not written.
    if (counter >= 0xFFFFu) {
        return QEL_ERROR("@qelstr_CParamInterfaceClient_nextId_Exhausted Client %1 has used up "
                         "its %2 interface ids.",
                         static_cast<int64_t>(clientId), static_cast<int64_t>(0xFFFF));
    }
    id = (clientId << 16) + 1u + counter;
    ++counter;
    return nullptr;
}

}  // namespace qel
