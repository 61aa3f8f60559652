// Thread-bound message targets: the registry, per-thread queues, timers, pump and clock.
#include "Platform/Platform.h"
#include "Platform/NativeWindow.h"
#include "Platform/ProcessLifetime.h"
#include "Platform/ThreadLocalObject.h"
#include "Platform/LifeLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

namespace qel::platform {

// A bounded multi-producer ring (one sequence number per cell): a poster claims a cell by
// advancing `tail` with a compare-exchange, fills it and publishes it by storing its sequence;
// the owner's pump reads cells in order from `head`. Posters touch only atomics and the cells.
struct PostQueue::Impl {
    struct Cell {
        std::atomic<size_t> sequence{0};
        uint32_t msg = 0;
        uint64_t wparam = 0;
        int64_t lparam = 0;
    };

    Impl(uint64_t targetId, size_t size) : target(targetId), mask(size - 1), cells(new Cell[size])
    {
        for (size_t i = 0; i < size; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    int push(uint32_t msg, uint64_t wparam, int64_t lparam)
    {
        if (closed.load(std::memory_order_acquire))
            return EBADF;
        size_t pos = tail.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells[pos & mask];
            const size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0) {
                if (tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                    break;
            } else if (diff < 0) {
                refused.fetch_add(1, std::memory_order_relaxed);
                return ENOBUFS;
            } else {
                pos = tail.load(std::memory_order_relaxed);
            }
        }
        Cell& cell = cells[pos & mask];
        cell.msg = msg;
        cell.wparam = wparam;
        cell.lparam = lparam;
        cell.sequence.store(pos + 1, std::memory_order_release);
        return 0;
    }

    // Single consumer (the owner's pump, or the owner after the target is gone).
    bool pop(uint32_t& msg, uint64_t& wparam, int64_t& lparam)
    {
        Cell& cell = cells[head & mask];
        const size_t seq = cell.sequence.load(std::memory_order_acquire);
        if (seq != head + 1)
            return false;
        msg = cell.msg;
        wparam = cell.wparam;
        lparam = cell.lparam;
        cell.sequence.store(head + mask + 1, std::memory_order_release);
        ++head;
        return true;
    }

    const uint64_t target;
    const size_t mask;
    std::unique_ptr<Cell[]> cells;
    alignas(64) std::atomic<size_t> tail{0};
    alignas(64) size_t head = 0;
    std::atomic<bool> closed{false};
    std::atomic<uint64_t> refused{0};
};

// One domain's key and its deliverer flag: one thread at a time delivers it.
struct DeliveryDomain::State {
    uint64_t key = 0;
    uint32_t home = 0;
    std::atomic<bool> delivering{false};
};

namespace {

// Layout: every target is an entry of one registry keyed by a never-reused 64-bit id, so a
// stale handle finds nothing. Each owning thread has one FIFO of posted messages shared by all
// its targets; a target counts its own pending messages against the bound.
//
//   targets:  id -> { owner, handler, pending count, timers }
//   threads:  owner -> { FIFO of (target id, msg, wparam, lparam), target ids }
//
// An owner is a thread (its id) or a delivery domain (a key above 2^32).
//
// One mutex guards both maps. Handlers run with it released, holding their own reference to
// the handler so that destroying a target inside its handler is safe, and holding the lock of
// the target's life (LifeLock.h): the registry's mutex is never held while a life's is taken.

struct Message {
    uint64_t target;
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
};

struct Timer {
    uint32_t periodMs;
    uint64_t dueMs;
};

struct Target {
    uint64_t owner;  // a thread id, or a delivery domain's key (above the range of thread ids)
    std::shared_ptr<MessageHandler> handler;
    LifeLock life;  // taken by each delivery (LifeLock.h); null: none
    size_t pending = 0;
    std::map<uint32_t, Timer> timers;
};

struct ThreadQueue {
    std::deque<Message> messages;
    std::vector<uint64_t> targets;  // in creation order; timers fire in this order
    std::vector<std::shared_ptr<PostQueue::Impl>> postQueues;  // lock-free rings, open order
};

struct Registry {
    std::mutex mutex;
    uint64_t nextId = 1;
    std::unordered_map<uint64_t, Target> targets;
    std::unordered_map<uint64_t, ThreadQueue> threads;  // by owner: thread or domain
    uint64_t nextDomain = uint64_t{1} << 32;
    // The domains each thread made, which its pump() delivers too.
    std::unordered_map<uint32_t, std::vector<std::shared_ptr<DeliveryDomain::State>>> homes;

