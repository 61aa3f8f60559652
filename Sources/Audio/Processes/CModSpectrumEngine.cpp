// Spectrum analysis: parameter application, frame analysis, snapshots and their publication.
#include "Sources/Audio/Processes/CModSpectrumEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Sources/Core/CStringOps.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "Zefta/CZEFTARealDFTWorkspace.h"

namespace qel {

namespace {

// Collects samples in a ring and, whenever the hop countdown runs out, windows and transforms the
// last N of them and folds the result into the primary and, when on, the secondary accumulator.
// applyParams derives sizes, hop and smoothing before it rebuilds buffers and plan; m_ready keeps
// process from analysing until that set-up has succeeded. For publication an accumulator is copied
// into a snapshot, which waits in m_pending until the context's watch marks it done. process then
// hands it to the sink, and its record returns to m_spare.
constexpr uint32_t bit(int32_t param) { return 1u << param; }

// Rounded half away from zero and limited to [lo, hi]; not a number gives lo.
int32_t roundedWithin(double value, int32_t lo, int32_t hi) {
    const double r = roundToInt(value);
    // Written as a negation so that NaN, which fails every ordered comparison, also lands here.
    // Both limits are tested before the cast, which is undefined for values outside int32_t.
    if (!(r >= lo)) return lo;
    return r > hi ? hi : static_cast<int32_t>(r);
}

constexpr int32_t kTypeMax = 1;
constexpr int32_t kTypeAvg = 2;

// Bytes of a frame and of the bins of the largest analysis.
constexpr int32_t kMaxFrameBytes = (1 << CModSpectrumEngine::kMaxOrder) * int32_t{sizeof(double)};
constexpr int32_t kMaxBinBytes = ((1 << (CModSpectrumEngine::kMaxOrder - 1)) + 1) * int32_t{sizeof(double)};
// Snapshots a process call of one unit may hold before it publishes them: a primary and a
// secondary one for each of two publications.
constexpr int32_t kReservedSnapshots = 4;

// The buffer of a lasting store, one reference more, when the store holds one at least
// byteSize bytes large; else a lasting buffer acquired.
CError* acquireFrom(CZEFTAContext* context, const ZEFTABufferRef& store, int32_t byteSize, ZEFTAHandle& handle) {
    // Either way the caller ends up with one reference of its own, so releaseAnalysis can release
    // the handle without knowing where it came from; the store's own reference keeps its buffer
    // alive.
    if (store.handle() != kZEFTANoBuffer && context->slot(zeftaSlotOf(store.handle())).capacity >= byteSize) {
        handle = store.handle();
        context->addRef(handle);
        return nullptr;
    }
    return context->acquireLastingBuffer(byteSize, handle);
}

}  // namespace

void CModSpectrumEngine::CSnapshot::release() {
    if (context != nullptr && handle != kZEFTANoBuffer) {
        // The watch holds the addresses of done and of the engine's pending flag, so it has to go
        // before the record is reused or deleted.
        if (watched) context->unwatchBuffer(handle);
        context->releaseBuffer(handle);
    }
    handle = kZEFTANoBuffer;
    watched = 0;
    done = 0;
}

CModSpectrumEngine::~CModSpectrumEngine() {
    releaseAnalysis();
    m_pending.destroy(0);
    for (int32_t i = m_spare.count() - 1; i >= 0; --i) delete m_spare[i];
    m_spare.destroy(0);
}

void CModSpectrumEngine::recycle(CSnapshot* snapshot) {
    snapshot->release();
    m_spare.add(snapshot);
}

const CZEFTAKernelDesc* CModSpectrumEngine::kernelOf(int32_t type) {
    switch (type) {
        case kTypeMax: return &kZEFTA_specmax;
        case kTypeAvg: return &kZEFTA_specadd;
        case 3: return &kZEFTA_specrtmax;
        // Types are not limited to 0..3 when applied: 0 and any other number, such as 7 or -1, end
        // here as the running average.
        default: return &kZEFTA_specavg;
    }
}

CError* CModSpectrumEngine::prepare() {
    // The unit's own buffers first: the free ones reserved below stay free for the frames and
    // snapshots (a frame is given back before the snapshots of its round are taken).
    if (m_ringStore.handle() == kZEFTANoBuffer) {
        if (CError* e = m_ringStore.acquire(m_context, kMaxFrameBytes, true)) return QEL_PASS(e);
    }
    for (ZEFTABufferRef* store : {&m_primaryStore, &m_secondaryStore}) {
        if (store->handle() != kZEFTANoBuffer) continue;
        if (CError* e = store->acquire(m_context, kMaxBinBytes, true)) return QEL_PASS(e);
    }
    if (CError* e = m_context->getRealDFTWorkspace()->reserveSharedPlans(kMinOrder, kMaxOrder)) return QEL_PASS(e);
    if (CError* e = m_context->reserveLastingBuffers(1, kMaxFrameBytes)) return QEL_PASS(e);
    if (CError* e = m_context->reserveLastingBuffers(1 + kReservedSnapshots, kMaxBinBytes)) return QEL_PASS(e);
    return nullptr;
}

void CModSpectrumEngine::releaseAnalysis() {
    if (m_plan && !m_planShared) m_workspace->releasePlan(m_plan);
    m_plan = nullptr;
    m_planShared = false;
    for (ZEFTAHandle* h : {&m_ring, &m_primary, &m_secondary}) {
        m_context->releaseBuffer(*h);
        *h = kZEFTANoBuffer;
    }
    m_pendingFlag = 0;
    for (int32_t i = m_pending.count() - 1; i >= 0; --i) recycle(m_pending[i]);
    m_pending.setCount(0);
    m_ready = false;
}

// Expects empty ring and accumulator handles, hence the releaseAnalysis before each call: a handle
// still held would be overwritten and its reference lost. On failure m_ready stays false, and what
// was already taken remains in the members until the next releaseAnalysis.
CError* CModSpectrumEngine::setupAnalysis() {
    m_ready = false;
    if (m_plan && m_plan->order() != m_order) {
        if (!m_planShared) m_workspace->releasePlan(m_plan);
        m_plan = nullptr;
    }
    if (!m_plan) {
        m_workspace = m_context->getRealDFTWorkspace();
        m_plan = m_workspace->sharedPlan(m_order);
        m_planShared = m_plan != nullptr;
        if (!m_planShared) {
            if (CError* e = m_workspace->acquirePlan(m_order, m_plan)) return QEL_PASS(e);
        }
    }
    if (!m_plan->isBuilt()) m_workspace->requestBuild(m_plan);
    // With an unnormalised transform, a Hann-windowed sine of amplitude A centred on a bin has the
    // magnitude A × N / 4. This factor turns it into A / √2, whose square is the sine's mean
    // power, A² / 2. N = 2048 gives about 0.00138.
    m_windowScale = 4.0 / std::sqrt(2.0) / m_size;
    m_primaryCount = 0;
    m_secondaryCount = 0;
    m_writePos = 0;
    const int32_t binBytes = m_bins * int32_t{sizeof(double)};
    if (CError* e = acquireFrom(m_context, m_ringStore, m_size * int32_t{sizeof(double)}, m_ring))
        return QEL_PASS(e);
    // A buffer from the store can still hold samples of the previous analysis; zeroing makes the
    // first frames start from silence.
    m_context->call2p(&kZEFTA_fill0, m_size, 0.0, m_ring, kZEFTANoBuffer);
    if (CError* e = acquireFrom(m_context, m_primaryStore, binBytes, m_primary)) return QEL_PASS(e);
    m_context->call2p(&kZEFTA_fill0, m_bins, 0.0, m_primary, kZEFTANoBuffer);
    if (m_secondaryOn) {
        if (CError* e = acquireFrom(m_context, m_secondaryStore, binBytes, m_secondary)) return QEL_PASS(e);
        m_context->call2p(&kZEFTA_fill0, m_bins, 0.0, m_secondary, kZEFTANoBuffer);
    }
    // 30 per second gives 0.033 s; 0 gives infinity, which no elapsed time reaches, so nothing is
    // published.
    m_publicationInterval = 1.0 / m_vizFps;
    m_ready = true;
    return nullptr;
}

CError* CModSpectrumEngine::applyParams(const double* values, uint32_t changed, bool fresh,
                                        const CEnv& env) {
    m_sampleRate = env.sampleRate;
    m_vizFps = env.vizFps;
    bool reinit = false, recompute = false;
    if (changed & bit(kBlockSize)) {
        m_order = roundedWithin(values[kBlockSize], 0, kMaxOrder - kMinOrder) + kMinOrder;
        m_size = 1 << m_order;
        m_bins = m_size / 2 + 1;
        reinit = true;
    } else {
        reinit = (changed & bit(kReset)) != 0;
    }
    if (changed & bit(kOverlap)) {
        m_hopFraction = 1.0 - values[kOverlap];
        recompute = true;
    }
    if (changed & bit(kType)) {
        m_type = roundedWithin(values[kType], std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
        reinit = true;
    }
    if (changed & bit(kSecEnable)) {
        m_secondaryOn = values[kSecEnable] >= 0.5;
        reinit = true;
    }
    if (changed & bit(kSecType)) {
        m_secondaryType = roundedWithin(values[kSecType], std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max());
        reinit = reinit || m_secondaryOn;
    }
    if (changed & bit(kAvgTime)) {
        m_avgTime = values[kAvgTime];
        recompute = true;
    }
    if (recompute || reinit || fresh) {
        // At least one sample between frames, or processing would make no progress; at most
        // a frame.
        m_hop = roundedWithin(m_size * m_hopFraction, 1, m_size);
        // Chosen so that 1 - alpha, multiplied up over the frames of one averaging time, comes to
        // 0.01. Hop 1024 at 44100 Hz and 0.3 s: exponent 1024 / 13230 = 0.0774, power 0.70, alpha
        // 0.30. An averaging time of 0 makes the exponent infinite and alpha 1.
        m_alpha = 1.0 - std::pow(0.01, m_hop / (m_sampleRate * m_avgTime));
    }
    CError* err = nullptr;
    if (reinit || fresh) {
        releaseAnalysis();
        err = setupAnalysis();
        m_accumulationStart = env.runningTime;
        m_lastPublication = env.runningTime;
        m_countdown = m_hop;
    }
    m_clock = env.runningTime;
    return err ? QEL_PASS(err) : nullptr;
}

CError* CModSpectrumEngine::reset(double runningTime) {
    CZEFTARealDFTPlan* plan = m_plan;
    const bool shared = m_planShared;
    m_plan = nullptr;  // kept across the release: set-up takes it back
    releaseAnalysis();
    m_plan = plan;
    // releaseAnalysis cleared this as well; without restoring it, a shared plan would later be
    // given back as the unit's own.
    m_planShared = shared;
    CError* err = setupAnalysis();
    m_accumulationStart = runningTime;
    return err ? QEL_PASS(err) : nullptr;
}

void CModSpectrumEngine::process(ZEFTAHandle input, int32_t frames, CModSpectrumSink& sink) {
    while (m_ready && frames > 0) {
        // Cuts the block where a frame falls due. Hop 1024, countdown 1024 and 1500 frames: 1024
        // samples, a frame, then 476 samples that leave the countdown at 548. A hop of at least 1
        // keeps the loop moving.
        const int32_t take = std::min(m_countdown, frames);
        for (int32_t rest = take; rest > 0;) {
            const int32_t piece = std::min(m_size - m_writePos, rest);
            m_context->call2p(&kZEFTA_copy, piece, 0.0, zeftaAdvance(m_ring, m_writePos), input);
            input = zeftaAdvance(input, piece);
            m_writePos = (m_writePos + piece) % m_size;
            rest -= piece;
        }
        m_clock += take / m_sampleRate;
        if (take == m_countdown) {
            analyseFrame();
            m_countdown = m_hop;
        } else {
            m_countdown -= take;
        }
        frames -= take;
    }
    publishSnapshots(sink);
}

void CModSpectrumEngine::analyseFrame() {
    if (!m_plan->isBuilt()) return;  // its build is requested: frames are skipped until then
    CZEFTAContext* c = m_context;
    ZEFTAHandle state = kZEFTANoBuffer, frame = kZEFTANoBuffer;
    if (CError* e = c->acquireBuffer(32, state)) {
        CError::destroy(e);  // no slot: this frame is skipped
        return;
    }
    if (CError* e = c->acquireLastingBuffer(m_size * int32_t{sizeof(double)}, frame)) {
        CError::destroy(e);
        c->releaseBuffer(state);
        return;
    }
    // The last N samples, oldest (at the write position) first, through one window sweep.
    c->call2p(&kZEFTA_windowi, m_size, m_windowScale, state, kZEFTANoBuffer);
    // With N = 2048 and write position 500, the first 1548 window values meet ring samples 500 to
    // 2047 and the other 500 meet samples 0 to 499. state carries the window's position from one
    // call to the next, so their order matters.
    const int32_t head = m_size - m_writePos;
    c->makeCall3(&kZEFTA_window, head, 0.0, frame, state, zeftaAdvance(m_ring, m_writePos));
    if (m_writePos > 0)
        c->makeCall3(&kZEFTA_window, m_writePos, 0.0, zeftaAdvance(frame, head), state, m_ring);
    c->makeCall3(&kZEFTA_rdftf, m_size, 0.0, frame, m_plan->setupHandle(), m_plan->workHandle());
    c->call2p(kernelOf(m_type), m_bins, m_alpha, m_primary, frame);
    // The Avg kernel adds frames up, so this count becomes the divisor in takeSnapshot. For the
    // other types it stays 0 and the accumulator is copied as it is.
    if (m_type == kTypeAvg) ++m_primaryCount;
    if (m_secondaryOn) {
        c->call2p(kernelOf(m_secondaryType), m_bins, m_alpha, m_secondary, frame);
        if (m_secondaryType == kTypeAvg) ++m_secondaryCount;
    }
    c->releaseBuffer(state);
    c->releaseBuffer(frame);
    // Tested only when a frame is analysed, so the interval rounds up to whole hops: 1024 samples
    // at 44100 Hz last 23.2 ms, and for an interval of 33.3 ms every second frame publishes.
    if (m_clock - m_lastPublication >= m_publicationInterval) {
        takeSnapshot(m_primary, m_primaryCount, false);
        if (m_secondaryOn) takeSnapshot(m_secondary, m_secondaryCount, true);
        m_lastPublication = m_clock;
    }
}

void CModSpectrumEngine::takeSnapshot(ZEFTAHandle accumulator, uint32_t frameCount,
                                      bool secondary) {
    ZEFTAHandle h = kZEFTANoBuffer;
    if (CError* e = m_context->acquireLastingBuffer(m_bins * int32_t{sizeof(double)}, h)) {
        CError::destroy(e);  // no slot: no snapshot this time
        return;
    }
    CSnapshot* s = nullptr;
    if (m_spare.count() > 0) {
        s = m_spare[m_spare.count() - 1];
        m_spare.setCount(m_spare.count() - 1);
    } else {
        s = new CSnapshot();
    }
    s->context = m_context;
    s->handle = h;
    s->time = m_clock - m_size * 0.5 / m_sampleRate;
    s->secondary = secondary ? 1 : 0;
    m_pending.add(s);
    // The watch marks the snapshot done (and the unit pending) when the call filling it ends.
    m_context->watchBuffer(h, &s->done, &m_pendingFlag);
    // The watch is in place before the filling call below, since that call may end at once and its
    // end is what the watch reports.
    s->watched = 1;
    if (frameCount >= 1)
        m_context->call2p(&kZEFTA_mulc, m_bins, 1.0 / frameCount, h, accumulator);
    else
        m_context->call2p(&kZEFTA_copy, m_bins, 0.0, h, accumulator);
    if (s->done) s->watched = 0;  // fired and cleared by the context
}

void CModSpectrumEngine::publishSnapshots(CModSpectrumSink& sink) {
    if (!m_pendingFlag) return;
    m_pendingFlag = 0;
    const bool sinceStart = m_type == kTypeMax || m_type == kTypeAvg;
    int32_t kept = 0;
    for (int32_t i = 0; i < m_pending.count(); ++i) {
        CSnapshot* s = m_pending[i];
        if (!s->done) {
            // Unfinished records close up at the front in their old order; kept is at most i, so
            // no unread entry is overwritten. Done, open, done, open leaves the two open ones,
            // whose watches raise the pending flag again.
            m_pending[kept++] = s;
            continue;
        }
        CModSpectrumSnapshotInfo info;
        info.secondary = s->secondary != 0;
        info.time = s->time;
        // Types, size and bins come from the engine's current state. Changing them for a running
        // accumulator goes through releaseAnalysis, which drops the snapshots taken before, so the
        // two still match here.
        info.spectrumType = info.secondary ? m_secondaryType : m_type;
        // Secondary snapshots take the duration rule of the primary type.
        info.duration = sinceStart ? s->time - m_accumulationStart : m_avgTime;
        info.sampleRate = m_sampleRate;
        info.fftSize = m_size;
        info.bins = m_bins;
        info.values = m_context->resolve(s->handle);
        sink.onSpectrumSnapshot(info);
        // Only after the sink has returned, as info.values points into the buffer given up here.
        recycle(s);
    }
    m_pending.setCount(kept);
}

}  // namespace qel
