#pragma once
// Threads that run snapshot builds, kept for the next one: a build starts no thread of its own,
// and one stopped before a thread took it up is simply taken back.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vsk {

class BuildThreads {
public:
    // The threads wait here for the rest of the process, so this is never destroyed.
    static BuildThreads &instance();
    // Runs `work` on a waiting thread, or a new one when none waits.
    void submit(const void *owner, std::function<void()> work);
    // True when the owner's work had not begun and never will.
    bool withdraw(const void *owner);

private:
    BuildThreads() = default;
    struct Task {
        const void *owner;
        std::function<void()> work;
    };
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    int m_idle = 0;
};

} // namespace vsk
