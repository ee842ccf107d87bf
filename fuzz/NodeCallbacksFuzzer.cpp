// The whole callback table, in any order, from one input, as a faulty host
// might drive it, process requests among them: records of any size field (short ones hold only the bytes
// they state), port arrays whose counts run past the host's limit, camera
// tables and slave camera values of any length, host tables with operations
// missing. Every record sits between guard bytes; every callback that
// refuses a record with an error code must have said so in the log; nothing
// a callback leaves alone may change.
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzImageLists.h"
#include "fuzz/FuzzOracle.h"
#include "platform/chi/ChiCameraConfig.h"

namespace {

using KivFuzz::GuardedArray;
using KivFuzz::GuardedRecord;
using KivFuzz::Input;
using KivFuzz::LibraryHost;
using KivFuzz::NodeWarnings;

// At six live nodes Create returns before it takes a byte, so the next byte of the input is read
// as the next step's choice.
constexpr size_t kMaxLiveNodes = 6;
// Bounds the time one long input can take; a shorter input ends the loop earlier, when its bytes
// run out.
constexpr int kMaxSteps        = 48;

// A size field: mostly the record's own size, else anything up to twice it.
template <typename T> uint32_t TakeSize(Input& input)
{
    // 160 of the 256 byte values give the exact size. The rest go through the modulus: for a
    // 24-byte record it is 49, so a pick of 160 states 13 bytes and 195 states 48. From 128-byte
    // records on the modulus exceeds any byte, so the pick itself is the size, 160 to 255.
    const uint8_t pick = input.Take<uint8_t>();
    return pick < 160 ? static_cast<uint32_t>(sizeof(T)) : static_cast<uint32_t>(pick % (2 * sizeof(T) + 1));
}

// A port count: mostly within the host's limit, sometimes beyond it.
uint32_t TakeCount(Input& input)
{
    // Picks below 200 give 0 to 3 ports. The others straddle the limit, from two below it to five
    // above: 202 gives exactly ChiNodeMaxPorts, 203 the first count past it.
    const uint8_t pick = input.Take<uint8_t>();
    return pick < 200 ? pick % 4 : ChiNodeMaxPorts - 2 + pick % 8;
}

// Entries the host really allocates behind a count: all of them within its
// limit (a count there is the host's word), a few beyond it.
size_t Allocated(uint32_t count)
{
    // A count past the limit has at most two entries behind it, so a callback that walks the array
    // before it checks the count leaves the allocation.
    return count <= ChiNodeMaxPorts ? count : count % 3;
}

// Since the last NodeWarnings::Get().Clear().
void RefusalLogged(CDKResult result, const char* callback)
{
    // Success passes without a line; any other code needs at least one. A line left by an earlier
    // callback would satisfy this too, so callers clear the log right before the call they judge.
    KIV_FUZZ_CHECK(result == CDKResultSuccess || NodeWarnings::Get().Count() != 0, "%s: %d", callback,
                   result);
}

// Success is the only accepted answer, for a null record as well, and the two input words must
// come back as they went in.
void Caps(Input& input)
{
    if (input.TakeBool()) {
        KIV_FUZZ_CHECK(LibraryHost::Get().Callbacks().pGetCapabilities(nullptr) == CDKResultSuccess,
                       "caps of null");
        return;
    }
    // Braces evaluate their elements from left to right, so the two words leave the input in a
    // fixed order and a kept input replays the same way.
    ChiNodeCapsInfo caps{input.Take<uint32_t>(), input.Take<uint32_t>()};
    GuardedRecord<ChiNodeCapsInfo> record(caps);
    KIV_FUZZ_CHECK(LibraryHost::Get().Callbacks().pGetCapabilities(record.get()) == CDKResultSuccess,
                   "caps result");
    KIV_FUZZ_CHECK(record.Unchanged(caps), "caps record changed");
}

// Same promise as for the capabilities: success on null and on any record, with nothing written,
// not even the response time.
void FlushResponseTime(Input& input)
{
    if (input.TakeBool()) {
        KIV_FUZZ_CHECK(LibraryHost::Get().Callbacks().pGetFlushResponse(nullptr) == CDKResultSuccess,
                       "response of null");
        return;
    }
    ChiNodeResponseInfo response{};
    // A raw 32-bit value instead of TakeSize, so the stated size may lie far beyond twice the
    // record.
    response.size                   = input.Take<uint32_t>();
    response.responseTimeInMillisec = input.Take<uint32_t>();
    GuardedRecord<ChiNodeResponseInfo> record(response, response.size);
    KIV_FUZZ_CHECK(LibraryHost::Get().Callbacks().pGetFlushResponse(record.get()) == CDKResultSuccess,
                   "response result");
    KIV_FUZZ_CHECK(record.Unchanged(response), "response record changed");
}

// Only a successful answer is judged, by the catalogue pointer it must have filled in. A refusal
// passes here without a log line being asked for.
void VendorTagQuery(Input& input)
{
    ChiQueryVendorTag query{};
    query.size = TakeSize<ChiQueryVendorTag>(input);
    GuardedRecord<ChiQueryVendorTag> record(query, query.size);
    const CDKResult result = LibraryHost::Get().Callbacks().pQueryVendorTag(record.get());
    if (result == CDKResultSuccess) {
        KIV_FUZZ_CHECK(record.Value().pVendorTagInfo != nullptr,
                       "vendor-tag query answered without a catalogue");
    }
}

// A host table with some operations missing and any size field; the node
// keeps it only when it says it is complete. EndInput hands a full one back.
void SetNodeInterface(Input& input)
{
    // Starts from the host's complete table, so that the bits of `missing` and the size field
    // alone decide what is wrong with it.
    ChiNodeInterface table = LibraryHost::Get().host.BuildInterface();
    const uint16_t missing = input.Take<uint16_t>();
    // An entry's position is its bit in `missing`: 0x0005 removes pGetMetadata and
    // pGetVendorTagBase. Eleven entries use bits 0 to 10, the upper five bits have no effect.
    // Reordering the entries changes what kept inputs mean.
    void (**slots[])()     = {reinterpret_cast<void (**)()>(&table.pGetMetadata),
                              reinterpret_cast<void (**)()>(&table.pSetMetadata),
                              reinterpret_cast<void (**)()>(&table.pGetVendorTagBase),
                              reinterpret_cast<void (**)()>(&table.pCacheOps),
                              reinterpret_cast<void (**)()>(&table.pGetCameraID),
                              reinterpret_cast<void (**)()>(&table.pQueryCameraId),
                              reinterpret_cast<void (**)()>(&table.pGetFlushInfo),
                              reinterpret_cast<void (**)()>(&table.pGetDataList),
                              reinterpret_cast<void (**)()>(&table.pGetMetadataByCameraId),
                              reinterpret_cast<void (**)()>(&table.pGetPSMetadata),
                              reinterpret_cast<void (**)()>(&table.pGetUsecasePropertyId)};
    for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i) {
        if ((missing >> i) & 1) {
            *slots[i] = nullptr;
        }
    }
    // The size one byte short of complete has a branch of its own, since TakeSize would seldom
    // land on exactly that boundary.
    table.size = input.TakeBool() ? sizeof(table) - 1 : TakeSize<ChiNodeInterface>(input);
    GuardedRecord<ChiNodeInterface> record(table, table.size);
    // No result is checked here; the effect shows in later steps, which run with whichever table
    // the node kept. The record ends with this function, so the node must hold a copy of it, not
    // its address.
    LibraryHost::Get().Callbacks().pChiNodeSetNodeInterface(record.get());
}