    std::mutex clockMutex;
    std::shared_ptr<const std::function<uint64_t()>> clock;
};

// Never destroyed: static destructors of other objects may still destroy their targets.
Registry& registry()
{
    static Registry& instance = [] () -> Registry& {
        auto* made = new Registry;
        keepForProcessLife(made);
        return *made;
    }();
    return instance;
}

// The domain whose scope is open on this thread (0: none), and whether this thread is inside a
// pump now.
thread_local uint64_t t_domain = 0;
thread_local int32_t t_pumping = 0;  // pumps running on this thread, nested

// The list of a thread's home domains that its outermost pump fills and empties each time.
struct HomeDomains {
    std::vector<std::shared_ptr<DeliveryDomain::State>> list;
};

// Marks the calling thread as pumping for the scope's life.
class PumpingScope {
public:
    PumpingScope() { ++t_pumping; }
    ~PumpingScope() { --t_pumping; }
    PumpingScope(const PumpingScope&) = delete;
    PumpingScope& operator=(const PumpingScope&) = delete;
};

int deliverOwner(uint64_t owner);

}  // namespace

void setClock(std::function<uint64_t()> nowMs)
{
    auto& r = registry();
    std::shared_ptr<const std::function<uint64_t()>> clock;
    if (nowMs)
        clock = std::make_shared<const std::function<uint64_t()>>(std::move(nowMs));
    std::lock_guard<std::mutex> hold(r.clockMutex);
    r.clock = std::move(clock);
}

uint64_t clockNowMs()
{
    auto& r = registry();
    std::shared_ptr<const std::function<uint64_t()>> clock;
    {
        std::lock_guard<std::mutex> hold(r.clockMutex);
        clock = r.clock;
    }
    return clock ? (*clock)() : monotonicMs();
}

TargetHandle createTarget(MessageHandler handler)
{
    if (!handler)
        return {};
    auto& r = registry();
    const uint64_t self = t_domain != 0 ? t_domain : currentThreadId();
    auto shared = std::make_shared<MessageHandler>(std::move(handler));
    std::lock_guard<std::mutex> hold(r.mutex);
    const uint64_t id = r.nextId++;
    r.targets.emplace(id, Target{self, std::move(shared), currentLife(), 0, {}});
    r.threads[self].targets.push_back(id);
    return TargetHandle{id};
}

int destroyTarget(TargetHandle target)
{
    auto& r = registry();
    std::shared_ptr<MessageHandler> released;  // dies after the lock: its captures may call us
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        auto it = r.targets.find(target.id);
        if (it == r.targets.end())
            return EBADF;
        released = std::move(it->second.handler);
        const uint64_t owner = it->second.owner;
        const bool hadPending = it->second.pending > 0;
        r.targets.erase(it);

        auto queue = r.threads.find(owner);
        if (queue != r.threads.end()) {
            std::erase_if(queue->second.postQueues, [&](const std::shared_ptr<PostQueue::Impl>& q) {
                if (q->target != target.id)
                    return false;
                q->closed.store(true, std::memory_order_release);
                return true;
            });
            if (hadPending)
                std::erase_if(queue->second.messages, [&](const Message& m) { return m.target == target.id; });
            std::erase(queue->second.targets, target.id);
            if (queue->second.targets.empty())
                r.threads.erase(queue);  // no target left: no message can be pending
        }
    }
    return 0;
}

int post(TargetHandle target, uint32_t msg, uint64_t wparam, int64_t lparam)
{
    auto& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.targets.find(target.id);
    if (it == r.targets.end())
        return EBADF;
    if (it->second.pending >= kMaxPendingMessages)
        return ENOBUFS;
    r.threads[it->second.owner].messages.push_back(Message{target.id, msg, wparam, lparam});
    ++it->second.pending;
    return 0;
}

int setTimer(TargetHandle target, uint32_t id, uint32_t periodMs)
{
    auto& r = registry();
    const uint64_t now = clockNowMs();
    periodMs = std::max<uint32_t>(periodMs, 1);
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.targets.find(target.id);
    if (it == r.targets.end())
        return EBADF;
    it->second.timers[id] = Timer{periodMs, now + periodMs};
    return 0;
}

int killTimer(TargetHandle target, uint32_t id)
{
    auto& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.targets.find(target.id);
    if (it == r.targets.end())
        return EBADF;
    return it->second.timers.erase(id) != 0 ? 0 : ENOENT;
}

bool hasTargets()
{
    auto& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    return r.threads.find(currentThreadId()) != r.threads.end();
}

namespace {

// Delivers one domain unless another thread is delivering it.
int deliverDomain(DeliveryDomain::State& domain)
{
    bool idle = false;
    if (!domain.delivering.compare_exchange_strong(idle, true, std::memory_order_acquire))
        return 0;
    const int calls = deliverOwner(domain.key);
    domain.delivering.store(false, std::memory_order_release);
    return calls;
}

}  // namespace

int pump()
{
    PumpingScope pumping;
    const uint32_t self = currentThreadId();
    // The native windows of this thread first: their input and paints (NativeWindow.h).
    int calls = pumpWindows();
    calls += deliverOwner(self);
    // The domains this thread made, in a list of the thread's own that keeps its room between
    // pumps (a nested pump, in a handler, takes one of its own).
    std::vector<std::shared_ptr<DeliveryDomain::State>> nested;
    std::vector<std::shared_ptr<DeliveryDomain::State>>& homed = t_pumping == 1 ? ThreadLocalObject<HomeDomains>::get().list : nested;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> hold(r.mutex);
        auto it = r.homes.find(self);
        if (it != r.homes.end())
            homed.assign(it->second.begin(), it->second.end());
    }
    for (const auto& domain : homed)
        calls += deliverDomain(*domain);
    homed.clear();
    return calls;
}

