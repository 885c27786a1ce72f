// Reads arbitrary bytes as a Line2D's settings and points (raw floats, so NaN, infinities, huge and
// repeated values all occur) and builds the line's geometry with every joint, cap and texture mode
// the bytes pick, through the builder and through the node's own draw: nothing may crash or run
// without bound, and every index must name a vertex of whole triangles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scene/2d/line_2d.h"
#include "scene/2d/line_builder.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    template <class T> T take() {
        T value{};
        if (at + sizeof(T) <= size) {
            memcpy(&value, data + at, sizeof(T));
            at += sizeof(T);
        }
        return value;
    }
};

void check(const LineBuilder &p_builder) {
    const int vertex_count = p_builder.vertices.size();
    if (p_builder.indices.size() % 3 != 0) {
        abort();
    }
    for (int i = 0; i < p_builder.indices.size(); i++) {
        if (p_builder.indices[i] < 0 || p_builder.indices[i] >= vertex_count) {
            abort();
        }
    }
    if (!p_builder.uvs.empty() && p_builder.uvs.size() != vertex_count) {
        abort();
    }
    if (p_builder.colors.size() > 1 && p_builder.colors.size() != vertex_count) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size > 8192) {
        return 0;
    }
    Reader in{ p_data, p_size };
    const uint8_t modes = in.take<uint8_t>();
    const uint8_t caps = in.take<uint8_t>();
    const int32_t precision = in.take<int32_t>();
    const float width = in.take<float>();
    const float sharp_limit = in.take<float>();
    const float tile_aspect = in.take<float>();

    Ref<Gradient> gradient;
    Ref<Curve> curve;
    if (modes & 0x40) {
        gradient.instance();
        gradient->add_point(in.take<float>(), Color(1, 0, 0));
    }
    if (modes & 0x80) {
        curve.instance();
        curve->add_point(Vector2(in.take<float>(), in.take<float>()));
        curve->add_point(Vector2(in.take<float>(), in.take<float>()));
    }

    Line2D *line = memnew(Line2D);
    PoolVector2Array points;
    while (in.at + 8 <= in.size) {
        const float x = in.take<float>();
        const float y = in.take<float>();
        points.push_back(Vector2(x, y));
    }

    LineBuilder builder;
    for (int i = 0; i < points.size(); i++) {
        builder.points.push_back(points[i]);
    }
    // Two bits each, so the values just outside every list occur too.
    builder.joint_mode = Line2D::LineJointMode(modes & 3);
    builder.texture_mode = Line2D::LineTextureMode((modes >> 2) & 3);
    builder.begin_cap_mode = Line2D::LineCapMode(caps & 3);
    builder.end_cap_mode = Line2D::LineCapMode((caps >> 2) & 3);
    builder.round_precision = precision;
    builder.width = width;
    builder.sharp_limit = sharp_limit;
    builder.tile_aspect = tile_aspect;
    builder.gradient = gradient.ptr();
    builder.width_curve = curve.ptr();
    builder.build();
    check(builder);

    line->set_points(points);
    line->set_joint_mode(builder.joint_mode);
    line->set_texture_mode(builder.texture_mode);
    line->set_begin_cap_mode(builder.begin_cap_mode);
    line->set_end_cap_mode(builder.end_cap_mode);
    line->set_round_precision(precision);
    line->set_width(width);
    line->set_sharp_limit(sharp_limit);
    line->set_gradient(gradient);
    line->set_curve(curve);
    line->notification(CanvasItem::NOTIFICATION_DRAW);
    memdelete(line);
    return 0;
}
