/*
 * Computes fractal noise by summing octaves of NoiseCore, and paints it into 8-bit greyscale
 * images. Each get_noise call puts its coordinates in a local array for _fractal, which evaluates
 * one seeded context per octave; the image methods call these per pixel and convert with
 * noise_byte. The contexts depend on the seed alone, so the other settings take effect at the next
 * evaluation without any rebuilding. Setters emit "changed" after storing, so listeners can
 * evaluate at once.
 */
#include "modules/opensimplex/open_simplex_noise.h"

#include <cmath>

#include "core/error/error_macros.h"
#include "core/object/class_db.h"

namespace {

// A float setter's "unchanged": NaN on either side counts as a change.
bool same(float p_a, float p_b) {
    return p_a == p_b;
}

} // namespace

OpenSimplexNoise::OpenSimplexNoise() {
    _reseed();
}

// Seeds all MAX_OCTAVES contexts, whatever the current octave count, so set_octaves needs no
// reseeding. Octave i uses seed + 2 * i: seed 10 gives 10, 12, 14 and so on, which means octave 1
// of seed 10 has the same permutation as octave 0 of seed 12.
void OpenSimplexNoise::_reseed() {
    for (int i = 0; i < MAX_OCTAVES; i++) {
        // The sum wraps in 32 bits before it is widened: seed 2147483647 gives octave 1 the seed
        // -2147483647.
        const int32_t octave_seed = (int32_t)((uint32_t)seed + (uint32_t)(2 * i));
        NoiseCore::seed(contexts[i], (int64_t)octave_seed);
    }
}

void OpenSimplexNoise::set_seed(int p_seed) {
    if (p_seed == seed) {
        return;
    }
    seed = p_seed;
    // Must precede the signal, or listeners would sample the old permutations.
    _reseed();
    emit_changed();
}

void OpenSimplexNoise::set_octaves(int p_octaves) {
    if (p_octaves == octaves) {
        return;
    }
    // Too many octaves would index past the contexts, so the old count stays. Values below 1
    // become 1 instead; setting 0 while the count is 1 passes the test above and still emits
    // "changed".
    ERR_FAIL_COND_MSG(p_octaves > MAX_OCTAVES,
                      vformat("The number of OpenSimplexNoise octaves is limited to %d; ignoring the new value.",
                              MAX_OCTAVES));
    octaves = p_octaves < 1 ? 1 : p_octaves;
    emit_changed();
}

// Any value is stored, 0 included. _fractal divides by it, so 0 makes the coordinates infinite or
// NaN, for which NoiseCore returns 0; an image is then an even grey of 127.
void OpenSimplexNoise::set_period(float p_period) {
    if (same(p_period, period)) {
        return;
    }
    period = p_period;
    emit_changed();
}

void OpenSimplexNoise::set_persistence(float p_persistence) {
    if (same(p_persistence, persistence)) {
        return;
    }
    persistence = p_persistence;
    emit_changed();
}

void OpenSimplexNoise::set_lacunarity(float p_lacunarity) {
    if (same(p_lacunarity, lacunarity)) {
        return;
    }
    lacunarity = p_lacunarity;
    emit_changed();
}

// Overwrites p_point, so callers pass a scratch array. Coordinates are divided by the period once
// and multiplied by lacunarity before each further octave: x 32 with period 64 and lacunarity 2 is
// sampled at 0.5, 1 and 2.
float OpenSimplexNoise::_fractal(float *p_point, int p_count) const {
    for (int i = 0; i < p_count; i++) {
        p_point[i] /= period;
    }
    // Captures p_point by reference, so each call samples the coordinates as scaled so far.
    auto octave = [&](int p_octave) -> float {
        const NoiseCore::Context &context = contexts[p_octave];
        switch (p_count) {
        case 2:
            return (float)NoiseCore::noise_2d(context, p_point[0], p_point[1]);
        case 3:
            return (float)NoiseCore::noise_3d(context, p_point[0], p_point[1], p_point[2]);
        default:
            return (float)NoiseCore::noise_4d(context, p_point[0], p_point[1], p_point[2], p_point[3]);
        }
    };
    float sum = octave(0);
    if (octaves < 2) {
        return sum;
    }
    float amplitude = 1.0f;
    float total = 1.0f;
    for (int i = 1; i < octaves; i++) {
        for (int c = 0; c < p_count; c++) {
            p_point[c] *= lacunarity;
        }
        amplitude *= persistence;
        total += amplitude;
        sum += octave(i) * amplitude;
    }
    // Dividing by the summed weights keeps the range of a single octave: persistence 0.5 and three
    // octaves weigh 1, 0.5 and 0.25, total 1.75.
    return sum / total;
}

// A line through the 2D noise at y = 1. The period divides that 1 as well, so changing it also
// moves the line.
float OpenSimplexNoise::get_noise_1d(float p_x) const {
    return get_noise_2d(p_x, 1.0f);
}

float OpenSimplexNoise::get_noise_2d(float p_x, float p_y) const {
    float point[2] = {p_x, p_y};
    return _fractal(point, 2);
}

float OpenSimplexNoise::get_noise_3d(float p_x, float p_y, float p_z) const {
    float point[3] = {p_x, p_y, p_z};
    return _fractal(point, 3);
}

float OpenSimplexNoise::get_noise_4d(float p_x, float p_y, float p_z, float p_w) const {
    float point[4] = {p_x, p_y, p_z, p_w};
    return _fractal(point, 4);
}

// Maps -1 to 0, 0 to 127 (127.5 truncated) and 1 to 255. Noise can slightly exceed that range, and
// converting an out-of-range double to uint8_t is undefined, hence the clamping before the cast.
uint8_t OpenSimplexNoise::noise_byte(float p_value) {
    const float unit = (float)((double)p_value * 0.5 + 0.5);
    const double scaled = (double)unit * 255.0;
    if (scaled < 0.0) {
        return 0;
    }
    if (scaled > 255.0) {
        return 255;
    }
    return (uint8_t)scaled;
}

