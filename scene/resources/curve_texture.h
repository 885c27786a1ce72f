#ifndef VEXEL_CURVE_TEXTURE_H
#define VEXEL_CURVE_TEXTURE_H

// Textures computed from a curve or a gradient, for materials that read a function as pixels.
// None keeps pixels of its own: every regeneration builds an Image, hands it to the visual server
// and drops it.
//
// CurveTexture: a Curve sampled into width x 1 single-channel floats, regenerated at once on every
// change of the curve, the width or the curve itself.
// GradientTexture: a Gradient as a width x 1 RGBA8 strip, regenerated at once when the gradient
// changes or is replaced; a width change queues one deferred regeneration.
// GradientTexture2D: a Gradient laid over width x height pixels along a line or around a centre,
// folded by a repeat mode; every change queues one deferred regeneration.
//
// Main thread only: the deferred regenerations run when the message queue is flushed.

#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/texture.h"

class CurveTexture : public Texture {
    VXCLASS(CurveTexture, Texture);

    RID texture; // owned; none without a visual server
    Ref<Curve> curve;
    int width = 2048; // 32 to 4096

protected:
    static void _bind_methods();

public:
    // Outside 32 to 4096: reported, nothing changes.
    void set_width(int p_width);
    int get_width() const override { return width; }
    int get_height() const override { return 1; }
    bool has_alpha() const override { return false; }
    void set_flags(uint32_t) override {}
    uint32_t get_flags() const override { return FLAG_FILTER; }

    void set_curve(const Ref<Curve> &p_curve);
    Ref<Curve> get_curve() const { return curve; }
    // Gives a texture without a curve a flat one at 1 with the given range; one with a curve
    // keeps it.
    void ensure_default_curve(float p_min, float p_max);

    void _update();

    RID get_rid() const override { return texture; }
    String get_base_extension() const override { return "curvetex"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("curvetex", "CurveTexture"); }

    CurveTexture();
    ~CurveTexture() override;
};

class GradientTexture : public Texture {
    VXCLASS(GradientTexture, Texture);

public:
    // Wider strips are refused: the hint offers 1 to 4096, and each pixel is four bytes of one
    // buffer.
    static const int MAX_WIDTH = 16384;

private:
    Ref<Gradient> gradient;
    bool update_pending = false; // a deferred _update is queued and has not run
    RID texture;                 // owned; none without a visual server
    int width = 2048;            // 1 to MAX_WIDTH

    void _queue_update();

protected:
    static void _bind_methods();

public:
    void set_gradient(const Ref<Gradient> &p_gradient);
    Ref<Gradient> get_gradient() const { return gradient; }
    // Below 1 or above MAX_WIDTH: reported, nothing changes. Regenerates deferred.
    void set_width(int p_width);
    int get_width() const override { return width; }
    int get_height() const override { return 1; }
    bool has_alpha() const override { return true; }
    void set_flags(uint32_t) override {}
    uint32_t get_flags() const override { return FLAG_FILTER; }
    Ref<Image> get_data() const override; // the server's copy of the last strip
    bool is_update_pending() const { return update_pending; }

    void _update();

    RID get_rid() const override { return texture; }

    GradientTexture();
    ~GradientTexture() override;
};

class GradientTexture2D : public Texture {
    VXCLASS(GradientTexture2D, Texture);

public:
    // Fixed width: files and scripts set them; values outside the lists are stored.
    enum Fill : int32_t {
        FILL_LINEAR,
        FILL_RADIAL,
    };
    enum Repeat : int32_t {
        REPEAT_NONE,
        REPEAT,
        REPEAT_MIRROR,
    };
    // Larger images are refused by the regeneration (the stored sizes are kept).
    static const int MAX_SIZE = 16384;

private:
    Ref<Gradient> gradient;
    RID texture; // owned; none without a visual server
    int width = 64;
    int height = 64;
    uint32_t flags = FLAGS_DEFAULT; // reported only: the server texture gets FLAG_FILTER
    bool use_hdr = false;           // float RGBA instead of 8-bit
    Vector2 fill_from = Vector2(0, 0); // UV units
    Vector2 fill_to = Vector2(1, 0);
    Fill fill = FILL_LINEAR;
    Repeat repeat = REPEAT_NONE;
    bool update_pending = false;

protected:
    static void _bind_methods();

public:
    void set_gradient(const Ref<Gradient> &p_gradient);
    Ref<Gradient> get_gradient() const { return gradient; }
    void set_width(int p_width);
    int get_width() const override { return width; }
    void set_height(int p_height);
    int get_height() const override { return height; }
    void set_use_hdr(bool p_enabled);
    bool is_using_hdr() const { return use_hdr; }
    void set_fill(Fill p_fill);
    Fill get_fill() const { return fill; }
    void set_fill_from(const Vector2 &p_from);
    Vector2 get_fill_from() const { return fill_from; }
    void set_fill_to(const Vector2 &p_to);
    Vector2 get_fill_to() const { return fill_to; }
    void set_repeat(Repeat p_repeat);
    Repeat get_repeat() const { return repeat; }

    bool has_alpha() const override { return true; }
    void set_flags(uint32_t p_flags) override;
    uint32_t get_flags() const override { return flags; }
    Ref<Image> get_data() const override;
    bool is_update_pending() const { return update_pending; }

    // The gradient offset of pixel (x, y), folded by the repeat mode.
    float _get_gradient_offset_at(int x, int y) const;
    void _queue_update();
    void _update();

    RID get_rid() const override { return texture; }

    GradientTexture2D();
    ~GradientTexture2D() override;
};

VARIANT_ENUM_CAST(GradientTexture2D::Fill)
VARIANT_ENUM_CAST(GradientTexture2D::Repeat)

#endif // VEXEL_CURVE_TEXTURE_H
