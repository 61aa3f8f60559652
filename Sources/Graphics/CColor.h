// CColor: one palette colour, an opacity and a ramp of 256 shades.
#pragma once

#include <cstdint>
#include <memory>

namespace qel {

class CError;
class CInputStream;
class COutputStream;

// Ramp layout: 768 bytes, 256 red, then 256 green, then 256 blue values; the shade at ramp
// position p is (ramp[p], ramp[256 + p], ramp[512 + p]). Exactly one of the owned buffer and
// the shared pointer (into embedded body bytes that live as long as the module) holds it.
class CColor {
public:
    static constexpr int32_t kRampBytes = 768;

    CColor() = default;
    // A copy with the same opacity: a shared ramp stays shared, an owned one is copied.
    CColor(const CColor& other);
    CColor& operator=(const CColor& other);
    ~CColor() = default;

    // Reads the f64 opacity and the ramp. Without forceCopy a memory-backed stream's ramp is
    // kept in place; otherwise it is copied into the owned buffer.
    CError* read(CInputStream& stream, bool forceCopy);
    CError* write(COutputStream& stream) const;

    // The ramp in use (owned buffer first), or null for a colour without one.
    const uint8_t* ramp() const { return owned_ ? owned_.get() : shared_; }
    bool isShared() const { return !owned_ && shared_ != nullptr; }
    uint8_t red(int32_t p) const { return ramp()[p]; }
    uint8_t green(int32_t p) const { return ramp()[256 + p]; }
    uint8_t blue(int32_t p) const { return ramp()[512 + p]; }

    // Gives the colour an owned ramp (a copy of bytes) and drops a shared one.
    void setOwnedRamp(const uint8_t* bytes);

    double opacity = 1.0;

private:
    const uint8_t* shared_ = nullptr;
    std::unique_ptr<uint8_t[]> owned_;
};

}  // namespace qel
