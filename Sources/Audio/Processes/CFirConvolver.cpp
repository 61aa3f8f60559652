// Partitioned FFT convolution: the cost search, segment set-up, priming and block processing.
#include "Sources/Audio/Processes/CFirConvolver.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "Sources/Audio/Processes/CFirSharedSpectra.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "Zefta/CZEFTARealDFTWorkspace.h"
#include "Zefta/ZEFTAFftProvider.h"
#include "Zefta/ZeftaFFT.h"

namespace qel {

namespace {

// Measured cost per sample of the transforms of a segment, by order index (partitions of
// 2^(i + 5) samples), and of the spectral product of one partition.
constexpr double kTransformCost[10] = {
    0.002119005,        0.00217909125,      0.00232524140625,   0.00255607734375,
    0.00267597421875,   0.002956078125,     0.00316796484375,   0.004176580078125,
    0.0059840771484375, 0.00685213439941406,
};
constexpr double kPartitionCost = 0.000994214904606;
constexpr int32_t kOrderIndexBase = 5;

// The spectrum of a real 2N-point block over all its bins, real parts in full[0 ... 2N - 1] and
// imaginary parts in full[2N ... 4N - 1], from its packed form (bins 0 and N real).
void fullSpectrum(const double* packed, double* full, int32_t n) {
    double* re = full;
    double* im = full + 2 * n;
    re[0] = packed[0];
    im[0] = 0.0;
    re[n] = packed[1];
    im[n] = 0.0;
    for (int32_t k = 1; k < n; ++k) {
        re[k] = re[2 * n - k] = packed[2 * k];
        im[k] = packed[2 * k + 1];
        im[2 * n - k] = -packed[2 * k + 1];
    }
}

int32_t ceilDiv(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b - 1) / b); }

}  // namespace

// ---- Segment -----------------------------------------------------------------------------------

CFirConvolverSegment::~CFirConvolverSegment() {
    // The partner keeps its own channel's history.
    leaveComplexForm();
    delete m_block;
    delete m_output;
    for (CFirConvolverNode* node : m_ring) delete node;
    if (m_shared) m_shared->release();
    if (m_context) {
        for (ZEFTAHandle h : {m_history, m_foldTwiddles, m_dcSum, m_startOutput, m_startSpectrum})
            m_context->releaseBuffer(h);
    }
    if (m_plan) m_workspace->releasePlan(m_plan);
}

CError* CFirConvolverSegment::takeNode(CFirConvolverNode*& node, bool partition) {
    node = new CFirConvolverNode(m_context);
    // A partition's packed spectrum has its complex bins (from its third double on, in groups
    // of four) start on a cache line of the slot's buffer, so the products' vector loads never
    // straddle two lines: its data begins six doubles into the slot. Every other node starts
    // on a line itself, as the complex form's spectra and the transforms read them.
    const int32_t lead = partition ? 6 : 8;
    if (CError* e = m_context->acquireBuffer((2 * m_size + lead) * int32_t{sizeof(double)}, node->handle)) {
        delete node;
        node = nullptr;
        return QEL_PASS(e);
    }
    node->handle = zeftaAdvance(node->handle, lead);
    return nullptr;
}

CError* CFirConvolverSegment::takeScalar(ZEFTAHandle& handle, int32_t doubles) {
    if (CError* e = m_context->acquireBuffer(doubles * int32_t{sizeof(double)}, handle))
        return QEL_PASS(e);
    return nullptr;
}

