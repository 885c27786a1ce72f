// Reads arbitrary bytes as a Polygon2D's points, texture coordinates, colours, listed polygons and
// bone weights (raw floats and ints, so NaN, infinities, huge, negative, degenerate and repeated
// values all occur) and draws it through the tree's own redraw, skinned by a three-bone skeleton
// beside it. Nothing may crash or run without bound; whatever is drawn must be whole triangles
// whose every index names a submitted point, with four bone slots per point, and the visual server
// must never have to refuse the submission.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/object/message_queue.h"
#include "scene/2d/polygon_2d.h"
#include "scene/2d/skeleton_2d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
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
    Vector2 vector() {
        const float x = take<float>();
        return Vector2(x, take<float>());
    }
};

// A refusal by the triangle array means the node handed it something inconsistent.
void abort_on_refused_submission(void *, const char *p_function, const char *, int, const char *, const char *,
                                 ErrorHandlerType) {
    if (p_function && strcmp(p_function, "canvas_item_add_triangle_array") == 0) {
        abort();
    }
}

struct Stage {
    SceneTree *tree = nullptr;
    Skeleton2D *skeleton = nullptr;
    Polygon2D *polygon = nullptr;
    Ref<ImageTexture> texture;
    Ref<ImageTexture> empty_texture; // 0 x 0: texture coordinates divide by zero
    ErrorHandlerList handler;

    Stage() {
        tree = memnew(SceneTree);
        tree->init();
        skeleton = memnew(Skeleton2D);
        skeleton->set_name("Skeleton");
        Bone2D *b0 = memnew(Bone2D);
        b0->set_name("B0");
        b0->set_rest(Transform2D(0, Vector2(10, 0)));
        Bone2D *b1 = memnew(Bone2D);
        b1->set_name("B1");
        Bone2D *b2 = memnew(Bone2D);
        b2->set_name("B2");
        b2->set_rest(Transform2D(1, Vector2(0, 5)));
        skeleton->add_child(b0);
        b0->add_child(b1);
        skeleton->add_child(b2);
        tree->get_root()->add_child(skeleton);
        polygon = memnew(Polygon2D);
        tree->get_root()->add_child(polygon);
        texture.instance();
        texture->create(16, 16, Image::FORMAT_RGBA8, Texture::FLAGS_DEFAULT);
        empty_texture.instance();
        handler.errfunc = &abort_on_refused_submission;
        add_error_handler(&handler);
    }
    // Runs before the scene set-up is taken down (it was registered first).
    ~Stage() {
        remove_error_handler(&handler);
        texture.unref();
        empty_texture.unref();
        tree->finish();
        memdelete(tree);
        MessageQueue::get_singleton()->flush();
    }
};

const char *const BONE_PATHS[] = {"B0", "B0/B1", "B2", "Missing", ".", ""};

void check_drawn(const Polygon2D *p_polygon) {
    const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(p_polygon->get_canvas_item());
    for (int c = 0; c < item->commands.size(); c++) {
        if (item->commands[c]->type != RasterizerCanvas::Item::Command::TYPE_POLYGON) {
            abort();
        }
        const auto *drawn = static_cast<const RasterizerCanvas::Item::CommandPolygon *>(item->commands[c]);
        const int points = drawn->points.size();
        if (drawn->indices.empty() || drawn->indices.size() % 3 != 0) {
            abort();
        }
        for (int i = 0; i < drawn->indices.size(); i++) {
            if (drawn->indices[i] < 0 || drawn->indices[i] >= points) {
                abort();
            }
        }
        if (!drawn->bones.empty() && (drawn->bones.size() != points * 4 || drawn->weights.size() != points * 4)) {
            abort();
        }
        for (int i = 0; i < drawn->bones.size(); i++) {
            if (drawn->bones[i] < 0 || drawn->bones[i] >= 3) {
                abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    static Stage stage;
    if (p_size > 4096) {
        return 0;
    }
    Reader in{ p_data, p_size };
    Polygon2D *polygon = stage.polygon;
    const uint8_t flags = in.take<uint8_t>();
    polygon->set_invert(flags & 1);
    polygon->set_antialiased(flags & 2);
    polygon->set_skeleton((flags & 4) ? NodePath() : NodePath("../Skeleton"));
    polygon->set_texture((flags & 8) ? Ref<Texture>((flags & 16) ? stage.empty_texture : stage.texture)
                                     : Ref<Texture>());
    polygon->set_internal_vertex_count(in.take<int8_t>());
    polygon->set_invert_border(in.take<float>());
    polygon->set_offset(in.vector());
    polygon->set_texture_offset(in.vector());
    polygon->set_texture_scale(in.vector());
    polygon->set_texture_rotation(in.take<float>());

    Vector<Vector2> points;
    for (int n = in.take<uint8_t>() & 63; n > 0; n--) {
        points.push_back(in.vector());
    }
    polygon->set_polygon(points);
    Vector<Vector2> uv;
    for (int n = in.take<uint8_t>() & 63; n > 0; n--) {
        uv.push_back(in.vector());
    }
    polygon->set_uv(uv);
    Vector<Color> colors;
    for (int n = in.take<uint8_t>() & 63; n > 0; n--) {
        colors.push_back(Color(in.take<float>(), 1, 1));
    }
    polygon->set_vertex_colors(colors);
    Array polygons;
    for (int n = in.take<uint8_t>() & 7; n > 0; n--) {
        Vector<int> element;
        for (int m = in.take<uint8_t>() & 15; m > 0; m--) {
            element.push_back(in.take<int8_t>());
        }
        (void)polygons.push_back(element);
    }
    polygon->set_polygons(polygons);
    polygon->clear_bones();
    for (int n = in.take<uint8_t>() & 7; n > 0; n--) {
        const char *path = BONE_PATHS[in.take<uint8_t>() % 6];
        Vector<real_t> weights;
        for (int m = in.take<uint8_t>() & 63; m > 0; m--) {
            weights.push_back(in.take<float>());
        }
        polygon->add_bone(NodePath(path), weights);
    }
    // The bones move too, so the skeleton's update runs beside the draw.
    stage.skeleton->get_node(NodePath("B0"))->set("rotation", in.take<float>());

    polygon->update();
    MessageQueue::get_singleton()->flush();
    check_drawn(polygon);
    return 0;
}
