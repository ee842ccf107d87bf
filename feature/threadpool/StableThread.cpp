// A stable worker and its queue.
//
// Who enters: the worker itself (front of its queue, its wake count), thieves
// among its neighbours (back of its queue, try-lock only), the pool's dispatch
// (CommitTask, under the pool's stable mutex) and the pool's flush
// (DiscardTask, Finalize). m_tasksMutex guards m_tasks; a task never runs
// under it.
//
// The wake count is a semaphore: one credit per committed task and one per
// stop request, one taken per wait that ends. A worker that drained several
// tasks in one round afterwards runs rounds without sleeping until the credit
// is used up; those rounds only try to steal, so a worker with nobody to steal
// from takes those credits at once. The count is atomic, so that a
// commit to a worker that is awake costs one atomic add and no lock; a worker
// that finds no credit takes one ahead, which leaves the count at -1, and
// sleeps on m_wakeCond. The commit that finds -1 takes m_wakeMutex before it
// notifies, so that the notify cannot fall between the worker's last look at
// the count and its wait.
//
// Before it sleeps, an idle worker spins for a while on its wake count
// (IdleSpin): a sleep costs the committer a kernel wake and the worker a
// context switch, which a credit that arrives within the spin saves.
#include "feature/threadpool/StableThread.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "feature/threadpool/AdaptiveLock.h"
#include "feature/threadpool/IdleSpin.h"

namespace {

// Per worker thread: each learns the pace of its own feed.
IdleSpin& WorkerIdleSpin()
{
    thread_local IdleSpin idleSpin;
    return idleSpin;
}

} // namespace

StableThread::StableThread() : m_wakeCount(0), m_pendingCount(0) {}

StableThread::~StableThread()
{
    // Queued tasks are released unrun; the stop request also wakes a worker
    // asleep on an empty queue, so the join below cannot wait for a task.
    LivedThreadBase::RequestStop();
    DiscardTask();
    Wake();
    JoinWorker();
}

void StableThread::SetupGroupOverview(const GroupOverview& group)
{
    m_group = group;
}

void StableThread::Initialize()
{
    m_stealRange =
        m_group.m_groupSize > kMaxStealRange ? kMaxStealRange : std::max(m_group.m_groupSize - 1, 0);
    AdoptWorker(std::thread(&StableThread::Worker, this));
}

void StableThread::Worker()
{
    LoopProcess();
    // A stop can arrive before the worker's first round, or end a round whose
    // drain gave way to a thief; what was committed before it still runs, so
    // that finalisation keeps its promise to run the thread's own queue.
    MyTask task;
    while (TakeTask(task, QueueEnd::kOldest, true)) {
        m_pendingCount.fetch_sub(1, std::memory_order_release);
        RunTask(std::move(task));
    }
}

void StableThread::RequestStop()
{
    LivedThreadBase::RequestStop();
    Wake();
}

void StableThread::Finalize()
{
    // The stop request wakes a sleeping worker; the worker ends its round and
    // runs what is left in its own queue before the join returns.
    Terminate();
    m_pendingCount.store(0, std::memory_order_release);
}

void StableThread::Wake()
{
    // Below zero the worker has given up its credit and sleeps or is about to:
    // only then is the mutex taken, so that the notify cannot fall between the
    // worker's last look and its wait.
    if (m_wakeCount.fetch_add(1, std::memory_order_release) < 0) {
        {
            AdaptiveKivLock lock(m_wakeMutex);
        }
        m_wakeCond.notify_one();
    }
}

int32_t StableThread::TakeWakeCredits(int32_t most)
{
    int32_t credits = m_wakeCount.load(std::memory_order_acquire);
    while (credits > 0) {
        const int32_t taken = std::min(credits, most);
        if (m_wakeCount.compare_exchange_weak(credits, credits - taken, std::memory_order_acquire)) {
            return taken;
        }
    }
    return 0;
}

void StableThread::CommitTask(MyTask&& task)
{
    {
        AdaptiveKivLock lock(m_tasksMutex);
        m_tasks.push_back(std::move(task));
    }
    m_pendingCount.fetch_add(1, std::memory_order_relaxed);
    Wake();
}

bool StableThread::TakeTask(MyTask& task, QueueEnd end, bool waitForLock)
{
    if (waitForLock) {
        AdaptiveKivLock lock(m_tasksMutex);
        return TakeTaskLocked(task, end);
    }
    if (!m_tasksMutex.try_lock()) {
        return false;
    }
    KivLock lock(m_tasksMutex, std::adopt_lock);
    return TakeTaskLocked(task, end);
}

bool StableThread::TakeTaskLocked(MyTask& task, QueueEnd end)
{
    if (m_tasks.empty()) {
        return false;
    }
    // The last task is both the oldest and the newest; taking it from the back
    // leaves the deque where it is, where taking it from the front would move
    // it on through memory and allocate a new block every few dozen tasks.
    if (end == QueueEnd::kOldest && m_tasks.size() > 1) {
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    } else {
        task = std::move(m_tasks.back());
        m_tasks.pop_back();
    }
    return true;
}

