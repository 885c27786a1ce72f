/*
 * Turns curves and gradients into pixels and passes them to the visual server under an RID that
 * each texture creates in its constructor and frees in its destructor. Setters that affect the
 * pixels store their value and lead to _update, either directly or through _queue_update, which
 * folds several changes into one deferred call. _update samples the source, send_image allocates
 * and fills the server texture, and emit_changed then tells the listeners. Signals and deferred
 * calls reach these methods by name, so they depend on the entries in _bind_methods.
 */
#include "scene/resources/curve_texture.h"

#include "core/object/class_db.h"
#include "servers/visual_server.h"

// Sections: CurveTexture; GradientTexture; GradientTexture2D.

namespace {

// Null both for a texture that never got an RID and for a server that no longer exists, so one
// test by the caller covers both cases.
VisualServer *server_of(RID p_texture) {
    return p_texture.is_valid() ? VisualServer::get_singleton() : nullptr;
}

// Without a server the RID stays invalid for the life of the object; server_of then returns null
// and sending, reading back and freeing are all skipped.
RID create_server_texture() {
    VisualServer *vs = VisualServer::get_singleton();
    return vs ? vs->texture_create() : RID();
}

// A channel as one byte: x 255 in double precision, clamped, truncated toward zero.
uint8_t channel_byte(float p_channel) {
    const double v = (double)p_channel * 255.0;
    if (!(v > 0)) {
        return 0; // also no number
    }
    // Gradient colours may exceed 1, and casting a double beyond the range of uint8_t is
    // undefined, so the limit has to come before the cast. A channel of 1.5 gives 382.5 and ends
    // as 255.
    if (v > 255) {
        return 255;
    }
    // Truncation, not rounding: 0.5 gives 127.5 and is stored as 127.
    return (uint8_t)v;
}

void write_color(uint8_t *p_pixel, const Color &p_color) {
    p_pixel[0] = channel_byte(p_color.r);
    p_pixel[1] = channel_byte(p_color.g);
    p_pixel[2] = channel_byte(p_color.b);
    p_pixel[3] = channel_byte(p_color.a);
}

// Allocates the server texture for the image and hands the image over.
void send_image(RID p_texture, const Ref<Image> &p_image, int p_width, int p_height) {
    VisualServer *vs = server_of(p_texture);
    if (!vs) {
        return;
    }
    // Allocation is repeated on each send because the width, height or format may differ from the
    // previous image; it has to precede texture_set_data, which fills the storage sized here.
    vs->texture_allocate(p_texture, p_width, p_height, 0, p_image->get_format(), VisualServer::TEXTURE_TYPE_2D,
                         VisualServer::TEXTURE_FLAG_FILTER);
    vs->texture_set_data(p_texture, p_image);
}

} // namespace

// -- CurveTexture -----------------------------------------------------------------------------------

CurveTexture::CurveTexture() {
    texture = create_server_texture();
}

CurveTexture::~CurveTexture() {
    if (VisualServer *vs = server_of(texture)) {
        vs->free(texture);
    }
}

void CurveTexture::set_width(int p_width) {
    ERR_FAIL_COND(p_width < 32 || p_width > 4096);
    width = p_width;
    _update();
}

void CurveTexture::set_curve(const Ref<Curve> &p_curve) {
    if (curve == p_curve) {
        return;
    }
    // The old curve is disconnected while the member still refers to it; otherwise its later edits
    // would go on regenerating this texture.
    if (curve.is_valid()) {
        curve->disconnect("changed", this, "_update");
    }
    curve = p_curve;
    if (curve.is_valid()) {
        (void)curve->connect("changed", this, "_update"); // a failed connection is reported by it
    }
    // Runs for a null curve as well, which overwrites the old samples with zeros.
    _update();
}