// Creates a node from hostile properties, flags and size. A node that comes to life joins
// fuzz.Nodes(), from which the other steps pick their handles; a refused create must leave its
// record alone but for one flag.
void Create(Input& input)
{
    LibraryHost& fuzz = LibraryHost::Get();
    if (fuzz.Nodes().size() >= kMaxLiveNodes) {
        return;
    }
    const size_t propertyCount = input.Take<uint8_t>() % 4;
    std::vector<std::string> values;
    GuardedArray<ChiNodeProperty> properties(propertyCount);
    for (size_t i = 0; i < propertyCount; ++i) {
        values.push_back(input.TakeText(24));
    }
    // A second loop, because the pointers are taken from the strings: growing `values` moves them,
    // and a short string keeps its text inside the object, so an earlier c_str() would dangle.
    for (size_t i = 0; i < propertyCount; ++i) {
        // With at most three properties, only the one at index 2 can carry a null value.
        properties.get()[i] = {static_cast<uint32_t>(i), (i % 3 == 2) ? nullptr : values[i].c_str()};
    }
    ChiNodeCreateInfo info{};
    info.size              = TakeSize<ChiNodeCreateInfo>(input);
    info.hChiSession       = fuzz.session;
    // Ids 256 to 267, two past the last instance id, 265, so unknown instances are asked for as
    // well.
    info.nodeInstanceId    = 256 + input.Take<uint8_t>() % 12;
    info.nodeFlags         = input.Take<uint32_t>();
    info.nodePropertyCount = static_cast<uint32_t>(propertyCount);
    info.pNodeProperties   = properties.get();
    info.requestIdOffset   = input.Take<uint64_t>();
    GuardedRecord<ChiNodeCreateInfo> record(info, info.size);
    // Cleared after the setup, so that only lines written by the create itself can count as its
    // explanation.
    NodeWarnings::Get().Clear();
    const CDKResult result = fuzz.Callbacks().pCreate(record.get());
    RefusalLogged(result, "create refused without a log line");
    const ChiNodeCreateInfo after = record.Value(info);
    if (result == CDKResultSuccess) {
        KIV_FUZZ_CHECK(after.hNodeSession != nullptr, "create succeeded without a node");
        // From here on the node can be picked by later steps, and it counts towards kMaxLiveNodes.
        fuzz.Nodes().push_back(after.hNodeSession);
    } else {
        // The property scan marks the flags word before the bridge opens, so
        // a create that fails later may leave that one bit; nothing else.
        ChiNodeCreateInfo allowed = info;
        // The OR can only add the bit. If the host had set it and the callback cleared it,
        // `allowed` still has it and the comparison fails, as it does for a change in any other
        // flag.
        allowed.nodeFlags |= after.nodeFlags & ChiNodeFlagPropertyRequested;
        KIV_FUZZ_CHECK(record.Unchanged(allowed), "a refused create info changed");
    }
}

