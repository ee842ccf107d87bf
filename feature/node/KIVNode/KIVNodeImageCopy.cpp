// The copy fallback: a CHI output image list made a copy of an input list,
// wherever a request is served without the framework writing the output.
//
// Both lists are host records. Their counts are followed only as far as the
// record holds them (the record's own size field and the list's room for
// eight images of four planes), and pixels are copied only inside the plane sizes the
// lists state; everything that decides whether the copy can be made is
// checked before the output is touched, so a refused copy leaves it as it was.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/KIVNodeRecordCheck.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

// What the output and the input looked like before the description copy
// replaced the output's layout with the input's.
struct CopyLayout {
    uint32_t outHeight;
    uint32_t outStride;
    uint32_t outSliceHeight;
    uint32_t inStride;
    uint32_t inSliceHeight;
    uint32_t rows;      // R: rows both plane-0 layouts hold
    uint32_t rowLength; // C: bytes of a row both strides hold
    uint64_t outPlaneSize[ChiImageListMaxPlanes];
    uint64_t inPlaneSize[ChiImageListMaxPlanes];
};

bool IsRowCopyFormat(uint32_t format)
{
    return format == ChiFormatYUV420NV12 || format == ChiFormatYUV420NV21 || format == ChiFormatUBWCNV12;
}

// Plane sizes of a list, 0 for the planes it does not state.
void StatedPlaneSizes(const ChiImageList* list, uint64_t (&sizes)[ChiImageListMaxPlanes])
{
    for (uint32_t plane = 0; plane < ChiImageListMaxPlanes; ++plane) {
        sizes[plane] = plane < list->numberOfPlanes ? list->planeSize[plane] : 0;
    }
}

CopyLayout RememberLayout(const ChiImageList* output, const ChiImageList* input)
{
    const ChiPlaneLayout& out = output->format.planes[0];
    const ChiPlaneLayout& in  = input->format.planes[0];
    CopyLayout layout{};
    layout.outHeight      = out.height;
    layout.outStride      = out.planeStride;
    layout.outSliceHeight = out.sliceHeight;
    layout.inStride       = in.planeStride;
    layout.inSliceHeight  = in.sliceHeight;
    layout.rows           = std::min(out.height, in.height);
    layout.rowLength      = std::min(out.planeStride, in.planeStride);
    StatedPlaneSizes(output, layout.outPlaneSize);
    StatedPlaneSizes(input, layout.inPlaneSize);
    return layout;
}

bool SameRowLayout(const CopyLayout& layout)
{
    return layout.outStride == layout.inStride && layout.outSliceHeight == layout.inSliceHeight;
}

// Whether `rows` rows of `rowLength` bytes at `stride` stay inside a plane of
// `planeSize` bytes; computed in 64 bits, where no stride and row count of
// 32 bits can wrap.
bool RowsFitPlane(uint32_t rows, uint32_t stride, uint32_t rowLength, uint64_t planeSize)
{
    if (rows == 0 || rowLength == 0) {
        return true;
    }
    const uint64_t end = static_cast<uint64_t>(rows - 1) * stride + rowLength;
    return end <= planeSize;
}

uint32_t ChromaRows(const CopyLayout& layout)
{
    return layout.rows >= 2 ? layout.rows / 2 : 0;
}

bool RowCopyFits(const CopyLayout& layout, uint32_t format)
{
    const uint32_t length = layout.rowLength;
    if (!RowsFitPlane(layout.rows, layout.inStride, length, layout.inPlaneSize[0]) ||
        !RowsFitPlane(layout.rows, layout.outStride, length, layout.outPlaneSize[0])) {
        return false;
    }
    if (format == ChiFormatYUV420NV12) {
        return true;
    }
    const uint32_t chromaRows = ChromaRows(layout);
    return RowsFitPlane(chromaRows, layout.inStride, length, layout.inPlaneSize[1]) &&
           RowsFitPlane(chromaRows, layout.outStride, length, layout.outPlaneSize[1]);
}

// The description, the plane sizes and the second per-plane array, each
// copied at its exact size; answers how many of the three copies failed.
int CopyDescription(ChiImageList* output, const ChiImageList* input)
{
    int failures = 0;
    failures += memcpy_s(&output->format, sizeof(output->format), &input->format, sizeof(input->format)) != 0;
    failures += memcpy_s(output->planeSize, sizeof(output->planeSize), input->planeSize,
                         sizeof(input->planeSize)) != 0;
    failures += memcpy_s(output->metadataSize, sizeof(output->metadataSize), input->metadataSize,
                         sizeof(input->metadataSize)) != 0;
    output->numberOfPlanes = input->numberOfPlanes;
    output->imageCount     = input->imageCount;
    return failures;
}

// One plane's pixels: `rows` rows of `length` bytes at each side's pitch (a
// whole plane is one row). False, with nothing copied, when either side has
// no memory or there is nothing to copy.
struct PlaneCopy {
    uint8_t* out;
    const uint8_t* in;
    uint64_t outPitch;
    uint64_t inPitch;
    uint32_t rows;
    uint64_t length;
};

bool CopyPlane(const PlaneCopy& copy)
{
    if (copy.out == nullptr || copy.in == nullptr || copy.length == 0) {
        return false;
    }
    for (uint32_t row = 0; row < copy.rows; ++row) {
        std::memcpy(copy.out + copy.outPitch * row, copy.in + copy.inPitch * row, copy.length);
    }
    return true;
}

// Whole planes never carry more than the smaller of the two planes holds.
PlaneCopy WholePlane(ChiImage& out, const ChiImage& in, uint32_t plane, const CopyLayout& layout)
{
    const uint64_t bytes = std::min(layout.inPlaneSize[plane], layout.outPlaneSize[plane]);
    return {out.pAddr[plane], in.pAddr[plane], 0, 0, 1, bytes};
}

