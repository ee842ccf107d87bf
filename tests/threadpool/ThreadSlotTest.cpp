// The worker threads, the visitor and the callable holder are exported and
// called through their virtual tables, so a reordered or inserted declaration
// breaks every user built against the library silently. Under the Itanium C++
// ABI a pointer to a virtual member function holds 1 + the byte offset of its
// slot; a class that adds one operation after the last one shows where the
// destructor pair ends.

#include <gtest/gtest.h>

#include "feature/threadpool/FunctionWrapper.h"
#include "feature/threadpool/IThreadVisitor.h"
#include "feature/threadpool/LivedThreadBase.h"
#include "feature/threadpool/StableThread.h"
#include "feature/threadpool/VariableThread.h"

#include "tests/support/VtableSlot.h"

namespace {

using KivTest::kNotVirtual;
using KivTest::SlotCase;
using KivTest::SlotOf;

struct AfterWorker : LivedThreadBase {
    virtual void Next() {}
};
struct AfterVisitor : IThreadVisitor {
    virtual void Next() {}
};
struct AfterHolder : FunctionWrapper::ImplBase {
    virtual void Next() {}
};

TEST(ThreadSlotTest, WorkerOperationsSitInTheirSlots)
{
    const SlotCase cases[] = {
        {0, "Initialize", SlotOf(&LivedThreadBase::Initialize)},
        {1, "Finalize", SlotOf(&LivedThreadBase::Finalize)},
        {2, "CommitTask", SlotOf(&LivedThreadBase::CommitTask)},
        {3, "DiscardTask", SlotOf(&LivedThreadBase::DiscardTask)},
        {4, "ProcessTask", SlotOf(&LivedThreadBase::ProcessTask)},
        {5, "RunThreadVisitor", SlotOf(&LivedThreadBase::RunThreadVisitor)},
        {6, "RequestStop", SlotOf(&LivedThreadBase::RequestStop)},
        {7, "CanBeFree", SlotOf(&LivedThreadBase::CanBeFree)},
        // The complete and the deleting destructor take slots 8 and 9.
        {10, "first slot after the destructors", SlotOf(&AfterWorker::Next)},
        // The two kinds add no slot of their own.
        {6, "StableThread::RequestStop", SlotOf(&StableThread::RequestStop)},
        {7, "VariableThread::CanBeFree", SlotOf(&VariableThread::CanBeFree)},
        {kNotVirtual, "StableThread::StealTask", SlotOf(&StableThread::StealTask)},
        {kNotVirtual, "LivedThreadBase::Terminate", SlotOf(&LivedThreadBase::Terminate)},
    };
    KivTest::ExpectSlots(cases);
}

TEST(ThreadSlotTest, VisitorAndHolderOperationsSitInTheirSlots)
{
    const SlotCase cases[] = {
        // The destructor pair comes first in the visitor.
        {2, "OnStableThread", SlotOf(&IThreadVisitor::OnStableThread)},
        {3, "OnVariableThread", SlotOf(&IThreadVisitor::OnVariableThread)},
        {4, "first slot after the visitor", SlotOf(&AfterVisitor::Next)},
        // Call first, then the destructor pair, in the holder.
        {0, "Call", SlotOf(&FunctionWrapper::ImplBase::Call)},
        {3, "first slot after the holder", SlotOf(&AfterHolder::Next)},
    };
    KivTest::ExpectSlots(cases);
}

} // namespace