// On success the callback must null the handle in the record; on refusal the record must stay as
// it was and the node stays in the list.
void Destroy(Input& input)
{
    LibraryHost& fuzz = LibraryHost::Get();
    ChiNodeDestroyInfo info{};
    info.size         = TakeSize<ChiNodeDestroyInfo>(input);
    info.hNodeSession = fuzz.PickNode(input);
    GuardedRecord<ChiNodeDestroyInfo> record(info, info.size);
    NodeWarnings::Get().Clear();
    const CDKResult result = fuzz.Callbacks().pDestroy(record.get());
    RefusalLogged(result, "destroy refused without a log line");
    if (result == CDKResultSuccess) {
        KIV_FUZZ_CHECK(record.Value().hNodeSession == nullptr, "destroy left the session handle");
        auto& nodes = fuzz.Nodes();
        // Erased by the handle in `info`, because the record's own copy is null by now. Left in
        // the list, the dead handle would be handed to later callbacks.
        nodes.erase(std::remove(nodes.begin(), nodes.end(), info.hNodeSession), nodes.end());
    } else {
        KIV_FUZZ_CHECK(record.Unchanged(info), "a refused destroy record changed");
    }
}

// Output and input port arrays as a host may send them, downstream
// requirements included.
void QueryBufferInfo(Input& input)
{
    LibraryHost& fuzz       = LibraryHost::Get();
    const uint32_t outputs  = TakeCount(input);
    const uint32_t inputs   = TakeCount(input);
    // 16 of the 256 values withhold the array. The count is still stated in the record, so a
    // callback meets a count with no entries behind it.
    const bool outputsGiven = input.Take<uint8_t>() < 240;
    const bool inputsGiven  = input.Take<uint8_t>() < 240;
    GuardedArray<ChiOutputPortQueryBufferInfo> outputPorts(outputsGiven ? Allocated(outputs) : 0);
    GuardedArray<ChiInputPortQueryBufferInfo> inputPorts(inputsGiven ? Allocated(inputs) : 0);
    // Owns the requirement arrays the output ports point into; they must outlive the callback, not
    // just the loop that fills them.
    std::vector<std::unique_ptr<GuardedArray<ChiNodeBufferRequirement>>> downstream;
    // The six values are independent, so a minimum may exceed its maximum and the optimum may lie
    // outside both.
    auto requirement = [&input] {
        ChiNodeBufferRequirement r{};
        r.minW     = input.Take<uint16_t>();
        r.minH     = input.Take<uint16_t>();
        r.maxW     = input.Take<uint16_t>();
        r.maxH     = input.Take<uint16_t>();
        r.optimalW = input.Take<uint16_t>();
        r.optimalH = input.Take<uint16_t>();
        return r;
    };
    // Runs over the entries that exist, not over `outputs`, which may state more than were
    // allocated.
    for (size_t i = 0; i < outputPorts.count(); ++i) {
        ChiOutputPortQueryBufferInfo& port = outputPorts.get()[i];
        port.outputPortId                  = static_cast<uint32_t>(i);
        // Each output draws its own downstream count by the same rule, so a port within the limit
        // can still claim too many connected inputs.
        port.numConnectedInputPorts        = TakeCount(input);
        downstream.push_back(
            std::make_unique<GuardedArray<ChiNodeBufferRequirement>>(Allocated(port.numConnectedInputPorts)));
        for (size_t j = 0; j < downstream.back()->count(); ++j) {
            downstream.back()->get()[j] = requirement();
        }
        port.pDownstreamInputOptions = downstream.back()->get();
        port.outputBufferOption      = requirement();
    }
    for (size_t i = 0; i < inputPorts.count(); ++i) {
        inputPorts.get()[i].inputPortId       = static_cast<uint32_t>(i);
        inputPorts.get()[i].inputBufferOption = requirement();
    }
    ChiNodeQueryBufferInfo info{};
    info.size                 = TakeSize<ChiNodeQueryBufferInfo>(input);
    info.hNodeSession         = fuzz.PickNode(input);
    info.numOutputPorts       = outputs;
    info.pOutputPortQueryInfo = outputPorts.get();
    info.numInputPorts        = inputs;
    info.pInputOptions        = inputPorts.get();
    GuardedRecord<ChiNodeQueryBufferInfo> record(info, info.size);
    NodeWarnings::Get().Clear();
    const CDKResult result = fuzz.Callbacks().pQueryBufferInfo(record.get());
    RefusalLogged(result, "buffer query refused without a log line");
    // Covers the top-level record only. The port entries it points to are not compared, so the
    // callback may write its answers there.
    KIV_FUZZ_CHECK(record.Unchanged(info), "the buffer query record itself changed");
}