PlaneCopy PlaneRows(ChiImage& out, const ChiImage& in, uint32_t plane, uint32_t rows,
                    const CopyLayout& layout)
{
    return {out.pAddr[plane], in.pAddr[plane], layout.outStride, layout.inStride, rows, layout.rowLength};
}

// The output keeps its own rows. Its chroma plane is described at half the
// luma stride and slice height, as its consumers expect, while the chroma
// rows themselves are laid out at the luma stride.
void KeepOutputRowLayout(ChiImageList* output, const CopyLayout& layout)
{
    ChiPlaneLayout& luma = output->format.planes[0];
    luma.height          = layout.outHeight;
    luma.planeStride     = layout.outStride;
    luma.sliceHeight     = layout.outSliceHeight;
    if (output->format.format == ChiFormatYUV420NV12) {
        return;
    }
    ChiPlaneLayout& chroma = output->format.planes[1];
    chroma.height          = layout.outHeight / 2;
    chroma.planeStride     = layout.outStride / 2;
    chroma.sliceHeight     = layout.outSliceHeight / 2;
}

// Bytes of a list up to the end of its first `images` images; everything
// before the images (description, counts, plane sizes) comes with them.
constexpr size_t ListBytesWithImages(uint32_t images)
{
    return offsetof(ChiImageList, pImageList) + sizeof(ChiImage) * images;
}

} // namespace

void KIVNode::CopyImage(ChiImageList* output, ChiImageList* input)
{
    if (m_identity.m_nodeInstanceId == kStatIppInstance) {
        return;
    }
    if (output == nullptr || input == nullptr) {
        KIV_LOG_WARN("Invalid argument: output %p, input %p", static_cast<void*>(output),
                     static_cast<void*>(input));
        return;
    }
    if (!RecordHolds(input, ListBytesWithImages(0)) || !RecordHolds(output, ListBytesWithImages(0))) {
        KIV_LOG_WARN("image lists of %u and %u bytes hold no description", input->size, output->size);
        return;
    }
    if (input->numberOfPlanes > ChiImageListMaxPlanes || input->imageCount > ChiImageListMaxImages) {
        KIV_LOG_WARN("input claims %u planes and %u images, a list holds at most %u and %u",
                     input->numberOfPlanes, input->imageCount, ChiImageListMaxPlanes, ChiImageListMaxImages);
        return;
    }
    // The output takes as many images as the input has; both records must hold them.
    const size_t listBytes = ListBytesWithImages(input->imageCount);
    if (!RecordHolds(input, listBytes) || !RecordHolds(output, listBytes)) {
        KIV_LOG_WARN("image lists of %u and %u bytes cannot hold %u images", input->size, output->size,
                     input->imageCount);
        return;
    }
    if (output->numberOfPlanes < input->numberOfPlanes) {
        KIV_LOG_WARN("Invalid argument: output numberOfPlanes is smaller than input");
        return;
    }
    const CopyLayout layout = RememberLayout(output, input);
    const bool rowByRow     = !SameRowLayout(layout) && IsRowCopyFormat(input->format.format);
    if (rowByRow && !RowCopyFits(layout, input->format.format)) {
        KIV_LOG_WARN("%u rows of %u bytes at strides %u and %u run past a plane", layout.rows,
                     layout.rowLength, layout.inStride, layout.outStride);
        return;
    }

    if (g_chiNodeInterface.pCacheOps != nullptr) {
        (void)g_chiNodeInterface.pCacheOps(input, 1, 0);
    }
    for (int failure = CopyDescription(output, input); failure > 0; --failure) {
        KIV_LOG_WARN("memcpy_s failed!");
    }
    const bool withChroma = output->format.format != ChiFormatYUV420NV12;
    for (uint32_t i = 0; i < output->imageCount; ++i) {
        ChiImage& out      = output->pImageList[i];
        const ChiImage& in = input->pImageList[i];
        KIV_LOG_VERBOSE("copyImage enter hOutput pImageList pAddr %p ,m_nodeInstanceId %d",
                        static_cast<void*>(out.pAddr[0]), m_identity.m_nodeInstanceId);
        KIV_LOG_VERBOSE("copyImage enter hInput pImageList pAddr %p ,m_nodeInstanceId %d",
                        static_cast<void*>(in.pAddr[0]), m_identity.m_nodeInstanceId);
        PlaneCopy planes[ChiImageListMaxPlanes];
        uint32_t planeCount = 0;
        if (rowByRow) {
            KeepOutputRowLayout(output, layout);
            planes[planeCount++] = PlaneRows(out, in, 0, layout.rows, layout);
            if (withChroma && ChromaRows(layout) > 0) {
                planes[planeCount++] = PlaneRows(out, in, 1, ChromaRows(layout), layout);
            }
        } else {
            for (; planeCount < output->numberOfPlanes; ++planeCount) {
                planes[planeCount] = WholePlane(out, in, planeCount, layout);
            }
        }
        for (uint32_t plane = 0; plane < planeCount; ++plane) {
            if (planes[plane].rows > 0 && !CopyPlane(planes[plane])) {
                KIV_LOG_WARN("Don't enter memcpy hOutput pImageList pAddr %p, hInput pImageList pAddr %p, "
                             "hOutput planeSize %d",
                             static_cast<void*>(planes[plane].out),
                             static_cast<const void*>(planes[plane].in),
                             static_cast<int>(planes[plane].length));
            }
        }
    }
    if (g_chiNodeInterface.pCacheOps != nullptr) {
        (void)g_chiNodeInterface.pCacheOps(output, 0, 1);
    }
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
