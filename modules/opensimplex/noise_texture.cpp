/*
 * Renders an OpenSimplexNoise into an image and uploads it to the visual server. A setter stores
 * its value and calls _queue_update, which defers _update_texture; that generates the first image
 * itself and hands later ones to the worker. Both routes end in _apply_image, the worker's by way
 * of _thread_done. update_pending merges requests made before an update, rerun_requested those
 * made during a worker run. The thread reads only worker_settings, which must stay untouched until
 * the thread is joined.
 */
#include "modules/opensimplex/noise_texture.h"

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "servers/visual_server.h"

NoiseTexture::NoiseTexture() {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        texture_rid = vs->texture_create();
    }
    // Being deferred, the first generation also sees settings made right after construction, such
    // as a width of 256 set before the flush.
    _queue_update();
}

// The join has to happen in this body: worker_settings is declared after worker and would be
// destroyed before it, while the thread may still read it.
NoiseTexture::~NoiseTexture() {
    if (texture_rid.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(texture_rid);
    }
    // A "_thread_done" the worker already queued is dropped with this object.
    worker.wait_to_finish();
}

void NoiseTexture::set_width(int p_width) {
    if (p_width == width) {
        return;
    }
    width = p_width;
    _queue_update();
}

void NoiseTexture::set_height(int p_height) {
    if (p_height == height) {
        return;
    }
    height = p_height;
    _queue_update();
}

void NoiseTexture::set_noise_offset(const Vector2 &p_offset) {
    if (p_offset.x == noise_offset.x && p_offset.y == noise_offset.y) {
        return;
    }
    noise_offset = p_offset;
    _queue_update();
}

void NoiseTexture::set_seamless(bool p_seamless) {
    if (p_seamless == seamless) {
        return;
    }
    seamless = p_seamless;
    _queue_update();
}

void NoiseTexture::set_as_normalmap(bool p_as_normalmap) {
    if (p_as_normalmap == as_normalmap) {
        return;
    }
    as_normalmap = p_as_normalmap;
    _queue_update();
}

void NoiseTexture::set_bump_strength(float p_strength) {
    if (p_strength == bump_strength) {
        return;
    }
    bump_strength = p_strength;
    // Greyscale pixels do not depend on the strength; the stored value is read once as_normalmap
    // is turned on.
    if (as_normalmap) {
        _queue_update();
    }
}

void NoiseTexture::set_noise(const Ref<OpenSimplexNoise> &p_noise) {
    if (p_noise == noise) {
        return;
    }
    // Without the disconnect, later changes of the old noise would still regenerate this texture.
    // A null noise is accepted and gives a null image.
    if (noise.is_valid()) {
        noise->disconnect("changed", this, "_queue_update");
    }
    noise = p_noise;
    if (noise.is_valid()) {
        (void)noise->connect("changed", this, "_queue_update");
    }
    _queue_update();
}

void NoiseTexture::set_flags(uint32_t p_flags) {
    flags = p_flags;
    if (texture_rid.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->texture_set_flags(texture_rid, flags);
    }
}

void NoiseTexture::_queue_update() {
    if (update_pending) {
        return;
    }
    update_pending = true;
    call_deferred("_update_texture");
}

void NoiseTexture::_update_texture() {
    // Cleared first: a "changed" handler run by this update may change the settings again, and
    // that change needs an update of its own.
    update_pending = false;
    if (first_generation) {
        first_generation = false;
        _apply_image(_generate_texture());
    } else if (!worker.is_started()) {
        _start_worker();
        rerun_requested = false;
    } else {
        // Only the request is kept, not the settings: the rerun takes its snapshot in
        // _thread_done, so the last values win. Widths 100, 200 and 300 set during one run lead to
        // a single rerun at 300.
        rerun_requested = true;
    }
}

void NoiseTexture::_start_worker() {
    // The snapshot must be complete before the thread starts reading it. Its reference also keeps
    // the noise alive if set_noise replaces it meanwhile.
    worker_settings = _settings();
    Thread::Settings settings;
    settings.priority = Thread::PRIORITY_NORMAL;
    worker.start(&NoiseTexture::_generation_thread_main, this, settings);
}

void NoiseTexture::_generation_thread_main(void *p_texture) {
    NoiseTexture *texture = static_cast<NoiseTexture *>(p_texture);
    const Ref<Image> image = _generate(texture->worker_settings);
    // A full queue reports the loss; the texture then keeps its previous image.
    (void)MessageQueue::get_singleton()->push_call(texture, "_thread_done", Variant(image.ptr()));
}

// Runs from the message queue, which keeps the upload and the signal off the worker thread. The
// join must come before worker_settings is cleared and before a rerun, which starts the same
// Thread object again.
void NoiseTexture::_thread_done(const Ref<Image> &p_image) {
    _apply_image(p_image);
    worker.wait_to_finish();
    worker_settings = Settings(); // lets go of the noise the worker used
    if (rerun_requested) {
        _start_worker();
        rerun_requested = false;
    }
}

