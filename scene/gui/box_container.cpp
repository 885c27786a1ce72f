/*
 * Arranges visible children in one row or column. get_minimum_size adds up the children's minimums
 * and the separations; _resort starts from the same minimums, shares any spare length among the
 * expanding children by their stretch ratios, and then places everything in child order. If
 * nothing stretches, the alignment decides where the spare length goes. Both methods cut sizes to
 * whole pixels in the same way, so their sums agree.
 */
#include "scene/gui/box_container.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/templates/map.h"
#include "scene/gui/label.h"
#include "scene/gui/margin_container.h"

BoxContainer::BoxContainer(bool p_vertical) : vertical(p_vertical) {
    set_mouse_filter(MOUSE_FILTER_PASS);
}

namespace {

// Sizes and offsets as 64-bit integers: children as wide as the int range still add up.
struct MinSizeCache {
    int64_t min_size = 0;
    // Starts as the child's expand flag and turns false once the child has to fall back to its
    // minimum.
    bool will_stretch = false;
    int64_t final_size = 0;
};

} // namespace

// Works in three passes: collect the minimums, share out the spare length, place the children.
// length runs along the box and thickness across it, so the same code serves both directions.
void BoxContainer::_resort() {
    const Size2i new_size = Size2i(truncate_to<int>(get_size().width), truncate_to<int>(get_size().height));
    const int length = vertical ? new_size.height : new_size.width;
    const int thickness = vertical ? new_size.width : new_size.height;
    const int sep = get_constant("separation");

    Map<Control *, MinSizeCache> min_size_cache;
    int children_count = 0;
    int64_t stretch_min = 0;
    int64_t stretch_avail = 0;
    float stretch_ratio_total = 0;
    // Each pass uses this one test, so they all see the same children and idx below matches
    // children_count.
    const auto counted = [](Node *p_node) -> Control * {
        Control *c = Object::cast_to<Control>(p_node);
        return c && c->is_visible_in_tree() && !c->is_set_as_toplevel() ? c : nullptr;
    };
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = counted(get_child(i));
        if (!c) {
            continue;
        }
        const Size2 size = c->get_combined_minimum_size();
        MinSizeCache msc;
        msc.min_size = vertical ? truncate_to<int>(size.height) : truncate_to<int>(size.width);
        msc.will_stretch = ((vertical ? c->get_v_size_flags() : c->get_h_size_flags()) & SIZE_EXPAND) != 0;
        if (msc.will_stretch) {
            stretch_avail += msc.min_size;
            stretch_ratio_total += c->get_stretch_ratio();
        }
        stretch_min += msc.min_size;
        // Children that do not stretch are finished here; only stretching ones get another size
        // later.
        msc.final_size = msc.min_size;
        min_size_cache[c] = msc;
        children_count++;
    }
    if (children_count == 0) {
        return;
    }

    // There is one separation fewer than there are children. The product is taken in 64 bits so
    // that it cannot overflow an int.
    const int64_t stretch_max = length - int64_t(children_count - 1) * sep;
    int64_t stretch_diff = stretch_max - stretch_min;
    // When the minimums do not fit there is nothing to share, and the alignment offset below is
    // zero too.
    if (stretch_diff < 0) {
        stretch_diff = 0;
    }
    // The stretching children share their own minimums plus the spare length, so the ratios apply
    // to whole sizes and not just to the extra.
    stretch_avail += stretch_diff;

    const bool has_stretched = stretch_ratio_total > 0;
    // Each failed round takes one child out of the sharing, so the loop ends. With length 300,
    // separation 10 and minimums 50 (fixed), 40 and 120 (both ratio 1), 230 is shared: 115 each,
    // too little for the last. It keeps 120, and the next round gives the remaining 110 to the
    // other: 50 + 110 + 120 + 20 = 300.
    while (stretch_ratio_total > 0) {
        bool refit_successful = true;
        float error = 0; // the fractions truncated so far, handed out a pixel at a time
        for (int i = 0; i < get_child_count(); i++) {
            Control *c = counted(get_child(i));
            if (!c) {
                continue;
            }
            ERR_FAIL_COND(!min_size_cache.has(c));
            MinSizeCache &msc = min_size_cache[c];
            if (!msc.will_stretch) {
                continue;
            }
            const float final_pixel_size = float(stretch_avail) * c->get_stretch_ratio() / stretch_ratio_total;
            error += final_pixel_size - truncate_to<int>(final_pixel_size);
            if (final_pixel_size < float(msc.min_size)) {
                // Below its minimum: it keeps the minimum and the rest is shared again.
                msc.will_stretch = false;
                stretch_ratio_total -= c->get_stretch_ratio();
                refit_successful = false;
                stretch_avail -= msc.min_size;
                msc.final_size = msc.min_size;
                break;
            }
            msc.final_size = truncate_to<int>(final_pixel_size);
            // Sharing 102 pixels equally among four children gives 25.5 each, and this step makes
            // them 25, 26, 25 and 26 instead of losing two pixels.
            if (error >= 1) {
                msc.final_size += 1;
                error -= 1;
            }
        }
        if (refit_successful) {
            break;
        }
    }

    int64_t ofs = 0;
    // Stretching children use up the spare length, so alignment counts only without them. Two
    // 50-pixel children with separation 10 in a length of 200 leave 90: centring starts at 45 and
    // end alignment at 90.
    if (!has_stretched) {
        switch (align) {
            case ALIGN_BEGIN:
                break;
            case ALIGN_CENTER:
                ofs = stretch_diff / 2;
                break;
            case ALIGN_END:
                ofs = stretch_diff;
                break;
        }
    }

    bool first = true;
    int idx = 0;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = counted(get_child(i));
        if (!c) {
            continue;
        }
        const MinSizeCache &msc = min_size_cache[c];
        if (first) {
            first = false;
        } else {
            ofs += sep;
        }
        const int64_t from = ofs;
        int64_t to = ofs + msc.final_size;
        if (msc.will_stretch && idx == children_count - 1) {
            to = length; // the last stretching child takes up what rounding left
        }
        const int64_t size = to - from;
        const Rect2 rect = vertical ? Rect2(0, float(from), thickness, float(size))
                                    : Rect2(float(from), 0, float(size), thickness);
        fit_child_in_rect(c, rect);
        ofs = to;
        idx++;
    }
}

