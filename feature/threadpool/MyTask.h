#pragma once
// One unit of work: the callable and, optionally, its priority. A discarded
// task is destroyed without being called, which releases what it captured.
//
// Thread-bound, like the wrapper it holds.
#include <memory>
#include <utility>

#include "feature/threadpool/FunctionWrapper.h"
#include "feature/threadpool/TPriority.h"
#include "platform/KivExport.h"

class KIV_EXPORT MyTask {
public:
    // Orders a max-heap so that the smallest number is on top; a task without
    // a priority counts as number 0 and so comes before every numbered one.
    struct KIV_EXPORT PriorityCompare {
        bool operator()(MyTask& a, MyTask& b) const;
    };

    MyTask() = default;
    explicit MyTask(FunctionWrapper&& func, std::unique_ptr<TPriority> priority = nullptr)
        : m_func(std::move(func)), m_priority(std::move(priority))
    {
    }
    MyTask(MyTask&&) noexcept            = default;
    MyTask& operator=(MyTask&&) noexcept = default;
    MyTask(const MyTask&)                = delete;
    MyTask& operator=(const MyTask&)     = delete;
    ~MyTask()                            = default;

    void operator()() { m_func(); }

    FunctionWrapper m_func;
    // Owned by the task; may be null.
    std::unique_ptr<TPriority> m_priority;
};
