/*
 * Turns one frame of a scenario into a labelled PNG held in memory. AnalysisImage renders the grey
 * picture and AnalysisBox maps rectangles into its pixels; both take the view from the camera
 * plan, so they agree when given the same scenario and frame. DrawSnapshot then composes picture,
 * outlines and legend with cairo, and EncodePng turns the result into bytes. Between these steps
 * images travel as packed RGB, which SurfaceOf and ImageOf convert to and from cairo's 32-bit
 * rows.
 */
#include "tools/kivnode-sim/SnapshotWriter.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "sim/host/SimImageList.h"
#include "sim/host/SimSceneView.h"
#include "tools/kivnode-sim/CameraPlan.h"

namespace KivNodeSim {
namespace {

constexpr double kLineWidth   = 2;
constexpr double kFontSize    = 14;
constexpr double kLineSpacing = 20;
constexpr double kMargin      = 8;
constexpr const char* kFont   = "DejaVu Sans";

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void SetColour(cairo_t* cr, Rgb c)
{
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// The analysis image on a cairo surface of its own size.
Surface SurfaceOf(const RgbImage& image)
{
    // RGB24 still takes a 32-bit word per pixel, with the top byte unused.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(image.width),
                                               static_cast<int>(image.height)),
                    cairo_surface_destroy);
    cairo_surface_flush(surface.get());
    uint8_t* data    = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // When cairo could not create the surface it gives no data, and the copy is skipped.
    for (uint32_t y = 0; y < image.height && data != nullptr; ++y) {
        // The stride counts bytes and may exceed four times the width, so the row is found by byte
        // offset before the cast.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        const uint8_t* rgb = &image.pixels[static_cast<size_t>(y) * image.width * 3];
        for (size_t x = 0; x < image.width; ++x) {
            // Red goes highest: 40, 220, 60 becomes 0x28DC3C.
            row[x] = (static_cast<uint32_t>(rgb[3 * x]) << 16) |
                     (static_cast<uint32_t>(rgb[3 * x + 1]) << 8) | rgb[3 * x + 2];
        }
    }
    // Cairo must be told that pixels changed behind its back before it draws from this surface.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The reverse of SurfaceOf. The flush completes pending drawing before the pixels are read;
// without data the image stays black, as resize fills it with zeros.
RgbImage ImageOf(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    RgbImage image;
    image.width         = static_cast<uint32_t>(cairo_image_surface_get_width(surface));
    image.height        = static_cast<uint32_t>(cairo_image_surface_get_height(surface));
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride    = cairo_image_surface_get_stride(surface);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (uint32_t y = 0; y < image.height && data != nullptr; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        uint8_t* rgb = &image.pixels[static_cast<size_t>(y) * image.width * 3];
        for (size_t x = 0; x < image.width; ++x) {
            // The cast keeps the low eight bits, which drops the unused top byte here and the
            // higher channels below.
            rgb[3 * x]     = static_cast<uint8_t>(row[x] >> 16);
            rgb[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
            rgb[3 * x + 2] = static_cast<uint8_t>(row[x]);
        }
    }
    return image;
}

void DrawBox(cairo_t* cr, const LabelledBox& box, double scale)
{
    // Whole output pixels, so that the 2-pixel line is two solid rows.
    const double left   = std::round(box.left * scale);
    const double top    = std::round(box.top * scale);
    const double right  = std::round(box.right * scale);
    const double bottom = std::round(box.bottom * scale);
    // The stroke is centred on its path, so moving the path by half a line puts the whole line on
    // one side of the edge. With edges 10 and 20 at scale 3 (30 and 60), an outside box covers 28
    // to 30 and 60 to 62, an inside one 30 to 32 and 58 to 60; the two touch but never overlap.
    const double offset = box.outside ? -kLineWidth / 2 : kLineWidth / 2;
    SetColour(cr, box.colour);
    cairo_set_line_width(cr, kLineWidth);
    cairo_rectangle(cr, left + offset, top + offset, right - left - 2 * offset, bottom - top - 2 * offset);
    cairo_stroke(cr);
}

// Measures how far the pen moves rather than how wide the ink is, so that spaces at the ends of
// the text count too.
double TextWidth(cairo_t* cr, const std::string& text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

} // namespace

RgbImage AnalysisImage(const Scenario& s, uint32_t frame)
{
    KivSim::SimImageShape shape;
    shape.width       = s.analysis.width;
    shape.height      = s.analysis.height;
    // A stride equal to the width means rows without padding; the copy below relies on it when it
    // walks the plane with one flat index.
    shape.stride      = s.analysis.width;
    shape.sliceHeight = s.analysis.height;
    shape.planes      = 1;
    KivSim::SimImageList luma(shape);
    // What the camera that owned the frame showed, as the session drew it.
    KivSim::SimSceneView::Render(luma, SceneObjectsAt(s, frame),
                                 CameraFrameOf(PlanCameras(s), frame).masterView, frame);
    RgbImage image;
    image.width  = shape.width;
    image.height = shape.height;
    image.pixels.resize(static_cast<size_t>(shape.width) * shape.height * 3);
    const uint8_t* y = luma.Plane(0, 0);
    for (size_t i = 0; i < static_cast<size_t>(shape.width) * shape.height; ++i) {
        image.pixels[3 * i] = image.pixels[3 * i + 1] = image.pixels[3 * i + 2] = y[i];
    }
    return image;
}

// The box stays in unscaled analysis pixels, as DrawSnapshot applies the scale itself. The cameras
// are planned anew on each call.
LabelledBox AnalysisBox(const Scenario& s, uint32_t frame, const Rect& activeArray, std::string label,
                        Rgb colour, bool outside)
{
    const ImageBox box =
        FromActiveArray(activeArray, CameraFrameOf(PlanCameras(s), frame).masterView, s.analysis);
    return LabelledBox{box.left, box.top, box.right, box.bottom, std::move(label), colour, outside};
}

RgbImage DrawSnapshot(const RgbImage& analysis, const SnapshotPicture& picture, uint32_t scale)
{
    // A scale of 0 counts as 1, since it would leave no room for the image.
    scale                 = std::max(scale, 1u);
    const int imageWidth  = static_cast<int>(analysis.width * scale);
    const int imageHeight = static_cast<int>(analysis.height * scale);
    // Room for two text lines and a margin above and below: 2 * 20 + 2 * 8 = 56 pixels. A 640 by
    // 480 image at scale 3 gives a canvas of 1920 by 1496.
    const int strip       = static_cast<int>(2 * kLineSpacing + 2 * kMargin);
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, imageWidth, imageHeight + strip),
                    cairo_surface_destroy);
    Context context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();