// A camera table of any length and count, then the buffer properties.
void SetBufferInfo(Input& input)
{
    // Counts up to six, past the four cameras a node takes, and values up to that long.
    constexpr uint32_t kMostCameras = 6;
    constexpr size_t kEntriesAt     = ChiPhysicalCameraConfigsLayout::kEntriesAt;
    // Room for six whole entries, so a table with more cameras than a node takes can also be
    // complete, not only cut short.
    constexpr size_t kLongestValue  = kEntriesAt + kMostCameras * ChiCameraConfigLayout::kSize;
    LibraryHost& fuzz               = LibraryHost::Get();
    if (input.TakeBool()) {
        const uint32_t count = input.Take<uint8_t>() % (kMostCameras + 1);
        // The length is drawn apart from the count, so the table may claim more entries than its
        // bytes hold, or be empty.
        std::vector<uint8_t> value(input.Take<uint16_t>() % (kLongestValue + 1), 0);
        if (!value.empty()) {
            // A value shorter than the count receives only the count's first bytes; the minimum
            // keeps the copy inside a table of one to three bytes.
            std::memcpy(value.data(), &count, std::min(value.size(), sizeof(count)));
        }
        // Scattered bytes through the entries, the count left as taken.
        const std::vector<uint8_t> fill = input.TakeBytes(64);
        // A step of 61 is one more than a multiple of four, so successive bytes fall on different
        // byte positions of a 32-bit word: offsets 0, 61, 122 and 183 give 0, 1, 2 and 3. A value
        // that ends before the entries gets none.
        for (size_t i = 0; i < fill.size() && kEntriesAt + i * 61 < value.size(); ++i) {
            value[kEntriesAt + i * 61] = fill[i];
        }
        const uint32_t tag = fuzz.host.TagId("com.qti.chi.cameraconfiguration", "PhysicalCameraConfigs");
        // Stored before the callback runs, so that the call can already find the table.
        fuzz.host.Metadata().Set(tag | ChiTagSessionPoolFlag, 0, value.data(), value.size());
    }
    ChiNodeSetBufferPropertiesInfo info{};
    info.size         = TakeSize<ChiNodeSetBufferPropertiesInfo>(input);
    info.hNodeSession = fuzz.PickNode(input);
    info.width        = input.Take<uint16_t>();
    info.height       = input.Take<uint16_t>();
    GuardedRecord<ChiNodeSetBufferPropertiesInfo> record(info, info.size);
    const CDKResult result = fuzz.Callbacks().pSetBufferInfo(record.get());
    // Refusals of this callback are silent by contract, except too many cameras.
    KIV_FUZZ_CHECK(result == CDKResultSuccess || result == CDKResultEFailed ||
                       result == CDKResultEInvalidPointer || result == CDKResultEInvalidArg,
                   "set buffer info answered an unknown code: %lld", static_cast<long long>(result));
    KIV_FUZZ_CHECK(record.Unchanged(info), "the buffer properties record changed");
}