void CFirConvolverSegment::prime(ZEFTAHandle x) {
    if (!m_primePending) return;
    // The partner's history stays its own.
    leaveComplexForm();
    CZEFTAContext* c = m_context;
    // S: the DC bin of a 2N block filled with x[0]; V: this segment's steady output for it.
    c->call2p(&kZEFTA_mulc, 1, 1.0 / m_plan->inverseN(), m_startSpectrum, x);
    c->makeCall3(&kZEFTA_mul2, 1, 0.0, m_startOutput, m_startSpectrum, m_dcSum);
    m_samplesLeft = m_size;
    c->call2p(&kZEFTA_filld, m_size, 0.0, m_history, x);
    c->call2p(&kZEFTA_filld, m_size, 0.0, m_output->handle, m_startOutput);
    // The past input blocks were constant x[0]: spectra of S in the DC bin and zeros elsewhere.
    for (CFirConvolverNode* past : m_ring) {
        c->call2p(&kZEFTA_fill0, 2 * m_size, 0.0, past->handle, kZEFTANoBuffer);
        c->call2p(&kZEFTA_copy, 1, 0.0, past->handle, m_startSpectrum);
    }
    m_primePending = false;
}

void CFirConvolverSegment::process(ZEFTAHandle x, ZEFTAHandle y, int32_t frames) {
    leaveComplexForm();
    CZEFTAContext* c = m_context;
    while (frames > 0) {
        const int32_t n = std::min(frames, m_samplesLeft);
        const int32_t p = m_size - m_samplesLeft;
        c->makeCall3(&kZEFTA_convacquire, zeftaConvLength(n, m_order), 1.0,
                     zeftaAdvance(m_block->handle, p), zeftaAdvance(m_history, p), x);
        c->call2p(m_outputKernel, n, 0.0, y, zeftaAdvance(m_output->handle, p));
        if (n == m_samplesLeft)
            completeBlock();
        else
            m_samplesLeft -= n;
        x = zeftaAdvance(x, n);
        y = zeftaAdvance(y, n);
        frames -= n;
    }
}

bool CFirConvolverSegment::canPairWith(const CFirConvolverSegment& other) const {
    auto left = [](const CFirConvolverSegment& g) { return g.m_primePending ? g.m_size : g.m_samplesLeft; };
    return &other != this && other.m_context == m_context && other.m_order == m_order &&
           other.m_count == m_count && other.m_first == m_first && left(other) == left(*this);
}

void CFirConvolverSegment::processPair(CFirConvolverSegment& other, ZEFTAHandle x0, ZEFTAHandle y0,
                                       ZEFTAHandle x1, ZEFTAHandle y1, int32_t frames, int32_t kept) {
    // The block's samples in and the outputs out through the data pointers, as the kernels
    // of process take and give them.
    CZEFTAContext* c = m_context;
    const double* x[2] = {c->resolve(x0), c->resolve(x1)};
    double* y[2] = {c->resolve(y0), c->resolve(y1)};
    CFirConvolverSegment* const segments[2] = {this, &other};
    int32_t done = 0;  // samples of the call
    while (frames > 0) {
        const int32_t n = std::min(frames, m_samplesLeft);
        const int32_t p = m_size - m_samplesLeft;
        for (int32_t k = 0; k < 2; ++k) {
            CFirConvolverSegment& g = *segments[k];
            zeftaConvAcquire(g.m_blockData + p, g.m_historyData + p, x[k], n, m_size, 1.0);
            const double* out = g.m_outputData + p;
            if (m_first) {
                std::memcpy(y[k], out, sizeof(double) * static_cast<size_t>(n));
            } else {
                for (int32_t i = 0; i < n; ++i) y[k][i] += out[i];
            }
            x[k] += n;
            y[k] += n;
        }
        done += n;
        if (n == m_samplesLeft) {
            // The next block starts at sample `done` of the call.
            completeBlockPair(other, kept < 0 ? -1 : (kept - done) & 1);
        } else {
            m_samplesLeft -= n;
            other.m_samplesLeft -= n;
        }
        frames -= n;
    }
}

void CFirConvolverSegment::completeBlock() {
    CZEFTAContext* c = m_context;
    const ZEFTAHandle setup = m_plan->setupHandle();
    const ZEFTAHandle work = m_plan->workHandle();
    const int32_t transformSize = 2 * m_size;
    c->makeCall3(&kZEFTA_rdftf, transformSize, 0.0, m_block->handle, setup, work);
    sumSpectra(false);
    c->makeCall3(&kZEFTA_rdfti, transformSize, 0.0, m_output->handle, setup, work);
    m_samplesLeft = m_size;
}

