#pragma once
// What the fuzz targets share.
//
// FuzzHost: one stand-in host per fuzzing process for targets that link the
// node's parts in, wired as a device host would be before the first node
// exists: the node's table handed over, its catalogue registered, the
// framework's vendor-tag locator answering from the host, and a 4000x3000
// camera configured for the session.
//
// LibraryHost: the same stand-in host with the built .so loaded, for targets
// that reach the node only through ChiNodeEntry and its callback table.
//
// GuardedBytes, GuardedRecord, GuardedArray: what a target hands the node,
// holding exactly the bytes the host states, between poisoned guard bytes.
// Input: the reader of the fuzzer's bytes. What a target checks, and the
// node's warnings it checks against, are in FuzzOracle.h.
//
// Thread-bound: libFuzzer calls a target on one thread; framework threads
// only reach NodeWarnings, which locks itself.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "fuzz/FuzzOracle.h"
#include "platform/android/Android.h"
#include "platform/chi/Chi.h"
#include "platform/chi/ChiCameraConfig.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimCameraConfigs.h"
#include "sim/host/SimHost.h"

namespace KivFuzz {

// One 4000x3000 camera in the session, as a device host configures it.
inline void SeedCameraConfiguration(KivSim::SimHost& host)
{
    KivSim::PublishPhysicalCameraConfigs(
        host,
        KivSim::PhysicalCameraConfigsValue(1, {KivSim::PlainCamera(0, 4000, 3000, 4000, 3000)},
                                           ChiPhysicalCameraConfigsLayout::kMaxEntries),
        {ChiTagUsecasePoolFlag, ChiTagSessionPoolFlag});
}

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

        SeedCameraConfiguration(host);
    }
};

// `length` bytes handed to the node, with poisoned guard bytes on both
// sides: ASan reports any access to them, and Check() catches a write that
// got through anyway (a build without ASan, an uninstrumented writer).
class GuardedBytes {
public:
    static constexpr size_t kGuard   = 64;
    static constexpr uint8_t kFill   = 0xC7;
    static constexpr uint8_t kGuardA = 0x5B;

    explicit GuardedBytes(size_t length) : m_length(length), m_block(new uint8_t[kGuard + length + kGuard])
    {
        std::memset(m_block.get(), kGuardA, kGuard);
        std::memset(m_block.get() + kGuard, kFill, m_length);
        std::memset(m_block.get() + kGuard + m_length, kGuardA, kGuard);
        ASAN_POISON_MEMORY_REGION(m_block.get(), kGuard);
        ASAN_POISON_MEMORY_REGION(m_block.get() + kGuard + m_length, kGuard);
    }
    ~GuardedBytes()
    {
        Check();
        ASAN_UNPOISON_MEMORY_REGION(m_block.get(), kGuard + m_length + kGuard);
    }
    GuardedBytes(const GuardedBytes&)            = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* data() { return m_block.get() + kGuard; }
    const uint8_t* data() const { return m_block.get() + kGuard; }
    size_t size() const { return m_length; }

    void Check() const
    {
        ASAN_UNPOISON_MEMORY_REGION(m_block.get(), kGuard);
        ASAN_UNPOISON_MEMORY_REGION(m_block.get() + kGuard + m_length, kGuard);
        for (size_t i = 0; i < kGuard; ++i) {
            KIV_FUZZ_CHECK(m_block[i] == kGuardA, "guard byte %zu before a record changed", i);
            KIV_FUZZ_CHECK(m_block[kGuard + m_length + i] == kGuardA, "guard byte %zu after a record changed",
                           i);
        }
        ASAN_POISON_MEMORY_REGION(m_block.get(), kGuard);
        ASAN_POISON_MEMORY_REGION(m_block.get() + kGuard + m_length, kGuard);
    }

private:
    size_t m_length;
    std::unique_ptr<uint8_t[]> m_block;
};

// A host record of type T holding only the bytes the host gave: `length`
// bytes (at least the record's 32-bit size field, at most the type's size;
// beyond the type nothing the node may read lies anyway).
template <typename T> class GuardedRecord {
public:
    explicit GuardedRecord(const T& value, size_t length = sizeof(T))
        : m_bytes(std::min(std::max(length, sizeof(uint32_t)), sizeof(T)))
    {
        std::memcpy(m_bytes.data(), &value, m_bytes.size());
    }
    T* get() { return reinterpret_cast<T*>(m_bytes.data()); }
    size_t size() const { return m_bytes.size(); }
    // The record as it is now; fields beyond the bytes present read as in `base`.
    T Value(const T& base = T{}) const
    {
        T value = base;
        std::memcpy(&value, m_bytes.data(), m_bytes.size());
        return value;
    }
    bool Holds(size_t end) const { return m_bytes.size() >= end; }
    bool Unchanged(const T& before) const
    {
        return std::memcmp(m_bytes.data(), &before, m_bytes.size()) == 0;
    }

private:
    GuardedBytes m_bytes;
};

