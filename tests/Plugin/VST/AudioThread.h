// Test support: one thread that plays the host's audio thread for a whole test.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qel::test {

// One thread that stays the host's audio thread for the whole test: jobs run on it in turn,
// as a host's process calls do.
class AudioThread {
public:
    AudioThread() : m_thread([this] { loop(); }) {}
    ~AudioThread() {
        run(nullptr);
        m_thread.join();
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs job on the audio thread and waits for it; a null job ends the thread.
    void run(std::function<void()> job) {
        start(std::move(job));
        wait();
    }
    // Starts job on the audio thread, which then runs beside the caller until wait().
    void start(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = std::move(job);
        m_stop = !m_job;
        m_pending = true;
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_pending; });
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_pending; });
                if (m_stop) {
                    m_pending = false;
                    m_changed.notify_all();
                    return;
                }
                job = std::move(m_job);
            }
            job();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace qel::test