void CFirConvolverSegment::completeBlockPair(CFirConvolverSegment& other, int32_t keep) {
    // Where both channels have the same taps, one complex transform each way serves both.
    if (sameSpectraAs(other)) {
        enterComplexForm(other);
        completeBlockComplex(other, keep);
        return;
    }
    leaveComplexForm();
    other.leaveComplexForm();
    // The paired transforms leave and take both spectra in split groups.
    const ZEFTAHandle forward[6] = {m_block->handle,       m_plan->setupHandle(),       m_plan->workHandle(),
                                    other.m_block->handle, other.m_plan->setupHandle(), other.m_plan->workHandle()};
    runPairCall(&kZEFTA_rdftfx2, forward, 1.0);
    sumSpectra(true);
    other.sumSpectra(true);
    const ZEFTAHandle inverse[6] = {m_output->handle,       m_plan->setupHandle(),       m_plan->workHandle(),
                                    other.m_output->handle, other.m_plan->setupHandle(), other.m_plan->workHandle()};
    runPairCall(&kZEFTA_rdftix2, inverse, 1.0);
    m_samplesLeft = m_size;
    other.m_samplesLeft = m_size;
}

void CFirConvolverSegment::completeBlockComplex(CFirConvolverSegment& other, int32_t keep) {
    CZEFTAContext* c = m_context;
    const void* setup = c->resolve(m_plan->setupHandle());
    // Z of the completed blocks into both rings' oldest entries, which become the newest.
    m_newest = m_newest + 1 == m_count ? 0 : m_newest + 1;
    other.m_newest = other.m_newest + 1 == m_count ? 0 : other.m_newest + 1;
    // Zero-stuffed blocks (every second sample zero, as a rate doubler leaves its signal) take
    // a transform of half the size.
    double* block0 = m_blockData;
    double* block1 = other.m_blockData;
    double* newest0 = m_ringData[m_newest];
    double* newest1 = other.m_ringData[other.m_newest];
    const int32_t transformSize = 2 * m_size;
    const bool stuffed = zeftaFftComplexStuffed(setup, block0, block1, newest0, newest1, false);
    if (!stuffed) zeftaFftComplex(setup, block0, block1, newest0, newest1);
    // A stuffed block's spectrum repeats: only its lower half is written, and while every
    // entry repeats the products read only the lower halves.
    m_missingUppers += int32_t{stuffed} - m_upperMissing[m_newest];
    m_upperMissing[m_newest] = stuffed;
    m_repeatRun = stuffed ? std::min(m_repeatRun + 1, m_count) : 0;
    const bool repeated = m_repeatRun == m_count;
    if (!repeated) fillUpperHalves(other);
    // C = X(t - P + 1) R(P - 1) + ... + X(t) R(0) over all bins, into the work buffers.
    int32_t ring = m_newest + 1 == m_count ? 0 : m_newest + 1;
    int32_t otherRing = other.m_newest + 1 == m_count ? 0 : other.m_newest + 1;
    for (int32_t j = 0; j < m_count; ++j) {
        m_inputData[j] = m_ringData[ring];
        other.m_inputData[j] = other.m_ringData[otherRing];
        ring = ring + 1 == m_count ? 0 : ring + 1;
        otherRing = otherRing + 1 == m_count ? 0 : otherRing + 1;
    }
    double* sumRe = c->resolve(m_plan->workHandle());
    double* sumIm = c->resolve(other.m_plan->workHandle());
    (repeated ? zeftaSumProductsComplexRepeated : zeftaSumProductsComplex)(
        m_inputData.data(), other.m_inputData.data(), m_fullData.data(), m_count, sumRe, sumIm, transformSize);
    // Back (the forward transform with real and imaginary parts swapped): this channel's
    // output is the real part, the partner's the imaginary part.
    if (keep < 0)
        zeftaFftComplex(setup, sumIm, sumRe, other.m_outputData, m_outputData);
    else
        foldedInverse(sumRe, sumIm, keep, m_outputData, other.m_outputData);
    m_samplesLeft = m_size;
    other.m_samplesLeft = m_size;
}

