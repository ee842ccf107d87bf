#pragma once
// A task's place in the order of a priority queue. The number is either given
// or derived from the priorities this one depends on (one more than the
// greatest of them), so dependents sort after their dependencies.
//
// Thread-bound: the number is cached on first query, so a priority must not be
// queried from two threads at once unless its number is already cached. The
// pool only compares priorities under its queue mutex.
#include <cstdint>
#include <vector>

#include "platform/KivExport.h"

class KIV_EXPORT TPriority {
public:
    TPriority();
    explicit TPriority(unsigned int n);
    ~TPriority();

    // False, changing nothing, for null, for this priority itself and for a
    // dependency that already reaches this one.
    bool AddPriorityDependency(TPriority* dep);
    bool CheckIsCircle(const TPriority* target) const;
    uint32_t CheckPriorityNum();
    uint32_t GetPriorityNum();

    TPriority& operator=(TPriority& other);
    bool operator==(TPriority& other);
    bool operator!=(TPriority& other);
    bool operator>(TPriority& other);
    bool operator<(TPriority& other);
    bool operator>=(TPriority& other);
    bool operator<=(TPriority& other);

private:
    // 0 means "not given and not computed yet".
    uint32_t m_priorityNum;
    // Borrowed: the priorities this one depends on outlive it.
    std::vector<TPriority*> m_dependencies;
};
