// "audio:modLatencyUniformer": pads every channel with a pure delay up to the target latency of a per-sample-rate table.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Processes/FilterModuleSupport.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CClassTable;
class CModUtilDelay;

// The latency table of "latencies": rows {sample rate >= 1 Hz, target >= 0 frames} in text
// order (unsorted, duplicates kept). Filled once at tree creation, read from any thread after.
class CLatencyDef {
public:
    struct CRow {
        int32_t sampleRate;
        int32_t latency;
    };

    // Parses "rate=latency;rate=latency..." into the rows: items split at ";" and "=" with
    // empty parts skipped, pieces after the second ignored; both numbers as integer text
    // (decimal, or hexadecimal after "0x", "0X", "#", "$"). Rows that do not convert, with a
    // rate below 1 or a latency below 0 are skipped silently.
    void parseLatencies(const CString& text);
    // The first row, in table order, whose rate is at least rate; null when none.
    const CRow* findRow(int32_t rate) const;

    CSmallArray<CRow> rows;
};

// One channel's delay line. Its padding is chosen on every fresh update (new instance or
// reconfiguration): a new, empty line whose delay is target - input latency. Audio thread,
// except construction and destruction.
class CModLatencyUniformerModule : public CAudioModule {
public:
    CModLatencyUniformerModule() = default;
    ~CModLatencyUniformerModule() override;

    void applyParams() override { updateLatency(); }
    void process() override;

    // Fresh updates only: replaces the delay lines and sets delay and output latency.
    void updateLatency();
    // Restarts every line empty with its current delay.
    void resetState() override;

    CModUtilDelay* lines[kMaxChannels] = {};
    int32_t lineCount = 0;
};

class CModLatencyUniformer : public CAudioProcessTerminal<CModLatencyUniformerModule> {};

class CModLatencyUniformerDef : public CAudioModuleDef<CModLatencyUniformer>, public CLatencyDef {
public:
    static CObject* create(CClassTable* table) { return createObject<CModLatencyUniformerDef>(table); }
    // The definition's own init, then the table of "latencies".
    CError* init() override;
};

}  // namespace qel