// T selects the record and the callback, while `on` only selects the tolerated code and the
// message, so the two must agree at every call.
template <typename T> void Stream(Input& input, bool on)
{
    LibraryHost& fuzz = LibraryHost::Get();
    T info{};
    info.size         = TakeSize<T>(input);
    info.hNodeSession = fuzz.PickNode(input);
    GuardedRecord<T> record(info, info.size);
    NodeWarnings::Get().Clear();
    CDKResult result = CDKResultSuccess;
    // Decided at compile time because the two callbacks take different record types; an ordinary
    // branch would have to compile both calls for either T.
    if constexpr (std::is_same<T, ChiNodeOnStreamOnInfo>::value) {
        result = fuzz.Callbacks().pOnStreamOn(record.get());
    } else {
        result = fuzz.Callbacks().pOnStreamOff(record.get());
    }
    // A bridge that cannot start answers 1 without a line of the node's own.
    if (!(on && result == CDKResultEFailed)) {
        // The exemption covers stream on with CDKResultEFailed alone. Any other code, and that
        // same code from stream off, still needs a line.
        RefusalLogged(result,
                      on ? "stream on refused without a log line" : "stream off refused without a log line");
    }
    KIV_FUZZ_CHECK(record.Unchanged(info), "a stream record changed");
}

