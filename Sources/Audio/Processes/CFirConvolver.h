// Non-uniformly partitioned FFT convolution of one channel with a finite impulse response.
#pragma once

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

class CFirSharedSpectra;
class CZEFTARealDFTPlan;
class CZEFTARealDFTWorkspace;

// One piece of an impulse response: tapCount taps in a slot buffer of context, from handle on.
// The chunks of a response form a singly linked list; the owner keeps them alive while the
// convolver is built (the convolver copies what it needs).
struct CFirImpulseChunk {
    CZEFTAContext* context = nullptr;
    ZEFTAHandle handle = kZEFTANoBuffer;
    int32_t tapCount = 0;
    CFirImpulseChunk* next = nullptr;
};

// An impulse response: the total number of taps (the sum of the chunk lengths) and its chunks.
struct CFirImpulseDesc {
    int32_t tapCount = 0;
    CFirImpulseChunk* first = nullptr;
};

// A 2N-sample work buffer of a segment, linked into one of the segment's node lists.
struct CFirConvolverNode {
    explicit CFirConvolverNode(CZEFTAContext* ctx) : context(ctx) {}
    // Gives the buffer back to the slot pool.
    ~CFirConvolverNode() {
        if (handle != kZEFTANoBuffer) context->releaseBuffer(handle);
    }
    CFirConvolverNode(const CFirConvolverNode&) = delete;
    CFirConvolverNode& operator=(const CFirConvolverNode&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CFirConvolverNode* next = nullptr;
    CZEFTAContext* context;
    ZEFTAHandle handle = kZEFTANoBuffer;
};

// Read cursor over the chunks of an impulse response.
struct CFirTapCursor {
    CFirImpulseChunk* chunk = nullptr;
    ZEFTAHandle handle = kZEFTANoBuffer;  // next unread tap
    int32_t left = 0;                     // taps left in the chunk

