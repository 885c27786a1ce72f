/*
 * Creates sky objects on the visual server and keeps each one supplied with a panorama texture and
 * a radiance size. A new radiance size goes through the _radiance_changed hook, which resends the
 * texture without repainting it. A new procedural setting goes through _queue_update, a deferred
 * _update_sky and generate_sky_image, whose result _upload copies into the server texture. The
 * worker thread paints from worker_params and reports back through a deferred _thread_done. Two
 * flags, update_queued and regen_queued, decide whether a change starts a worker or waits for the
 * running one.
 */
#include "scene/resources/sky.h"

#include <cmath>

#include "core/math/basis.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "servers/visual_server.h"

// -- Sky --------------------------------------------------------------------------------------------

void Sky::set_radiance_size(RadianceSize p_size) {
    // An index outside the enum returns here before anything is stored, which keeps the shift in
    // _radiance_pixels between 32 << 0 = 32 and 32 << 6 = 2048.
    ERR_FAIL_INDEX(p_size, RADIANCE_SIZE_MAX);
    radiance_size = p_size;
    _radiance_changed();
}

void Sky::_bind_methods() {
    ClassDB::bind_method("set_radiance_size", &Sky::set_radiance_size);
    ClassDB::bind_method("get_radiance_size", &Sky::get_radiance_size);
    const StringName cls = "Sky";
    // Enum hint entries count from 0, so their order must follow RadianceSize. The list ends at
    // 512, while the setter also takes 1024 and 2048.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "radiance_size", PROPERTY_HINT_ENUM, "32,64,128,256,512"),
                          "set_radiance_size", "get_radiance_size");
    const char *names[] = {"RADIANCE_SIZE_32",  "RADIANCE_SIZE_64",   "RADIANCE_SIZE_128",  "RADIANCE_SIZE_256",
                           "RADIANCE_SIZE_512", "RADIANCE_SIZE_1024", "RADIANCE_SIZE_2048", "RADIANCE_SIZE_MAX"};
    // The inclusive bound registers RADIANCE_SIZE_MAX as well, so names needs one entry more than
    // there are sizes.
    for (int i = 0; i <= RADIANCE_SIZE_MAX; i++) {
        ClassDB::bind_integer_constant(cls, "RadianceSize", names[i], i);
    }
}

// -- PanoramaSky ------------------------------------------------------------------------------------

PanoramaSky::PanoramaSky() {
    // Without a server the RID stays invalid, and the methods below test it before they talk to
    // the server.
    if (VisualServer *vs = VisualServer::get_singleton()) {
        sky = vs->sky_create();
    }
}

PanoramaSky::~PanoramaSky() {
    if (sky.is_valid()) {
        VisualServer::get_singleton()->free(sky);
    }
}

void PanoramaSky::_radiance_changed() {
    // With no panorama yet, a new radiance size just stays in the base class; set_panorama comes
    // back here and sends it together with the texture.
    if (panorama.is_valid() && sky.is_valid()) {
        VisualServer::get_singleton()->sky_set_texture(sky, panorama->get_rid(), _radiance_pixels());
    }
}

void PanoramaSky::set_panorama(const Ref<Texture> &p_panorama) {
    panorama = p_panorama;
    if (panorama.is_valid()) {
        _radiance_changed();
    } else if (sky.is_valid()) {
        // An empty RID and size 0 detach the old texture. _radiance_changed would skip a null
        // panorama and leave the old one on the server sky.
        VisualServer::get_singleton()->sky_set_texture(sky, RID(), 0);
    }
}

