// Latency uniformer: the latency table, the padding chosen per sample rate, and the delay pass.
#include "Sources/Audio/Processes/CModLatencyUniformer.h"

#include "Sources/Audio/Graph/CModUtilDelay.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Brings channels to one target latency per sample rate. The definition parses its table once in
// init; a fresh update looks up the row for the current rate and builds a delay line per channel,
// and process runs each input through its line. The padding stays as it is until the next fresh
// update.
void CLatencyDef::parseLatencies(const CString& text) {
    CStringArray items;
    split(text, items, ';', true);
    for (int32_t i = 0; i < items.count(); ++i) {
        CStringArray pieces;
        split(items[i], pieces, '=', true);
        if (pieces.count() < 2) continue;
        bool rateOk = false, latencyOk = false;
        const int32_t latency = toInt(pieces[1], 0, &latencyOk);
        const int32_t rate = toInt(pieces[0], 0, &rateOk);
        if (latencyOk && latency >= 0 && rateOk && rate >= 1) rows.add(CRow{rate, latency});
    }
}

// Table order decides, not the closest rate: with 96000 listed before 48000, a query for 44100
// returns the 96000 row. Rates have to be listed in ascending order for the nearest one to win.
const CLatencyDef::CRow* CLatencyDef::findRow(int32_t rate) const {
    for (int32_t i = 0; i < rows.count(); ++i) {
        if (rows[i].sampleRate >= rate) return &rows[i];
    }
    return nullptr;
}

CError* CModLatencyUniformerDef::init() {
    if (CError* err = CAudioProcessDefBase::init()) return QEL_PASS_NAMED(err, fullName);
    parseLatencies(getAttrString("latencies"));
    return nullptr;
}

CModLatencyUniformerModule::~CModLatencyUniformerModule() {
    for (int32_t k = 0; k < lineCount; ++k) delete lines[k];
}

void CModLatencyUniformerModule::updateLatency() {
    if (!allChanged) return;
    const auto* table = static_cast<const CModLatencyUniformerDef*>(definition);
    const int32_t rate = roundToNearestInt(sampleRate);
    const CLatencyDef::CRow* row = table != nullptr ? table->findRow(rate) : nullptr;
    // These defaults hold for both failing cases below: no padding, and the input latency reported
    // unchanged.
    int32_t delay = 0;
    int32_t reported = inputLatency;
    if (row == nullptr) {
        debugLog("Unsupported sample rate %f in LatencyUniformer", sampleRate);
    } else if (inputLatency > row->latency) {
        // Nothing can take latency away: the signal passes undelayed, and what the chain
        // reports downstream is the latency it really has, not the unreachable target.
        debugLog("Too high latency %i at sample rate %f in LatencyUniformer", static_cast<int>(inputLatency),
                 sampleRate);
    } else {
        // A target of 512 with an input latency of 200 gives a delay of 312 and reports 512; equal
        // values give a delay of 0.
        delay = row->latency - inputLatency;
        reported = row->latency;
    }
    // The old lines are deleted under the old count. Taking the new count first would leak lines
    // when channels drop out and delete stale pointers when they come back.
    for (int32_t k = 0; k < lineCount; ++k) delete lines[k];
    lineCount = channelCount;
    for (int32_t k = 0; k < lineCount; ++k) {
        auto* line = new CModUtilDelay;
        line->configure(kernel, 512, roundToNearestInt(0.015 * sampleRate), false);
        line->fillValue = 0.0;
        line->setDelay(delay);
        lines[k] = line;
        channels[k].latency = reported;
    }
}

void CModLatencyUniformerModule::resetState() {
    for (int32_t k = 0; k < lineCount; ++k) lines[k]->reset();
}

void CModLatencyUniformerModule::process() {
    for (int32_t k = 0; k < channelCount; ++k) {
        const ZEFTAHandle in = input(k)->handle;
        if (k >= lineCount) {
            // The input buffer itself becomes the output, so it needs a reference of its own.
            kernel->addRef(in);
            channels[k].handle = in;
            continue;
        }
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8 + 8);
        lines[k]->process(in, out, frames);
        channels[k].handle = out;
    }
}


}  // namespace qel