// Adds up along the box and takes the largest across it. Children of 30 x 20 and 50 x 10 in a row
// with separation 4 need 84 x 20.
Size2 BoxContainer::get_minimum_size() const {
    int64_t minimum_width = 0; // 64-bit, so that children as wide as the int range still add up
    int64_t minimum_height = 0;
    const int sep = get_constant("separation");
    bool first = true;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        // Tests the child's own visibility, not that of the whole tree, so a box inside a hidden
        // parent still reports the size it will need.
        if (!c || c->is_set_as_toplevel() || !c->is_visible()) {
            continue;
        }
        const Size2 size = c->get_combined_minimum_size();
        const Size2i size_i(truncate_to<int>(size.width), truncate_to<int>(size.height));
        if (vertical) {
            minimum_width = MAX(minimum_width, int64_t(size_i.width));
            minimum_height += int64_t(size_i.height) + (first ? 0 : sep);
        } else {
            minimum_height = MAX(minimum_height, int64_t(size_i.height));
            minimum_width += int64_t(size_i.width) + (first ? 0 : sep);
        }
        first = false;
    }
    return Size2(float(minimum_width), float(minimum_height));
}

void BoxContainer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_SORT_CHILDREN:
            _resort();
            break;
        case NOTIFICATION_THEME_CHANGED:
            // The separation comes from the theme and is part of the minimum size.
            minimum_size_changed();
            break;
    }
}

void BoxContainer::set_alignment(AlignMode p_align) {
    align = p_align;
    // Runs the layout directly, so the children are placed before the setter returns.
    _resort();
}

// Adds an empty control that expands along the box and pushes its neighbours apart. Once it
// stretches, the box's alignment no longer has any effect.
void BoxContainer::add_spacer(bool p_begin) {
    Control *c = memnew(Control);
    c->set_mouse_filter(MOUSE_FILTER_PASS);
    if (vertical) {
        c->set_v_size_flags(SIZE_EXPAND_FILL);
    } else {
        c->set_h_size_flags(SIZE_EXPAND_FILL);
    }
    add_child(c);
    if (p_begin) {
        // add_child puts the spacer last, so a leading one has to be moved.
        move_child(c, 0);
    }
}

void BoxContainer::_bind_methods() {
    ClassDB::bind_method("add_spacer", &BoxContainer::add_spacer);
    ClassDB::bind_method("get_alignment", &BoxContainer::get_alignment);
    ClassDB::bind_method("set_alignment", &BoxContainer::set_alignment);
    const StringName box = "BoxContainer";
    ClassDB::bind_integer_constant(box, StringName(), "ALIGN_BEGIN", ALIGN_BEGIN);
    ClassDB::bind_integer_constant(box, StringName(), "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(box, StringName(), "ALIGN_END", ALIGN_END);
    ClassDB::add_property(box, PropertyInfo(Variant::INT, "alignment", PROPERTY_HINT_ENUM, "Begin,Center,End"),
                          "set_alignment", "get_alignment");
}

// Stacks a label above the control. The control becomes a child of the margin container, not of
// the box itself.
void VBoxContainer::add_captioned_child(const String &p_caption, Control *p_control, bool p_expand) {
    Label *caption = memnew(Label);
    caption->set_text(p_caption);
    add_child(caption);
    MarginContainer *margins = memnew(MarginContainer);
    // Overrides the theme's left margin, so that this margin does not indent the control.
    margins->add_constant_override("margin_left", 0);
    margins->add_child(p_control);
    add_child(margins);
    if (p_expand) {
        // The flag goes on the margin container because _resort looks only at the box's direct
        // children; on p_control it would not make the box give more height.
        margins->set_v_size_flags(SIZE_EXPAND_FILL);
    }
}
