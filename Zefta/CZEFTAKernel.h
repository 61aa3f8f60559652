// Kernel descriptors and call records: the calling convention of every block kernel, and the
// formulas several kernel families share.
#pragma once

#include <cmath>
#include <cstdint>

namespace qel {

// A position in a slot buffer of a kernel context (32 bits):
//
//   31                         12 11          0
//   +----------------------------+-------------+
//   | byte offset (signed)       | slot number |
//   +----------------------------+-------------+
//
// The offset is taken with an arithmetic shift (handle >> 12), so it stays below 2^19 bytes
// (65536 doubles). A handle made by the pool has offset 0; n doubles further on is
// handle + n * kZEFTAHandleDoubleStep. -1 means "no buffer".
using ZEFTAHandle = int32_t;
inline constexpr ZEFTAHandle kZEFTANoBuffer = -1;
inline constexpr int32_t kZEFTASlotMask = 0xFFF;
inline constexpr int32_t kZEFTAOffsetShift = 12;
inline constexpr int32_t kZEFTAHandleDoubleStep = 8 << kZEFTAOffsetShift;  // 0x8000

inline int32_t zeftaSlotOf(ZEFTAHandle h) { return h & kZEFTASlotMask; }
inline int32_t zeftaOffsetOf(ZEFTAHandle h) { return h >> kZEFTAOffsetShift; }
// The handle n doubles past h in the same slot.
inline ZEFTAHandle zeftaAdvance(ZEFTAHandle h, int32_t n) {
    return h + n * kZEFTAHandleDoubleStep;
}

struct CZEFTACall;

// A block kernel: reads and writes only its call record and its operands' memory; never
// allocates, locks, reports or fails. Audio thread (or the set-up thread for init kernels).
using ZEFTAKernelFn = void (*)(CZEFTACall* call);

// Up to eight operands: the paired kernels take two channels' operands in one call.
inline constexpr int32_t kZEFTAMaxOperands = 8;

// Constant description of one kernel. Identical copies are interchangeable.
struct CZEFTAKernelDesc {
    ZEFTAKernelFn kernel;
    int32_t operandCount;  // 1..kZEFTAMaxOperands
    int32_t writeMask;     // bit k set when operand k is written
    const char* name;      // "ZEFTA_" + kernel name
};

// One kernel call: filled through the kernel context (allocCall, bindOperand), run with
// runCall, then recycled by the context. Operand 0 is the destination (or the state record
// of init/update/clear kernels); stateful block kernels take their state as operand 1.
struct CZEFTACall {
    const CZEFTAKernelDesc* desc = nullptr;
    // Block length in samples or bins; <= 0 processes nothing. The convolution kernels pack
    // a count in bits 0-23 and log2 of half the transform size in bits 24-31 (zeftaConvLength).
    int32_t length = 0;
    double param = 0.0;                              // the kernel's scalar parameter
    int32_t opSlot[kZEFTAMaxOperands] = {};          // slot numbers of the operands
    double* opData[kZEFTAMaxOperands] = {};          // slot data + handle offset
    CZEFTACall* next = nullptr;                      // link in the context's call pool
};

// Packing of the convolution kernels' length word.
inline int32_t zeftaConvLength(int32_t count, int32_t log2Half) {
    return (count & 0xFFFFFF) | (log2Half << 24);
}
inline int32_t zeftaConvCount(int32_t length) { return length & 0xFFFFFF; }
inline int32_t zeftaConvLog2Half(int32_t length) {
    return static_cast<int32_t>(static_cast<uint32_t>(length) >> 24);
}

// True when every value is finite. A recursive kernel checks its state words with it once per
// call (not per sample) and starts again from rest when a NaN or an infinity reached them:
// otherwise one bad sample would keep every later output of the state at NaN. Pure; any thread.
template <class... T>
inline bool zeftaAllFinite(T... values) {
    return (std::isfinite(values) && ...);
}

// One-pole coefficient k of the smoother y += (x - y) * k whose -3 dB point lies at omega
// radians per sample: k = (cos w - 1) + sqrt((2 - cos w)^2 - 1). Pure; any thread.
inline double onePoleCoef(double omega) {
    const double c = std::cos(omega);
    return (c - 1.0) + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

// Cosine sweep: w(n+1) = 2 cos(theta) * w(n) - w(n-1) follows A * cos(phi + n * theta) when
// started with w(0) = A cos(phi) and w(-1) = A cos(phi - theta). Kernels copy the three values
// into locals for a block and store them back once; nothing clamps the sweep, so callers stop
// it after its length.
struct CZEFTACosineSweep {
    double value;     // w(n)
    double previous;  // w(n - 1)
    double factor;    // 2 cos(theta)

    static CZEFTACosineSweep start(double amplitude, double phi, double theta) {
        return {amplitude * std::cos(phi), amplitude * std::cos(phi - theta),
                2.0 * std::cos(theta)};
    }
    // Returns w(n) and moves to w(n + 1).
    double step() {
        const double w = value;
        value = factor * w - previous;
        previous = w;
        return w;
    }
};

}  // namespace qel
