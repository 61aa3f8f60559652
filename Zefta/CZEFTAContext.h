// The kernel context of one plug-in instance: 4000 buffer slots addressed by handles, recycled
// kernel call records, and the shared workspaces (FFT plans, filter kernel sets).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CBufferSlotPool.h"
#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMaps.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Zefta/CZEFTAKernel.h"

namespace qel {

class CZEFTARealDFTWorkspace;

// Base of the workspaces a context shares among its users, owned by the context and destroyed
// through the deleting destructor when the context goes.
class CZEFTAContextWorkspace : public CCheckedObject {
public:
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
};

// Kind ids of the shared workspaces.
inline constexpr int32_t kZEFTAFilterWorkspaceKind = 0xFFFF;
inline constexpr int32_t kZEFTARealDFTWorkspaceKind = 0xDFDF;

// The watch of one slot: set by watchBuffer, fired (both flag bytes set to 1) and cleared by
// the first release of the slot as an operand of a kernel call.
struct CZEFTASlotWatch {
    static constexpr int32_t kWatchBit = 1 << 30;
    int32_t readers = 0;  // bit 30: watch armed
    uint8_t* doneFlagA = nullptr;
    uint8_t* doneFlagB = nullptr;
};

// The context record. Slots, free list and reference counts are the embedded CBufferSlotPool;
// the context owns the slots' sample buffers (64-byte aligned, grown on demand, never shrunk
// while the context lives): blocks of the C run-time heap, except the headroom that
// growFreeBuffers gives fresh slots, which it cuts from one page area of its own (its pages
// cost memory only once written; the area stays until the context goes).
//
// Threads: no lock. Every slot and call operation of one context comes from one thread at a
// time: the audio thread while processing, the host's set-up thread for module set-up and
// reset. Execution is immediate: runCall runs the kernel on the calling thread.
//
// Errors: only acquireBuffer can fail (every slot in use, or no memory); it returns a CError
// and leaves the pool as it was. Nothing else reports.
class CZEFTAContext {
public:
    static constexpr int32_t kSlotCount = CBufferSlotPool::kSlotCount;  // 4000

