// Built with -fno-exceptions -fno-rtti, like the node.
#include "tests/threadpool/SubmitJobWithoutExceptions.h"

#include <utility>

#include "feature/threadpool/ThreadPool.h"

std::future<void> SubmitWithoutExceptions(ThreadPool& pool, std::function<void()> fn)
{
    return pool.SubmitJob(std::move(fn));
}
