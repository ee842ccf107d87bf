/*
 * Adapts the single-object, whole-area case to SimSceneView, which does the drawing and the
 * scaling; passing the same window to both calls keeps ObjectPixels in step with what Render
 * draws.
 */
#include "sim/host/SimSceneRenderer.h"

#include <algorithm>

#include "sim/host/SimSceneView.h"

namespace KivSim {

// A size of 0 becomes 1, so the window passed on is never empty.
SimSceneRenderer::SimSceneRenderer(uint32_t referenceWidth, uint32_t referenceHeight)
    : m_referenceWidth(std::max(referenceWidth, 1u)), m_referenceHeight(std::max(referenceHeight, 1u))
{
}

CHIRectangle SimSceneRenderer::WholeReference() const
{
    return {0, 0, static_cast<int32_t>(m_referenceWidth), static_cast<int32_t>(m_referenceHeight)};
}

SimBox SimSceneRenderer::ObjectPixels(const SimBox& object, uint32_t width, uint32_t height) const
{
    return SimSceneView::ObjectPixels(object, WholeReference(), width, height);
}

void SimSceneRenderer::Render(SimImageList& list, const SimBox& object, uint8_t brightness,
                              uint32_t frame) const
{
    SimSceneView::Render(list, {SimSceneObject{0, object, brightness}}, WholeReference(), frame);
}

} // namespace KivSim