    // Moves to chunk; no chunk, or an empty one, ends the response (chunk becomes null).
    void enter(CFirImpulseChunk* next) {
        chunk = next && next->tapCount > 0 ? next : nullptr;
        handle = chunk ? chunk->handle : kZEFTANoBuffer;
        left = chunk ? chunk->tapCount : 0;
    }
};

// One group of P partitions of N = 2^k samples, convolved by overlap-save with real FFTs of
// 2N points; the spectra of the last P input blocks in a ring. The group's contribution reaches
// the output delayed by N samples after its first tap, which lies N - N0 taps into the
// response: every group is delayed by the first partition size N0.
//
//   input --> A = [current block | previous block] --FFT--> X(t), the newest ring entry
//   every N samples: C = X(t - P + 1) R(P - 1) + ... + X(t) R(0) over the partitions'
//   spectra R in one pass, transformed back; C's first N samples are the next outputs.
//   X and R are kept in split groups (ZEFTA_convsplit), which the products read fastest.
//
// Two channels with the same partitions, run as a pair, share their transforms: the complex
// signal z = x0 + i x1 (this channel's block the real part, the partner's the imaginary part)
// is transformed once, multiplied over all 2N bins by the partitions' full spectra, and
// transformed back, giving both channels' outputs at once (a real response filters the real
// and the imaginary part apart). Meanwhile the two rings hold the real and the imaginary parts
// of Z = X0 + i X1 (the complex form); leaving the pair turns them back into X0 and X1.
//
// Thread: the thread that builds and runs the convolver (the audio thread in the plug-in).
// Processing allocates nothing: a block's buffer becomes the newest ring entry and the oldest
// entry the next block's buffer (in the complex form the block is transformed into the oldest
// entry and stays the block's buffer).
class CFirConvolverSegment {
public:
    CFirConvolverSegment() = default;
    // Deletes every node, releases H, Z, V and S and the shared spectra, and returns the plan to
    // its workspace.
    ~CFirConvolverSegment();
    CFirConvolverSegment(const CFirConvolverSegment&) = delete;
    CFirConvolverSegment& operator=(const CFirConvolverSegment&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Set up by CFirConvolver::setupPartition.
    // Acts only while prime pending is set: the segment behaves from now on as though the
    // input had always equalled x[0]. Reads one sample of x.
    void prime(ZEFTAHandle x);
    // Convolves frames samples of x into y: the first segment writes y, later ones add to it.
    // x and y are different buffers.
    void process(ZEFTAHandle x, ZEFTAHandle y, int32_t frames);
    // The next block starts again from its own first sample.
    void setPrimePending() { m_primePending = true; }
    // True when other (of another channel) has this segment's partitions and is at the same
    // sample of its block (counting a prime pending as the block's start), so that both can
    // run through processPair.
    bool canPairWith(const CFirConvolverSegment& other) const;
    // process on this segment (x0 into y0) and on other (x1 into y1), their blocks' transforms
    // paired: the same results up to rounding. Both primed; canPairWith holds. kept as in
    // CFirConvolver::processPair.
    void processPair(CFirConvolverSegment& other, ZEFTAHandle x0, ZEFTAHandle y0, ZEFTAHandle x1,
                     ZEFTAHandle y1, int32_t frames, int32_t kept = -1);

    int32_t order() const { return m_order; }
    int32_t partitionSize() const { return m_size; }
    int32_t partitionCount() const { return m_count; }
    bool isFirst() const { return m_first; }
    bool isPrimePending() const { return m_primePending; }
    // The partitions' spectra, shared with every segment of the same taps in any context.
    const CFirSharedSpectra* spectra() const { return m_shared; }

private:
    friend class CFirConvolver;

    // A node of 2N doubles; partition: one that holds a partition's spectrum.
    CError* takeNode(CFirConvolverNode*& node, bool partition = false);
    CError* takeScalar(ZEFTAHandle& handle, int32_t doubles);
    void completeBlock();
    // keep: -1, or the parity of the next block's positions whose outputs are needed.
    void completeBlockPair(CFirConvolverSegment& other, int32_t keep);
    // The block of a pair in the complex form: this segment the lead, other the partner. With
    // keep 0 or 1 only the next block's outputs at positions of that parity are made, from
    // the spectrum folded onto N bins and transformed back over N points (the others keep
    // what they held).
    void completeBlockComplex(CFirConvolverSegment& other, int32_t keep);
    // Outputs at positions 2m + keep of the block, m < N / 2, from C over 2N bins in (re, im):
    // D(k) = (C(k) +- C(k + N)) w^(keep k), w = exp(i pi / N), transformed back over N points
    // (which give the outputs at 2m + keep for m < N), into out0 (real parts) and out1, each
    // also at its neighbour of the other parity.
    void foldedInverse(double* re, double* im, int32_t keep, double* out0, double* out1);
    // Makes this segment the lead and other the partner of the complex form, converting both
    // rings unless they are in it already.
    void enterComplexForm(CFirConvolverSegment& other);
    // Turns the rings of the pair this segment belongs to (if any) back into X0 and X1.
    void leaveComplexForm();
    // Between the rings' packed spectra and the complex form, entry by entry of the same age,
    // through both plans' work buffers (this segment the lead).
    void convertRings(CFirConvolverSegment& other, bool toComplex);
    // The complex form's ring entries that hold only the lower half of a repeating spectrum
    // get their upper halves (this segment the lead, other the partner).
    void fillUpperHalves(CFirConvolverSegment& other);
    // After the block's forward transform: the ring takes it (split into groups here unless a
    // paired transform left it so); the oldest entry takes the next block.
    void takeSpectrum(bool paired);
    // The ring's spectra oldest first, X(t - P + 1) ... X(t), into inputs, and (parts not null)
    // the partitions' R(P - 1) ... R(0) into parts: P data pointers each.
    void gatherSpectra(const double** inputs, const double** parts) const;
    // takeSpectrum, then C summed over the partitions in one pass: interleaved for the single
    // inverse transform, in split groups for the paired one.
    void sumSpectra(bool paired);
    // Whether other's partition spectra equal this segment's bit for bit (the same taps): the
    // same shared spectra, or spectra compared once per partner, which the segments' build
    // numbers tell apart.
    bool sameSpectraAs(const CFirConvolverSegment& other);
    void runPairCall(const CZEFTAKernelDesc* desc, const ZEFTAHandle (&ops)[6], double param);

    bool m_primePending = false;
    CZEFTAContext* m_context = nullptr;
    const CZEFTAKernelDesc* m_outputKernel = nullptr;
    int32_t m_order = 0;  // k
    int32_t m_size = 0;   // N = 2^k
    int32_t m_count = 0;  // P
    bool m_first = false;
    int32_t m_bins = 0;  // N + 1
    CZEFTARealDFTWorkspace* m_workspace = nullptr;
    CZEFTARealDFTPlan* m_plan = nullptr;  // order k + 1
    ZEFTAHandle m_startSpectrum = kZEFTANoBuffer;  // S: x[0] * 2N
    ZEFTAHandle m_startOutput = kZEFTANoBuffer;    // V: S * Z
    ZEFTAHandle m_dcSum = kZEFTANoBuffer;          // Z: sum of the partitions' DC bins
    ZEFTAHandle m_history = kZEFTANoBuffer;        // H: N samples of the previous block
    ZEFTAHandle m_foldTwiddles = kZEFTANoBuffer;   // cos(pi k / N), then sin(pi k / N), k < N
    CFirConvolverNode* m_block = nullptr;          // A
    CFirConvolverNode* m_output = nullptr;         // C
    int32_t m_samplesLeft = 0;
    // The partitions' spectra, read-only and shared by every segment of the same design (held
    // until the destructor): R(0) ... R(P - 1) and the same over all 2N bins, real parts then
    // imaginary parts (4N doubles each).
    const CFirSharedSpectra* m_shared = nullptr;
    CPtrArrayOf<const double> m_reversedSpectra;  // R's data, last first: R(P - 1) ... R(0)
    // Set while this segment's ring is in the complex form with the partner's: the real parts
    // (lead) or the imaginary parts of Z. Both segments point at each other.
    CFirConvolverSegment* m_spectrumPartner = nullptr;
    bool m_spectrumLead = false;
    // The lead's view of the complex form's ring, by m_ring's order: 1 where an entry (of both
    // rings, at the same age) is a zero-stuffed block's spectrum of which only the lower half
    // is written, as the repeated products read it; their number; and how many of the newest
    // entries in a row are such spectra (up to P).
    CIntArray m_upperMissing;
    int32_t m_missingUppers = 0;
    int32_t m_repeatRun = 0;
    // Data pointers, resolved at set-up so that the complex form's block reads no node or slot
    // record: the full spectra (last first, as m_reversedSpectra), the ring's entries (in
    // m_ring's order) and the block, the last two swapped along with their nodes.
    CPtrArrayOf<const double> m_fullData;
    CPtrArrayOf<double> m_ringData;
    double* m_blockData = nullptr;
    double* m_historyData = nullptr;  // H
    double* m_outputData = nullptr;   // C
    const double* m_twiddleData = nullptr;  // of m_foldTwiddles
    uint64_t m_id = 0;                // build number, unique in the process
    uint64_t m_comparedWith = 0;      // build number of the last partner compared
    bool m_sameSpectra = false;       // and the result
    // The ring of input spectra (owned): X(t - j) at m_newest - j, modulo P.
    CPtrArrayOf<CFirConvolverNode> m_ring;
    int32_t m_newest = 0;
    // Data pointers of the ring's and the partitions' spectra for the products, P each; sized
    // at set-up, filled per block.
    CPtrArrayOf<const double> m_inputData;
    CPtrArrayOf<const double> m_partData;
};

// The convolver of one channel: segments of growing partition sizes chosen by a cost search,
// whose sum is the convolution of the input with the impulse response delayed by exactly N0
// samples, N0 = 2^L the first partition size. It starts without a transient: after set-up or
// reset the input is taken as having always equalled the first sample of the next block.
//
// Thread: as the segments. Building allocates (segments, nodes, slot buffers, plans); process
// and reset do not.
class CFirConvolver {
public:
    // First partition sizes 2^5 to 2^14: the range of the cost table.
    static constexpr int32_t kMinLatencyExponent = 5;
    static constexpr int32_t kMaxLatencyExponent = 14;

