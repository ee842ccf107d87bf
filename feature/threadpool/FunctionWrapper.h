#pragma once
// Move-only owner of one callable. The holder is type-erased behind ImplBase so
// that a task can be moved between queues without copying what it captured.
//
// Thread-bound: a wrapper is used by one thread at a time (it changes hands
// only under the lock of the queue that holds it).
#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class FunctionWrapper {
public:
    struct ImplBase {
        virtual void Call() = 0;
        virtual ~ImplBase() = default;
    };

    // F is what the wrapper is built from, Stored what it keeps.
    template <typename F, typename Stored = F> struct ImplType final : ImplBase {
        explicit ImplType(F&& func) : m_func(std::move(func)) {}
        // Builds the callable inside the holder, for one that cannot or
        // should not be moved there.
        template <typename... A>
        explicit ImplType(std::in_place_t, A&&... args) : m_func(std::forward<A>(args)...)
        {
        }
        void Call() override
        {
            // A call of nothing cannot be reported without exceptions; it ends
            // the process the same way whichever code instantiated the holder.
            if constexpr (std::is_constructible_v<bool, const Stored&>) {
                if (!static_cast<bool>(m_func)) {
                    std::abort();
                }
            }
            m_func();
        }
        Stored m_func;
    };

    FunctionWrapper() = default;
    explicit FunctionWrapper(std::function<void()>&& func)
        : m_impl(std::make_unique<ImplType<std::function<void()>, std::function<void()>>>(std::move(func)))
    {
    }
    // Takes a holder built elsewhere, so that a caller can keep a hold on what
    // it put inside (a job's future) and still pay for one allocation only.
    explicit FunctionWrapper(std::unique_ptr<ImplBase> impl) : m_impl(std::move(impl)) {}
    FunctionWrapper(FunctionWrapper&&) noexcept            = default;
    FunctionWrapper& operator=(FunctionWrapper&&) noexcept = default;
    FunctionWrapper(const FunctionWrapper&)                = delete;
    FunctionWrapper& operator=(const FunctionWrapper&)     = delete;
    ~FunctionWrapper()                                     = default;

    void operator()()
    {
        // A wrapper that was moved from holds nothing to run; like calling an
        // empty function this ends the process instead of reading through null.
        if (!m_impl) {
            std::abort();
        }
        m_impl->Call();
    }

    explicit operator bool() const { return m_impl != nullptr; }

private:
    // Owned: destroyed with the wrapper, which releases whatever the callable captured.
    std::unique_ptr<ImplBase> m_impl;
};