void CurveTexture::ensure_default_curve(float p_min, float p_max) {
    if (curve.is_valid()) {
        return;
    }
    // The curve is completed before set_curve connects to it, so its points and range cause one
    // regeneration instead of one for each edit.
    Ref<Curve> fresh;
    fresh.instance();
    fresh->add_point(Vector2(0, 1));
    fresh->add_point(Vector2(1, 1));
    fresh->set_min_value(p_min);
    fresh->set_max_value(p_max);
    set_curve(fresh);
}

void CurveTexture::_update() {
    PoolVector<uint8_t> data;
    // The buffer is counted in bytes: the default width of 2048 needs 8192. If it cannot be had,
    // the server keeps its previous pixels and no change is signalled.
    if (data.resize(width * (int)sizeof(float)) != OK) {
        return; // reported by the storage
    }
    {
        // The inner scope ends the write access before the buffer is given to the image.
        PoolVector<uint8_t>::Write w = data.write();
        float *samples = reinterpret_cast<float *>(w.ptr());
        if (curve.is_valid()) {
            Curve &c = *curve.ptr();
            for (int i = 0; i < width; i++) {
                // Divides by width, not width - 1: at width 2048 the first sample is taken at 0
                // and the last at 2047/2048, just short of 1. The casts prevent an integer
                // division, which would give 0 for each i.
                samples[i] = c.interpolate_baked((float)i / (float)width);
            }
        } else {
            for (int i = 0; i < width; i++) {
                samples[i] = 0;
            }
        }
    }
    Ref<Image> image;
    image.instance();
    image->create(width, 1, false, Image::FORMAT_RF, data);
    send_image(texture, image, width, 1);
    emit_changed();
}

void CurveTexture::_bind_methods() {
    ClassDB::bind_method("set_width", &CurveTexture::set_width);
    ClassDB::bind_method("set_curve", &CurveTexture::set_curve);
    ClassDB::bind_method("get_curve", &CurveTexture::get_curve);
    ClassDB::bind_method("_update", &CurveTexture::_update);

    const StringName cls = "CurveTexture";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "width", PROPERTY_HINT_RANGE, "1,4096"), "set_width",
                          "get_width");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve"),
                          "set_curve", "get_curve");
}

// -- GradientTexture --------------------------------------------------------------------------------

GradientTexture::GradientTexture() {
    texture = create_server_texture();
    // The deferred call runs after construction, so it reads whatever gradient and width have been
    // set by then.
    _queue_update();
}

GradientTexture::~GradientTexture() {
    if (VisualServer *vs = server_of(texture)) {
        vs->free(texture);
    }
}

void GradientTexture::set_gradient(const Ref<Gradient> &p_gradient) {
    if (p_gradient == gradient) {
        return;
    }
    // Both connection calls must name the same method, or the old gradient would stay connected.
    if (gradient.is_valid()) {
        gradient->disconnect("changed", this, "_update");
    }
    gradient = p_gradient;
    if (gradient.is_valid()) {
        (void)gradient->connect("changed", this, "_update"); // a failed connection is reported by it
    }
    _update();
    // _update returns silently when the gradient is null, so this emission is what reports a
    // removed gradient.
    emit_changed();
}

void GradientTexture::set_width(int p_width) {
    ERR_FAIL_COND(p_width < 1 || p_width > MAX_WIDTH);
    width = p_width;
    _queue_update();
}

void GradientTexture::_queue_update() {
    // Three width changes before the queue is flushed queue one call, which reads the last width.
    if (update_pending) {
        return;
    }
    update_pending = true;
    call_deferred("_update");
}

void GradientTexture::_update() {
    // Cleared ahead of the early returns, so that a run without a gradient or memory does not
    // block later requests. A direct call from the gradient's signal clears it too, although a
    // call queued earlier will still run.
    update_pending = false;
    if (gradient.is_null()) {
        return;
    }
    PoolVector<uint8_t> data;
    if (data.resize(width * 4) != OK) {
        return; // reported by the storage
    }
    {
        PoolVector<uint8_t>::Write w = data.write();
        Gradient &g = *gradient.ptr();
        for (int i = 0; i < width; i++) {
            // One pixel samples the start: i / (width - 1) would be 0 / 0.
            const float offset = width > 1 ? (float)i / (float)(width - 1) : 0.0f;
            write_color(&w[i * 4], g.interpolate(offset));
        }
    }
    Ref<Image> image;
    image.instance();
    image->create(width, 1, false, Image::FORMAT_RGBA8, data);
    send_image(texture, image, width, 1);
    emit_changed();
}

