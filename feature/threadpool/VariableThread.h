#pragma once
// An elastic worker that the pool's watcher adds while the stable group is
// saturated. It serves the pool's shared priority queue with a timed pop and
// keeps an idle credit that decides when the watcher may retire it.
//
// Thread-safe: the worker only touches the shared queue (its own lock) and the
// base's atomics; m_idleCredit is touched only by the watcher (externally
// synchronised by the pool's variable mutex).
#include <cstdint>
#include <mutex>

#include "feature/threadpool/LivedThreadBase.h"
#include "feature/threadpool/TPriorityQueue.h"
#include "platform/KivExport.h"

class KIV_EXPORT VariableThread : public LivedThreadBase {
public:
    using SharedQueue = TPriorityQueue<MyTask, MyTask::PriorityCompare, std::mutex>;

    static constexpr long kPopTimeoutMs  = 20;
    static constexpr int32_t kIdleCredit = 10;

    VariableThread();
    ~VariableThread() override;

    // Borrowed: the pool's shared queue outlives its variable threads.
    void SetupGroupOverview(SharedQueue* taskQueue);
    void Initialize() override;
    void Worker();
    void Finalize() override;
    // Work reaches a variable thread only through the shared queue.
    void CommitTask(MyTask&& task) override;
    void DiscardTask() override;
    void ProcessTask() override;
    void RunThreadVisitor(IThreadVisitor& visitor) override;
    bool CanBeFree() override;

    int32_t GetIdleCredit() const { return m_idleCredit; }

private:
    // Borrowed; null until set.
    SharedQueue* m_taskQueue = nullptr;
    int32_t m_idleCredit     = kIdleCredit;
};
