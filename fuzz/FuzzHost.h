#pragma once
// One stand-in host per fuzzing process, wired as a device host would be
// before the first node exists: the node's table handed over, its catalogue
// registered, the framework's vendor-tag locator answering from the host, and
// a 4000x3000 camera configured for the session.
#include <cstdint>
#include <cstring>
#include <vector>

#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "platform/android/Android.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"

namespace KivFuzz {

class FuzzHost {
public:
    static FuzzHost& Get()
    {
        static FuzzHost host;
        return host;
    }

    KivSim::SimHost host;
    CHIHANDLE session = nullptr;

private:
    FuzzHost()
    {
        __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
        g_chiNodeInterface = host.BuildInterface();
        Kiv::Adapter::Node::VendorTagCatalogue::SortByInnerId();
        host.VendorTags().RegisterCatalogue(KivSim::SimHost::kNodeComponent,
                                            Kiv::Adapter::Node::VendorTagCatalogue::Info());
        KivSim::SimFramework::SetVendorTagLocator([this](const char* section, const char* tag, uint32_t* id) {
            return host.LocateVendorTag(section, tag, id);
        });
        session = host.CreateSession(0);

        std::vector<uint8_t> configs(8 + 9 * 984, 0);
        const uint32_t count     = 1;
        const int32_t active[4]  = {0, 0, 4000, 3000};
        const uint32_t sensor[2] = {4000, 3000};
        std::memcpy(configs.data(), &count, sizeof(count));
        std::memcpy(configs.data() + 8 + 36, active, sizeof(active));
        std::memcpy(configs.data() + 8 + 356, sensor, sizeof(sensor));
        const uint32_t tag = host.TagId("com.qti.chi.cameraconfiguration", "PhysicalCameraConfigs");
        for (uint32_t pool : {ChiTagUsecasePoolFlag, ChiTagSessionPoolFlag}) {
            host.Metadata().Set(tag | pool, 0, configs.data(), configs.size());
        }
    }
};

// Reads values off the front of the fuzzer's input; zero once it runs dry.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    template <typename T> T Take()
    {
        T value{};
        const size_t n = m_size < sizeof(T) ? m_size : sizeof(T);
        if (n == 0) {
            return value;
        }
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_size -= n;
        return value;
    }

    template <typename T> std::vector<T> Rest()
    {
        std::vector<T> values(m_size / sizeof(T));
        if (values.empty()) {
            return values;
        }
        std::memcpy(values.data(), m_data, values.size() * sizeof(T));
        m_data += values.size() * sizeof(T);
        m_size -= values.size() * sizeof(T);
        return values;
    }

    bool Empty() const { return m_size == 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

} // namespace KivFuzz
