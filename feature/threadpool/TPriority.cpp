#include "feature/threadpool/TPriority.h"

#include <algorithm>
#include <limits>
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
    if (target == nullptr) {
        return false;
    }
    for (const TPriority* dep : m_dependencies) {
        if (dep == target || dep->CheckIsCircle(target)) {
            return true;
        }
    }
    return false;
}

uint32_t TPriority::CheckPriorityNum()
{
    if (m_priorityNum != 0 || m_dependencies.empty()) {
        return m_priorityNum;
    }
    uint32_t greatest = 0;
    for (TPriority* dep : m_dependencies) {
        greatest = std::max(greatest, dep->CheckPriorityNum());
    }
    // Saturate: wrapping to 0 would read as "not computed" and sort the
    // dependent before everything it depends on.
    m_priorityNum = greatest == std::numeric_limits<uint32_t>::max() ? greatest : greatest + 1;
    return m_priorityNum;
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
