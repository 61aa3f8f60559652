// Filter generators: the common interface, the coefficient stage record and the generator output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Zefta/CZEFTAKernel.h"

namespace qel {

class CZEFTAContext;
struct CZEFTAFilterKernelSet;

// Value name ("freq", "gain", "bw", "length", "power") -> index into the caller's values.
using CFilterValueNames = CRBTree<CString, int32_t>;

// One coefficient stage, H(z) = (b0 + b1 z^-1 + ...) / (1 + a1 z^-1 + a2 z^-2 ...).
// The count of denominator is the stage kind: 0 FIR (taps in numerator, no kernel set),
// 1 first order (b0 b1 / a1), 2 biquad (b0 b1 b2 / a1 a2). Half-band stages are the exception:
// numerator holds path A's all-pass coefficients and denominator path B's.
//
// A generator allocates the stage and appends it to the caller's output; from then on the
// caller owns it. Generators never fill the coefficient buffer: the FIR module copies the
// numerator into a buffer slot of its context and records context, handle and count here;
// the destructor releases that slot.
class CGenArrayElement {
public:
    CGenArrayElement() = default;
    ~CGenArrayElement();
    CGenArrayElement(const CGenArrayElement&) = delete;
    CGenArrayElement& operator=(const CGenArrayElement&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CZEFTAFilterKernelSet* kernels = nullptr;  // not owned; null without a context and for FIR
    CDoubleArray numerator;                     // b0, b1, ... (z^0, z^-1 ... order)
    CDoubleArray denominator;                   // a1, a2, ... (a0 = 1, not stored)
    CZEFTAContext* coefContext = nullptr;       // context of coefHandle, not owned
    ZEFTAHandle coefHandle = kZEFTANoBuffer;    // copy of the coefficients; -1 when none
    int32_t coefCount = 0;                      // coefficients in that buffer
};

// What one generate call fills. The caller owns the record and its stages; before asking for a
// new set it calls reset (latency 0, stages destroyed).
struct CGenArrayOutput {
    CGenArrayOutput() = default;
    ~CGenArrayOutput();
    CGenArrayOutput(const CGenArrayOutput&) = delete;
    CGenArrayOutput& operator=(const CGenArrayOutput&) = delete;

    // Destroys every stage and sets latency to 0.
    void reset();

    int32_t latency = 0;                   // delay in samples the stages add
    CPtrArrayOf<CGenArrayElement> stages;  // owned; in the order the signal passes them
};

// Result of a biquad design before normalisation, with the kernel kind of the numerator form
// (0 general, 1 low-pass, 2 high-pass, 3 band-pass, 4 notch).
struct CBiquadDesign {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double a0 = 1.0, a1 = 0.0, a2 = 0.0;
    int32_t kind = 0;
};

// Abstract base of every generator ("audio:fltgen-*"). Generators are shared-tree objects: one
// object serves every instance, channel and band that names it.
//
// Threads: generate keeps no state in the generator and reads only settings fixed at init, so
// any number of threads may call it at once. With a context it runs on that context's thread
// (the instance's audio thread) and may create kernel sets in its filter workspace; without a
// context (the editor's response curves) it touches nothing shared.
class CAudioFilterGen : public CObject {
public:
    // Appends zero or more stages at the end of output.stages (earlier stages untouched) and
    // adds their delay to output.latency. values holds valueCount reals; names maps a value
    // name to its index. A generator that misses a required name, or whose design would not be
    // finite, appends nothing and reports nothing. With a context every IIR stage gets its
    // kernel set; without one kernels stays null. points is the concatenated point arrays of
    // the caller's "points" parameters (their sizes under "element-size" and "element-count"
    // in values), or null; generators that take no points ignore it.
    virtual void generate(CGenArrayOutput& output, double sampleRate, const double* values,
                          int32_t valueCount, const CFilterValueNames& names,
                          CZEFTAContext* context, const double* points) const = 0;

    // ---- Helpers shared by the generators -----------------------------------------------------

    // A new empty stage (no coefficients, kernels null, no buffer) appended to output.stages.
    static CGenArrayElement* appendStage(CGenArrayOutput& output);

    // Named value lookup: present when names holds the name with an index i, 0 <= i < count;
    // value := values[i].
    static bool findValue(const CFilterValueNames& names, const double* values, int32_t count,
                          const char* name, double& value);

    // Normalises a biquad design (b / a0, a1 / a0, a2 / a0). False, with out untouched, when a
    // design value or a normalised coefficient is not finite or a0 is 0. Pure.
    static bool normaliseBiquad(const CBiquadDesign& design, double out[5]);

    // Appends one biquad stage with the normalised coefficients (b0 b1 b2 / a1 a2) and the
    // kernel set of the id when a context is given.
    static void appendBiquad(CGenArrayOutput& output, const double coefs[5], int32_t kernelSetId,
                             CZEFTAContext* context);

    // Reads one number part of a coefficient or factor list: an optional leading "-", decimal
    // digits, then optionally "." or "," and decimal digits, to the end of the part; integer
    // and fraction digits accumulate in 64-bit integers (at most 18 fraction digits are exact).
    // False for any other character (blank, exponent, second sign) or an empty part; value is
    // then left alone.
    static bool parseNumberPart(const CString& part, double& value);
};

}  // namespace qel
