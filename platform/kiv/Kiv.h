#pragma once
// Everything the node uses of the imaging framework and the camera-buffer library.
#include "platform/kiv/CSVEPlatformImpl.h"
#include "platform/kiv/CameraBuffer.h"
#include "platform/kiv/ChiContextOps.h"
#include "platform/kiv/DatabaseProxy.h"
#include "platform/kiv/Event.h"
#include "platform/kiv/KIVCapability.h"
#include "platform/kiv/KIVProxy.h"
#include "platform/kiv/KivApi.h"
#include "platform/kiv/NodeAdapter.h"
#include "platform/kiv/PreviewFrame.h"
#include "platform/kiv/QvExtensionModule.h"
#include "platform/kiv/ZqaIppFrame.h"
