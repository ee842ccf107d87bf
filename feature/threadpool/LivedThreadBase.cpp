#include "feature/threadpool/LivedThreadBase.h"

#include <utility>

LivedThreadBase::LivedThreadBase() : m_taskCount(0), m_running(false), m_stopRequested(false), m_threadId() {}

LivedThreadBase::~LivedThreadBase()
{
    // A virtual call here would not reach a derived override, so derived destructors must wake a
    // sleeping worker themselves.
    m_stopRequested.store(true, std::memory_order_release);
    JoinWorker();
    m_running.store(false, std::memory_order_relaxed);
    m_taskCount.store(0, std::memory_order_relaxed);
}

void LivedThreadBase::AdoptWorker(std::thread worker)
{
    m_thread = std::move(worker);
    m_threadId.store(m_thread.get_id(), std::memory_order_release);
}

void LivedThreadBase::RequestStop()
{
    m_stopRequested.store(true, std::memory_order_release);
}

bool LivedThreadBase::CanBeFree()
{
    return false;
}

bool LivedThreadBase::IsStopped() const
{
    return m_stopRequested.load(std::memory_order_acquire);
}

void LivedThreadBase::Terminate()
{
    // Through the virtual so that a worker asleep on its own signal is woken.
    RequestStop();
    JoinWorker();
    m_running.store(false, std::memory_order_relaxed);
    m_taskCount.store(0, std::memory_order_relaxed);
}

void LivedThreadBase::LoopProcess()
{
    while (!m_stopRequested.load(std::memory_order_acquire)) {
        ProcessTask();
    }
}

void LivedThreadBase::RunTask(MyTask&& task)
{
    // The local keeps the task's captures alive until after the count and flag are updated.
    MyTask running(std::move(task));
    m_running.store(true, std::memory_order_relaxed);
    running();
    m_taskCount.fetch_add(1, std::memory_order_relaxed);
    m_running.store(false, std::memory_order_relaxed);
}

int64_t LivedThreadBase::GetTaskCount() const
{
    return m_taskCount.load(std::memory_order_relaxed);
}

bool LivedThreadBase::IsRunning() const
{
    return m_running.load(std::memory_order_relaxed);
}

std::thread::id LivedThreadBase::GetThreadId() const
{
    return m_threadId.load(std::memory_order_acquire);
}

void LivedThreadBase::JoinWorker()
{
    // Skips a worker never started or already joined, so the destructor may follow Terminate.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_threadId.store(std::thread::id(), std::memory_order_release);
}
