// Loads arbitrary bytes as a text resource and, when it is a curve, a gradient or one of their
// textures, runs every sampling query over a spread of offsets: the stored forms must be refused
// or taken without reading past their arrays, and no query may index outside the bakes, divide
// its way to a crash or run without bound.
#include <cstddef>
#include <cstdint>

#include "scene/resources/curve.h"
#include "scene/resources/curve_texture.h"
#include "scene/resources/gradient.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {


const float kOffsets[] = { -1e30f, -1.0f, 0.0f, 0.001f, 0.25f, 0.5f, 0.999f, 1.0f, 3.5f, 1e30f, NAN, INFINITY };

void sample_curve(Curve *p_curve) {
    for (float o : kOffsets) {
        (void)p_curve->interpolate(o);
        (void)p_curve->interpolate_baked(o);
    }
    p_curve->clean_dupes();
    if (p_curve->get_point_count() > 0) {
        (void)p_curve->set_point_offset(0, 0.5f);
    }
    (void)p_curve->_get_data();
}

void sample_curve_3d(Curve3D *p_curve) {
    const float length = p_curve->get_baked_length();
    for (float o : kOffsets) {
        (void)p_curve->interpolate_baked(o * length, false);
        (void)p_curve->interpolate_baked(o * length, true);
        (void)p_curve->interpolate_baked_tilt(o * length);
        (void)p_curve->interpolate_baked_up_vector(o * length, true);
        (void)p_curve->interpolatef(o);
        (void)p_curve->get_closest_offset(Vector3(o, -o, 1));
    }
    (void)p_curve->get_closest_point(Vector3(1, 2, 3));
    (void)p_curve->tessellate(3, 4);
    (void)p_curve->_get_data();
}

void sample_curve_2d(Curve2D *p_curve) {
    const float length = p_curve->get_baked_length();
    for (float o : kOffsets) {
        (void)p_curve->interpolate_baked(o * length, true);
        (void)p_curve->get_closest_offset(Vector2(o, -o));
    }
    (void)p_curve->tessellate(3, 4);
}

void sample_gradient(Gradient *p_gradient) {
    for (float o : kOffsets) {
        (void)p_gradient->interpolate(o);
    }
    if (p_gradient->get_point_count() > 0) {
        (void)p_gradient->get_color(p_gradient->get_point_count() - 1);
    }
}

// Every curve or gradient reachable from the resource: itself or a texture's source.
void sample(const Ref<Resource> &p_resource) {
    Resource *r = p_resource.ptr();
    if (Curve *curve = Object::cast_to<Curve>(r)) {
        sample_curve(curve);
    } else if (Curve3D *curve_3d = Object::cast_to<Curve3D>(r)) {
        sample_curve_3d(curve_3d);
    } else if (Curve2D *curve_2d = Object::cast_to<Curve2D>(r)) {
        sample_curve_2d(curve_2d);
    } else if (Gradient *gradient = Object::cast_to<Gradient>(r)) {
        sample_gradient(gradient);
    } else if (CurveTexture *curve_texture = Object::cast_to<CurveTexture>(r)) {
        if (curve_texture->get_curve().is_valid()) {
            sample_curve(curve_texture->get_curve().ptr());
        }
    } else if (GradientTexture *gradient_texture = Object::cast_to<GradientTexture>(r)) {
        gradient_texture->_update();
    } else if (GradientTexture2D *gradient_texture_2d = Object::cast_to<GradientTexture2D>(r)) {
        // Sizes are not limited by the setters; keep each input's pixel work small (the queued
        // rebuild then runs on the small size too).
        if ((int64_t)gradient_texture_2d->get_width() * gradient_texture_2d->get_height() > 4096) {
            gradient_texture_2d->set_width(MIN(gradient_texture_2d->get_width(), 64));
            gradient_texture_2d->set_height(MIN(gradient_texture_2d->get_height(), 64));
        }
        gradient_texture_2d->_update();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    // A few dozen points: the bake of a segment is bounded by its parameter steps, not its length.
    if (p_size > 4096) {
        return 0;
    }
    MemoryFileSystem fs;
    const Bytes bytes(p_data, p_data + p_size);
    fs.add("res://fuzz.tres", bytes);
    ResourceLoader::set_abort_on_missing_resources(true);
    {
        Ref<Resource> loaded = fuzz_load_text("res://fuzz.tres", 10000);
        if (loaded.is_valid()) {
            sample(loaded);
        }
    }
    // Widths or sizes set by the file queue rebuilds; run them here, under this input.
    MessageQueue::get_singleton()->flush();
    return 0;
}
