#ifndef VEXEL_ASPECT_RATIO_CONTAINER_H
#define VEXEL_ASPECT_RATIO_CONTAINER_H

// AspectRatioContainer: sizes every Control child to a width-to-height ratio taken from the
// container's size by a stretch mode, never below the child's minimum size, and places it by two
// alignments. Children overlap.

#include "scene/gui/container.h"

class AspectRatioContainer : public Container {
    VXCLASS(AspectRatioContainer, Container);

public:
    enum StretchMode : int {
        STRETCH_WIDTH_CONTROLS_HEIGHT,
        STRETCH_HEIGHT_CONTROLS_WIDTH,
        STRETCH_FIT,
        STRETCH_COVER,
    };
    enum AlignMode : int {
        ALIGN_BEGIN,
        ALIGN_CENTER,
        ALIGN_END,
    };

private:
    float ratio = 1.0f;
    StretchMode stretch_mode = STRETCH_FIT;
    AlignMode alignment_horizontal = ALIGN_CENTER;
    AlignMode alignment_vertical = ALIGN_CENTER;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_ratio(float p_ratio);
    float get_ratio() const { return ratio; }
    void set_stretch_mode(StretchMode p_mode);
    StretchMode get_stretch_mode() const { return stretch_mode; }
    void set_alignment_horizontal(AlignMode p_align);
    AlignMode get_alignment_horizontal() const { return alignment_horizontal; }
    void set_alignment_vertical(AlignMode p_align);
    AlignMode get_alignment_vertical() const { return alignment_vertical; }
    Size2 get_minimum_size() const override;
};

VARIANT_ENUM_CAST(AspectRatioContainer::StretchMode);
VARIANT_ENUM_CAST(AspectRatioContainer::AlignMode);

#endif // VEXEL_ASPECT_RATIO_CONTAINER_H