void CFirConvolverSegment::foldedInverse(double* re, double* im, int32_t keep, double* out0, double* out1) {
    // c(2m + q) = sum over k < 2N of C(k) w^(k (2m + q)), w^2N = 1: the bins k and k + N meet
    // as C(k) + (-1)^q C(k + N), each turned by w^(q k), in a transform of N points.
    const int32_t n = m_size;
    zeftaFoldSpectrum(re, im, n, keep != 0 ? m_twiddleData : nullptr, m_twiddleData + n);
    // Into the upper halves, which the fold has read.
    const void* setup = m_context->resolve(m_plan->setupHandle());
    zeftaFftComplexHalf(setup, im, re, im + n, re + n);
    // Each output also at its neighbour of the other parity, which is not needed: whole vectors.
    zeftaSpreadPairs(re + n, out0, n / 2);
    zeftaSpreadPairs(im + n, out1, n / 2);
}

void CFirConvolverSegment::enterComplexForm(CFirConvolverSegment& other) {
    if (m_spectrumPartner == &other && m_spectrumLead) return;
    leaveComplexForm();
    other.leaveComplexForm();
    convertRings(other, true);
    m_spectrumPartner = &other;
    m_spectrumLead = true;
    other.m_spectrumPartner = this;
    other.m_spectrumLead = false;
}

void CFirConvolverSegment::leaveComplexForm() {
    CFirConvolverSegment* partner = m_spectrumPartner;
    if (partner == nullptr) return;
    if (m_spectrumLead)
        convertRings(*partner, false);
    else
        partner->convertRings(*this, false);
    partner->m_spectrumPartner = nullptr;
    m_spectrumPartner = nullptr;
}

void CFirConvolverSegment::fillUpperHalves(CFirConvolverSegment& other) {
    if (m_missingUppers == 0) return;
    const size_t bytes = sizeof(double) * static_cast<size_t>(m_size);
    const int32_t shift = other.m_newest - m_newest + m_count;
    for (int32_t j = 0; j < m_count; ++j) {
        if (!m_upperMissing[j]) continue;
        double* re = m_ringData[j];
        double* im = other.m_ringData[(j + shift) % m_count];
        std::memcpy(re + m_size, re, bytes);
        std::memcpy(im + m_size, im, bytes);
        m_upperMissing[j] = 0;
    }
    m_missingUppers = 0;
}

void CFirConvolverSegment::convertRings(CFirConvolverSegment& other, bool toComplex) {
    if (toComplex) {
        for (int32_t& missing : m_upperMissing) missing = 0;
        m_missingUppers = 0;
        m_repeatRun = 0;
    } else {
        fillUpperHalves(other);
    }
    CZEFTAContext* c = m_context;
    const void* setup = c->resolve(m_plan->setupHandle());
    double* w0 = c->resolve(m_plan->workHandle());
    double* w1 = c->resolve(other.m_plan->workHandle());
    const size_t bytes = sizeof(double) * 2 * static_cast<size_t>(m_size);
    for (int32_t j = 0; j < m_count; ++j) {
        double* d0 = c->resolve(m_ring[(m_newest - j + m_count) % m_count]->handle);
        double* d1 = c->resolve(other.m_ring[(other.m_newest - j + m_count) % m_count]->handle);
        if (toComplex) {
            zeftaFftUnpackPair(setup, d0, d1, w0, w1, true);
            std::memcpy(d0, w0, bytes);
            std::memcpy(d1, w1, bytes);
        } else {
            std::memcpy(w0, d0, bytes);
            std::memcpy(w1, d1, bytes);
            zeftaFftPackPair(setup, w0, w1, d0, d1, true);
        }
    }
}