DeliveryDomain::DeliveryDomain() : m_key([] {
    auto& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    return r.nextDomain++;
}()), m_state(std::make_shared<State>())
{
    m_state->key = m_key;
    m_state->home = currentThreadId();
    auto& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.homes[m_state->home].push_back(m_state);
}

DeliveryDomain::~DeliveryDomain()
{
    auto& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.threads.erase(m_key);
    auto home = r.homes.find(m_state->home);
    if (home != r.homes.end()) {
        std::erase(home->second, m_state);
        if (home->second.empty())
            r.homes.erase(home);
    }
}

DomainScope::DomainScope(DeliveryDomain& domain) : m_outer(t_domain) { t_domain = domain.key(); }

DomainScope::~DomainScope() { t_domain = m_outer; }

int pumpDomain(DeliveryDomain& domain)
{
    if (t_pumping > 0)
        return 0;
    PumpingScope pumping;
    return deliverDomain(*domain.m_state);
}

bool insidePump() { return t_pumping > 0; }

namespace {

// The life of a target (null when it has none or is gone); takes the registry's mutex.
LifeLock lifeOf(Registry& r, uint64_t target)
{
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.targets.find(target);
    return it != r.targets.end() ? it->second.life : nullptr;
}

// The posted messages, the lock-free rings and the due timers of one owner, delivered on the
// calling thread, each inside its target's life. What a life held by another thread has waiting
// stays for a later pump, in order: a target's later messages wait behind its first kept one.
int deliverOwner(uint64_t self)
{
    auto& r = registry();
    int calls = 0;
    // Posted messages: only as many as were queued on entry, so a handler that posts to its
    // own target cannot keep this call busy.
    size_t budget = 0;
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        auto queue = r.threads.find(self);
        if (queue == r.threads.end())
            return calls;
        budget = queue->second.messages.size();
    }
    std::vector<Message> kept;
    std::vector<uint64_t> busy;  // targets with a kept message
    for (; budget > 0; --budget) {
        uint64_t front = 0;
        LifeLock life;
        {
            std::lock_guard<std::mutex> hold(r.mutex);
            auto queue = r.threads.find(self);
            if (queue == r.threads.end() || queue->second.messages.empty())
                break;
            front = queue->second.messages.front().target;
            life = r.targets.at(front).life;  // destroyTarget removes a target's messages
        }
        const bool waiting = std::find(busy.begin(), busy.end(), front) != busy.end();
        const LifeEntry entry(waiting ? nullptr : life, LifeEntry::Mode::Try);
        Message m{};
        std::shared_ptr<MessageHandler> handler;
        {
            std::lock_guard<std::mutex> hold(r.mutex);
            auto queue = r.threads.find(self);
            if (queue == r.threads.end() || queue->second.messages.empty())
                break;
            m = queue->second.messages.front();
            if (m.target != front)
                continue;  // destroyed meanwhile, with its messages
            queue->second.messages.pop_front();
            if (waiting || !entry.held()) {
                kept.push_back(m);
                if (!waiting)
                    busy.push_back(front);
                continue;
            }
            Target& target = r.targets.at(m.target);
            --target.pending;
            handler = target.handler;
        }
        (*handler)(m.msg, m.wparam, m.lparam);
        ++calls;
    }
    if (!kept.empty()) {
        std::lock_guard<std::mutex> hold(r.mutex);
        auto queue = r.threads.find(self);
        if (queue != r.threads.end()) {
            std::erase_if(kept, [&](const Message& m) { return r.targets.find(m.target) == r.targets.end(); });
            queue->second.messages.insert(queue->second.messages.begin(), kept.begin(), kept.end());
        }
    }