    // Nearest neighbour: each analysis pixel a square, as the node saw it.
    cairo_save(cr);
    // The scale holds only until the restore; boxes and text are placed in output pixels.
    cairo_scale(cr, scale, scale);
    Surface source = SurfaceOf(analysis);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    // The filter belongs to the current source pattern, so it has to be set after the source
    // surface.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, analysis.width, analysis.height);
    cairo_fill(cr);
    cairo_restore(cr);

    // Without antialiasing the outlines have hard edges and no blended pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (const LabelledBox& box : picture.boxes) {
        DrawBox(cr, box, scale);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    // The strip: the frame and why it is shown, then the legend.
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_rectangle(cr, 0, imageHeight, imageWidth, strip);
    cairo_fill(cr);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kFontSize);
    // Text is placed by its baseline: the title sits 22 pixels into the strip and the legend 42,
    // which leaves 14 below for descenders.
    const double first = imageHeight + kMargin + kFontSize;
    std::string title  = "frame " + std::to_string(picture.frame);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, kMargin, first);
    cairo_show_text(cr, title.c_str());
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // Showing text leaves the pen at its end, so the caption follows the title without a move; the
    // spaces keep them apart.
    if (!picture.caption.empty()) {
        const std::string caption = "   " + picture.caption;
        cairo_show_text(cr, caption.c_str());
    }
    double x            = kMargin;
    const double second = first + kLineSpacing;
    std::set<std::string> named; // a legend names each kind of box once, however many there are
    for (const LabelledBox& box : picture.boxes) {
        // Boxes that share a label share one entry, in the colour of the first of them.
        if (!named.insert(box.label).second) {
            continue;
        }
        SetColour(cr, box.colour);
        // The 12-pixel swatch reaches from 11 pixels above the baseline to 1 below it, level with
        // the text; the step of 18 after it leaves a gap of 6.
        cairo_rectangle(cr, x, second - kFontSize + 3, 12, 12);
        cairo_fill(cr);
        x += 18;
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, x, second);
        cairo_show_text(cr, box.label.c_str());
        x += TextWidth(cr, box.label) + 22;
    }
    return ImageOf(surface.get());
}

// Call this only when no cairo object is alive any more; those of DrawSnapshot are gone when it
// returns. Cairo goes first because its cached fonts hold on to fontconfig data.
void ReleaseDrawingCaches()
{
    cairo_debug_reset_static_data();
    FcFini();
}

// Encodes in two passes: the first only measures, the second writes into a buffer of that size. On
// failure the reason goes through error, which must not be null.
std::vector<uint8_t> EncodePng(const RgbImage& image, std::string* error)
{
    png_image png{};
    png.version           = PNG_IMAGE_VERSION;
    png.width             = image.width;
    png.height            = image.height;
    png.format            = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<uint8_t> bytes;
    // libpng reads width * height * 3 bytes without knowing how many there are, so a pixel vector
    // that is too short is turned down first. In that case libpng has left no message, and the
    // error has no detail.
    if (image.pixels.size() >= PNG_IMAGE_SIZE(png) &&
        png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, nullptr) != 0) {
        bytes.resize(size);
        if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr) != 0) {
            // The second pass sets size to the bytes really written.
            bytes.resize(size);
            return bytes;
        }
    }
    *error = std::string("the PNG could not be encoded") +
             (png.message[0] != '\0' ? std::string(": ") + png.message : "");
    return {};
}

std::string SnapshotFileName(uint32_t frame)
{
    // Four digits keep names in frame order up to 9999: frame 7 gives frame-0007.png, and 12345
    // simply grows longer. The largest uint32_t still fits the buffer.
    char name[32];
    (void)std::snprintf(name, sizeof(name), "frame-%04u.png", frame);
    return name;
}

} // namespace KivNodeSim