void PanoramaSky::_bind_methods() {
    ClassDB::bind_method("set_panorama", &PanoramaSky::set_panorama);
    ClassDB::bind_method("get_panorama", &PanoramaSky::get_panorama);
    ClassDB::add_property("PanoramaSky",
                          PropertyInfo(Variant::OBJECT, "panorama", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_panorama", "get_panorama");
}

// -- ProceduralSky ----------------------------------------------------------------------------------

Ref<Image> ProceduralSky::generate_sky_image(const Params &p) {
    // Sizes are powers of two from the enum index: TEXTURE_SIZE_1024 is 2, so w is 256 << 2 = 1024
    // and h is 512.
    const int w = 256 << p.texture_size;
    const int h = w / 2;
    PoolVector<uint8_t> bytes;
    // Each pixel takes 4 bytes, so 1024 x 512 needs 2097152. If that cannot be allocated the
    // result is a null Ref, which _update_sky tests for.
    ERR_FAIL_COND_V(bytes.resize(w * h * 4) != OK, Ref<Image>());

    // The gradient colours become linear once, ahead of the loops, because mixing and scaling by
    // energy act on linear light.
    const Color sky_top_linear = p.sky_top_color.to_linear();
    const Color sky_horizon_linear = p.sky_horizon_color.to_linear();
    const Color ground_bottom_linear = p.ground_bottom_color.to_linear();
    const Color ground_horizon_linear = p.ground_horizon_color.to_linear();
    // The energy may push channels above 1. Alpha is 1, so blending this over the sky replaces the
    // sky colour completely.
    const Color sun_linear(p.sun_color.r * p.sun_energy, p.sun_color.g * p.sun_energy, p.sun_color.b * p.sun_energy,
                           1.0f);

    // The sun starts on the horizon at -Z. Latitude 35 lifts it to about (0, 0.57, -0.82), then
    // longitude turns it about Y. The order matters: after a longitude of 90 the sun would lie on
    // the X axis, and a latitude turn about X would no longer move it.
    Vector3 sun(0, 0, -1);
    sun = Basis(Vector3(1, 0, 0), p.sun_latitude * 0.017453292f).xform(sun);
    sun = Basis(Vector3(0, 1, 0), p.sun_longitude * 0.017453292f).xform(sun);
    sun.normalize();

    {
        // This block ends the write access before bytes is handed to the image.
        PoolVector<uint8_t>::Write wr = bytes.write();
        uint32_t *pixels = reinterpret_cast<uint32_t *>(wr.ptr());
        // Columns form the outer loop so that the sine and cosine of phi are computed once per
        // column. Dividing by w - 1 gives the first and last columns phi 0 and 2 pi, the same
        // direction, so the two edges match.
        for (int i = 0; i < w; i++) {
            const float u = float(i) / (w - 1);
            const float phi = u * 2.0f * float(Math_PI);
            const float sin_phi = std::sin(phi);
            const float cos_phi = std::cos(phi);
            for (int j = 0; j < h; j++) {
                const float v = float(j) / (h - 1);
                const float theta = v * float(Math_PI);
                const float sin_theta = std::sin(theta);
                // The middle row at phi 0 looks along -Z, where the sun starts, and at a quarter
                // turn along -X, so phi and sun longitude increase the same way round.
                Vector3 normal(-sin_phi * sin_theta, std::cos(theta), -cos_phi * sin_theta);
                normal.normalize();
                // Rounding can leave normal.y slightly beyond 1, for which acos would return NaN,
                // hence the clamp.
                const float v_angle = std::acos(CLAMP(normal.y, -1.0f, 1.0f));
                Color color;
                if (normal.y < 0) {
                    // c runs from 0 at the horizon to 1 straight down; an angle of 135 degrees
                    // gives (135 - 90) / 90 = 0.5.
                    const float c = (v_angle - float(Math_PI) * 0.5f) / (float(Math_PI) * 0.5f);
                    color = ground_horizon_linear.linear_interpolate(ground_bottom_linear, float(Math::ease(c, p.ground_curve)));
                    // Energy is applied after mixing and leaves alpha alone. Results above 1 are
                    // the reason for a shared-exponent pixel format.
                    color.r *= p.ground_energy;
                    color.g *= p.ground_energy;
                    color.b *= p.ground_energy;
                } else {
                    // Here c is 0 straight up and 1 at the horizon, so 1 - c feeds the curve and,
                    // as for the ground, the easing starts from the horizon.
                    const float c = v_angle / (float(Math_PI) * 0.5f);
                    color = sky_horizon_linear.linear_interpolate(sky_top_linear, float(Math::ease(1.0f - c, p.sky_curve)));
                    color.r *= p.sky_energy;
                    color.g *= p.sky_energy;
                    color.b *= p.sky_energy;
                    // Measured in degrees to compare with the sun_angle settings. It is computed
                    // in the sky half only, so the ground covers a sun below the horizon.
                    const float sun_angle = std::acos(CLAMP(sun.dot(normal), -1.0f, 1.0f)) * 180.0f / float(Math_PI);
                    if (sun_angle < p.sun_angle_min) {
                        color = color.blend(sun_linear);
                    } else if (sun_angle < p.sun_angle_max) {
                        // The glow fades from full sun at sun_angle_min to plain sky at
                        // sun_angle_max: with 1 and 100, an angle of 50.5 gives 49.5 / 99 = 0.5
                        // before easing. Reaching this branch implies max is greater than min, so
                        // the divisor is positive.
                        const float c2 = float(
                                Math::ease((sun_angle - p.sun_angle_min) / (p.sun_angle_max - p.sun_angle_min), p.sun_curve));
                        color = color.blend(sun_linear).linear_interpolate(color, c2);
                    }
                }
                pixels[j * w + i] = color.pack_rgbe9995();
            }
        }
    }
    Ref<Image> image;
    image.instance();
    image->create(w, h, false, Image::FORMAT_RGBE9995, bytes);
    return image;
}

ProceduralSky::ProceduralSky() {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        sky = vs->sky_create();
        texture = vs->texture_create();
    }
    // Queued even without a server, since the image itself can still be painted and kept. Being
    // deferred, it also picks up settings made right after construction.
    _queue_update();
}

ProceduralSky::~ProceduralSky() {
    // Join before anything is freed: the worker reads worker_params and calls back through this
    // object.
    sky_thread.wait_to_finish();
    if (VisualServer *vs = VisualServer::get_singleton()) {
        if (sky.is_valid()) {
            vs->free(sky);
        }
        if (texture.is_valid()) {
            vs->free(texture);
        }
    }
}

void ProceduralSky::_queue_update() {
    // The flag stays set until the settings are taken for painting, so ten setter calls in a row
    // cost a single deferred call.
    if (update_queued) {
        return;
    }
    update_queued = true;
    call_deferred("_update_sky");
}

// Safe to skip while an update is pending because _upload ends by calling this again with the
// radiance size then in force.
void ProceduralSky::_radiance_changed() {
    if (update_queued || !sky.is_valid()) {
        return; // a newer image is coming
    }
    VisualServer::get_singleton()->sky_set_texture(sky, texture, _radiance_pixels());
}

void ProceduralSky::_upload(const Ref<Image> &p_image) {
    // Kept even when there is no server texture, so get_panorama_image still has a result.
    panorama = p_image;
    if (VisualServer *vs = texture.is_valid() ? VisualServer::get_singleton() : nullptr) {
        // Storage is allocated anew each time because the size may have changed, and it must exist
        // before the data is set. Repeat lets filtering wrap across the panorama's left and right
        // edges.
        vs->texture_allocate(texture, p_image->get_width(), p_image->get_height(), 0, Image::FORMAT_RGBE9995,
                             VisualServer::TEXTURE_TYPE_2D,
                             VisualServer::TEXTURE_FLAG_FILTER | VisualServer::TEXTURE_FLAG_REPEAT);
        vs->texture_set_data(texture, p_image);
    }
    _radiance_changed();
}

void ProceduralSky::_sky_worker(void *p_sky) {
    ProceduralSky *sky = static_cast<ProceduralSky *>(p_sky);
    const Ref<Image> image = generate_sky_image(sky->worker_params);
    // The result returns through a deferred call, so the upload and the flag changes do not run on
    // this thread.
    sky->call_deferred("_thread_done", Variant(image.ptr()));
}

void ProceduralSky::_start_worker() {
    worker_params = params; // the worker never reads what the setters write
    // The copy just taken holds the changes made so far, so both requests count as served; a
    // setter called from now on queues a new update. The previous thread must have been joined
    // before start.
    update_queued = false;
    regen_queued = false;
    sky_thread.start(&ProceduralSky::_sky_worker, this);
}

void ProceduralSky::_update_sky() {
    if (first_time) {
        first_time = false;
        // Cleared before _upload, because _radiance_changed would otherwise return early and the
        // first texture would never reach the sky.
        update_queued = false;
        const Ref<Image> image = generate_sky_image(params);
        if (image.is_valid()) {
            _upload(image);
        }
    } else if (!sky_thread.is_started()) {
        _start_worker();
    } else {
        // Here update_queued stays set on purpose: more setter calls add nothing to the queue, and
        // _start_worker will copy their values when the current image is done.
        regen_queued = true;
    }
}

void ProceduralSky::_thread_done(const Ref<Image> &p_image) {
    ERR_FAIL_COND(p_image.is_null());
    _upload(p_image);
    // The worker must be joined before the same Thread object can be started again. If a
    // regeneration waits, update_queued is still set, so the upload above did not resend the sky;
    // the next image will.
    sky_thread.wait_to_finish();
    if (regen_queued) {
        _start_worker();
    }
}

void ProceduralSky::set_texture_size(TextureSize p_size) {
    // Bounds the shift in generate_sky_image, so the width stays between 256 and 4096.
    ERR_FAIL_INDEX(p_size, TEXTURE_SIZE_MAX);
    params.texture_size = p_size;
    _queue_update();
}

// Token pasting ties each setter to the Params field of the same name. The value is stored as
// given, and painting is left to the queued update.
#define PROCEDURAL_SKY_SETTER(m_name, m_type)                                                                          \
    void ProceduralSky::set_##m_name(m_type p_value) {                                                                 \
        params.m_name = p_value;                                                                                       \
        _queue_update();                                                                                               \
    }