    // Lock-free rings: as many cells as each held on entry, in each ring's order.
    std::vector<std::shared_ptr<PostQueue::Impl>> rings;
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        auto queue = r.threads.find(self);
        if (queue != r.threads.end())
            rings = queue->second.postQueues;
    }
    for (const auto& ring : rings) {
        const LifeEntry entry(lifeOf(r, ring->target), LifeEntry::Mode::Try);
        if (!entry.held())
            continue;
        std::shared_ptr<MessageHandler> handler;
        {
            std::lock_guard<std::mutex> hold(r.mutex);
            auto target = r.targets.find(ring->target);
            if (target == r.targets.end() || ring->closed.load(std::memory_order_acquire))
                continue;
            handler = target->second.handler;
        }
        for (size_t n = ring->mask + 1; n > 0 && !ring->closed.load(std::memory_order_acquire); --n) {
            uint32_t msg = 0;
            uint64_t wparam = 0;
            int64_t lparam = 0;
            if (!ring->pop(msg, wparam, lparam))
                break;
            (*handler)(msg, wparam, lparam);
            ++calls;
        }
    }

    // Timers due now, each at most once; the next tick is one period after this one.
    const uint64_t now = clockNowMs();
    std::vector<std::pair<uint64_t, uint32_t>> due;
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        auto queue = r.threads.find(self);
        if (queue == r.threads.end())
            return calls;
        for (uint64_t id : queue->second.targets)
            for (const auto& [timerId, timer] : r.targets.at(id).timers)
                if (timer.dueMs <= now)
                    due.emplace_back(id, timerId);
    }
    for (const auto& [targetId, timerId] : due) {
        const LifeEntry entry(lifeOf(r, targetId), LifeEntry::Mode::Try);
        if (!entry.held())
            continue;  // due still: it ticks at a later pump
        std::shared_ptr<MessageHandler> handler;
        {
            // An earlier handler may have killed, reset or destroyed this one.
            std::lock_guard<std::mutex> hold(r.mutex);
            auto target = r.targets.find(targetId);
            if (target == r.targets.end())
                continue;
            auto timer = target->second.timers.find(timerId);
            if (timer == target->second.timers.end() || timer->second.dueMs > now)
                continue;
            timer->second.dueMs = now + timer->second.periodMs;
            handler = target->second.handler;
        }
        (*handler)(kTimerMessage, timerId, 0);
        ++calls;
    }
    return calls;
}

}  // namespace

std::shared_ptr<PostQueue> PostQueue::open(TargetHandle target, size_t capacity)
{
    size_t size = 2;
    while (size < capacity && size < (size_t{1} << 30))
        size <<= 1;
    auto ring = std::make_shared<Impl>(target.id, size);
    auto& r = registry();
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        auto it = r.targets.find(target.id);
        if (it == r.targets.end())
            return nullptr;
        r.threads[it->second.owner].postQueues.push_back(ring);
    }
    return std::shared_ptr<PostQueue>(new PostQueue(std::move(ring)));
}

PostQueue::PostQueue(std::shared_ptr<Impl> ring) : m_ring(std::move(ring)) {}

PostQueue::~PostQueue()
{
    m_ring->closed.store(true, std::memory_order_release);
    auto& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    for (auto& [owner, queue] : r.threads)
        std::erase(queue.postQueues, m_ring);
}

int PostQueue::post(uint32_t msg, uint64_t wparam, int64_t lparam)
{
    return m_ring->push(msg, wparam, lparam);
}

uint64_t PostQueue::refusedCount() const
{
    return m_ring->refused.load(std::memory_order_relaxed);
}

size_t PostQueue::capacity() const
{
    return m_ring->mask + 1;
}

TargetHandle PostQueue::target() const
{
    return TargetHandle{m_ring->target};
}

bool PostQueue::takePending(uint32_t& msg, uint64_t& wparam, int64_t& lparam)
{
    return m_ring->pop(msg, wparam, lparam);
}

}  // namespace qel::platform
