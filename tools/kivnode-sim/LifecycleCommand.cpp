/*
 * Takes the node through one full life in a single simulated session and reports the outcome.
 * RunLifecycleCommand loads the library, opens a session, publishes a camera, creates a node for
 * each entry of kInstanceNames and then destroys them one after another. Inspect reads the
 * framework's bridge records after each destroy and fills the NodeReport started at creation.
 * PrintText or PrintJson writes the finished reports, and the create and destroy results alone
 * decide between exit 0 and 1.
 */
#include "tools/kivnode-sim/LifecycleCommand.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"
#include "tools/kivnode-sim/CameraSetup.h"
#include "tools/kivnode-sim/ExitCode.h"
#include "tools/kivnode-sim/InstanceNames.h"

namespace {

using InstanceInfo = KivNodeSim::InstanceName;

// The session and the published camera configuration must name the same camera, so both take their
// id from here.
constexpr uint32_t kCameraId = 0;

// The defaults describe a failure, so a step that was not reached reads as failed: a node that
// could not be created keeps CDKResultEFailed for destroyed, and one without a bridge keeps camera
// -1.
struct NodeReport {
    InstanceInfo instance;
    CDKResult created        = CDKResultEFailed;
    CDKResult destroyed      = CDKResultEFailed;
    int32_t bridgeCamera     = -1; // camera id the node opened its bridge with
    bool callbacksRegistered = false;
    bool callbacksWithdrawn  = false;
    bool bridgeClosed        = false;
    int64_t streamType       = -1; // given back when the buffer-supply callback was withdrawn
};

// Must run after the node is destroyed, because the withdrawn callbacks and the closed bridge are
// looked for in what the destroy left behind. Without a bridge record the report keeps its
// defaults.
void Inspect(NodeReport& report)
{
    const std::vector<KivSim::BridgeRecord> bridges = KivSim::SimFramework::Bridges(report.instance.id);
    if (bridges.empty()) {
        return;
    }
    // With several records for one instance the last one is reported.
    const KivSim::BridgeRecord& bridge = bridges.back();
    report.bridgeCamera                = bridge.cameraId;
    // Read from the end state of the bridge, not from its calls, so it also holds for a bridge
    // that had no callback registered; callbacksRegistered tells the two apart.
    report.callbacksWithdrawn          = !bridge.hasGetBufferCb && !bridge.hasProcessCb;
    bool sawRegister = false, sawUninit = false;
    for (const KivSim::BridgeCall& call : bridge.calls) {
        if (call.op == KivSim::BridgeCall::Op::RegisterGetBuffer ||
            call.op == KivSim::BridgeCall::Op::RegisterProcess) {
            sawRegister = true;
        }
        if (call.op == KivSim::BridgeCall::Op::UnRegisterGetBuffer) {
            report.streamType = call.arg;
        }
        if (call.op == KivSim::BridgeCall::Op::Uninit) {
            sawUninit = true;
        }
    }
    report.callbacksRegistered = sawRegister;
    report.bridgeClosed        = sawUninit;
}

void PrintText(std::ostream& out, const std::string& path, size_t tagSections,
               const std::vector<NodeReport>& reports)
{
    out << "kivnode-sim: loaded " << path << "\n";
    out << "  callback table filled, host function table handed over, " << tagSections
        << " vendor-tag sections registered\n";
    out << "  instance  name                  create  bridge(camera)  stream type  destroy  callbacks "
           "withdrawn\n";
    for (const NodeReport& r : reports) {
        // The strings built inside the call live until the call ends, so their c_str() pointers
        // hold while snprintf reads them. A longer row is cut at 159 characters, not overrun.
        char line[160];
        (void)std::snprintf(line, sizeof(line), "  %-8u  %-20s  %6d  %-14s  %11lld  %7d  %s\n", r.instance.id,
                            r.instance.name, r.created,
                            r.callbacksRegistered ? ("opened(" + std::to_string(r.bridgeCamera) + ")").c_str()
                                                  : "none",
                            static_cast<long long>(r.streamType), r.destroyed,
                            r.callbacksWithdrawn && r.bridgeClosed ? "yes, bridge closed" : "NO");
        out << line;
    }
}

void PrintJson(std::ostream& out, const std::string& path, size_t tagSections,
               const std::vector<NodeReport>& reports)
{
    // The ordered variant keeps keys as inserted, so the output order is stable and matches the
    // code; starting from array() prints [] rather than null for no nodes.
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (const NodeReport& r : reports) {
        nodes.push_back({{"instanceId", r.instance.id},
                         {"name", r.instance.name},
                         {"create", r.created},
                         {"bridgeCamera", r.bridgeCamera},
                         {"streamType", r.streamType},
                         {"destroy", r.destroyed},
                         {"callbacksWithdrawn", r.callbacksWithdrawn},
                         {"bridgeClosed", r.bridgeClosed}});
    }
    nlohmann::ordered_json document = {
        {"library", path}, {"vendorTagSections", tagSections}, {"nodes", nodes}};
    out << document.dump() << "\n";
}

} // namespace

