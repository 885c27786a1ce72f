/*
 * Holds the settings of a textured value display and declares the steps that draw it. The public
 * setters change the private fields, and the drawing helpers read them when a draw notification
 * arrives, so no computed geometry is kept between draws. The textures may be null, and a missing
 * one is skipped in drawing.
 */
#ifndef VEXEL_TEXTURE_PROGRESS_H
#define VEXEL_TEXTURE_PROGRESS_H

// TextureProgress: a Range shown with textures: an under texture, the part of a progress texture
// that the value reveals (linear, bilinear from the middle, or a radial wedge), and an over
// texture, each with its own tint, optionally stretched to the control as nine-patches.

#include "scene/gui/range.h"
#include "scene/resources/texture.h"

class TextureProgress : public Range {
    VXCLASS(TextureProgress, Range);

public:
    // The numbers are exposed through the integer fill_mode property and the bound constants, so
    // add new modes just before FILL_MODE_MAX, which is the bound set_fill_mode checks against.
    enum FillMode {
        FILL_LEFT_TO_RIGHT,
        FILL_RIGHT_TO_LEFT,
        FILL_TOP_TO_BOTTOM,
        FILL_BOTTOM_TO_TOP,
        FILL_CLOCKWISE,
        FILL_COUNTER_CLOCKWISE,
        FILL_BILINEAR_LEFT_AND_RIGHT,
        FILL_BILINEAR_TOP_AND_BOTTOM,
        FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE,
        FILL_MODE_MAX,
    };

private:
    Ref<Texture> under;
    Ref<Texture> progress;
    Ref<Texture> over;
    // Kept from 0 to FILL_MODE_MAX - 1 by its setter.
    int mode = FILL_LEFT_TO_RIGHT;
    Point2 progress_offset;
    // In degrees from 0 to 360 with both ends allowed; 0 points up.
    float rad_init_angle = 0.0f;
    // The sweep shown at a ratio of 1, in degrees from 0 to 360.
    float rad_max_degrees = 360.0f;
    // In progress texture pixels from its middle. It is stored unclamped and limited to the
    // texture by _radial_center_ratio.
    Point2 rad_center_off;
    bool nine_patch_stretch = false;
    // Indexed by Margin. The sizes count as texture pixels and as control units alike, so the
    // borders keep their scale.
    int stretch_margin[4] = {0, 0, 0, 0};
    Color tint_under = Color(1, 1, 1, 1);
    Color tint_progress = Color(1, 1, 1, 1);
    Color tint_over = Color(1, 1, 1, 1);

    static bool is_radial(int p_mode);
    Point2 _radial_center_ratio() const;
    // Takes turns from -1 to 2, as it wraps once at most.
    Point2 _turn_to_uv(float p_turn) const;
    void _draw_nine_patch_fill(const Ref<Texture> &p_texture, int p_mode, double p_ratio, const Color &p_modulate);
    void _draw_radial_fill(double p_ratio);
    void _draw_layer(const Ref<Texture> &p_texture, const Color &p_tint);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_under_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_under_texture() const { return under; }
    void set_progress_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_progress_texture() const { return progress; }
    void set_over_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_over_texture() const { return over; }
    void set_fill_mode(int p_fill);
    int get_fill_mode() const { return mode; }
    void set_tint_under(const Color &p_tint);
    Color get_tint_under() const { return tint_under; }
    void set_tint_progress(const Color &p_tint);
    Color get_tint_progress() const { return tint_progress; }
    void set_tint_over(const Color &p_tint);
    Color get_tint_over() const { return tint_over; }
    void set_texture_progress_offset(const Point2 &p_offset);
    Point2 get_texture_progress_offset() const { return progress_offset; }
    void set_radial_initial_angle(float p_angle);
    float get_radial_initial_angle() const { return rad_init_angle; }
    void set_fill_degrees(float p_degrees);
    float get_fill_degrees() const { return rad_max_degrees; }
    void set_radial_center_offset(const Point2 &p_offset);
    Point2 get_radial_center_offset() const { return rad_center_off; }
    void set_stretch_margin(Margin p_margin, int p_size);
    int get_stretch_margin(Margin p_margin) const;
    void set_nine_patch_stretch(bool p_stretch);
    bool get_nine_patch_stretch() const { return nine_patch_stretch; }
    Size2 get_minimum_size() const override;

    TextureProgress();
};

#endif // VEXEL_TEXTURE_PROGRESS_H
