#pragma once
// A callback that framework threads call and its owner may withdraw at any time.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/KivThreadSafety.h"

namespace KivSim {

// Thread-safe. m_mutex guards m_callback and m_callers (the threads inside a
// call right now). Withdrawing or replacing waits until no other thread is
// inside the old callable, so that nothing calls into an owner that has gone;
// a call that withdraws its own callback is not waited for.
template <typename Signature> class SimCallbackSlot;

template <typename R, typename... Args> class SimCallbackSlot<R(Args...)> {
public:
    using Callable = std::function<R(Args...)>;

    // Installs (or, with an empty callable, withdraws) the callback.
    void Set(Callable callback)
    {
        Callable previous;
        KivLock lock(m_mutex);
        previous                   = std::move(m_callback);
        m_callback                 = std::move(callback);
        const std::thread::id self = std::this_thread::get_id();
        while (!std::all_of(m_callers.begin(), m_callers.end(),
                            [&](const std::thread::id& caller) { return caller == self; })) {
            m_idle.wait(lock.Native());
        }
        lock.Unlock();
        // The old callable may own shares of the caller's objects: destroy it unlocked.
        previous = nullptr;
    }

    bool IsSet() const
    {
        KivLock lock(m_mutex);
        return static_cast<bool>(m_callback);
    }

    // Calls the callback if one is installed; false when there is none.
    // *result receives its answer (for callbacks that answer something).
    template <typename Out> bool Invoke(Out* result, Args... args)
    {
        Callable callable;
        if (!Enter(&callable)) {
            return false;
        }
        *result = callable(std::forward<Args>(args)...);
        Leave(std::move(callable));
        return true;
    }

    bool Invoke(Args... args)
    {
        Callable callable;
        if (!Enter(&callable)) {
            return false;
        }
        callable(std::forward<Args>(args)...);
        Leave(std::move(callable));
        return true;
    }

private:
    bool Enter(Callable* callable)
    {
        KivLock lock(m_mutex);
        if (!m_callback) {
            return false;
        }
        *callable = m_callback;
        m_callers.push_back(std::this_thread::get_id());
        return true;
    }

    void Leave(Callable callable)
    {
        // The copy goes before the owner can be told it is free to go.
        callable = nullptr;
        KivLock lock(m_mutex);
        auto it = std::find(m_callers.begin(), m_callers.end(), std::this_thread::get_id());
        if (it != m_callers.end()) {
            m_callers.erase(it);
        }
        m_idle.notify_all();
    }

    mutable KivMutex m_mutex;
    std::condition_variable m_idle;
    Callable m_callback KIV_GUARDED_BY(m_mutex);
    std::vector<std::thread::id> m_callers KIV_GUARDED_BY(m_mutex);
};

} // namespace KivSim