// Neither an odd size nor the picked handle may turn this callback's answer into an error, so
// there is no refusal to look for in the log.
void FlushRequest(Input& input)
{
    LibraryHost& fuzz = LibraryHost::Get();
    ChiNodeFlushRequestInfo info{};
    info.size         = TakeSize<ChiNodeFlushRequestInfo>(input);
    info.hNodeSession = fuzz.PickNode(input);
    info.frameNum     = input.Take<uint64_t>();
    GuardedRecord<ChiNodeFlushRequestInfo> record(info, info.size);
    KIV_FUZZ_CHECK(fuzz.Callbacks().pFlushRequest(record.get()) == CDKResultSuccess, "flush request result");
    KIV_FUZZ_CHECK(record.Unchanged(info), "the flush request record changed");
}

// Takes the bare handle instead of a record and yields nothing to check; what it disturbs can only
// show in later steps.
void FlushAll(Input& input)
{
    LibraryHost& fuzz = LibraryHost::Get();
    fuzz.Callbacks().pFlushAll(fuzz.PickNode(input));
}

// A "slaveCameraId" value of any length for the request, then the walk.
void BackwardWalk(Input& input)
{
    LibraryHost& fuzz    = LibraryHost::Get();
    const uint64_t id    = input.Take<uint8_t>();
    // 0 to 9 bytes; 0 leaves the tag unset for this step. TakeBytes may come back empty once the
    // input has run dry, hence the second check before the value is stored.
    const uint8_t length = input.Take<uint8_t>() % 10;
    if (length != 0) {
        const std::vector<uint8_t> value = input.TakeBytes(length);
        if (!value.empty()) {
            fuzz.host.SetTagValue("com.zentavo.capture.metadata", "slaveCameraId", ChiTagInputPoolFlag, id,
                                  value.data(), value.size());
        }
    }
    CHIHANDLE node      = fuzz.PickNode(input);
    const uint8_t nulls = input.Take<uint8_t>();
    ChiNodeSetupRequestInput request{};
    // The same id the slave camera value was stored under, which ties that value to this request.
    request.requestId = id;
    ChiNodeSetupRequestOutput output{};
    GuardedRecord<ChiNodeSetupRequestInput> requestRecord(request);
    GuardedRecord<ChiNodeSetupRequestOutput> outputRecord(output);
    NodeWarnings::Get().Clear();
    // Bit 0 withholds the request, bit 1 the output, so a value of 3 withholds both. The records
    // exist in any case, and the checks below can read them.
    const CDKResult result = fuzz.Callbacks().pSetupRequestInBackwardWalk(
        node, (nulls & 1) ? nullptr : requestRecord.get(), (nulls & 2) ? nullptr : outputRecord.get());
    RefusalLogged(result, "backward walk refused without a log line");
    KIV_FUZZ_CHECK(requestRecord.Unchanged(request), "the backward-walk request changed");
    const ChiNodeSetupRequestOutput after = outputRecord.Value();
    // A withheld or untouched output still holds its zeros and passes.
    KIV_FUZZ_CHECK(after.numDisabledInputPorts <= 1, "more disabled ports than the node ever disables: %lld",
                   static_cast<long long>(after.numDisabledInputPorts));
}