void CFirConvolverSegment::runPairCall(const CZEFTAKernelDesc* desc, const ZEFTAHandle (&ops)[6], double param) {
    CZEFTACall* call = m_context->allocCall();
    call->desc = desc;
    call->length = 2 * m_size;
    call->param = param;
    for (int32_t i = 0; i < 6; ++i) m_context->bindOperand(call, i, ops[i]);
    m_context->runCall(call);
}

bool CFirConvolverSegment::sameSpectraAs(const CFirConvolverSegment& other) {
    if (m_comparedWith != other.m_id) {
        // Once per partner: the spectra of a built segment never change.
        m_comparedWith = other.m_id;
        m_sameSpectra = other.m_count == m_count && other.m_size == m_size;
        const size_t bytes = sizeof(double) * 2 * static_cast<size_t>(m_size);
        for (int32_t j = 0; m_sameSpectra && other.m_shared != m_shared && j < m_count; ++j)
            m_sameSpectra = std::memcmp(m_reversedSpectra[j], other.m_reversedSpectra[j], bytes) == 0;
    }
    return m_sameSpectra;
}

void CFirConvolverSegment::takeSpectrum(bool paired) {
    // The transformed block becomes the newest input spectrum; the oldest one, no longer
    // needed, takes the next block.
    if (!paired)
        m_context->call2p(&kZEFTA_convsplit, zeftaConvLength(m_bins, m_order), 0.0, m_block->handle,
                          kZEFTANoBuffer);
    m_newest = m_newest + 1 == m_count ? 0 : m_newest + 1;
    std::swap(m_ring[m_newest], m_block);
    std::swap(m_ringData[m_newest], m_blockData);
}

void CFirConvolverSegment::gatherSpectra(const double** inputs, const double** parts) const {
    int32_t ring = m_newest + 1 == m_count ? 0 : m_newest + 1;  // X(t - P + 1)
    for (int32_t j = 0; j < m_count; ++j) {
        inputs[j] = m_context->resolve(m_ring[ring]->handle);
        if (parts != nullptr) parts[j] = m_reversedSpectra[j];
        ring = ring + 1 == m_count ? 0 : ring + 1;
    }
}

void CFirConvolverSegment::sumSpectra(bool paired) {
    // C = X(t - P + 1) R(P - 1) + ... + X(t) R(0), oldest first, in one pass (the spectra X
    // and R in split groups, C interleaved for the inverse transform, or in split groups as
    // well for the paired one).
    takeSpectrum(paired);
    gatherSpectra(m_inputData.data(), m_partData.data());
    double* out = m_context->resolve(m_output->handle);
    zeftaConvSumProducts(m_bins, m_size, out, m_inputData.data(), m_partData.data(), m_count, false, paired);
}

// ---- Convolver ---------------------------------------------------------------------------------

namespace {

// What the build of a segment design reads: the segment (its context, plan and scalars), a
// cursor at the design's first tap, and the taps that name the design.
struct SpectraBuild {
    CFirConvolverSegment* segment;
    CFirTapCursor cursor;
    CDoubleArray taps;
};

}  // namespace