// Reads back from the server, so between set_width and the deferred run the image still has the
// old width while get_width reports the new one.
Ref<Image> GradientTexture::get_data() const {
    VisualServer *vs = server_of(texture);
    return vs ? vs->texture_get_data(texture) : Ref<Image>();
}

void GradientTexture::_bind_methods() {
    ClassDB::bind_method("set_gradient", &GradientTexture::set_gradient);
    ClassDB::bind_method("get_gradient", &GradientTexture::get_gradient);
    ClassDB::bind_method("set_width", &GradientTexture::set_width);
    ClassDB::bind_method("_update", &GradientTexture::_update);

    const StringName cls = "GradientTexture";
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "gradient", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
                          "set_gradient", "get_gradient");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "width", PROPERTY_HINT_RANGE, "1,4096"), "set_width",
                          "get_width");
}

// -- GradientTexture2D ------------------------------------------------------------------------------

GradientTexture2D::GradientTexture2D() {
    texture = create_server_texture();
    _queue_update();
}

GradientTexture2D::~GradientTexture2D() {
    if (VisualServer *vs = server_of(texture)) {
        vs->free(texture);
    }
}

void GradientTexture2D::set_gradient(const Ref<Gradient> &p_gradient) {
    if (p_gradient == gradient) {
        return;
    }
    if (gradient.is_valid()) {
        // Connected to _queue_update rather than _update: a burst of gradient edits then costs one
        // pass over the pixels.
        gradient->disconnect("changed", this, "_queue_update");
    }
    gradient = p_gradient;
    if (gradient.is_valid()) {
        (void)gradient->connect("changed", this, "_queue_update"); // a failed connection is reported by it
    }
    _queue_update();
}

// Any value is stored, and _update judges width and height together. Going from 64 x 4096 to 16384
// x 64 may thus pass through 16384 x 4096, which is over the pixel limit, without an error if both
// setters run before the flush.
void GradientTexture2D::set_width(int p_width) {
    width = p_width;
    _queue_update();
}

void GradientTexture2D::set_height(int p_height) {
    height = p_height;
    _queue_update();
}

void GradientTexture2D::set_use_hdr(bool p_enabled) {
    if (p_enabled == use_hdr) {
        return;
    }
    use_hdr = p_enabled;
    _queue_update();
}

void GradientTexture2D::set_fill(Fill p_fill) {
    fill = p_fill;
    _queue_update();
}

void GradientTexture2D::set_fill_from(const Vector2 &p_from) {
    fill_from = p_from;
    _queue_update();
}

void GradientTexture2D::set_fill_to(const Vector2 &p_to) {
    fill_to = p_to;
    _queue_update();
}

void GradientTexture2D::set_repeat(Repeat p_repeat) {
    repeat = p_repeat;
    _queue_update();
}

void GradientTexture2D::set_flags(uint32_t p_flags) {
    if (p_flags == flags) {
        return;
    }
    flags = p_flags;
    if (VisualServer *vs = server_of(texture)) {
        vs->texture_set_flags(texture, flags);
    }
    emit_changed();
}

Ref<Image> GradientTexture2D::get_data() const {
    VisualServer *vs = server_of(texture);
    return vs ? vs->texture_get_data(texture) : Ref<Image>();
}

void GradientTexture2D::_queue_update() {
    if (update_pending) {
        return;
    }
    update_pending = true;
    call_deferred("_update");
}

