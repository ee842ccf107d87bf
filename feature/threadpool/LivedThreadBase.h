#pragma once
// Base of the pool's long-lived worker threads. A worker runs rounds of
// ProcessTask until a stop is requested; derived classes decide where a round
// finds its work.
//
// Thread-safe where it says so: the flags and counters are atomics read by the
// pool's watcher and by visitors; m_thread is touched only by the thread that
// starts and joins the worker. The fields are the base's own: a derived
// worker starts its thread through AdoptWorker and reads the rest through
// the accessors, so that the id visitors read always names the running
// worker. The layout (the fields, in this order) is that of the exported
// class.
#include <atomic>
#include <cstdint>
#include <thread>

#include "feature/threadpool/IThreadVisitor.h"
#include "feature/threadpool/MyTask.h"
#include "platform/KivExport.h"

class KIV_EXPORT LivedThreadBase {
public:
    LivedThreadBase();
    LivedThreadBase(const LivedThreadBase&)            = delete;
    LivedThreadBase& operator=(const LivedThreadBase&) = delete;

    virtual void Initialize()                              = 0;
    virtual void Finalize()                                = 0;
    virtual void CommitTask(MyTask&& task)                 = 0;
    virtual void DiscardTask()                             = 0;
    virtual void ProcessTask()                             = 0;
    virtual void RunThreadVisitor(IThreadVisitor& visitor) = 0;
    virtual void RequestStop();
    virtual bool CanBeFree();
    virtual ~LivedThreadBase();

    bool IsStopped() const;
    void Terminate();
    void LoopProcess();
    void RunTask(MyTask&& task);

    int64_t GetTaskCount() const;
    bool IsRunning() const;
    // The worker's id; a default id while no worker runs.
    std::thread::id GetThreadId() const;

protected:
    // Joins the worker if it runs; derived destructors call it first, so that
    // the worker never runs a round on a half-destroyed object.
    void JoinWorker();
    // Takes over the derived class's newly started worker and notes its id
    // for the visitors; called once, while the object has no worker yet.
    void AdoptWorker(std::thread worker);

private:
    std::thread m_thread;
    std::atomic<int64_t> m_taskCount;
    std::atomic<bool> m_running;
    std::atomic<bool> m_stopRequested;
    // Written just after the worker has started (it may already be running);
    // atomic, so a visitor that comes first reads the default id.
    std::atomic<std::thread::id> m_threadId;
};