CError* CFirConvolver::buildSpectra(void* state, double* const* packed, double* const* full, double& dcSum) {
    auto& build = *static_cast<SpectraBuild*>(state);
    CFirConvolverSegment& g = *build.segment;
    CZEFTAContext* context = g.m_context;
    CFirTapCursor& cursor = build.cursor;
    const ZEFTAHandle setup = g.m_plan->setupHandle();
    const ZEFTAHandle work = g.m_plan->workHandle();
    const int32_t n = g.m_size;
    context->call2p(&kZEFTA_fill0, 1, 0.0, g.m_dcSum, kZEFTANoBuffer);
    for (int32_t j = 0; j < g.m_count; ++j) {
        CFirConvolverNode* r = nullptr;
        if (CError* e = g.takeNode(r, true)) return QEL_PASS(e);
        ZEFTAHandle whole = kZEFTANoBuffer;
        if (CError* e = g.takeScalar(whole, 4 * n)) {
            delete r;
            return QEL_PASS(e);
        }
        // Taps scaled by 1 / 2N into the first half, zeros after the response's end and in
        // the second half.
        int32_t filled = 0;
        while (filled < n && cursor.chunk) {
            if (cursor.left <= 0) {
                cursor.enter(cursor.chunk->next);
                continue;
            }
            const int32_t take = std::min(n - filled, cursor.left);
            context->call2p(&kZEFTA_mulc, take, g.m_plan->inverseN(),
                            zeftaAdvance(r->handle, filled), cursor.handle);
            filled += take;
            cursor.handle = zeftaAdvance(cursor.handle, take);
            cursor.left -= take;
        }
        if (filled < n)
            context->call2p(&kZEFTA_fill0, n - filled, 0.0, zeftaAdvance(r->handle, filled),
                            kZEFTANoBuffer);
        context->call2p(&kZEFTA_fill0, n, 0.0, zeftaAdvance(r->handle, n), kZEFTANoBuffer);
        context->makeCall3(&kZEFTA_rdftf, 2 * n, 0.0, r->handle, setup, work);
        // The same spectrum over all 2N bins (the upper half conjugate), for the complex form.
        fullSpectrum(context->resolve(r->handle), context->resolve(whole), n);
        context->call2p(&kZEFTA_convsplit, zeftaConvLength(g.m_bins, g.m_order), 0.0, r->handle,
                        kZEFTANoBuffer);
        context->call2p(&kZEFTA_add2i, 1, 0.0, g.m_dcSum, r->handle);
        std::memcpy(packed[j], context->resolve(r->handle), sizeof(double) * 2 * static_cast<size_t>(n));
        std::memcpy(full[j], context->resolve(whole), sizeof(double) * 4 * static_cast<size_t>(n));
        context->releaseBuffer(whole);
        delete r;
    }
    dcSum = *context->resolve(g.m_dcSum);
    return nullptr;
}