float GradientTexture2D::_get_gradient_offset_at(int x, int y) const {
    // Coinciding points give no direction or radius to divide by, so each pixel takes offset 0,
    // whatever the repeat mode.
    if (fill_to == fill_from) {
        return 0;
    }
    float ofs = 0;
    // Pixel indices become UV positions that reach both edges: at width 64, x = 0 maps to 0 and x
    // = 63 to 1. A dimension of one pixel sits at 0 instead of dividing by zero.
    const Vector2 pos(width > 1 ? (float)x / (float)(width - 1) : 0.0f,
                      height > 1 ? (float)y / (float)(height - 1) : 0.0f);
    if (fill == FILL_LINEAR) {
        const Vector2 d = fill_to - fill_from;
        const float l2 = d.x * d.x + d.y * d.y;
        Vector2 closest = fill_from;
        if (!(l2 < 1e-20f)) {
            // Projects the pixel onto the line through both points. With fill_from (0.25, 0) and
            // fill_to (0.75, 0), a pixel at (0, 0) has t = -0.125 / 0.25 = -0.5 and closest = (0,
            // 0).
            const float t = d.dot(pos - fill_from) / l2;
            closest = fill_from + d * t;
        }
        ofs = (closest - fill_from).length() / d.length();
        // A length has no sign, so pixels behind fill_from are recognised by the dot product. The
        // pixel above has length 0.25 / 0.5 = 0.5 and becomes -0.5, which the repeat modes need to
        // tell the two sides apart.
        if ((closest - fill_from).dot(d) < 0) {
            ofs = -ofs;
        }
    } else if (fill == FILL_RADIAL) {
        // Distance in units of the radius. For a centre (0.5, 0.5) and fill_to (1, 0.5), the
        // corner (0, 0) gets about 0.707 / 0.5 = 1.414.
        ofs = (pos - fill_from).length() / (fill_to - fill_from).length();
    }
    switch (repeat) {
        case REPEAT_NONE:
            return ofs < 0 ? 0.0f : (ofs > 1 ? 1.0f : ofs);
        case REPEAT: {
            // fmod keeps the sign of its first argument: -0.25 stays -0.25 and is lifted to 0.75.
            // An offset of exactly 1 wraps to 0, the start colour.
            float r = Math::fmod(ofs, 1.0f);
            if (r < 0) {
                r += 1;
            }
            return r;
        }
        case REPEAT_MIRROR: {
            // The pattern has period 2 and is symmetric about 0, hence the absolute value: 1.25
            // folds back to 0.75, and -0.25 becomes 0.25.
            float r = Math::fmod(Math::abs(ofs), 2.0f);
            if (r > 1) {
                r = 2 - r;
            }
            return r;
        }
        // Stored repeat values outside the enum arrive here and leave the offset unfolded.
        default:
            return ofs;
    }
}

void GradientTexture2D::_update() {
    update_pending = false;
    if (gradient.is_null()) {
        return;
    }
    // The pixel count is width x height x 4 bytes in one buffer: sizes the image cannot take are
    // refused before anything is sized.
    ERR_FAIL_COND_MSG(width < 1 || height < 1 || width > MAX_SIZE || height > MAX_SIZE ||
                          (int64_t)width * height > (int64_t)MAX_SIZE * 1024,
                      "The gradient texture's size is out of range.");

    Ref<Image> image;
    image.instance();
    Gradient &g = *gradient.ptr();
    // With fewer than two stops every pixel takes one colour and no offsets are computed.
    const bool uniform = g.get_point_count() <= 1;
    const Color uniform_color = g.get_point_count() == 1 ? g.get_color(0) : Color(0, 0, 0, 1);
    // The float image takes colours as they are, so channels above 1 survive; the 8-bit branch
    // clamps them in write_color.
    if (use_hdr) {
        image->create(width, height, false, Image::FORMAT_RGBAF);
        image->lock();
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                image->set_pixel(x, y, uniform ? uniform_color : g.interpolate(_get_gradient_offset_at(x, y)));
            }
        }
        image->unlock();
    } else {
        PoolVector<uint8_t> data;
        // The size check caps the pixels at 16384 x 1024 = 16777216, so this int product is at
        // most 67108864 and cannot overflow.
        if (data.resize(width * height * 4) != OK) {
            return; // reported by the storage
        }
        {
            PoolVector<uint8_t>::Write w = data.write();
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    // Rows follow one another without padding: at width 64, pixel (3, 2) starts at
                    // byte (3 + 128) * 4 = 524.
                    write_color(&w[(x + y * width) * 4],
                                uniform ? uniform_color : g.interpolate(_get_gradient_offset_at(x, y)));
                }
            }
        }
        image->create(width, height, false, Image::FORMAT_RGBA8, data);
    }
    send_image(texture, image, width, height);
    emit_changed();
}