void StableThread::ProcessTask()
{
    // The pending count is raised only after the task is queued, so a count of
    // 0 may miss a task by a few instructions; its credit then ends the wait at
    // once. Above 0 the queue itself decides, as a count that a flush left
    // standing must not keep the worker from sleeping.
    bool empty = true;
    if (m_pendingCount.load(std::memory_order_acquire) > 0) {
        AdaptiveKivLock lock(m_tasksMutex);
        empty = m_tasks.empty();
    }
    if (empty) {
        WaitForWake();
    }

    MyTask task;
    int64_t drained = 0;
    while (TakeTask(task, QueueEnd::kOldest, false)) {
        m_pendingCount.fetch_sub(1, std::memory_order_release);
        RunTask(std::move(task));
        ++drained;
    }
    // Alone in its group (nobody to steal from), a worker gets every task, and tasks that queued up
    // behind the one it took are a stream that a sleep gathers into batches.
    // In a group, dispatch gives the next task to the worker that went idle
    // last, so a sleeping one is reached, at the cost of a kernel wake for the
    // committer, only once every spinning one is busy: stopping its spin buys
    // no batch there, and its round counts as one hand-over.
    const bool alone = m_stealRange == 0;
    WorkerIdleSpin().Drained(alone ? drained : std::min<int64_t>(drained, 1));
    // The credits of the tasks drained beyond the first would each buy a
    // round that only tries to steal; with nobody to steal from, those rounds
    // would only meet the committer on the counts and the queue lock, task by
    // task. They are taken at once instead. A task whose credit is among them
    // was queued before they were taken, so the next round's look at the
    // queue sees it before the worker waits.
    if (alone && drained > 1) {
        TakeWakeCredits(
            static_cast<int32_t>(std::min<int64_t>(drained - 1, std::numeric_limits<int32_t>::max())));
    }

    if (m_group.m_threads != nullptr &&
        m_group.m_threads->size() >= static_cast<size_t>(m_group.m_groupSize)) {
        StealTask();
        if (m_group.m_threadOrder != nullptr && m_group.m_index >= 0) {
            m_group.m_threadOrder->MoveToFront(static_cast<unsigned long>(m_group.m_index));
        }
    }
}

void StableThread::WaitForWake()
{
    if (TakeWakeCredits(1) == 1) {
        return;
    }
    IdleSpin& idleSpin = WorkerIdleSpin();
    if (idleSpin.Spin([this] { return m_wakeCount.load(std::memory_order_acquire) > 0; }) &&
        TakeWakeCredits(1) == 1) {
        return;
    }
    // Takes the credit ahead: a count that goes below zero says that the
    // worker sleeps, and the next Wake gives the credit back and wakes it.
    if (m_wakeCount.fetch_sub(1, std::memory_order_acq_rel) > 0) {
        return;
    }
    const int64_t asleepSince = IdleSpin::NowNs();
    {
        AdaptiveKivLock lock(m_wakeMutex);
        while (m_wakeCount.load(std::memory_order_acquire) < 0) {
            m_wakeCond.wait(lock.Native());
        }
    }
    idleSpin.Slept(IdleSpin::NowNs() - asleepSince);
}

void StableThread::StealTask()
{
    if (m_group.m_threads == nullptr || m_group.m_groupSize <= 0) {
        return;
    }
    const std::vector<StableThread*>& threads = *m_group.m_threads;
    for (int32_t k = 1; k <= m_stealRange; ++k) {
        const size_t victimIndex = static_cast<size_t>((m_group.m_index + k) % m_group.m_groupSize);
        if (victimIndex >= threads.size()) {
            continue;
        }
        StableThread* victim = threads[victimIndex];
        if (victim == nullptr || victim->m_pendingCount.load(std::memory_order_acquire) < kStealThreshold) {
            continue;
        }
        MyTask task;
        if (!victim->TakeTask(task, QueueEnd::kNewest, false)) {
            continue;
        }
        victim->m_pendingCount.fetch_sub(1, std::memory_order_release);
        RunTask(std::move(task));
        return;
    }
}

void StableThread::DiscardTask()
{
    for (;;) {
        MyTask discarded;
        {
            if (!m_tasksMutex.try_lock()) {
                // A thief holds the queue for a moment only.
                std::this_thread::yield();
                continue;
            }
            KivLock lock(m_tasksMutex, std::adopt_lock);
            if (m_tasks.empty()) {
                return;
            }
            discarded = std::move(m_tasks.back());
            m_tasks.pop_back();
        }
        // Destroyed here, unrun and outside the lock: releasing what it
        // captured may wake someone waiting on it.
    }
}

void StableThread::RunThreadVisitor(IThreadVisitor& visitor)
{
    visitor.OnStableThread(this);
}