    // Every slot free (slots 0, 1, 2 ... are handed out first), no call record, no workspace.
    CZEFTAContext();
    // Waits for queued calls (none), destroys the workspaces, frees every slot buffer (also
    // those still referenced) and every pooled call record.
    ~CZEFTAContext();
    CZEFTAContext(const CZEFTAContext&) = delete;
    CZEFTAContext& operator=(const CZEFTAContext&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // ---- Slots ------------------------------------------------------------------------------

    // Takes the free slot whose buffer fits byteSize best (CBufferSlotPool::acquireSlot) with
    // one reference and makes its buffer hold at least byteSize bytes: a smaller buffer (no
    // free slot had one large enough) is replaced (contents lost), a large enough one is kept
    // as it is (contents undefined to the new user). handle gets the slot number (offset 0),
    // or -1 on failure: "All %1 buffer slots are in use." or "Cannot allocate a buffer of %1
    // bytes.". Allocates only when no free buffer is large enough.
    // Always inline: the graph's rounds take their buffers through it.
    __attribute__((always_inline)) CError* acquireBuffer(int32_t byteSize, ZEFTAHandle& handle) {
        const int32_t i = m_pool.acquireSlot(byteSize);
        // A free buffer that holds the request, as the rounds find one: nothing more to do.
        if (i >= 0 && m_pool.slot(i).capacity >= byteSize) [[likely]] {
            if (i >= m_slotsTaken) m_slotsTaken = i + 1;
            handle = i;
            return nullptr;
        }
        return finishAcquire(i, byteSize, handle, false);
    }
    // Grows the buffer of every free slot that has one to the size of the largest buffer of
    // the pool (its contents are lost), so that rounds after a reset, which hand the slots
    // out in another order, find buffers that are large enough. Slots in use and slots that
    // never had a buffer are left alone, except the freshSlots slots that come after every
    // slot handed out so far, which get a buffer of that size too: headroom for the buffers a
    // change (a replaced module cross-fading beside the old one) takes beyond those used so
    // far, as many as freshBytes pays for. Repeated calls keep that headroom without adding to
    // it. minBytes raises that size to what the graph will ask for after a change (a higher
    // rate) when it is more than the graph has used so far. The headroom comes from one page
    // area whose pages cost memory only once written, except where presentBytes asks: the
    // first of its buffers (those handed out first) are made present as far as the largest
    // buffer used so far reaches, as many as presentBytes pays for, so that the rounds after
    // this call find written memory there instead of faulting pages in on their thread.
    // Allocates; not on the thread that runs the graph while it runs. "Cannot allocate a
    // buffer of %1 bytes." (slots grown so far stay).
    CError* growFreeBuffers(int32_t freshSlots = 0, int64_t freshBytes = INT64_MAX,
                            int32_t minBytes = 0, int64_t presentBytes = 0);
    // Lasting buffers: those that hold long-lived state (analysis rings, FFT plans) rather than
    // a round's samples. The same as acquireBuffer, but a buffer grown here is marked lasting
    // with its slot, and growFreeBuffers neither sizes other buffers after a lasting one nor
    // grows it: a large analysis leaves the round buffers at the size the rounds need. A
    // lasting buffer taken by acquireBuffer stays marked.
    CError* acquireLastingBuffer(int32_t byteSize, ZEFTAHandle& handle);
    // Off the thread that runs the graph while it runs: makes count free lasting buffers of at
    // least byteSize bytes (at most 128) wait in the pool, growing other free buffers as needed,
    // so that lasting requests up to that size find a buffer without allocating. Buffers in use
    // are not counted; repeated calls add nothing while the reserved ones are free again.
    // "Cannot allocate a buffer of %1 bytes." or "All %1 buffer slots are in use." (those made
    // so far stay).
    CError* reserveLastingBuffers(int32_t count, int32_t byteSize);
    bool isLasting(int32_t slot) const { return m_lasting[slot] != 0; }
    // One more reference on the handle's slot.
    void addRef(ZEFTAHandle handle) { m_pool.addRef(handle); }
    // Drops one reference; the last puts the slot at the front of the free list with its
    // buffer kept for the next user.
    void releaseBuffer(ZEFTAHandle handle) { m_pool.releaseRef(handle); }
    // The slot's data plus the handle's byte offset; null for a handle naming no slot (-1).
    double* resolve(ZEFTAHandle handle) const {
        const int32_t i = zeftaSlotOf(handle);
        if (i >= kSlotCount) return nullptr;
        return reinterpret_cast<double*>(reinterpret_cast<char*>(m_pool.slot(i).data) +
                                         zeftaOffsetOf(handle));
    }
    // Arms the watch of the handle's slot; the caller has cleared both bytes. To drop a watch
    // the caller clears it (unwatchBuffer) before it releases the slot.
    void watchBuffer(ZEFTAHandle handle, uint8_t* flagA, uint8_t* flagB);
    void unwatchBuffer(ZEFTAHandle handle);

    // Read-only views (tests, diagnostics).
    const CBufferSlot& slot(int32_t i) const { return m_pool.slot(i); }
    const CZEFTASlotWatch& watch(int32_t i) const { return m_watch[i]; }
    int32_t freeHead() const { return m_pool.freeHead(); }
    CBufferSlotPool& pool() { return m_pool; }

    // ---- Calls ------------------------------------------------------------------------------

    // An idle call record (from the pool, else newly allocated), to be filled and run.
    CZEFTACall* allocCall();
    // Binds operand k to handle: slot number, resolved data pointer, one reference.
    void bindOperand(CZEFTACall* call, int32_t k, ZEFTAHandle handle) {
        call->opSlot[k] = zeftaSlotOf(handle);
        call->opData[k] = resolve(handle);
        m_pool.addRef(handle);
    }
    // Runs the kernel on this thread, then releases the operands, last first (firing armed
    // watches), and returns the record to the pool.
    void runCall(CZEFTACall* call) {
        call->desc->kernel(call);
        for (int32_t k = call->desc->operandCount - 1; k >= 0; --k) releaseOperand(call->opSlot[k]);
        call->next = m_callPool;
        m_callPool = call;
    }
    // Runs a kernel at once on ops[0 .. count-1], which the caller holds a reference on
    // throughout: the same as binding them and runCall, except that the record takes no
    // references of its own (a kernel takes and drops none, so the counts end as they would)
    // and the armed watches of the operands fire after the run, last operand first, as
    // runCall's releases fire them.
    void runHeld(const CZEFTAKernelDesc* desc, int32_t length, double param, const ZEFTAHandle* ops,
                 int32_t count) {
        CZEFTACall* c = allocCall();
        c->desc = desc;
        c->length = length;
        c->param = param;
        for (int32_t k = 0; k < count; ++k) {
            // Read once: the record's stores might otherwise be taken to change the operands.
            const ZEFTAHandle h = ops[k];
            c->opSlot[k] = zeftaSlotOf(h);
            c->opData[k] = resolve(h);
        }
        desc->kernel(c);
        if (m_armedWatches > 0) fireOperandWatches(c);
        c->next = m_callPool;
        m_callPool = c;
    }
    // Out-of-line forms used by the delay items: take a record, fill it, bind and run.
    void call2(const CZEFTAKernelDesc* desc, int32_t length, ZEFTAHandle h0, ZEFTAHandle h1);
    void call2p(const CZEFTAKernelDesc* desc, int32_t length, double param, ZEFTAHandle h0,
                ZEFTAHandle h1);
    void makeCall(const CZEFTAKernelDesc* desc, int32_t length, double param, ZEFTAHandle h0,
                  ZEFTAHandle h1, ZEFTAHandle h2, ZEFTAHandle h3);
    // The three-operand form (spectral products, products of scalars): the fourth operand
    // names no buffer, which binding and release pass over.
    void makeCall3(const CZEFTAKernelDesc* desc, int32_t length, double param, ZEFTAHandle h0,
                   ZEFTAHandle h1, ZEFTAHandle h2) {
        makeCall(desc, length, param, h0, h1, h2, kZEFTANoBuffer);
    }
    // Waits until every queued call has finished. Calls always run immediately (no worker
    // threads), so this returns at once.
    void waitAll() {}

    // ---- Workspaces -------------------------------------------------------------------------

    // The workspace registered under kind, or null.
    CZEFTAContextWorkspace* findWorkspace(int32_t kind) const;
    // Registers workspace under kind; the context owns it from now on (a workspace already
    // under that kind is destroyed). Set-up thread.
    void addWorkspace(int32_t kind, CZEFTAContextWorkspace* workspace);
    // The real-DFT workspace (kind 0xDFDF), created and registered on first use. Set-up thread.
    CZEFTARealDFTWorkspace* getRealDFTWorkspace();

private:
    void releaseOperand(int32_t slot) {
        if (slot >= kSlotCount) return;  // an operand bound to "no buffer"
        // Most rounds run with no watch armed: the watch records are then not read at all.
        if (m_armedWatches > 0) {
            CZEFTASlotWatch& w = m_watch[slot];
            if (w.readers & CZEFTASlotWatch::kWatchBit) fireWatch(w);
        }
        m_pool.releaseRef(slot);
    }
    void fireWatch(CZEFTASlotWatch& w);
    // The watches runCall's releases of call's operands would fire.
    void fireOperandWatches(const CZEFTACall* call);

    CError* acquire(int32_t byteSize, ZEFTAHandle& handle, bool lasting);
    // The rest of an acquisition that took slot i (-1: none free): the error, or the slot's
    // buffer grown to byteSize (marked lasting or not).
    CError* finishAcquire(int32_t i, int32_t byteSize, ZEFTAHandle& handle, bool lasting);
    // Replaces the buffer of slot i by a heap block of byteSize bytes (contents lost); without
    // memory the old buffer stays: "Cannot allocate a buffer of %1 bytes.".
    CError* growSlot(int32_t i, int32_t byteSize);
    // Gives the fresh slots first .. end - 1 buffers of byteSize bytes cut from one new page
    // area, the first presentBytes / usedBytes of them present for their first usedBytes
    // bytes; false when the system has no area for them (nothing changed then).
    bool giveAreaBuffers(int32_t first, int32_t end, int32_t byteSize, int32_t usedBytes,
                         int64_t presentBytes);

    // A page area whose pieces are slot buffers, in a list the context frees when it goes.
    struct PageArea {
        void* address;
        size_t bytes;
        PageArea* next;
    };

    CBufferSlotPool m_pool;
    uint8_t m_lasting[kSlotCount] = {};  // 1: the slot's buffer was grown for lasting state
    uint8_t m_inArea[kSlotCount] = {};   // 1: the slot's buffer is a piece of a page area
    PageArea* m_areas = nullptr;
    int32_t m_slotsTaken = 0;  // slots 0 .. m_slotsTaken - 1 have been handed out by acquireBuffer
    CZEFTASlotWatch m_watch[kSlotCount];
    CZEFTACall* m_callPool = nullptr;
    int32_t m_armedWatches = 0;  // watches whose bit is set
    COwnedObjectMap<CZEFTAContextWorkspace> m_workspaces;
};

// An owned reference to one slot (workspace plans and filter stages hold their buffers this
// way): the context and a handle, -1 when empty. Assigning a new buffer first releases the
// old one; destruction releases the slot. Same thread rules as the context.
class ZEFTABufferRef {
public:
    ZEFTABufferRef() = default;
    ~ZEFTABufferRef() { reset(); }
    ZEFTABufferRef(const ZEFTABufferRef&) = delete;
    ZEFTABufferRef& operator=(const ZEFTABufferRef&) = delete;

    // Releases the held buffer, then acquires a new one of byteSize bytes in context (a lasting
    // one with lasting). On failure the reference stays empty and the error is returned.
    CError* acquire(CZEFTAContext* context, int32_t byteSize, bool lasting = false);
    // Releases the held buffer, then takes over one reference the caller holds on handle.
    void assign(CZEFTAContext* context, ZEFTAHandle handle);
    // Releases the held buffer (when not -1); the reference is empty afterwards.
    void reset();

    ZEFTAHandle handle() const { return m_handle; }
    CZEFTAContext* context() const { return m_context; }
    double* data() const { return m_context ? m_context->resolve(m_handle) : nullptr; }

private:
    CZEFTAContext* m_context = nullptr;
    ZEFTAHandle m_handle = kZEFTANoBuffer;
};

}  // namespace qel
