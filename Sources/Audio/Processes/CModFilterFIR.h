// "audio:modFilterFIR": convolves every channel with the taps a generator designs, through the partitioned FFT convolver.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Processes/FilterModuleSupport.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioFilterGenArray;
class CClassTable;
class CFirConvolver;

// The convolver of one channel: the active one that processes, and one that an update built
// and that the next pass takes over. Updates and passes run on the thread that runs the graph
// (the kernel context the convolvers use has no lock either), so the hand-over takes none: a
// pass never waits.
class CFirConvolverHolder {
public:
    CFirConvolverHolder(CZEFTAContext* context, int32_t firstSize);
    ~CFirConvolverHolder();
    CFirConvolverHolder(const CFirConvolverHolder&) = delete;
    CFirConvolverHolder& operator=(const CFirConvolverHolder&) = delete;

    // Hands a newly built convolver (not null) to the processing path; one handed over before
    // and not yet taken is deleted.
    void handOver(CFirConvolver* convolver);
    // Start of a pass: a handed-over convolver becomes the active one. Frees only the
    // convolver it displaces.
    void takePending();

    CZEFTAContext* context;
    int32_t firstSize;
    CFirConvolver* pendingConvolver = nullptr;
    CFirConvolver* active = nullptr;  // null only when even the empty convolver failed
};

// One channel. Keys 0 "count", 1 "index", 2 "latency" (exponent L of the first partition,
// 2^L samples), 3 "fixsr" (design for 44100 Hz); every further allocation is a generator value
// passed by name. Evaluation i of "count" reads element (base + i) of "index", "fixsr" and the
// values; all evaluations append to one stage list. Output latency = input latency + the
// generators' latency + 2^L. Without taps (or with L outside 5..14, which the convolver cannot
// run) the input passes through with its latency. Audio thread, except construction and
// destruction; every update builds a new convolver (allocates), a pass never does.
//
// Point arrays: the values "points", "points2" and "points3" are arrays of elements of
// "element-size" doubles. Their elements in the module's group, concatenated in that order, go
// to the generator as its point data, and the values list grows by the sizes (positions after
// the generator values; a generator value of a size's name carries the size in its place):
//
//   values: [generator values ...][element-size][element-count][element-count2][element-count3]
//                                   (with "points")              (with "points2") (with "points3")
class CModFilterFIRModule final : public CAudioModule {
public:
    static constexpr int32_t kDefaultLatencyExponent = 7;
    // The most that the taps left off the end of a response may sum to in magnitude: for an
    // input within full scale no output moves by more (-200 dB).
    static constexpr double kNegligibleTail = 1e-10;
    // The rate an element designs at when its "fixsr" is on, whatever the module runs at.
    static constexpr double kFixedDesignRate = 44100.0;

    CModFilterFIRModule() = default;
    ~CModFilterFIRModule() override;

    void regParams() override;
    void applyParams() override { update(); }
    bool designsAhead() const override { return true; }
    void process() override;
    // Both convolvers' blocks with paired transforms, when other is the module of another
    // channel whose convolver has the same partitions at the same place in its blocks.
    bool processPair(CAudioModule& other) override;

    void init();
    void update();
    // The taps of a response that the convolver runs: count, less the longest run of last taps
    // whose magnitudes sum to at most kNegligibleTail (one tap at least). A windowed design's
    // last taps are that small, and would otherwise take a partition of their own: the
    // resampler's 518 taps run on four partitions of 128 rather than five.
    static int32_t trimmedTapCount(const double* taps, int32_t count);
    // Every segment of the active convolver starts again from its next first sample.
    void resetState() override;

    // Value positions of the point arrays' sizes, in the order of kSizeNames.
    enum : int32_t { kElementSize, kElementCount, kElementCount2, kElementCount3, kSizeCount };
    static constexpr const char* kPointNames[3] = {"points", "points2", "points3"};
    static constexpr const char* kSizeNames[kSizeCount] = {"element-size", "element-count", "element-count2",
                                                           "element-count3"};

    bool needsInit = true;
    CAudioFilterGenArray* genArray = nullptr;
    CFilterValueNames names;
    CIntArray valueKeys;  // parameter key of every generator value, by value position
    CDoubleArray values;
    // Value positions of "points", "points2", "points3" (-1 when absent), and of the sizes the
    // point arrays set (-1 without the array they describe).
    int32_t pointPositions[3] = {-1, -1, -1};
    int32_t sizePositions[kSizeCount] = {-1, -1, -1, -1};
    int32_t extraCount = 0;  // sizes added after the generator values
    double sizeValues[kSizeCount] = {};  // of the last update's point arrays
    CFirConvolverHolder* holder = nullptr;

    // Adds the point array of "points" (call 0), "points2" (1) or "points3" (2) at value
    // position `position` to the point data (data, counting `doubles`, `elements` elements)
    // and notes its sizes in sizeValues. The first array is used in place; later ones are
    // appended to a copy in pointData.
    void collectPoints(int32_t call, int32_t position, const double*& data, int32_t& doubles, int32_t& elements);

private:
    double readAt(int32_t key, int32_t e, double def) const;
    // The rate element e's design is made at: kFixedDesignRate with its "fixsr" on, else the
    // module's.
    double designRate(int32_t e) const;
    // Gathers the inputs of the design (designKey) and tells whether the holder's convolver
    // was designed from the same ones.
    bool keepsDesign(int32_t count, const double* points, int32_t pointDoubles);

    CDoubleArray designKey;
    CDoubleArray keptDesignKey;  // the inputs of the holder's convolver
    int32_t designLatency = 0;   // its latency beyond the input's

    CDoubleArray pointData;  // the concatenated arrays when more than one holds elements
};

class CModFilterFIR : public CAudioProcessTerminal<CModFilterFIRModule> {};

class CModFilterFIRDef : public CAudioModuleDef<CModFilterFIR> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModFilterFIRDef>(table); }
};

}  // namespace qel
