#include "feature/threadpool/MyTask.h"

bool MyTask::PriorityCompare::operator()(MyTask& a, MyTask& b) const
{
    // Stand-ins for a missing priority: number 0, shared by every comparison
    // and never given dependencies, so their numbers stay 0.
    static TPriority ptr1;
    static TPriority ptr2;
    TPriority* pa       = a.m_priority ? a.m_priority.get() : &ptr1;
    TPriority* pb       = b.m_priority ? b.m_priority.get() : &ptr2;
    const uint32_t numB = pb->CheckPriorityNum();
    const uint32_t numA = pa->CheckPriorityNum();
    return numA > numB;
}
