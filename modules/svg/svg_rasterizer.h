#ifndef VEXEL_SVG_RASTERIZER_H
#define VEXEL_SVG_RASTERIZER_H

// A small SVG reader and rasteriser, the engine's own: enough of SVG 1.1 for icons and simple
// drawings. Read: <svg> (width, height, viewBox, preserveAspectRatio meet/none), <g>, <path> (every
// command, arcs included), <rect> (rounded), <circle>, <ellipse>, <line>, <polyline>, <polygon>;
// fill, stroke, stroke-width, stroke-linecap, stroke-linejoin (round joins drawn round, the others
// mitre-free), fill-rule, opacity, fill-opacity, stroke-opacity, display, visibility, transform,
// and the same properties in style="". Colours: #rgb, #rrggbb, rgb(), the basic CSS names; a
// gradient paint takes the colour of its first stop. Not read: text, images, masks, clips,
// filters, <use>, CSS sheets. Nesting is bounded: elements deeper than MAX_DEPTH take the style of
// the last level kept.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace svg {

struct Paint {
    bool none = true;
    uint32_t rgba = 0xFF000000; // red in the low byte, alpha in the high one
};

// One drawable outline, already in the document's pixel units (viewBox mapping and transforms
// applied): closed polygons for a fill, and polylines for a stroke.
struct Shape {
    std::vector<std::vector<float>> fill_paths;   // x, y pairs; every path closed implicitly
    std::vector<std::vector<float>> stroke_paths; // x, y pairs
    std::vector<bool> stroke_closed;
    Paint fill;
    Paint stroke;
    float opacity = 1.0f;
    float fill_opacity = 1.0f;
    float stroke_opacity = 1.0f;
    float stroke_width = 1.0f; // document units, after the transform's scale
    bool even_odd = false;
    bool round_joins = false;
    int cap = 0; // 0 butt, 1 round, 2 square
};

struct Document {
    float width = 0.0f; // pixels; 0 when the drawing gives no size
    float height = 0.0f;
    std::vector<Shape> shapes;
};

enum {
    MAX_DEPTH = 1024,
};

// Parses NUL-terminated SVG text. Text that is no SVG gives a document of size 0 and no shapes.
// Lengths in units other than px are taken at p_dpi dots per inch.
Document *parse(const char *p_text, float p_dpi);
void delete_document(Document *p_document);

// Draws the document at p_scale into p_dst (p_width x p_height pixels of straight R, G, B, A
// bytes, p_stride bytes a row), which it clears first: pixels no shape covers stay transparent.
// Keeps its scratch memory between calls; one call at a time.
class Rasterizer {
    std::vector<float> coverage;
    struct Crossing {
        float x;
        int dir; // +1 for an edge going down, -1 going up
    };
    std::vector<Crossing> crossings; // of the current sub-scanline
    struct Edge {
        float x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    std::vector<size_t> active; // edges crossing the current sub-scanline's neighbourhood

    void _add_polygon(const std::vector<float> &p_points, float p_tx, float p_ty, float p_scale);
    void _fill(uint8_t *p_dst, int p_width, int p_height, int p_stride, bool p_even_odd, uint32_t p_rgba, float p_alpha);

public:
    void rasterize(const Document &p_document, float p_tx, float p_ty, float p_scale, uint8_t *p_dst, int p_width,
                   int p_height, int p_stride);
};

} // namespace svg

#endif // VEXEL_SVG_RASTERIZER_H
