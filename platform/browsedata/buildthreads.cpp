#include "browsedata/buildthreads.h"

#include <algorithm>
#include <thread>
#include <pthread.h>
#include <sched.h>

namespace vsk {

BuildThreads &BuildThreads::instance()
{
    static auto *threads = new BuildThreads;
    return *threads;
}

void BuildThreads::submit(const void *owner, std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back({owner, std::move(work)});
    if (m_idle < int(m_queue.size()))
        std::thread([this] { serve(); }).detach();
    else
        m_wake.notify_one();
}

bool BuildThreads::withdraw(const void *owner)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_queue.begin(), m_queue.end(), [&](const Task &t) { return t.owner == owner; });
    if (it == m_queue.end())
        return false;
    m_queue.erase(it);
    return true;
}

void BuildThreads::serve()
{
    // Long reads that nobody watches row by row: on a busy processor the window's thread goes
    // first, and a worker woken for its reads never pushes it aside.
    sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return !m_queue.empty(); });
        --m_idle;
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task.work();
        task = Task();
        lock.lock();
    }
}

} // namespace vsk
