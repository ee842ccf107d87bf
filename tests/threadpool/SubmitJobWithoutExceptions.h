#pragma once
// Jobs submitted from code built like the node itself: without exceptions
// and without RTTI.
#include <functional>
#include <future>

class ThreadPool;

std::future<void> SubmitWithoutExceptions(ThreadPool& pool, std::function<void()> fn);
