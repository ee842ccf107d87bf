#include "feature/threadpool/TPriority.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <unordered_set>
#include <utility>

TPriority::TPriority() : m_priorityNum(0) {}

TPriority::TPriority(unsigned int n) : m_priorityNum(n) {}

TPriority::~TPriority() = default;

bool TPriority::AddPriorityDependency(TPriority* dep)
{
    if (dep == nullptr || dep == this || dep->CheckIsCircle(this)) {
        return false;
    }
    // A given number yields to the dependencies from now on.
    m_priorityNum = 0;
    m_dependencies.push_back(dep);
    return true;
}

bool TPriority::CheckIsCircle(const TPriority* target) const
{
    if (target == nullptr || m_dependencies.empty()) {
        return false;
    }
    // Reachability alone decides, so the walk order is free: an explicit stack
    // keeps a long chain off the call stack, and the visited set keeps a
    // lattice whose paths multiply at every level from being walked once per path.
    std::vector<const TPriority*> pending(m_dependencies.rbegin(), m_dependencies.rend());
    std::unordered_set<const TPriority*> visited;
    while (!pending.empty()) {
        const TPriority* next = pending.back();
        pending.pop_back();
        if (next == target) {
            return true;
        }
        if (!visited.insert(next).second) {
            continue;
        }
        pending.insert(pending.end(), next->m_dependencies.rbegin(), next->m_dependencies.rend());
    }
    return false;
}

uint32_t TPriority::CheckPriorityNum()
{
    if (m_priorityNum != 0 || m_dependencies.empty()) {
        return m_priorityNum;
    }
    // Depth first in list order on an explicit stack. A priority's number is
    // cached once its dependencies are done, and that cache is what marks it
    // visited: a dependency shared by many dependents is computed once.
    struct Frame {
        TPriority* priority;
        size_t next;
        uint32_t greatest;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{this, 0, 0});
    for (;;) {
        Frame& top = stack.back();
        if (top.next < top.priority->m_dependencies.size()) {
            TPriority* dep = top.priority->m_dependencies[top.next++];
            if (dep->m_priorityNum != 0 || dep->m_dependencies.empty()) {
                top.greatest = std::max(top.greatest, dep->m_priorityNum);
            } else {
                stack.push_back(Frame{dep, 0, 0});
            }
            continue;
        }
        // Saturate: wrapping to 0 would read as "not computed" and sort the
        // dependent before everything it depends on.
        const uint32_t greatest = top.greatest;
        TPriority* done         = top.priority;
        done->m_priorityNum     = greatest == std::numeric_limits<uint32_t>::max() ? greatest : greatest + 1;
        stack.pop_back();
        if (stack.empty()) {
            return done->m_priorityNum;
        }
        stack.back().greatest = std::max(stack.back().greatest, done->m_priorityNum);
    }
}

uint32_t TPriority::GetPriorityNum()
{
    return CheckPriorityNum();
}

TPriority& TPriority::operator=(TPriority& other)
{
    m_priorityNum = other.CheckPriorityNum();
    if (&other == this) {
        return *this;
    }
    // A link that leads back here would make this priority depend on itself,
    // and every later walk of the links would never end: it is left out. The
    // other links come along, and the copied number still orders this one
    // after everything other depended on.
    std::vector<TPriority*> copied;
    copied.reserve(other.m_dependencies.size());
    for (TPriority* dep : other.m_dependencies) {
        if (dep != this && !dep->CheckIsCircle(this)) {
            copied.push_back(dep);
        }
    }
    m_dependencies = std::move(copied);
    return *this;
}

bool TPriority::operator==(TPriority& other)
{
    const uint32_t theirs = other.CheckPriorityNum();
    return CheckPriorityNum() == theirs;
}

bool TPriority::operator!=(TPriority& other)
{
    const uint32_t theirs = other.CheckPriorityNum();
    return CheckPriorityNum() != theirs;
}

bool TPriority::operator>(TPriority& other)
{
    const uint32_t theirs = other.CheckPriorityNum();
    return CheckPriorityNum() > theirs;
}

bool TPriority::operator<(TPriority& other)
{
    const uint32_t theirs = other.CheckPriorityNum();
    return CheckPriorityNum() < theirs;
}

bool TPriority::operator>=(TPriority& other)
{
    const uint32_t theirs = other.CheckPriorityNum();
    return CheckPriorityNum() >= theirs;
}

bool TPriority::operator<=(TPriority& other)
{
    const uint32_t theirs = other.CheckPriorityNum();
    return CheckPriorityNum() <= theirs;
}
