#include "sim/host/SimHostLog.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/chi/ChiLog.h"

// The program's own copy of the host log, present only when the node is
// linked into the program (tests and benchmarks); null otherwise.
extern uint32_t g_enableChxLogs __attribute__((weak));

namespace KivSim {
namespace {

struct Switches {
    std::mutex mutex;
    uint32_t levels = ChiLogShippedLevels;
    // Node libraries are opened never to be unmapped, so their switches stay.
    std::vector<uint32_t*> libraries;
};

Switches& State()
{
    static Switches* switches = new Switches(); // node threads may log while the process exits
    return *switches;
}

} // namespace

uint32_t SimHostLog::SetLevels(uint32_t levels)
{
    Switches& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const uint32_t before = state.levels;
    state.levels          = levels;
    // Node threads read the switches as relaxed atomics while they log.
    if (&g_enableChxLogs != nullptr) {
        __atomic_store_n(&g_enableChxLogs, levels, __ATOMIC_RELAXED);
    }
    for (uint32_t* library : state.libraries) {
        __atomic_store_n(library, levels, __ATOMIC_RELAXED);
    }
    return before;
}

uint32_t SimHostLog::Levels()
{
    Switches& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.levels;
}

void SimHostLog::Attach(void* library)
{
    auto* levels = static_cast<uint32_t*>(dlsym(library, "g_enableChxLogs"));
    if (levels == nullptr) {
        return; // a library without its own host log uses the host's
    }
    Switches& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    __atomic_store_n(levels, state.levels, __ATOMIC_RELAXED);
    for (uint32_t* known : state.libraries) {
        if (known == levels) {
            return;
        }
    }
    state.libraries.push_back(levels);
}

bool LevelsFromName(const char* name, uint32_t* levels)
{
    static constexpr struct {
        const char* name;
        uint32_t levels;
    } kNames[] = {
        {"error", ChiLogLevelError},
        {"warn", ChiLogLevelError | ChiLogLevelWarn},
        {"info", ChiLogLevelError | ChiLogLevelWarn | ChiLogLevelInfo},
        {"debug", ChiLogLevelError | ChiLogLevelWarn | ChiLogLevelInfo | ChiLogLevelDebug},
        {"verbose", ChiLogAllLevels},
    };
    for (const auto& entry : kNames) {
        if (std::strcmp(entry.name, name) == 0) {
            *levels = entry.levels;
            return true;
        }
    }
    return false;
}

} // namespace KivSim
