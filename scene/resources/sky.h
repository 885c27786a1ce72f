#ifndef VEXEL_SKY_H
#define VEXEL_SKY_H

// Skies: what an Environment shows as its background and lights with. Each sky owns a server sky
// and hands it an equirectangular panorama with the radiance-map size to derive from it.
// PanoramaSky takes the panorama from a texture; ProceduralSky paints it from colours, curves and
// a sun as an RGBE9995 image: its first image at once, later ones on a worker thread from a copy
// of its settings, one deferred update per batch of changes and at most one more generation
// waiting while one runs.

#include "core/image.h"
#include "core/io/resource.h"
#include "core/math/color.h"
#include "core/os/thread.h"
#include "scene/resources/texture.h"

class Sky : public Resource {
    VXCLASS(Sky, Resource);

public:
    enum RadianceSize : int {
        RADIANCE_SIZE_32,
        RADIANCE_SIZE_64,
        RADIANCE_SIZE_128,
        RADIANCE_SIZE_256,
        RADIANCE_SIZE_512,
        RADIANCE_SIZE_1024,
        RADIANCE_SIZE_2048,
        RADIANCE_SIZE_MAX
    };

private:
    RadianceSize radiance_size = RADIANCE_SIZE_128;

protected:
    static void _bind_methods();
    virtual void _radiance_changed() = 0;
    int _radiance_pixels() const { return 32 << radiance_size; }

public:
    void set_radiance_size(RadianceSize p_size);
    RadianceSize get_radiance_size() const { return radiance_size; }
};

class PanoramaSky : public Sky {
    VXCLASS(PanoramaSky, Sky);

    RID sky;
    Ref<Texture> panorama;

protected:
    static void _bind_methods();
    void _radiance_changed() override;

public:
    void set_panorama(const Ref<Texture> &p_panorama);
    Ref<Texture> get_panorama() const { return panorama; }
    RID get_rid() const override { return sky; }

    PanoramaSky();
    ~PanoramaSky() override;
};

class ProceduralSky : public Sky {
    VXCLASS(ProceduralSky, Sky);

public:
    enum TextureSize : int {
        TEXTURE_SIZE_256,
        TEXTURE_SIZE_512,
        TEXTURE_SIZE_1024,
        TEXTURE_SIZE_2048,
        TEXTURE_SIZE_4096,
        TEXTURE_SIZE_MAX
    };

    // Everything the painting reads, copied on the main thread for the worker.
    struct Params {
        Color sky_top_color = Color::hex(0xa5d6f1ff);
        Color sky_horizon_color = Color::hex(0xd6eafaff);
        float sky_curve = 0.09f;
        float sky_energy = 1.0f;
        Color ground_bottom_color = Color::hex(0x282f36ff);
        Color ground_horizon_color = Color::hex(0x6c655fff);
        float ground_curve = 0.02f;
        float ground_energy = 1.0f;
        Color sun_color = Color(1, 1, 1);
        float sun_latitude = 35.0f;
        float sun_longitude = 0.0f;
        float sun_angle_min = 1.0f;
        float sun_angle_max = 100.0f;
        float sun_curve = 0.05f;
        float sun_energy = 1.0f;
        TextureSize texture_size = TEXTURE_SIZE_1024;
    };

    // The panorama of p_params: (256 << texture_size) x half that, row 0 looking straight up.
    static Ref<Image> generate_sky_image(const Params &p_params);

private:
    Params params;
    Params worker_params; // the copy the running worker paints from
    RID sky;
    RID texture;
    Ref<Image> panorama;
    Thread sky_thread;
    bool update_queued = false;
    bool regen_queued = false;
    bool first_time = true;

    void _queue_update();
    void _upload(const Ref<Image> &p_image);
    void _start_worker();
    static void _sky_worker(void *p_sky);

protected:
    static void _bind_methods();
    void _radiance_changed() override;

public:
    void set_sky_top_color(const Color &p_color);
    Color get_sky_top_color() const { return params.sky_top_color; }
    void set_sky_horizon_color(const Color &p_color);
    Color get_sky_horizon_color() const { return params.sky_horizon_color; }
    void set_sky_curve(float p_curve);
    float get_sky_curve() const { return params.sky_curve; }
    void set_sky_energy(float p_energy);
    float get_sky_energy() const { return params.sky_energy; }
    void set_ground_bottom_color(const Color &p_color);
    Color get_ground_bottom_color() const { return params.ground_bottom_color; }
    void set_ground_horizon_color(const Color &p_color);
    Color get_ground_horizon_color() const { return params.ground_horizon_color; }
    void set_ground_curve(float p_curve);
    float get_ground_curve() const { return params.ground_curve; }
    void set_ground_energy(float p_energy);
    float get_ground_energy() const { return params.ground_energy; }
    void set_sun_color(const Color &p_color);
    Color get_sun_color() const { return params.sun_color; }
    void set_sun_latitude(float p_degrees);
    float get_sun_latitude() const { return params.sun_latitude; }
    void set_sun_longitude(float p_degrees);
    float get_sun_longitude() const { return params.sun_longitude; }
    void set_sun_angle_min(float p_degrees);
    float get_sun_angle_min() const { return params.sun_angle_min; }
    void set_sun_angle_max(float p_degrees);
    float get_sun_angle_max() const { return params.sun_angle_max; }
    void set_sun_curve(float p_curve);
    float get_sun_curve() const { return params.sun_curve; }
    void set_sun_energy(float p_energy);
    float get_sun_energy() const { return params.sun_energy; }
    void set_texture_size(TextureSize p_size);
    TextureSize get_texture_size() const { return params.texture_size; }

    // Deferred: the first image at once, later ones on the worker.
    void _update_sky();
    // Deferred from the worker with its image.
    void _thread_done(const Ref<Image> &p_image);

    Ref<Image> get_panorama_image() const { return panorama; }
    bool is_update_queued() const { return update_queued; }
    bool is_worker_running() const { return sky_thread.is_started(); }
    RID get_texture_rid() const { return texture; }
    RID get_rid() const override { return sky; }

    ProceduralSky();
    ~ProceduralSky() override;
};

VARIANT_ENUM_CAST(Sky::RadianceSize);
VARIANT_ENUM_CAST(ProceduralSky::TextureSize);

#endif // VEXEL_SKY_H