// An array of `count` entries, guarded; null when count is 0 and the host
// gives no array at all.
template <typename T> class GuardedArray {
public:
    explicit GuardedArray(size_t count) : m_bytes(count * sizeof(T)), m_count(count)
    {
        for (size_t i = 0; i < count; ++i) {
            new (m_bytes.data() + i * sizeof(T)) T{};
        }
    }
    T* get() { return m_count == 0 ? nullptr : reinterpret_cast<T*>(m_bytes.data()); }
    size_t count() const { return m_count; }

private:
    GuardedBytes m_bytes;
    size_t m_count;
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

    bool TakeBool() { return (Take<uint8_t>() & 1) != 0; }

    // Up to `most` bytes.
    std::vector<uint8_t> TakeBytes(size_t most)
    {
        const size_t n = std::min(most, m_size);
        std::vector<uint8_t> bytes(m_data, m_data + n);
        m_data += n;
        m_size -= n;
        return bytes;
    }

    // A text of at most `most` characters, ended by a NUL in the input or by its end.
    std::string TakeText(size_t most)
    {
        std::string text;
        while (m_size != 0 && text.size() < most) {
            const char c = static_cast<char>(*m_data++);
            --m_size;
            if (c == '\0') {
                break;
            }
            text.push_back(c);
        }
        return text;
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

// The stand-in host with the built zid.ire.zuri.kiv.so loaded through
// dlopen and ChiNodeEntry, for targets that drive the node only through its
// callback table, as a device host does. One per process; Get() builds it on
// first use. Per input: BeginInput() puts the host and the framework back to
// their defaults (records, metadata, scripts), so memory stays flat however
// long a target runs; EndInput() destroys every node the input left alive
// and hands the node a complete host table again.
class LibraryHost {
public:
    static constexpr uint32_t kCameraId = 3;

    static LibraryHost& Get()
    {
        // Never destroyed: framework threads may outlive the statics.
        static LibraryHost* instance = new LibraryHost();
        return *instance;
    }

    KivSim::SimHost host;
    CHIHANDLE session = nullptr;

    const ChiNodeCallbacks& Callbacks() { return host.Callbacks(); }

    // Host and framework back to the defaults the targets start from.
    void BeginInput()
    {
        KivSim::SimFramework::Reset();
        KivSim::SimFramework::SetVendorTagLocator([this](const char* section, const char* tag, uint32_t* id) {
            return host.LocateVendorTag(section, tag, id);
        });
        host.Metadata().Clear();
        host.ClearRecords();
        SeedCameraConfiguration(host);
    }

    // Nodes created through the callbacks by the target; EndInput destroys
    // those still alive, then hands the node a complete table again.
    std::vector<CHIHANDLE>& Nodes() { return m_nodes; }

    void EndInput()
    {
        for (CHIHANDLE node : m_nodes) {
            ChiNodeDestroyInfo info{};
            info.size         = sizeof(info);
            info.hNodeSession = node;
            KIV_FUZZ_CHECK(Callbacks().pDestroy(&info) == CDKResultSuccess,
                           "a live node could not be destroyed");
        }
        m_nodes.clear();
        KIV_FUZZ_CHECK(host.HandOverInterface(), "the complete host table could not be handed over");
    }

    // The node the input picks among the live ones, or null (one more than the count).
    CHIHANDLE PickNode(Input& input) const
    {
        const size_t pick = input.Take<uint8_t>() % (m_nodes.size() + 1);
        return pick == m_nodes.size() ? nullptr : m_nodes[pick];
    }

    // A node created as the host creates one, kept in Nodes(); null when creation failed.
    CHIHANDLE CreateNode(uint32_t instanceId)
    {
        ChiNodeCreateInfo info{};
        info.size           = sizeof(info);
        info.hChiSession    = session;
        info.nodeInstanceId = instanceId;
        if (Callbacks().pCreate(&info) != CDKResultSuccess || info.hNodeSession == nullptr) {
            return nullptr;
        }
        m_nodes.push_back(info.hNodeSession);
        return info.hNodeSession;
    }

    void DestroyNode(CHIHANDLE node)
    {
        ChiNodeDestroyInfo info{};
        info.size         = sizeof(info);
        info.hNodeSession = node;
        KIV_FUZZ_CHECK(Callbacks().pDestroy(&info) == CDKResultSuccess, "a live node could not be destroyed");
        m_nodes.erase(std::remove(m_nodes.begin(), m_nodes.end(), node), m_nodes.end());
    }

private:
    LibraryHost()
    {
        (void)NodeWarnings::Get();
        if (!host.LoadNode()) {
            std::fprintf(stderr, "fuzz host: %s\n", host.LastError().c_str());
            std::abort();
        }
        session = host.CreateSession(kCameraId);
        BeginInput();
    }

    std::vector<CHIHANDLE> m_nodes;
};

} // namespace KivFuzz
