#pragma once
// The CHI host contract as this project writes it: every record and function
// table that passes between the host and a node. Include this one header.
#include "platform/chi/ChiImageList.h"
#include "platform/chi/ChiMetadata.h"
#include "platform/chi/ChiNode.h"
#include "platform/chi/ChiNodeInterface.h"
#include "platform/chi/ChiTypes.h"
#include "platform/chi/ChiVendorTag.h"
