// Kernel context: slot buffers, call-record pool and workspace map.
#include "Zefta/CZEFTAContext.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Platform/PageMemory.h"
#include "Platform/Prefault.h"
#include "Zefta/CZEFTARealDFTWorkspace.h"
#include "Zefta/ZeftaDynamics.h"

namespace qel {

namespace {
// Sample buffers are aligned for the widest vector loads and the FFT's aligned plans.
constexpr size_t kBufferAlignment = 64;

// Aligned blocks of the C library (Windows' has its own pair of functions for them).
void* alignedAlloc(size_t bytes) {
#if defined(_WIN32)
    return _aligned_malloc(bytes, kBufferAlignment);
#else
    return std::aligned_alloc(kBufferAlignment, bytes);
#endif
}

void alignedFree(void* block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

size_t alignedSize(int32_t byteSize) {
    return (static_cast<size_t>(byteSize) + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
}
}  // namespace

CZEFTAContext::CZEFTAContext() { zeftaPrepareVectorMath(); }

CZEFTAContext::~CZEFTAContext() {
    waitAll();
    m_workspaces.clear();  // plans release their slots into the pool, which is still alive
    for (int32_t i = 0; i < kSlotCount; ++i) {
        CBufferSlot& s = m_pool.slot(i);
        if (!m_inArea[i]) alignedFree(s.data);
        s.data = nullptr;
        s.capacity = 0;
    }
    while (PageArea* area = m_areas) {
        m_areas = area->next;
        platform::freePages(area->address, area->bytes);
        freeBlock(area);
    }
    while (CZEFTACall* c = m_callPool) {
        m_callPool = c->next;
        c->~CZEFTACall();
        freeBlock(c);
    }
}

CError* CZEFTAContext::growSlot(int32_t i, int32_t byteSize) {
    void* fresh = alignedAlloc(alignedSize(byteSize));
    if (!fresh)
        return QEL_ERROR(
            "@qelstr_CZEFTAContext_acquireBuffer_NoMemory Cannot allocate a buffer of %1 bytes.",
            byteSize);
    // A piece of a page area goes with its area, when the context goes.
    if (!m_inArea[i]) alignedFree(m_pool.slot(i).data);
    m_inArea[i] = 0;
    m_pool.setBuffer(i, static_cast<double*>(fresh), byteSize);
    return nullptr;
}

bool CZEFTAContext::giveAreaBuffers(int32_t first, int32_t end, int32_t byteSize, int32_t usedBytes,
                                    int64_t presentBytes) {
    const size_t stride = alignedSize(byteSize);
    const size_t bytes = stride * static_cast<size_t>(end - first);
    auto* area = static_cast<PageArea*>(allocBlock(sizeof(PageArea)));
    if (!area) return false;
    void* address = platform::allocatePages(bytes);
    if (!address) {
        freeBlock(area);
        return false;
    }
    *area = PageArea{address, bytes, m_areas};
    m_areas = area;
    // Pieces in slot order, filed in that order behind the free buffers of their size.
    auto* piece = static_cast<char*>(address);
    for (int32_t i = first; i < end; ++i, piece += stride) {
        m_pool.setBuffer(i, reinterpret_cast<double*>(piece), byteSize);
        m_inArea[i] = 1;
    }
    // Free slots of one size are handed out in number order: these are the first users' pieces.
    const int64_t present = std::min<int64_t>(end - first, std::max<int64_t>(presentBytes, 0) / usedBytes);
    piece = static_cast<char*>(address);
    for (int64_t k = 0; k < present; ++k, piece += stride) platform::prefaultMemory(piece, usedBytes);
    return true;
}

CError* CZEFTAContext::acquireLastingBuffer(int32_t byteSize, ZEFTAHandle& handle) {
    return acquire(byteSize, handle, true);
}

CError* CZEFTAContext::acquire(int32_t byteSize, ZEFTAHandle& handle, bool lasting) {
    return finishAcquire(m_pool.acquireSlot(byteSize), byteSize, handle, lasting);
}

CError* CZEFTAContext::finishAcquire(int32_t i, int32_t byteSize, ZEFTAHandle& handle, bool lasting) {
    handle = kZEFTANoBuffer;
    if (i < 0)
        return QEL_ERROR("@qelstr_CZEFTAContext_acquireBuffer_Full All %1 buffer slots are in use.",
                         kSlotCount);
    m_slotsTaken = std::max(m_slotsTaken, i + 1);
    if (m_pool.slot(i).capacity < byteSize) {
        if (CError* err = growSlot(i, byteSize)) {
            m_pool.releaseRef(i);  // back to the front of the free list, old buffer kept
            return err;
        }
        m_lasting[i] = lasting ? 1 : 0;
    }
    handle = i;
    return nullptr;
}

CError* CZEFTAContext::reserveLastingBuffers(int32_t count, int32_t byteSize) {
    constexpr int32_t kMost = 128;
    count = std::min(count, kMost);
    // Free slots are those on the free list: their count field links the next one. The list
    // holds the released slots first, then those never handed out in number order, so from the
    // first slot at or above m_slotsTaken on none is lasting (nor has been handed out).
    int32_t have = 0;
    for (int32_t i = m_pool.freeHead(); i >= 0 && i < m_slotsTaken && have < count;
         i = m_pool.slot(i).refCount) {
        if (m_lasting[i] && m_pool.slot(i).capacity >= byteSize) ++have;
    }
    // Held until the end, so that each request finds another slot; a free lasting buffer
    // handed out on the way was counted already. At most count of those, and count new ones.
    int32_t taken[2 * kMost];
    int32_t n = 0;
    CError* err = nullptr;
    while (have < count) {
        const int32_t i = m_pool.acquireSlot(byteSize);
        if (i < 0) {
            err = QEL_ERROR("@qelstr_CZEFTAContext_acquireBuffer_Full All %1 buffer slots are in use.",
                            kSlotCount);
            break;
        }
        m_slotsTaken = std::max(m_slotsTaken, i + 1);
        taken[n++] = i;
        CBufferSlot& slot = m_pool.slot(i);
        if (m_lasting[i] && slot.capacity >= byteSize) continue;
        if (slot.capacity < byteSize && (err = growSlot(i, byteSize)) != nullptr) break;
        // A free buffer that was large enough already is marked, as growing it would have.
        m_lasting[i] = 1;
        ++have;
    }
    for (int32_t k = n - 1; k >= 0; --k) m_pool.releaseRef(taken[k]);
    return err;
}

CError* CZEFTAContext::growFreeBuffers(int32_t freshSlots, int64_t freshBytes, int32_t minBytes,
                                       int64_t presentBytes) {
    int32_t used = 0;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (!m_lasting[i]) used = std::max(used, m_pool.slot(i).capacity);
    }
    if (used == 0) return nullptr;
    const int32_t largest = std::max(used, minBytes);
    // Slots that never had a buffer are handed out in number order (the pool files them so,
    // and a grown one after those of its size), so the slots from m_slotsTaken on have never
    // been handed out.
    const int64_t affordable = std::max<int64_t>(freshBytes, 0) / largest;
    const int32_t fresh = static_cast<int32_t>(std::min<int64_t>(std::max(freshSlots, 0), affordable));
    const int32_t headroomEnd = std::min(m_slotsTaken + fresh, kSlotCount);
    // The fresh slots of the headroom (never handed out, so free and without a buffer) come
    // last in the free list: those that have no buffer yet get theirs from one page area,
    // after the used ones have grown, in the order the loop would have given them.
    int32_t areaFirst = headroomEnd;
    while (areaFirst > m_slotsTaken && m_pool.slot(areaFirst - 1).capacity == 0) --areaFirst;
    for (int32_t i = m_pool.freeHead(); i >= 0; i = m_pool.slot(i).refCount) {
        CBufferSlot& s = m_pool.slot(i);
        if (s.capacity >= largest || m_lasting[i]) continue;
        if (s.capacity == 0 && (i < m_slotsTaken || i >= areaFirst)) continue;
        if (CError* err = growSlot(i, largest)) return err;
    }
    if (areaFirst == headroomEnd || giveAreaBuffers(areaFirst, headroomEnd, largest, used, presentBytes))
        return nullptr;
    // Without an area, heap blocks as for the others.
    for (int32_t i = areaFirst; i < headroomEnd; ++i) {
        if (CError* err = growSlot(i, largest)) return err;
    }
    return nullptr;
}

void CZEFTAContext::watchBuffer(ZEFTAHandle handle, uint8_t* flagA, uint8_t* flagB) {
    CZEFTASlotWatch& w = m_watch[zeftaSlotOf(handle)];
    if (!(w.readers & CZEFTASlotWatch::kWatchBit)) ++m_armedWatches;
    w.readers |= CZEFTASlotWatch::kWatchBit;
    w.doneFlagA = flagA;
    w.doneFlagB = flagB;
}

void CZEFTAContext::unwatchBuffer(ZEFTAHandle handle) {
    CZEFTASlotWatch& w = m_watch[zeftaSlotOf(handle)];
    if (w.readers & CZEFTASlotWatch::kWatchBit) --m_armedWatches;
    w.readers &= ~CZEFTASlotWatch::kWatchBit;
}

void CZEFTAContext::fireWatch(CZEFTASlotWatch& w) {
    *w.doneFlagA = 1;
    *w.doneFlagB = 1;
    w.readers &= ~CZEFTASlotWatch::kWatchBit;
    --m_armedWatches;
}

void CZEFTAContext::fireOperandWatches(const CZEFTACall* call) {
    for (int32_t k = call->desc->operandCount - 1; k >= 0 && m_armedWatches > 0; --k) {
        const int32_t slot = call->opSlot[k];
        if (slot >= kSlotCount) continue;
        CZEFTASlotWatch& w = m_watch[slot];
        if (w.readers & CZEFTASlotWatch::kWatchBit) fireWatch(w);
    }
}

CZEFTACall* CZEFTAContext::allocCall() {
    if (CZEFTACall* c = m_callPool) {
        m_callPool = c->next;
        return c;
    }
    return new (allocBlock(sizeof(CZEFTACall))) CZEFTACall();
}

void CZEFTAContext::call2(const CZEFTAKernelDesc* desc, int32_t length, ZEFTAHandle h0,
                          ZEFTAHandle h1) {
    call2p(desc, length, 0.0, h0, h1);
}

void CZEFTAContext::call2p(const CZEFTAKernelDesc* desc, int32_t length, double param,
                           ZEFTAHandle h0, ZEFTAHandle h1) {
    const ZEFTAHandle ops[2] = {h0, h1};
    runHeld(desc, length, param, ops, 2);
}

void CZEFTAContext::makeCall(const CZEFTAKernelDesc* desc, int32_t length, double param,
                             ZEFTAHandle h0, ZEFTAHandle h1, ZEFTAHandle h2, ZEFTAHandle h3) {
    const ZEFTAHandle ops[4] = {h0, h1, h2, h3};
    runHeld(desc, length, param, ops, 4);
}

CZEFTAContextWorkspace* CZEFTAContext::findWorkspace(int32_t kind) const {
    auto* node = m_workspaces.find(kind);
    return node ? node->value.get() : nullptr;
}

void CZEFTAContext::addWorkspace(int32_t kind, CZEFTAContextWorkspace* workspace) {
    m_workspaces.findOrInsert(kind)->value.reset(workspace);
}

CZEFTARealDFTWorkspace* CZEFTAContext::getRealDFTWorkspace() {
    if (auto* ws = findWorkspace(kZEFTARealDFTWorkspaceKind))
        return static_cast<CZEFTARealDFTWorkspace*>(ws);
    auto* ws = new CZEFTARealDFTWorkspace(this);
    addWorkspace(kZEFTARealDFTWorkspaceKind, ws);
    return ws;
}

// ---- ZEFTABufferRef ----------------------------------------------------------------------------

CError* ZEFTABufferRef::acquire(CZEFTAContext* context, int32_t byteSize, bool lasting) {
    reset();
    ZEFTAHandle h;
    if (CError* e = lasting ? context->acquireLastingBuffer(byteSize, h) : context->acquireBuffer(byteSize, h))
        return QEL_PASS(e);
    m_context = context;
    m_handle = h;
    return nullptr;
}

void ZEFTABufferRef::assign(CZEFTAContext* context, ZEFTAHandle handle) {
    reset();
    m_context = context;
    m_handle = handle;
}

void ZEFTABufferRef::reset() {
    if (m_context && m_handle != kZEFTANoBuffer) m_context->releaseBuffer(m_handle);
    m_handle = kZEFTANoBuffer;
}

}  // namespace qel
