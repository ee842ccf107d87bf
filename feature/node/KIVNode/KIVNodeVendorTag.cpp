// The node's vendor-tag query callback. The catalogue itself and its ordering
// live in VendorTagCatalogue; the node adds nothing and logs nothing here, so
// whatever the host reports goes back to it unchanged.
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"

namespace Kiv {
namespace Adapter {
namespace Node {

CDKResult KIVNode::QueryKIVNodeVendorTag(ChiQueryVendorTag* query)
{
    return QueryVendorTagCatalogue(query);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