// A process request among the other callbacks, to a node the host has
// streamed on (a host sends none before), with hostile records and image
// lists, run through the dependency protocol as a host runs it: the sensor
// timestamp is published once the node asked for it, and the node is called
// again with the sequence id it set, at most four times.
void ProcessRequest(Input& input)
{
    LibraryHost& fuzz = LibraryHost::Get();
    CHIHANDLE node    = fuzz.PickNode(input);
    // A null handle skips the stream-on but still goes on to the request, where the node has to
    // refuse it with a log line.
    if (node != nullptr) {
        ChiNodeOnStreamOnInfo on{static_cast<uint32_t>(sizeof(on)), 0, node};
        if (fuzz.Callbacks().pOnStreamOn(&on) != CDKResultSuccess) {
            return;
        }
    }
    // One byte gives both counts, each 0 to 2: a value of 5 makes two inputs (5 % 3) and one
    // output (5 / 4 = 1).
    const uint8_t counts = input.Take<uint8_t>();
    // Inputs first, then outputs. The check of the input records below relies on lists[i] being
    // input i. The lists also own the memory behind the handles, so they must outlast the bridges'
    // work.
    std::vector<std::unique_ptr<KivSim::SimImageList>> lists;
    GuardedArray<CHINODEBUFFERHANDLE> inputs(counts % 3);
    GuardedArray<CHINODEBUFFERHANDLE> outputs((counts / 4) % 3);
    std::vector<std::vector<uint8_t>> inputRecords;
    for (size_t i = 0; i < inputs.count(); ++i) {
        lists.push_back(KivFuzz::TakeImageList(input));
        inputs.get()[i] = lists.back()->List();
        // Taken after the hostile edits, so it holds the record exactly as the node receives it.
        // It covers the record, not the pixels.
        inputRecords.push_back(KivFuzz::RecordBytes(lists.back()->List()));
    }
    for (size_t i = 0; i < outputs.count(); ++i) {
        lists.push_back(KivFuzz::TakeImageList(input));
        outputs.get()[i] = lists.back()->List();
    }
    ChiDependencyInfo dependency{};
    dependency.size                         = TakeSize<ChiDependencyInfo>(input);
    dependency.inputBufferDependencyPending = input.Take<uint8_t>() % 2;
    ChiNodeBypassInfo bypass{static_cast<uint32_t>(sizeof(bypass)), 0, 0, 0};
    GuardedRecord<ChiDependencyInfo> dependencyRecord(dependency, dependency.size);
    GuardedRecord<ChiNodeBypassInfo> bypassRecord(bypass);

    ChiNodeProcessRequestInfo info{};
    info.size           = TakeSize<ChiNodeProcessRequestInfo>(input);
    info.hNodeSession   = node;
    // 1 to 65536, so frame number 0 is not sent.
    info.frameNum       = 1 + input.Take<uint16_t>();
    info.pDependency    = input.TakeBool() ? nullptr : dependencyRecord.get();
    info.inputNum       = static_cast<uint32_t>(inputs.count());
    info.phInputBuffer  = inputs.get();
    info.outputNum      = static_cast<uint32_t>(outputs.count());
    info.phOutputBuffer = outputs.get();
    info.pBypassData    = input.TakeBool() ? nullptr : bypassRecord.get();
    info.requestId      = input.Take<uint32_t>();
    info.chiFrameNumber = info.frameNum;
    GuardedRecord<ChiNodeProcessRequestInfo> record(info, info.size);

    const uint32_t timestampTag = 0x000e0010;
    // Each round clears the log, so every call has to explain its own refusal. The loop ends at a
    // refusal, when the node reports no dependency, or after the fourth call.
    for (int call = 0; call < 4; ++call) {
        NodeWarnings::Get().Clear();
        const CDKResult result = fuzz.Callbacks().pProcessRequest(record.get());
        RefusalLogged(result, "process request refused without a log line");
        // Holds comes before the record is read: a short one has only its stated bytes, and
        // reading hasDependency from it could run past them.
        if (result != CDKResultSuccess || info.pDependency == nullptr ||
            !dependencyRecord.Holds(sizeof(dependency))) {
            break;
        }
        ChiDependencyInfo* reported = dependencyRecord.get();
        if (reported->hasDependency == 0) {
            break;
        }
        // Distinct for each frame number: frame 3 gives 99999999. The product leaves the signed
        // 32-bit range from frame 65 on, so it is computed in 64 bits.
        const int64_t timestamp = static_cast<int64_t>(info.frameNum) * 33333333;
        fuzz.host.Metadata().Set(timestampTag, info.frameNum, &timestamp, sizeof(timestamp));
        // Cleared as answered; otherwise the old report would look like a new one after the next
        // call. The other fields stay as the node wrote them, the sequence id it expects back
        // among them.
        reported->hasDependency                = 0;
        reported->inputBufferDependencyPending = 0;
    }
    // Bridge threads may still be writing to the outputs. The checks below need the final state,
    // and the lists are freed when this function returns.
    KivSim::SimFramework::WaitBridgesIdle();
    for (size_t i = 0; i < inputs.count(); ++i) {
        KIV_FUZZ_CHECK(KivFuzz::RecordBytes(lists[i]->List()) == inputRecords[i],
                       "input list %zu was written", i);
    }
    // Inputs and outputs alike: however far a record's layout claims to reach, writes must stay
    // within the memory really allocated.
    for (const auto& list : lists) {
        KIV_FUZZ_CHECK(list->GuardsIntact(), "a write ran past a plane's memory");
    }
    KivFuzz::CheckPublishedCounts(fuzz.host);
}