NoiseTexture::Settings NoiseTexture::_settings() const {
    Settings settings;
    settings.noise = noise;
    settings.width = width;
    settings.height = height;
    settings.offset = noise_offset;
    settings.seamless = seamless;
    settings.as_normalmap = as_normalmap;
    settings.bump_strength = bump_strength;
    return settings;
}

// Static, so the snapshot is all it can read of the texture. Seamless images are square and ignore
// height and offset: width 512 with height 256 gives 512x512. The result is null without a noise
// or when the noise rejects the size.
Ref<Image> NoiseTexture::_generate(const Settings &p_settings) {
    if (p_settings.noise.is_null()) {
        return Ref<Image>();
    }
    Ref<Image> image = p_settings.seamless
                               ? p_settings.noise->get_seamless_image(p_settings.width)
                               : p_settings.noise->get_image(p_settings.width, p_settings.height, p_settings.offset);
    if (image.is_valid() && p_settings.as_normalmap) {
        image->bumpmap_to_normalmap(p_settings.bump_strength);
    }
    return image;
}

Ref<Image> NoiseTexture::_generate_texture() {
    return _generate(_settings());
}

// A null image empties get_data but makes no server call, so the pixels uploaded before stay;
// "changed" is emitted either way. current_image is set first so that handlers of the signal read
// the new image.
void NoiseTexture::_apply_image(const Ref<Image> &p_image) {
    current_image = p_image;
    VisualServer *vs = VisualServer::get_singleton();
    if (p_image.is_valid() && vs && texture_rid.is_valid()) {
        // The configured size, also when a seamless image is square.
        vs->texture_allocate(texture_rid, width, height, 0, p_image->get_format(), VisualServer::TEXTURE_TYPE_2D,
                             flags);
        vs->texture_set_data(texture_rid, p_image, 0);
    }
    emit_changed();
}

void NoiseTexture::_validate_property(PropertyInfo &r_property) const {
    // The strength has no effect without the normal map, so the editor does not offer it then.
    if (r_property.name == "bump_strength" && !as_normalmap) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    }
}

void NoiseTexture::_bind_methods() {
    ClassDB::bind_method("set_width", &NoiseTexture::set_width);
    ClassDB::bind_method("set_height", &NoiseTexture::set_height);
    ClassDB::bind_method("set_noise", &NoiseTexture::set_noise);
    ClassDB::bind_method("get_noise", &NoiseTexture::get_noise);
    ClassDB::bind_method("set_noise_offset", &NoiseTexture::set_noise_offset);
    ClassDB::bind_method("get_noise_offset", &NoiseTexture::get_noise_offset);
    ClassDB::bind_method("set_seamless", &NoiseTexture::set_seamless);
    ClassDB::bind_method("get_seamless", &NoiseTexture::get_seamless);
    ClassDB::bind_method("set_as_normalmap", &NoiseTexture::set_as_normalmap);
    ClassDB::bind_method("is_normalmap", &NoiseTexture::is_normalmap);
    ClassDB::bind_method("set_bump_strength", &NoiseTexture::set_bump_strength);
    ClassDB::bind_method("get_bump_strength", &NoiseTexture::get_bump_strength);
    // _update_texture, _queue_update and _thread_done are reached by name, through call_deferred,
    // the "changed" connection and push_call; renaming one means changing those strings too.
    ClassDB::bind_method("_update_texture", &NoiseTexture::_update_texture);
    ClassDB::bind_method("_queue_update", &NoiseTexture::_queue_update);
    ClassDB::bind_method("_generate_texture", &NoiseTexture::_generate_texture);
    ClassDB::bind_method("_thread_done", &NoiseTexture::_thread_done);

    const StringName cls = get_class_static();
    // The setters do not enforce these ranges: a width of 0 is stored, and the noise then rejects
    // it when the image is generated.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "width", PROPERTY_HINT_RANGE, "1,2048,1,or_greater"),
                          "set_width", "get_width");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "height", PROPERTY_HINT_RANGE, "1,2048,1,or_greater"),
                          "set_height", "get_height");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "seamless"), "set_seamless", "get_seamless");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "as_normalmap"), "set_as_normalmap", "is_normalmap");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "bump_strength", PROPERTY_HINT_RANGE, "0,32,0.1,or_greater"),
                          "set_bump_strength", "get_bump_strength");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "noise", PROPERTY_HINT_RESOURCE_TYPE, "OpenSimplexNoise"),
                          "set_noise", "get_noise");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "noise_offset"), "set_noise_offset",
                          "get_noise_offset");
}