// One pixel is one noise unit, so the period is in pixels, and an image of width 256 is continued
// to the right by one with offset x 256.
Ref<Image> OpenSimplexNoise::get_image(int p_width, int p_height, const Vector2 &p_offset) const {
    // Checked before anything is allocated: width × height must not wrap.
    ERR_FAIL_COND_V_MSG(p_width <= 0 || p_height <= 0 || p_width > MAX_IMAGE_SIDE || p_height > MAX_IMAGE_SIDE,
                        Ref<Image>(),
                        vformat("Invalid noise image size %dx%d: each side must be 1 to %d.", p_width, p_height,
                                MAX_IMAGE_SIDE));
    PoolVector<uint8_t> data;
    ERR_FAIL_COND_V(data.resize(p_width * p_height) != OK, Ref<Image>());
    {
        // The enclosing block ends the write access before the image is created from the data.
        PoolVector<uint8_t>::Write write = data.write();
        for (int i = 0; i < p_height; i++) {
            for (int j = 0; j < p_width; j++) {
                const float value = get_noise_2d(float(j) + p_offset.x, float(i) + p_offset.y);
                write[i * p_width + j] = noise_byte(value);
            }
        }
    }
    Ref<Image> image;
    image.instance();
    image->create(p_width, p_height, false, Image::FORMAT_L8, data);
    return image;
}

// Wraps columns around a circle in x, y and rows around one in z, w, so the pixel after the last
// would be the first again and the edges join both ways. The radius makes the circumference equal
// p_size, about 40.7 for 256, so a pixel step covers about one unit, as in get_image.
Ref<Image> OpenSimplexNoise::get_seamless_image(int p_size) const {
    ERR_FAIL_COND_V_MSG(p_size <= 0 || p_size > MAX_IMAGE_SIDE, Ref<Image>(),
                        vformat("Invalid noise image size %d: it must be 1 to %d.", p_size, MAX_IMAGE_SIDE));
    PoolVector<uint8_t> data;
    ERR_FAIL_COND_V(data.resize(p_size * p_size) != OK, Ref<Image>());
    const double tau = 6.283185307179586;
    const float radius = (float)((double)p_size / tau);
    {
        PoolVector<uint8_t>::Write write = data.write();
        for (int i = 0; i < p_size; i++) {
            const float angle_i = (float)((double)(float(i) / float(p_size)) * tau);
            const float z = radius * std::sin(angle_i);
            const float w = radius * std::cos(angle_i);
            for (int j = 0; j < p_size; j++) {
                const float angle_j = (float)((double)(float(j) / float(p_size)) * tau);
                const float x = radius * std::sin(angle_j);
                const float y = radius * std::cos(angle_j);
                write[i * p_size + j] = noise_byte(get_noise_4d(x, y, z, w));
            }
        }
    }
    Ref<Image> image;
    image.instance();
    image->create(p_size, p_size, false, Image::FORMAT_L8, data);
    return image;
}

void OpenSimplexNoise::_bind_methods() {
    ClassDB::bind_method("get_seed", &OpenSimplexNoise::get_seed);
    ClassDB::bind_method("set_seed", &OpenSimplexNoise::set_seed);
    ClassDB::bind_method("set_octaves", &OpenSimplexNoise::set_octaves);
    ClassDB::bind_method("get_octaves", &OpenSimplexNoise::get_octaves);
    ClassDB::bind_method("set_period", &OpenSimplexNoise::set_period);
    ClassDB::bind_method("get_period", &OpenSimplexNoise::get_period);
    ClassDB::bind_method("set_persistence", &OpenSimplexNoise::set_persistence);
    ClassDB::bind_method("get_persistence", &OpenSimplexNoise::get_persistence);
    ClassDB::bind_method("set_lacunarity", &OpenSimplexNoise::set_lacunarity);
    ClassDB::bind_method("get_lacunarity", &OpenSimplexNoise::get_lacunarity);
    ClassDB::bind_method("get_image", &OpenSimplexNoise::get_image, Vector2());
    ClassDB::bind_method("get_seamless_image", &OpenSimplexNoise::get_seamless_image);
    ClassDB::bind_method("get_noise_1d", &OpenSimplexNoise::get_noise_1d);
    ClassDB::bind_method("get_noise_2d", &OpenSimplexNoise::get_noise_2d);
    ClassDB::bind_method("get_noise_3d", &OpenSimplexNoise::get_noise_3d);
    ClassDB::bind_method("get_noise_4d", &OpenSimplexNoise::get_noise_4d);
    ClassDB::bind_method("get_noise_2dv", &OpenSimplexNoise::get_noise_2dv);
    ClassDB::bind_method("get_noise_3dv", &OpenSimplexNoise::get_noise_3dv);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "seed"), "set_seed", "get_seed");
    // The hint is built from MAX_OCTAVES so that the editor's limit follows the one in
    // set_octaves.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "octaves", PROPERTY_HINT_RANGE, vformat("1,%d,1", MAX_OCTAVES)),
                          "set_octaves", "get_octaves");
    // This range and the two below are hints only; the setters store values outside them.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "period", PROPERTY_HINT_RANGE, "0.1,256.0,0.1"),
                          "set_period", "get_period");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "persistence", PROPERTY_HINT_RANGE, "0.0,1.0,0.001"),
                          "set_persistence", "get_persistence");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lacunarity", PROPERTY_HINT_RANGE, "0.1,4.0,0.01"),
                          "set_lacunarity", "get_lacunarity");
}
