// Building one interface message: the name as a stream string, then the arguments, packed.
#pragma once

#include <cstdint>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CMemoryWriteBuffer.h"

namespace qel {

class CError;
class CString;

// Layout of every message in both directions (integers little-endian, no padding, no header):
//
//   u32 name byte count | name (UTF-8) | arguments in the order of the command tables
//
// u32 arguments carry counts, indices, ids and tags (-1 as FF FF FF FF), bool as u32 0 or 1,
// f64 as 8 IEEE 754 bytes, strings as stream strings, records and data sets as their own
// writers produce them.
//
// The builder keeps the first write failure. finish() logs and drops it (the message goes out
// as far as it was written); messages that carry data sets look at takeError() first.
class CInterfaceMessage {
public:
    explicit CInterfaceMessage(const char* name);
    ~CInterfaceMessage();
    CInterfaceMessage(const CInterfaceMessage&) = delete;
    CInterfaceMessage& operator=(const CInterfaceMessage&) = delete;

    CInterfaceMessage& u32(uint32_t value);
    CInterfaceMessage& i32(int32_t value) { return u32(static_cast<uint32_t>(value)); }
    CInterfaceMessage& boolean(bool value) { return u32(value ? 1u : 0u); }
    CInterfaceMessage& f64(double value);
    CInterfaceMessage& string(const CString& text);
    // Records a failure of a writer that used stream() (the first one is kept).
    void note(CError* err);

    CMemoryWriteBuffer& stream() { return m_buffer; }
    bool failed() const { return m_error != nullptr; }
    // The first failure, handed to the caller (null when none).
    CError* takeError();
    // Moves the bytes into out; a failure is written to the debug log and dropped.
    void finish(CByteBuffer& out);

private:
    CMemoryWriteBuffer m_buffer;
    CError* m_error = nullptr;
};

// Ids of listeners and undo steps: (client id << 16) + 1 + counter, the counter then growing by
// one. A client has room for 65535 ids of one counter: once they are used up the id would fall
// into the next client's range, so nextId fails instead and leaves the counter as it is.
CError* nextInterfaceId(uint32_t clientId, uint32_t& counter, uint32_t& id);
// The client a reply for this id goes to: the id taken as signed 32-bit, shifted right by 16.
inline int32_t clientOfId(uint32_t id) { return static_cast<int32_t>(id) >> 16; }

// Every client at once, as a target client id.
constexpr int32_t kAllClients = -1;

}  // namespace qel
