/*
 * Lays out each child by itself inside the container's whole area. The setters only store a value
 * and queue a sort; the work happens when the sort notification arrives. There a child's size
 * comes from the ratio and the stretch mode, is raised to the child's minimum, and the room left
 * over is turned into an offset by the alignments. No result is carried from one child to the
 * next, so the order of the children does not affect their rectangles.
 */
#include "scene/gui/aspect_ratio_container.h"

#include <cmath>

#include "core/object/class_db.h"

namespace {

// Gives the share of the leftover room that goes before the child: none, half or all of it.
// ALIGN_CENTER has no case of its own and takes the default, as would a value outside the enum.
float align_factor(AspectRatioContainer::AlignMode p_align) {
    switch (p_align) {
        case AspectRatioContainer::ALIGN_BEGIN:
            return 0.0f;
        case AspectRatioContainer::ALIGN_END:
            return 1.0f;
        default:
            return 0.5f;
    }
}

} // namespace

void AspectRatioContainer::set_ratio(float p_ratio) {
    ratio = p_ratio;
    // The ratio is read only while sorting, so without this request the children would keep the
    // rectangles worked out from the old value. The other setters queue a sort for the same
    // reason.
    queue_sort();
}

void AspectRatioContainer::set_stretch_mode(StretchMode p_mode) {
    stretch_mode = p_mode;
    queue_sort();
}

void AspectRatioContainer::set_alignment_horizontal(AlignMode p_align) {
    alignment_horizontal = p_align;
    queue_sort();
}

void AspectRatioContainer::set_alignment_vertical(AlignMode p_align) {
    alignment_vertical = p_align;
    queue_sort();
}

// The ratio plays no part here, so a child sized by it can be larger than the container in some
// stretch modes.
Size2 AspectRatioContainer::get_minimum_size() const {
    return _largest_child_minimum_size();
}

void AspectRatioContainer::_notification(int p_what) {
    if (p_what != NOTIFICATION_SORT_CHILDREN) {
        return;
    }
    const Size2 size = get_size();
    // The setter takes any ratio; one that is not positive (or not a number) would divide by zero
    // or give negative widths, so it gives no growth: the child keeps its minimum size.
    const bool usable_ratio = ratio > 0.0f && std::isfinite(ratio);
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || c->is_set_as_toplevel()) {
            continue; // hidden children are placed too
        }
        Size2 child_size;
        if (usable_ratio) {
            // scale is the child's height and ratio * scale its width, so a mode only has to pick
            // a height. With a 400 x 100 container and ratio 2, width control gives 400 / 2 = 200,
            // a 400 x 200 child; height control gives 200 x 100; fit takes the smaller height, 200
            // x 100; cover takes the larger, 400 x 200.
            float scale = 1.0f;
            switch (stretch_mode) {
                case STRETCH_WIDTH_CONTROLS_HEIGHT:
                    scale = size.x / ratio;
                    break;
                case STRETCH_HEIGHT_CONTROLS_WIDTH:
                    scale = size.y;
                    break;
                case STRETCH_FIT:
                    scale = MIN(size.x / ratio, size.y);
                    break;
                case STRETCH_COVER:
                    scale = MAX(size.x / ratio, size.y);
                    break;
            }
            child_size = Size2(ratio * scale, scale);
        }
        // The minimum wins over the ratio, one axis at a time: a 200 x 100 result with a minimum
        // of 250 x 50 becomes 250 x 100.
        const Size2 minsize = c->get_combined_minimum_size();
        child_size.x = MAX(child_size.x, minsize.x);
        child_size.y = MAX(child_size.y, minsize.y);
        // The leftover room is negative when the child is larger than the container. A 400 x 200
        // child in 400 x 100 leaves -100 vertically, so centring puts it at y = -50 and it sticks
        // out equally above and below.
        const Point2 ofs((size.x - child_size.x) * align_factor(alignment_horizontal),
                         (size.y - child_size.y) * align_factor(alignment_vertical));
        fit_child_in_rect(c, Rect2(ofs, child_size));
    }
}

void AspectRatioContainer::_bind_methods() {
    const StringName cls = "AspectRatioContainer";
    ClassDB::bind_method("set_ratio", &AspectRatioContainer::set_ratio);
    ClassDB::bind_method("get_ratio", &AspectRatioContainer::get_ratio);
    ClassDB::bind_method("set_stretch_mode", &AspectRatioContainer::set_stretch_mode);
    ClassDB::bind_method("get_stretch_mode", &AspectRatioContainer::get_stretch_mode);
    ClassDB::bind_method("set_alignment_horizontal", &AspectRatioContainer::set_alignment_horizontal);
    ClassDB::bind_method("get_alignment_horizontal", &AspectRatioContainer::get_alignment_horizontal);
    ClassDB::bind_method("set_alignment_vertical", &AspectRatioContainer::set_alignment_vertical);
    ClassDB::bind_method("get_alignment_vertical", &AspectRatioContainer::get_alignment_vertical);
    // The range is a hint for editing the property; set_ratio itself does not clamp.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ratio", PROPERTY_HINT_RANGE, "0.001,10.0,0.0001,or_greater"),
                          "set_ratio", "get_ratio");
    // The hint names follow the order of the enum, so a name's position is the stored value.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "stretch_mode", PROPERTY_HINT_ENUM,
                                       "Width controls height,Height controls width,Fit,Cover"),
                          "set_stretch_mode", "get_stretch_mode");
    ClassDB::add_property_group(cls, "Alignment", "alignment_");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "alignment_horizontal", PROPERTY_HINT_ENUM, "Begin,Center,End"),
                          "set_alignment_horizontal", "get_alignment_horizontal");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "alignment_vertical", PROPERTY_HINT_ENUM, "Begin,Center,End"),
                          "set_alignment_vertical", "get_alignment_vertical");
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_WIDTH_CONTROLS_HEIGHT", STRETCH_WIDTH_CONTROLS_HEIGHT);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_HEIGHT_CONTROLS_WIDTH", STRETCH_HEIGHT_CONTROLS_WIDTH);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_FIT", STRETCH_FIT);
    ClassDB::bind_integer_constant(cls, "StretchMode", "STRETCH_COVER", STRETCH_COVER);
    ClassDB::bind_integer_constant(cls, "AlignMode", "ALIGN_BEGIN", ALIGN_BEGIN);
    ClassDB::bind_integer_constant(cls, "AlignMode", "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(cls, "AlignMode", "ALIGN_END", ALIGN_END);
}
