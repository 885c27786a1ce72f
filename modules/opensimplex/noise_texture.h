#ifndef VEXEL_NOISE_TEXTURE_H
#define VEXEL_NOISE_TEXTURE_H

// NoiseTexture: a texture whose greyscale (or normal-map) pixels come from an OpenSimplexNoise.
// Every change of its settings or of its noise queues one regeneration for the next flush of the
// deferred calls; the first runs there, later ones on a worker thread whose image comes back
// through a deferred call. Changes while the worker runs lead to exactly one more generation.

#include "core/os/thread.h"
#include "modules/opensimplex/open_simplex_noise.h"
#include "scene/resources/texture.h"

class NoiseTexture : public Texture {
    VXCLASS(NoiseTexture, Texture);

    // What one generation reads, taken on the main thread: the worker never reads the texture's
    // own fields, which the main thread may change while it runs.
    struct Settings {
        Ref<OpenSimplexNoise> noise;
        int width = 0;
        int height = 0;
        Vector2 offset;
        bool seamless = false;
        bool as_normalmap = false;
        float bump_strength = 0.0f;
    };

    Ref<Image> current_image;
    Thread worker;
    Settings worker_settings; // for the running worker; written only while none runs
    bool first_generation = true;
    bool update_pending = false;
    bool rerun_requested = false;

    RID texture_rid;
    uint32_t flags = FLAGS_DEFAULT;

    Ref<OpenSimplexNoise> noise;
    int width = 512;
    int height = 512;
    Vector2 noise_offset;
    bool seamless = false;
    bool as_normalmap = false;
    float bump_strength = 8.0f;

    Settings _settings() const;
    static Ref<Image> _generate(const Settings &p_settings);
    static void _generation_thread_main(void *p_texture);
    void _start_worker();
    void _apply_image(const Ref<Image> &p_image);

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void set_width(int p_width);
    void set_height(int p_height);
    void set_noise(const Ref<OpenSimplexNoise> &p_noise);
    Ref<OpenSimplexNoise> get_noise() { return noise; }
    void set_noise_offset(const Vector2 &p_offset);
    Vector2 get_noise_offset() const { return noise_offset; }
    void set_seamless(bool p_seamless);
    bool get_seamless() { return seamless; }
    void set_as_normalmap(bool p_as_normalmap);
    bool is_normalmap() { return as_normalmap; }
    void set_bump_strength(float p_strength);
    float get_bump_strength() { return bump_strength; }

    void _update_texture();
    void _queue_update();
    Ref<Image> _generate_texture();
    void _thread_done(const Ref<Image> &p_image);

    int get_width() const override { return width; }
    int get_height() const override { return height; }
    RID get_rid() const override { return texture_rid; }
    bool has_alpha() const override { return false; }
    void set_flags(uint32_t p_flags) override;
    uint32_t get_flags() const override { return flags; }
    Ref<Image> get_data() const override { return current_image; }

    NoiseTexture();
    ~NoiseTexture() override;
};

#endif // VEXEL_NOISE_TEXTURE_H
