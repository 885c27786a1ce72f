#ifndef VEXEL_NINE_PATCH_RECT_H
#define VEXEL_NINE_PATCH_RECT_H

// NinePatchRect: a texture (or a region of it) stretched over the control as a nine-patch. Four
// patch margins cut the corners, which keep their size; the canvas back end does the cutting from
// the one command sent. The minimum size is the sum of opposite margins.

#include "scene/gui/control.h"
#include "scene/resources/texture.h"

class NinePatchRect : public Control {
    VXCLASS(NinePatchRect, Control);

public:
    enum AxisStretchMode : int {
        AXIS_STRETCH_MODE_STRETCH,
        AXIS_STRETCH_MODE_TILE,
        AXIS_STRETCH_MODE_TILE_FIT,
    };

private:
    bool draw_center = true;
    int margin[4] = {0, 0, 0, 0};
    Rect2 region_rect;
    Ref<Texture> texture;
    AxisStretchMode axis_h = AXIS_STRETCH_MODE_STRETCH;
    AxisStretchMode axis_v = AXIS_STRETCH_MODE_STRETCH;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_patch_margin(Margin p_margin, int p_size);
    int get_patch_margin(Margin p_margin) const;
    void set_region_rect(const Rect2 &p_region);
    Rect2 get_region_rect() const { return region_rect; }
    void set_draw_center(bool p_enabled);
    bool is_draw_center_enabled() const { return draw_center; }
    void set_h_axis_stretch_mode(AxisStretchMode p_mode);
    AxisStretchMode get_h_axis_stretch_mode() const { return axis_h; }
    void set_v_axis_stretch_mode(AxisStretchMode p_mode);
    AxisStretchMode get_v_axis_stretch_mode() const { return axis_v; }
    Size2 get_minimum_size() const override;
    String get_configuration_warning() const override;

    NinePatchRect();
};

VARIANT_ENUM_CAST(NinePatchRect::AxisStretchMode);

#endif // VEXEL_NINE_PATCH_RECT_H
