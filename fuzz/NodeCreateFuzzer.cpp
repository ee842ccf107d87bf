// Create infos as a host might send them: any size field, instance id, flags
// and property strings (not necessarily numbers, possibly huge); then, for a
// node that came to be, the stream and flush records and destruction, all
// through the loaded library's callback table.
#include <string>

#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzOracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KivFuzz::LibraryHost& fuzz = KivFuzz::LibraryHost::Get();
    fuzz.BeginInput();
    KivFuzz::Input input(data, size);

    ChiNodeCreateInfo info = {};
    info.size              = input.Take<uint32_t>() % (2 * sizeof(ChiNodeCreateInfo));
    info.hChiSession       = fuzz.session;
    info.nodeInstanceId    = 256 + input.Take<uint8_t>() % 12;
    info.nodeFlags         = input.Take<uint32_t>();
    info.requestIdOffset   = input.Take<uint64_t>();

    // The rest: property values separated by NUL bytes, at most 8 of them.
    std::vector<std::string> values;
    std::string current;
    for (char c : input.Rest<char>()) {
        if (c == '\0') {
            values.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    values.push_back(current);
    if (values.size() > 8) {
        values.resize(8);
    }
    std::vector<ChiNodeProperty> properties;
    for (size_t i = 0; i < values.size(); ++i) {
        // Every third property has no value at all.
        properties.push_back({static_cast<uint32_t>(i), i % 3 == 2 ? nullptr : values[i].c_str()});
    }
    info.nodePropertyCount = static_cast<uint32_t>(properties.size());
    info.pNodeProperties   = properties.data();

    const ChiNodeCallbacks& cb = fuzz.Callbacks();
    KivFuzz::GuardedRecord<ChiNodeCreateInfo> record(info, info.size);
    KivFuzz::NodeWarnings::Get().Clear();
    if (cb.pCreate(record.get()) != CDKResultSuccess) {
        KIV_FUZZ_CHECK(KivFuzz::NodeWarnings::Get().Count() != 0, "create refused without a log line");
        fuzz.EndInput();
        return 0;
    }
    info                       = record.Value(info);
    ChiNodeOnStreamOnInfo on   = {static_cast<uint32_t>(sizeof(on)), 0, info.hNodeSession};
    ChiNodeOnStreamOffInfo off = {static_cast<uint32_t>(sizeof(off)), 0, info.hNodeSession};
    (void)cb.pOnStreamOn(&on);
    ChiNodeFlushRequestInfo flush = {static_cast<uint32_t>(sizeof(flush)), 0, info.hNodeSession,
                                     info.requestIdOffset};
    KIV_FUZZ_CHECK(cb.pFlushRequest(&flush) == CDKResultSuccess, "flush request");
    KIV_FUZZ_CHECK(cb.pOnStreamOff(&off) == CDKResultSuccess, "stream off");
    ChiNodeDestroyInfo destroy = {static_cast<uint32_t>(sizeof(destroy)), 0, info.hNodeSession};
    KIV_FUZZ_CHECK(cb.pDestroy(&destroy) == CDKResultSuccess, "destroy");
    fuzz.EndInput();
    return 0;
}