int RunLifecycleCommand(bool json, std::ostream& out, std::ostream& err, const std::string& nodePath)
{
    KivSim::SimFramework::Reset();
    KivSim::SimHost host;
    // Resolved before loading so that the report names the library actually used, also when the
    // argument was empty.
    const std::string path = nodePath.empty() ? KivSim::SimHost::DefaultNodePath() : nodePath;
    if (!host.LoadNode(path)) {
        err << "kivnode-sim: cannot load the node: " << host.LastError() << "\n";
        return KivNodeSim::kExitEnvironment;
    }
    // The lambda refers to the local host, so it must be taken out again before this function
    // returns.
    KivSim::SimFramework::SetVendorTagLocator([&host](const char* section, const char* tag, uint32_t* id) {
        return host.LocateVendorTag(section, tag, id);
    });
    CHIHANDLE session = host.CreateSession(kCameraId);
    // One 4000x3000 rear camera, published before the nodes exist; the face
    // service of StatIpp reads it.
    KivNodeSim::CameraSetup camera;
    camera.cameraId = kCameraId;
    KivNodeSim::PublishCameraConfiguration(host, camera);

    std::vector<NodeReport> reports;
    std::vector<CHIHANDLE> nodes;
    // Creating all nodes before destroying the first makes the instances exist side by side in one
    // session.
    for (const InstanceInfo& instance : KivNodeSim::kInstanceNames) {
        KivSim::SimNodeCreateParams params;
        params.instanceId                      = instance.id;
        const KivSim::SimNodeCreateResult made = host.CreateNode(session, params);
        NodeReport report;
        report.instance = instance;
        report.created  = made.result;
        reports.push_back(report);
        // A failed create still gets an entry, a null one, so that nodes[i] and reports[i] keep
        // describing the same instance.
        nodes.push_back(made.result == CDKResultSuccess ? made.hNodeSession : nullptr);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i] != nullptr) {
            reports[i].destroyed = host.DestroyNode(nodes[i]);
        }
        Inspect(reports[i]);
    }
    KivSim::SimFramework::SetVendorTagLocator(nullptr);

    const size_t sections = host.VendorTags().SectionsOf(KivSim::SimHost::kNodeComponent).size();
    if (json) {
        PrintJson(out, path, sections, reports);
    } else {
        PrintText(out, path, sections, reports);
    }
    // The report is already written here; the first instance with a failed create or destroy is
    // named and ends the loop.
    for (const NodeReport& r : reports) {
        if (r.created != CDKResultSuccess || r.destroyed != CDKResultSuccess) {
            err << "kivnode-sim: instance " << r.instance.id << " did not come and go cleanly\n";
            return 1;
        }
    }
    return 0;
}