CError* CFirConvolver::setupPartition(CFirConvolverSegment* segment, CZEFTAContext* context,
                                      int32_t order, int32_t partitionCount, bool first,
                                      CFirTapCursor& cursor) {
    CFirConvolverSegment& g = *segment;
    g.m_context = context;
    g.m_order = order;
    g.m_size = 1 << order;
    g.m_count = partitionCount;
    g.m_first = first;
    g.m_bins = g.m_size + 1;
    g.m_outputKernel = first ? &kZEFTA_copy : &kZEFTA_add2i;

    g.m_workspace = context->getRealDFTWorkspace();
    if (CError* e = g.m_workspace->acquirePlan(order + 1, g.m_plan)) return QEL_PASS(e);
    const int32_t n = g.m_size;

    if (CError* e = g.takeScalar(g.m_history, n)) return QEL_PASS(e);
    if (CError* e = g.takeScalar(g.m_foldTwiddles, 2 * n)) return QEL_PASS(e);
    {
        double* twiddles = context->resolve(g.m_foldTwiddles);
        for (int32_t k = 0; k < n; ++k) {
            twiddles[k] = std::cos(std::numbers::pi * k / n);
            twiddles[n + k] = std::sin(std::numbers::pi * k / n);
        }
        g.m_twiddleData = twiddles;
    }
    if (CError* e = g.takeNode(g.m_block)) return QEL_PASS(e);
    if (CError* e = g.takeNode(g.m_output)) return QEL_PASS(e);
    if (CError* e = g.takeScalar(g.m_dcSum, 1)) return QEL_PASS(e);
    if (CError* e = g.takeScalar(g.m_startSpectrum, 1)) return QEL_PASS(e);
    if (CError* e = g.takeScalar(g.m_startOutput, 1)) return QEL_PASS(e);

    // The design's taps, P x N (zeros after the response's end), which name its spectra; the
    // cursor moves past them here, a copy of it feeds the build.
    SpectraBuild build{&g, cursor, {}};
    build.taps.setCount(partitionCount * n);
    for (int32_t filled = 0; filled < partitionCount * n;) {
        if (!cursor.chunk) {
            std::fill(build.taps.begin() + filled, build.taps.end(), 0.0);
            break;
        }
        if (cursor.left <= 0) {
            cursor.enter(cursor.chunk->next);
            continue;
        }
        const int32_t take = std::min(partitionCount * n - filled, cursor.left);
        std::memcpy(build.taps.data() + filled, context->resolve(cursor.handle), sizeof(double) * take);
        filled += take;
        cursor.handle = zeftaAdvance(cursor.handle, take);
        cursor.left -= take;
    }
    if (CError* e = CFirSharedSpectra::acquire(order, partitionCount, build.taps.data(), &buildSpectra,
                                               &build, g.m_shared))
        return QEL_PASS(e);
    *context->resolve(g.m_dcSum) = g.m_shared->dcSum();
    static std::atomic<uint64_t> lastId{0};
    g.m_id = ++lastId;
    g.m_reversedSpectra.resize(partitionCount);
    g.m_ring.resize(partitionCount);  // null entries until taken, for the destructor
    g.m_inputData.resize(partitionCount);
    g.m_partData.resize(partitionCount);
    for (CFirConvolverNode*& entry : g.m_ring) {
        if (CError* e = g.takeNode(entry)) return QEL_PASS(e);
    }
    g.m_upperMissing.setCount(partitionCount);
    for (int32_t& missing : g.m_upperMissing) missing = 0;
    g.m_fullData.resize(partitionCount);
    g.m_ringData.resize(partitionCount);
    for (int32_t j = 0; j < partitionCount; ++j) {
        g.m_reversedSpectra[j] = g.m_shared->packed(partitionCount - 1 - j);
        g.m_fullData[j] = g.m_shared->full(partitionCount - 1 - j);
        g.m_ringData[j] = context->resolve(g.m_ring[j]->handle);
    }
    g.m_blockData = context->resolve(g.m_block->handle);
    g.m_historyData = context->resolve(g.m_history);
    g.m_outputData = context->resolve(g.m_output->handle);
    g.m_newest = 0;
    g.m_samplesLeft = n;
    g.m_primePending = true;
    return nullptr;
}


CFirConvolver::~CFirConvolver() {
    for (int32_t i = m_segments.count() - 1; i >= 0; --i) delete m_segments[i];
    m_segments.destroy(0);
}

void CFirConvolver::searchPartitions(double cost, int32_t tapsLeft, int32_t orderIndex) {
    const int32_t size = 1 << (orderIndex + kOrderIndexBase);
    const double segmentCost = cost + kTransformCost[orderIndex];
    m_currentPath.add(orderIndex);
    auto offer = [&](int32_t count) {
        const double total = segmentCost + count * kPartitionCost;
        if (total < m_bestCost) {
            m_bestCost = total;
            m_bestPath = m_currentPath;
            m_bestPath.add(count);
        }
    };
    if (orderIndex == m_largestIndex - 1) {
        offer(ceilDiv(tapsLeft, size));
    } else {
        for (int32_t j = 1; orderIndex + j <= m_largestIndex - 1; ++j) {
            const int32_t m = (1 << j) - 1;
            const int64_t covered = int64_t{m} * size;
            if (tapsLeft <= covered) {
                // A larger j would cover the rest with the same count and cost.
                offer(ceilDiv(tapsLeft, size));
                break;
            }
            m_currentPath.add(m);
            searchPartitions(segmentCost + m * kPartitionCost,
                             tapsLeft - static_cast<int32_t>(covered), orderIndex + j);
            m_currentPath.setCount(m_currentPath.count() - 1);
        }
    }
    m_currentPath.setCount(m_currentPath.count() - 1);
}

