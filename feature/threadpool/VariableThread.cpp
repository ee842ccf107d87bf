#include "feature/threadpool/VariableThread.h"

#include <algorithm>
#include <optional>
#include <utility>

VariableThread::VariableThread() = default;

VariableThread::~VariableThread()
{
    // The worker wakes from its timed pop at the latest after one time-out.
    LivedThreadBase::RequestStop();
    JoinWorker();
}

void VariableThread::SetupGroupOverview(SharedQueue* taskQueue)
{
    m_taskQueue = taskQueue;
}

void VariableThread::Initialize()
{
    AdoptWorker(std::thread(&VariableThread::Worker, this));
}

void VariableThread::Worker()
{
    LoopProcess();
}

void VariableThread::Finalize()
{
    Terminate();
}

void VariableThread::CommitTask(MyTask&& task)
{
    // Work reaches this thread only through the shared queue; the task is
    // released unrun when the caller's copy goes.
    static_cast<void>(task);
}

void VariableThread::DiscardTask()
{
    if (m_taskQueue == nullptr) {
        return;
    }
    while (!m_taskQueue->Empty()) {
        std::optional<MyTask> discarded = m_taskQueue->Pop(kPopTimeoutMs);
        static_cast<void>(discarded);
    }
}

void VariableThread::ProcessTask()
{
    if (m_taskQueue == nullptr) {
        return;
    }
    std::optional<MyTask> task = m_taskQueue->Pop(kPopTimeoutMs);
    if (task) {
        RunTask(std::move(*task));
    }
}

void VariableThread::RunThreadVisitor(IThreadVisitor& visitor)
{
    visitor.OnVariableThread(this);
}

bool VariableThread::CanBeFree()
{
    if (IsRunning()) {
        m_idleCredit = std::min(m_idleCredit + 1, kIdleCredit);
    } else {
        --m_idleCredit;
    }
    if (m_idleCredit > 0) {
        return false;
    }
    return !IsStopped();
}