void GradientTexture2D::_bind_methods() {
    ClassDB::bind_method("set_gradient", &GradientTexture2D::set_gradient);
    ClassDB::bind_method("get_gradient", &GradientTexture2D::get_gradient);
    ClassDB::bind_method("set_width", &GradientTexture2D::set_width);
    ClassDB::bind_method("set_height", &GradientTexture2D::set_height);
    ClassDB::bind_method("set_use_hdr", &GradientTexture2D::set_use_hdr);
    ClassDB::bind_method("is_using_hdr", &GradientTexture2D::is_using_hdr);
    ClassDB::bind_method("set_fill", &GradientTexture2D::set_fill);
    ClassDB::bind_method("get_fill", &GradientTexture2D::get_fill);
    ClassDB::bind_method("set_fill_from", &GradientTexture2D::set_fill_from);
    ClassDB::bind_method("get_fill_from", &GradientTexture2D::get_fill_from);
    ClassDB::bind_method("set_fill_to", &GradientTexture2D::set_fill_to);
    ClassDB::bind_method("get_fill_to", &GradientTexture2D::get_fill_to);
    ClassDB::bind_method("set_repeat", &GradientTexture2D::set_repeat);
    ClassDB::bind_method("get_repeat", &GradientTexture2D::get_repeat);
    // Both names must stay bound: call_deferred looks up _update, and the gradient's changed
    // signal looks up _queue_update.
    ClassDB::bind_method("_update", &GradientTexture2D::_update);
    ClassDB::bind_method("_queue_update", &GradientTexture2D::_queue_update);

    const StringName cls = "GradientTexture2D";
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "gradient", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
                          "set_gradient", "get_gradient");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "width", PROPERTY_HINT_RANGE, "1,2048,1,or_greater"),
                          "set_width", "get_width");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "height", PROPERTY_HINT_RANGE, "1,2048,1,or_greater"),
                          "set_height", "get_height");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_hdr"), "set_use_hdr", "is_using_hdr");
    ClassDB::add_property_group(cls, "Fill", "fill_");
    // The hint names are matched to values by position, so their order must follow the enum:
    // Linear is 0 and Radial is 1. The same holds for the repeat hint below.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fill", PROPERTY_HINT_ENUM, "Linear,Radial"), "set_fill",
                          "get_fill");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "fill_from"), "set_fill_from", "get_fill_from");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "fill_to"), "set_fill_to", "get_fill_to");
    ClassDB::add_property_group(cls, "Repeat", "repeat_");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "repeat", PROPERTY_HINT_ENUM, "No Repeat,Repeat,Mirror Repeat"),
                          "set_repeat", "get_repeat");

    ClassDB::bind_integer_constant(cls, StringName(), "FILL_LINEAR", FILL_LINEAR);
    ClassDB::bind_integer_constant(cls, StringName(), "FILL_RADIAL", FILL_RADIAL);
    ClassDB::bind_integer_constant(cls, StringName(), "REPEAT_NONE", REPEAT_NONE);
    ClassDB::bind_integer_constant(cls, StringName(), "REPEAT", REPEAT);
    ClassDB::bind_integer_constant(cls, StringName(), "REPEAT_MIRROR", REPEAT_MIRROR);
}