PROCEDURAL_SKY_SETTER(sky_top_color, const Color &)
PROCEDURAL_SKY_SETTER(sky_horizon_color, const Color &)
PROCEDURAL_SKY_SETTER(sky_curve, float)
PROCEDURAL_SKY_SETTER(sky_energy, float)
PROCEDURAL_SKY_SETTER(ground_bottom_color, const Color &)
PROCEDURAL_SKY_SETTER(ground_horizon_color, const Color &)
PROCEDURAL_SKY_SETTER(ground_curve, float)
PROCEDURAL_SKY_SETTER(ground_energy, float)
PROCEDURAL_SKY_SETTER(sun_color, const Color &)
PROCEDURAL_SKY_SETTER(sun_latitude, float)
PROCEDURAL_SKY_SETTER(sun_longitude, float)
PROCEDURAL_SKY_SETTER(sun_angle_min, float)
PROCEDURAL_SKY_SETTER(sun_angle_max, float)
PROCEDURAL_SKY_SETTER(sun_curve, float)
PROCEDURAL_SKY_SETTER(sun_energy, float)

#undef PROCEDURAL_SKY_SETTER

void ProceduralSky::_bind_methods() {
    // call_deferred finds its target by name, so this binding and that of _thread_done are needed
    // for updates to run at all.
    ClassDB::bind_method("_update_sky", &ProceduralSky::_update_sky);

    const StringName cls = "ProceduralSky";
#define BIND_SKY_PROPERTY(m_name, m_info)                                                                              \
    ClassDB::bind_method("set_" #m_name, &ProceduralSky::set_##m_name);                                                \
    ClassDB::bind_method("get_" #m_name, &ProceduralSky::get_##m_name)
    BIND_SKY_PROPERTY(sky_top_color, );
    BIND_SKY_PROPERTY(sky_horizon_color, );
    BIND_SKY_PROPERTY(sky_curve, );
    BIND_SKY_PROPERTY(sky_energy, );
    BIND_SKY_PROPERTY(ground_bottom_color, );
    BIND_SKY_PROPERTY(ground_horizon_color, );
    BIND_SKY_PROPERTY(ground_curve, );
    BIND_SKY_PROPERTY(ground_energy, );
    BIND_SKY_PROPERTY(sun_color, );
    BIND_SKY_PROPERTY(sun_latitude, );
    BIND_SKY_PROPERTY(sun_longitude, );
    BIND_SKY_PROPERTY(sun_angle_min, );
    BIND_SKY_PROPERTY(sun_angle_max, );
    BIND_SKY_PROPERTY(sun_curve, );
    BIND_SKY_PROPERTY(sun_energy, );
    BIND_SKY_PROPERTY(texture_size, );
#undef BIND_SKY_PROPERTY
    ClassDB::bind_method("_thread_done", &ProceduralSky::_thread_done);

    struct Prop {
        Variant::Type type;
        const char *name;
        PropertyHint hint;
        const char *hint_string;
    };
    const Prop sky_props[] = {
            {Variant::COLOR, "sky_top_color", PROPERTY_HINT_NONE, ""},
            {Variant::COLOR, "sky_horizon_color", PROPERTY_HINT_NONE, ""},
            {Variant::REAL, "sky_curve", PROPERTY_HINT_EXP_EASING, ""},
            {Variant::REAL, "sky_energy", PROPERTY_HINT_RANGE, "0,64,0.01"},
    };
    const Prop ground_props[] = {
            {Variant::COLOR, "ground_bottom_color", PROPERTY_HINT_NONE, ""},
            {Variant::COLOR, "ground_horizon_color", PROPERTY_HINT_NONE, ""},
            {Variant::REAL, "ground_curve", PROPERTY_HINT_EXP_EASING, ""},
            {Variant::REAL, "ground_energy", PROPERTY_HINT_RANGE, "0,64,0.01"},
    };
    const Prop sun_props[] = {
            {Variant::COLOR, "sun_color", PROPERTY_HINT_NONE, ""},
            {Variant::REAL, "sun_latitude", PROPERTY_HINT_RANGE, "-180,180,0.01"},
            {Variant::REAL, "sun_longitude", PROPERTY_HINT_RANGE, "-180,180,0.01"},
            {Variant::REAL, "sun_angle_min", PROPERTY_HINT_RANGE, "0,360,0.01"},
            {Variant::REAL, "sun_angle_max", PROPERTY_HINT_RANGE, "0,360,0.01"},
            {Variant::REAL, "sun_curve", PROPERTY_HINT_EXP_EASING, ""},
            {Variant::REAL, "sun_energy", PROPERTY_HINT_RANGE, "0,64,0.01"},
    };
    // Accessor names are built from the property name: "sun_curve" gives "set_sun_curve" and
    // "get_sun_curve". A row added to the tables therefore needs a matching BIND_SKY_PROPERTY
    // line.
    auto add = [&](const Prop &p_prop) {
        ClassDB::add_property(cls, PropertyInfo(p_prop.type, p_prop.name, p_prop.hint, p_prop.hint_string),
                              StringName(String("set_") + p_prop.name), StringName(String("get_") + p_prop.name));
    };
    // A group takes in the properties registered after it, so each call must come just before its
    // own table.
    ClassDB::add_property_group(cls, "Sky", "sky_");
    for (const Prop &p : sky_props) {
        add(p);
    }
    ClassDB::add_property_group(cls, "Ground", "ground_");
    for (const Prop &p : ground_props) {
        add(p);
    }
    ClassDB::add_property_group(cls, "Sun", "sun_");
    for (const Prop &p : sun_props) {
        add(p);
    }
    ClassDB::add_property_group(cls, "Texture", "texture_");
    // The position in the hint is the stored value: "1024" is entry 2, which is TEXTURE_SIZE_1024.
    add({Variant::INT, "texture_size", PROPERTY_HINT_ENUM, "256,512,1024,2048,4096"});

    const char *names[] = {"TEXTURE_SIZE_256",  "TEXTURE_SIZE_512",  "TEXTURE_SIZE_1024",
                           "TEXTURE_SIZE_2048", "TEXTURE_SIZE_4096", "TEXTURE_SIZE_MAX"};
    for (int i = 0; i <= TEXTURE_SIZE_MAX; i++) {
        ClassDB::bind_integer_constant(cls, "TextureSize", names[i], i);
    }
}
