#pragma once
// A host whose metadata answers come from the fuzzer's input. Every tag of
// every read the node makes on the fuzzing thread takes one mode byte off the
// input: the stand-in host's own answer, no value, the host's value reported
// with fewer elements than it holds, or a value made of input bytes with any
// element count. A made value has room for eight bytes per element, the
// widest a tag type holds, so the count the host reports is always true.
// Once the input runs dry the stand-in host answers alone. Reads on other
// threads (framework threads) get the stand-in host's answers, so that an
// input replays the same way every time.
//
// One input at a time: Begin() before the node is driven, End() after; the
// made values stay valid until End(), as a host's values stay valid for the
// request. Thread-safe for the reads; Begin and End on the fuzzing thread.
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "fuzz/FuzzHost.h"

namespace KivFuzz {

class HostileHost {
public:
    // `real` with its four read operations answering through this host.
    static ChiNodeInterface Table(const ChiNodeInterface& real)
    {
        State& state                 = Get();
        state.real                   = real;
        ChiNodeInterface table       = real;
        table.pGetMetadata           = &HostileHost::GetMetadata;
        table.pGetDataList           = &HostileHost::GetDataList;
        table.pGetMetadataByCameraId = &HostileHost::GetMetadataByCameraId;
        table.pGetPSMetadata         = &HostileHost::GetPSMetadata;
        return table;
    }

    static void Begin(Input* input)
    {
        State& state = Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.input = input;
        state.owner = std::this_thread::get_id();
    }

    static void End()
    {
        State& state = Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.input = nullptr;
        state.made.clear();
    }

private:
    struct State {
        ChiNodeInterface real{};
        std::mutex mutex;
        Input* input = nullptr;                // guarded by mutex; borrowed between Begin and End
        std::thread::id owner;                 // guarded by mutex
        std::deque<std::vector<uint8_t>> made; // guarded by mutex
    };

    static State& Get()
    {
        static State state;
        return state;
    }

    static void Rewrite(ChiTagData* data, uint32_t count)
    {
        State& state = Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.input == nullptr || std::this_thread::get_id() != state.owner || data == nullptr) {
            return;
        }
        for (uint32_t i = 0; i < count && !state.input->Empty(); ++i) {
            ChiTagData& tag = data[i];
            switch (state.input->Take<uint8_t>() % 4) {
            case 0:
                break;
            case 1:
                tag.pData    = nullptr;
                tag.dataSize = 0;
                break;
            case 2:
                tag.dataSize = tag.dataSize == 0 ? 0 : state.input->Take<uint8_t>() % tag.dataSize;
                break;
            default: {
                const uint64_t elements = state.input->Take<uint8_t>();
                std::vector<uint8_t> bytes(elements * 8 + 1, 0);
                for (uint8_t& byte : bytes) {
                    if (state.input->Empty()) {
                        break;
                    }
                    byte = state.input->Take<uint8_t>();
                }
                state.made.push_back(std::move(bytes));
                tag.pData    = state.made.back().data();
                tag.dataSize = elements;
                break;
            }
            }
        }
    }

    static CDKResult GetMetadata(ChiMetadataInfo* info)
    {
        const CDKResult result = Get().real.pGetMetadata(info);
        if (info != nullptr) {
            Rewrite(info->pTagData, info->tagNum);
        }
        return result;
    }
    static CDKResult GetDataList(ChiMetadataInfo* info)
    {
        const CDKResult result = Get().real.pGetDataList(info);
        if (info != nullptr) {
            Rewrite(info->pTagData, info->tagNum);
        }
        return result;
    }
    static CDKResult GetMetadataByCameraId(ChiMetadataInfo* info, uint32_t cameraId)
    {
        const CDKResult result = Get().real.pGetMetadataByCameraId(info, cameraId);
        if (info != nullptr) {
            Rewrite(info->pTagData, info->tagNum);
        }
        return result;
    }
    static CDKResult GetPSMetadata(ChiPSMetadataInfo* info)
    {
        const CDKResult result = Get().real.pGetPSMetadata(info);
        if (info != nullptr) {
            Rewrite(info->pTagData, info->tagNum);
        }
        return result;
    }
};

} // namespace KivFuzz