    CFirConvolver() = default;
    // Destroys the segments, last first.
    ~CFirConvolver();
    CFirConvolver(const CFirConvolver&) = delete;
    CFirConvolver& operator=(const CFirConvolver&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Builds the convolver of impulse for the first partition size firstSize in context:
    // searches the partitions over the total tap count and sets one segment up per chosen
    // group, reading the taps in order. A response of 0 taps gives a convolver without
    // segments. Fails, leaving convolver null, when firstSize is not a power of two from 32 to
    // 16384 ("First partition size %1 is not a power of two from 32 to 16384."), the tap count
    // is negative or slots or plans cannot be had.
    static CError* buildPartitions(CZEFTAContext* context, int32_t firstSize,
                                   const CFirImpulseDesc& impulse, CFirConvolver*& convolver);

    // The grouping the cost search picks for taps taps and first order index firstIndex (order
    // firstIndex + 5): pairs (order index, partition count) appended to path, first group
    // first. Exposed for the tests and the module's diagnostics.
    static void planPartitions(int32_t taps, int32_t firstIndex, CIntArray& path);

    // Primes every segment that is prime pending, then convolves frames samples of x into y
    // (different buffers). Without segments y is cleared. Never allocates.
    void process(ZEFTAHandle x, ZEFTAHandle y, int32_t frames);
    // Prime pending on every segment.
    void reset();
    // True when other has the same segments, each at the same place in its block: then
    // processPair runs both convolvers with their transforms paired.
    bool canPairWith(const CFirConvolver& other) const;
    // process(x0, y0, frames) on this convolver and process(x1, y1, frames) on other, with the
    // same results up to rounding. canPairWith holds; never allocates. kept 0 or 1: only the
    // outputs at the positions of that parity (counted from y0's and y1's first sample) are
    // needed, as a decimator behind keeps them; where both channels share the taps the pair
    // then transforms its blocks back over half the points, and the outputs at the other
    // positions hold anything. -1: every output.
    void processPair(CFirConvolver& other, ZEFTAHandle x0, ZEFTAHandle y0, ZEFTAHandle x1,
                     ZEFTAHandle y1, int32_t frames, int32_t kept = -1);

    int32_t segmentCount() const { return m_segments.count(); }
    CFirConvolverSegment* segment(int32_t i) const { return m_segments[i]; }

private:
    void searchPartitions(double cost, int32_t tapsLeft, int32_t orderIndex);
    // Sets segment up: order k, P partitions, the transforms of the next P x 2^k taps of the
    // cursor (zeros after the response's end), shared with every segment of the same taps,
    // prime pending. Fails when a slot, a plan or the spectra cannot be had; the segment then
    // holds what it took, for its destructor.
    static CError* setupPartition(CFirConvolverSegment* segment, CZEFTAContext* context,
                                  int32_t order, int32_t partitionCount, bool first,
                                  CFirTapCursor& cursor);
    // CFirSharedSpectra::BuildFn of setupPartition: the spectra of the taps of a segment design
    // transformed in the segment's context, through partition nodes taken and given back.
    static CError* buildSpectra(void* state, double* const* packed, double* const* full, double& dcSum);

    CZEFTAContext* m_context = nullptr;
    CPtrArrayOf<CFirConvolverSegment> m_segments;
    // Search state (construction only).
    int32_t m_largestIndex = 9;
    double m_bestCost = 1e10;
    CIntArray m_bestPath;
    CIntArray m_currentPath;
};

}  // namespace qel