void CFirConvolver::planPartitions(int32_t taps, int32_t firstIndex, CIntArray& path) {
    path.setCount(0);
    if (taps <= 0 || firstIndex < 0 || firstIndex > kMaxLatencyExponent - kOrderIndexBase) return;
    CFirConvolver search;
    search.m_largestIndex = firstIndex + kOrderIndexBase >= 13 ? 10 : 9;
    search.searchPartitions(0.0, taps, firstIndex);
    path = search.m_bestPath;
}

CError* CFirConvolver::buildPartitions(CZEFTAContext* context, int32_t firstSize,
                                       const CFirImpulseDesc& impulse, CFirConvolver*& convolver) {
    convolver = nullptr;
    if (firstSize < (1 << kMinLatencyExponent) || firstSize > (1 << kMaxLatencyExponent) ||
        !std::has_single_bit(static_cast<uint32_t>(firstSize)))
        return QEL_ERROR(
            "@qelstr_CFirConvolver_buildPartitions_FirstSize First partition size %1 is not a "
            "power of two from 32 to 16384.",
            firstSize);
    if (impulse.tapCount < 0)
        return QEL_ERROR("@qelstr_CFirConvolver_buildPartitions_TapCount Invalid tap count %1.",
                         impulse.tapCount);
    auto* result = new CFirConvolver();
    result->m_context = context;
    if (impulse.tapCount > 0) {
        const int32_t firstIndex = std::countr_zero(static_cast<uint32_t>(firstSize)) - kOrderIndexBase;
        CIntArray path;
        planPartitions(impulse.tapCount, firstIndex, path);
        CFirTapCursor cursor;
        cursor.enter(impulse.first);
        for (int32_t i = 0; i + 1 < path.count(); i += 2) {
            auto* segment = new CFirConvolverSegment();
            result->m_segments.add(segment);
            if (CError* e = setupPartition(segment, context, path[i] + kOrderIndexBase,
                                           path[i + 1], i == 0, cursor)) {
                delete result;
                return QEL_PASS(e);
            }
        }
    }
    convolver = result;
    return nullptr;
}

void CFirConvolver::process(ZEFTAHandle x, ZEFTAHandle y, int32_t frames) {
    if (frames <= 0) return;
    if (m_segments.isEmpty()) {
        if (m_context) m_context->call2p(&kZEFTA_fill0, frames, 0.0, y, kZEFTANoBuffer);
        return;
    }
    for (CFirConvolverSegment* s : m_segments) s->prime(x);
    for (CFirConvolverSegment* s : m_segments) s->process(x, y, frames);
}

bool CFirConvolver::canPairWith(const CFirConvolver& other) const {
    if (&other == this || other.m_segments.count() != m_segments.count() || m_segments.isEmpty()) return false;
    for (int32_t i = 0; i < m_segments.count(); ++i) {
        if (!m_segments[i]->canPairWith(*other.m_segments[i])) return false;
    }
    return true;
}

void CFirConvolver::processPair(CFirConvolver& other, ZEFTAHandle x0, ZEFTAHandle y0, ZEFTAHandle x1,
                                ZEFTAHandle y1, int32_t frames, int32_t kept) {
    if (frames <= 0) return;
    for (CFirConvolverSegment* s : m_segments) s->prime(x0);
    for (CFirConvolverSegment* s : other.m_segments) s->prime(x1);
    for (int32_t i = 0; i < m_segments.count(); ++i)
        m_segments[i]->processPair(*other.m_segments[i], x0, y0, x1, y1, frames, kept);
}

void CFirConvolver::reset() {
    for (CFirConvolverSegment* s : m_segments) s->setPrimePending();
}

}  // namespace qel