// The framework's side of the session: what the extension module answers,
// whether bridges start, whether there is an event agency.
void ScriptFramework(Input& input)
{
    QvKiv::ChiFramework::ExtStreamInfo info{};
    // Signed 16-bit values, so negative sizes are among the module's answers.
    info.width  = input.Take<int16_t>();
    info.height = input.Take<int16_t>();
    KivSim::SimFramework::SetExtStreamInfo(LibraryHost::kCameraId, info);
    const uint8_t flags     = input.Take<uint8_t>();
    const uint32_t instance = 256 + input.Take<uint8_t>() % 12;
    // A set bit means failure, so a zero byte scripts a framework where everything works. Flags of
    // 5 make the bridge's init fail and take the event agency away, while its start still
    // succeeds.
    KivSim::SimFramework::SetInitBridgeResult(instance, (flags & 1) == 0);
    KivSim::SimFramework::SetStartBridgeResult(instance, (flags & 2) == 0);
    KivSim::SimFramework::SetEventAgencyAvailable((flags & 4) == 0);
}

} // namespace

// Runs one input as a sequence of steps on the process-wide LibraryHost. Each step takes one byte
// to choose a callback and leaves the rest of the input to that callback's function, so what a
// byte means depends on all the steps before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LibraryHost& fuzz = LibraryHost::Get();
    fuzz.BeginInput();
    Input input(data, size);
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        // The case numbers are part of the input format: renumbering them or changing the modulus
        // gives kept inputs another meaning. Create holds two of the fifteen values, since most
        // other steps need a live node to reach far.
        switch (input.Take<uint8_t>() % 15) {
        case 0:
            Caps(input);
            break;
        case 1:
            VendorTagQuery(input);
            break;
        case 2:
            SetNodeInterface(input);
            break;
        case 3:
        case 4:
            Create(input);
            break;
        case 5:
            Destroy(input);
            break;
        case 6:
            QueryBufferInfo(input);
            break;
        case 7:
            SetBufferInfo(input);
            break;
        case 8:
            Stream<ChiNodeOnStreamOnInfo>(input, true);
            break;
        case 9:
            Stream<ChiNodeOnStreamOffInfo>(input, false);
            break;
        case 10:
            FlushRequest(input);
            break;
        case 11:
            FlushAll(input);
            break;
        case 12:
            BackwardWalk(input);
            break;
        case 13:
            ProcessRequest(input);
            break;
        default:
            // Value 14 is shared by two steps, with one more input bit to choose between them.
            if (input.TakeBool()) {
                FlushResponseTime(input);
            } else {
                ScriptFramework(input);
            }
            break;
        }
    }
    // Must follow every BeginInput, since the host outlives the input: a node table with
    // operations missing would otherwise still be in force for the next one.
    fuzz.EndInput();
    return 0;
}
