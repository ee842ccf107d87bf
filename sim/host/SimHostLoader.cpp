// SimHost: loading the node library and the first meeting with it, in the
// order a device host follows: entry point, function table, vendor tags.
#include <dlfcn.h>

#include <cstdlib>

#include "sim/host/SimHost.h"
#include "sim/host/SimHostLog.h"

namespace KivSim {

std::string SimHost::DefaultNodePath()
{
    // Nothing in the tests or the tool sets the environment while a host runs.
    const char* folder = std::getenv("KIV_BUILD_DIR"); // NOLINT(concurrency-mt-unsafe)
#ifdef KIV_BUILD_DIR
    if (folder == nullptr || *folder == '\0') {
        folder = KIV_BUILD_DIR;
    }
#endif
    if (folder == nullptr || *folder == '\0') {
        folder = ".";
    }
    return std::string(folder) + "/zid.ire.zuri.kiv.so";
}

bool SimHost::LoadNode(const std::string& path)
{
    // The order matters: opening sets m_entry, the entry call fills m_callbacks, and the hand-over
    // uses them. The first step that fails ends the chain and has already set m_lastError.
    if (!OpenNodeLibrary(path) || !CallNodeEntry() || !HandOverInterface()) {
        return false;
    }
    // This step answers only a code, so the error text is made here.
    const CDKResult result = QueryNodeVendorTags();
    if (result != CDKResultSuccess) {
        m_lastError = "vendor tag query failed: " + std::to_string(result);
        return false;
    }
    return true;
}

bool SimHost::UseNodeEntry(PFNCHINODEENTRY entry)
{
    CloseNodeLibrary();
    m_entry = entry;
    if (m_entry == nullptr) {
        m_lastError = "no ChiNodeEntry given";
        return false;
    }
    if (!CallNodeEntry() || !HandOverInterface()) {
        return false;
    }
    const CDKResult result = QueryNodeVendorTags();
    if (result != CDKResultSuccess) {
        m_lastError = "vendor tag query failed: " + std::to_string(result);
        return false;
    }
    return true;
}

bool SimHost::OpenNodeLibrary(const std::string& path)
{
    CloseNodeLibrary();
    // Never unmapped: framework threads may still run code of the node after
    // the host lets go of it, as in a camera provider process.
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m_library == nullptr) {
        // glibc keeps the dlerror text per thread.
        const char* error = dlerror(); // NOLINT(concurrency-mt-unsafe)
        m_lastError       = "dlopen " + path + ": " + (error != nullptr ? error : "unknown error");
        return false;
    }
    SimHostLog::Attach(m_library);
    m_entry = reinterpret_cast<PFNCHINODEENTRY>(dlsym(m_library, "ChiNodeEntry"));
    if (m_entry == nullptr) {
        m_lastError = "ChiNodeEntry not found in " + path;
        return false;
    }
    return true;
}

void SimHost::CloseNodeLibrary()
{
    // This gives back the handle only. With RTLD_NODELETE the library's static data stays as it
    // is, so a later load of the same path does not start from fresh statics.
    if (m_library != nullptr) {
        dlclose(m_library);
    }
    m_library = nullptr;
    m_entry   = nullptr;
}

bool SimHost::CallNodeEntry()
{
    if (m_entry == nullptr) {
        m_lastError = "no node library open";
        return false;
    }
    // Starting from an empty table removes the callbacks of an earlier node. A callback this node
    // does not install stays null, which the later steps test for.
    m_callbacks      = ChiNodeCallbacks{};
    m_callbacks.size = sizeof(m_callbacks);
    m_entry(&m_callbacks);
    return true;
}

ChiNodeInterface SimHost::BuildInterface() const
{
    ChiNodeInterface table{};
    table.size                   = sizeof(table);
    table.majorVersion           = 1;
    table.minorVersion           = 0;
    table.pGetMetadata           = &SimHost::HostGetMetadata;
    table.pSetMetadata           = &SimHost::HostSetMetadata;
    table.pGetVendorTagBase      = &SimHost::HostGetVendorTagBase;
    table.pCacheOps              = &SimHost::HostCacheOps;
    table.pGetCameraID           = &SimHost::HostGetCameraId;
    table.pQueryCameraId         = &SimHost::HostQueryCameraId;
    table.pGetFlushInfo          = &SimHost::HostGetFlushInfo;
    table.pGetDataList           = &SimHost::HostGetDataList;
    table.pGetMetadataByCameraId = &SimHost::HostGetMetadataByCameraId;
    table.pGetPSMetadata         = &SimHost::HostGetPSMetadata;
    table.pGetUsecasePropertyId  = &SimHost::HostGetUsecasePropertyId;
    return table;
}

bool SimHost::HandOverInterface()
{
    return HandOverInterface(BuildInterface());
}

bool SimHost::HandOverInterface(const ChiNodeInterface& table)
{
    if (m_callbacks.pChiNodeSetNodeInterface == nullptr) {
        m_lastError = "the node installed no set-node-interface callback";
        return false;
    }
    // The node receives a pointer, so the table is first copied into a member. The argument may be
    // a temporary, as in the overload above, and would be gone once this call returns.
    m_handedOver = table;
    m_callbacks.pChiNodeSetNodeInterface(&m_handedOver);
    return true;
}

CDKResult SimHost::QueryNodeVendorTags()
{
    if (m_callbacks.pQueryVendorTag == nullptr) {
        return CDKResultEInvalidPointer;
    }
    ChiQueryVendorTag query{};
    query.size             = sizeof(query);
    const CDKResult result = m_callbacks.pQueryVendorTag(&query);
    if (result != CDKResultSuccess) {
        return result;
    }
    // The catalogue pointer is read only after the node's query has succeeded.
    return m_registry.RegisterCatalogue(kNodeComponent, query.pVendorTagInfo);
}

} // namespace KivSim
