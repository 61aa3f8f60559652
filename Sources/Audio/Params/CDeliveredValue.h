// A value written on the graph thread and handed to the audio side at once, waiting for
// another thread to write it into the parameter's current values.
#pragma once

#include <atomic>

namespace qel {

// Lock-free hand-over of the latest value from the graph thread to one sync on another thread.
// queues tells the sync that the audio side did not get the value (its format was not there
// yet), so the sync queues it the usual way instead of only recording it.
class CDeliveredValue {
public:
    // Graph thread.
    void publish(double value, bool queues) {
        m_value.store(value, std::memory_order_relaxed);
        m_queues.store(queues, std::memory_order_relaxed);
        m_pending.store(true, std::memory_order_release);
    }
    // Any thread: a published value waits for take.
    bool isPending() const { return m_pending.load(std::memory_order_acquire); }
    // The sync's thread: false when nothing waits; else the value, taken.
    bool take(double& value, bool& queues) {
        if (!m_pending.exchange(false, std::memory_order_acquire)) return false;
        value = m_value.load(std::memory_order_relaxed);
        queues = m_queues.load(std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<double> m_value{0.0};
    std::atomic<bool> m_queues{false};
    std::atomic<bool> m_pending{false};
};

}  // namespace qel
