// CColor: reading and writing one colour (opacity and ramp).
#include "Sources/Graphics/CColor.h"

#include <cstring>

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

// Copies, loads and saves a colour whose ramp is either owned or borrowed. Setting an owned ramp
// nulls the shared pointer, and taking a shared one frees the owned buffer. Copies of a borrowing
// colour borrow the same bytes, so those must outlive the copies too.
CColor::CColor(const CColor& other) : opacity(other.opacity), shared_(other.shared_) {
    if (other.owned_) setOwnedRamp(other.owned_.get());
}

CColor& CColor::operator=(const CColor& other) {
    if (this == &other) return *this;
    opacity = other.opacity;
    if (other.owned_) {
        setOwnedRamp(other.owned_.get());
    } else {
        owned_.reset();
        shared_ = other.shared_;
    }
    return *this;
}

void CColor::setOwnedRamp(const uint8_t* bytes) {
    if (!owned_) owned_ = std::make_unique<uint8_t[]>(kRampBytes);
    std::memcpy(owned_.get(), bytes, kRampBytes);
    shared_ = nullptr;
}

CError* CColor::read(CInputStream& stream, bool forceCopy) {
    if (CError* err = stream.readDouble(opacity)) return QEL_PASS(err);
    // Asked for after the opacity is read, so the pointer is at the first byte of the ramp.
    const uint8_t* data = forceCopy ? nullptr : stream.getData();
    if (data != nullptr) {
        if (CError* err = stream.consume(kRampBytes)) return QEL_PASS(err);
        // ramp() prefers the owned buffer, so one left here would hide the shared ramp.
        owned_.reset();
        shared_ = data;
        return nullptr;
    }
    if (!owned_) owned_ = std::make_unique<uint8_t[]>(kRampBytes);
    shared_ = nullptr;
    if (CError* err = stream.read(owned_.get(), kRampBytes)) return QEL_PASS(err);
    return nullptr;
}

CError* CColor::write(COutputStream& stream) const {
    if (CError* err = stream.writeDouble(opacity)) return QEL_PASS(err);
    static const uint8_t kBlack[kRampBytes] = {};
    // A colour without a ramp is written as 768 zero bytes, which keeps the record at its fixed
    // length.
    const uint8_t* bytes = ramp() ? ramp() : kBlack;
    if (CError* err = stream.write(bytes, kRampBytes)) return QEL_PASS(err);
    return nullptr;
}

}  // namespace qel
