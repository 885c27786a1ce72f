#ifndef VEXEL_OPEN_SIMPLEX_NOISE_H
#define VEXEL_OPEN_SIMPLEX_NOISE_H

// OpenSimplexNoise: seeded fractal noise in 1 to 4 dimensions, summed over 1 to MAX_OCTAVES
// octaves, and 2D noise rendered into greyscale images (plain or seamlessly tiling). Octave i
// uses its own context, seeded with seed + 2i; all nine are kept seeded so that raising the
// octave count needs no reseeding. Queries only read, so several threads may query at once.

#include "core/image.h"
#include "core/io/resource.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "modules/opensimplex/noise_core.h"

class OpenSimplexNoise : public Resource {
    VXCLASS(OpenSimplexNoise, Resource);

public:
    static constexpr int MAX_OCTAVES = 9;
    // The largest side an image maker makes, as any image may have.
    static constexpr int MAX_IMAGE_SIDE = 16384;

private:
    NoiseCore::Context contexts[MAX_OCTAVES];

    int seed = 0;
    float persistence = 0.5f;
    int octaves = 3;
    float period = 64.0f;
    float lacunarity = 2.0f;

    void _reseed();
    // The octave sum at a point of p_count (2 to 4) coordinates.
    float _fractal(float *p_point, int p_count) const;

protected:
    static void _bind_methods();

public:
    int get_seed() const { return seed; }
    void set_seed(int p_seed);
    void set_octaves(int p_octaves);
    int get_octaves() const { return octaves; }
    void set_period(float p_period);
    float get_period() const { return period; }
    void set_persistence(float p_persistence);
    float get_persistence() const { return persistence; }
    void set_lacunarity(float p_lacunarity);
    float get_lacunarity() const { return lacunarity; }

    // Null, with a report, for a side <= 0 or above MAX_IMAGE_SIDE.
    Ref<Image> get_image(int p_width, int p_height, const Vector2 &p_offset = Vector2()) const;
    Ref<Image> get_seamless_image(int p_size) const;

    float get_noise_1d(float p_x) const;
    float get_noise_2d(float p_x, float p_y) const;
    float get_noise_3d(float p_x, float p_y, float p_z) const;
    float get_noise_4d(float p_x, float p_y, float p_z, float p_w) const;
    float get_noise_2dv(const Vector2 &p_point) const { return get_noise_2d(p_point.x, p_point.y); }
    float get_noise_3dv(const Vector3 &p_point) const { return get_noise_3d(p_point.x, p_point.y, p_point.z); }

    // The image byte of a noise value: -1 gives 0, 0 gives 127, 1 gives 255.
    static uint8_t noise_byte(float p_value);

    OpenSimplexNoise();
};

#endif // VEXEL_OPEN_SIMPLEX_NOISE_H
