/*
 * Places visible child controls one after another along a main axis and starts a new line where
 * the next one would not fit. _resort goes over the children twice: the first pass fixes the lines
 * and their totals from minimum sizes, the second stretches and positions the children from those
 * totals. It leaves the extent across the lines in cached_size, which get_minimum_size reports, so
 * that half of the minimum size is known only after a sort.
 */
#include "scene/gui/flow_container.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/templates/local_vector.h"

namespace {

// Null for nodes that take no part in the flow. Both passes of _resort go through this one test,
// which keeps child_sizes in step with the children placed.
Control *flowing_child(Node *p_node) {
    Control *c = Object::cast_to<Control>(p_node);
    if (!c || !c->is_visible() || c->is_set_as_toplevel()) {
        return nullptr;
    }
    return c;
}

// Totals of one line from the first pass. free_length and stretch_total together decide how much
// an expanding child grows in the second.
struct Line {
    int child_count = 0;
    int thickness = 0;
    int length = 0;
    int free_length = 0;
    float stretch_total = 0.0f;
};

} // namespace

void FlowContainer::_resort() {
    if (!is_visible_in_tree()) {
        return; // the cached values keep what the last sort left
    }
    const int hsep = get_constant("hseparation");
    const int vsep = get_constant("vseparation");
    const int main_sep = vertical ? vsep : hsep;
    const int cross_sep = vertical ? hsep : vsep;
    const int length = truncate_to<int>(vertical ? get_rect().size.height : get_rect().size.width);
    const int main_expand_axis = vertical ? 1 : 0;

    // Sizes as (main, cross), truncated once so that both passes use the same numbers.
    LocalVector<Point2i> child_sizes;
    LocalVector<Line> lines;
    int main_ofs = 0;
    Line line;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = flowing_child(get_child(i));
        if (!c) {
            continue;
        }
        const Size2 ms = c->get_combined_minimum_size();
        const Point2i size = vertical ? Point2i(truncate_to<int>(ms.height), truncate_to<int>(ms.width)) : Point2i(truncate_to<int>(ms.width), truncate_to<int>(ms.height));
        if (line.child_count > 0) {
            main_ofs += main_sep;
        }
        // No look at the child count: a first child longer than the container closes an empty line.
        if (main_ofs + size.x > length) {
            // main_ofs already holds the separation added for the child that did not fit, so it is
            // taken back. With length 100, separation 4 and three children of 40, the third would
            // end at 128; the line closes with length 84 and free length 16.
            line.length = main_ofs - main_sep;
            line.free_length = length - line.length;
            lines.push_back(line);
            line = Line();
            main_ofs = 0;
        }
        line.thickness = MAX(line.thickness, size.y);
        const int flags = main_expand_axis ? c->get_v_size_flags() : c->get_h_size_flags();
        if (flags & SIZE_EXPAND) {
            line.stretch_total += c->get_stretch_ratio();
        }
        main_ofs += size.x;
        child_sizes.push_back(size);
        line.child_count++;
    }
    // The line still open is recorded even when there are no children, so lines has a last element
    // to read below.
    line.length = main_ofs;
    line.free_length = length - main_ofs;
    lines.push_back(line);

    int cross_ofs = 0;
    int line_index = 0;
    int in_line = 0;
    int placed = 0;
    main_ofs = 0;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = flowing_child(get_child(i));
        if (!c) {
            continue;
        }
        Point2i size = child_sizes[placed++];
        // Skips the empty lines a too-long first child leaves before it.
        while (in_line >= lines[line_index].child_count && line_index + 1 < int(lines.size())) {
            cross_ofs += lines[line_index].thickness + cross_sep;
            line_index++;
            in_line = 0;
            main_ofs = 0;
        }
        const Line &current = lines[line_index];
        const int cross_flags = vertical ? c->get_h_size_flags() : c->get_v_size_flags();
        if (cross_flags & (SIZE_FILL | SIZE_SHRINK_CENTER | SIZE_SHRINK_END)) {
            size.y = current.thickness;
        }
        const int main_flags = vertical ? c->get_v_size_flags() : c->get_h_size_flags();
        // Ratios that add up to 0 give no growth rather than a division by zero.
        if ((main_flags & SIZE_EXPAND) && current.stretch_total > 0.0f) {
            // Free length 16 shared by ratios 1 and 2 adds 5 and 10; truncation leaves the last
            // pixel unused.
            size.x += truncate_to<int>(current.free_length * c->get_stretch_ratio() / current.stretch_total);
        }
        const Rect2 rect = vertical ? Rect2(cross_ofs, main_ofs, size.y, size.x) : Rect2(main_ofs, cross_ofs, size.x, size.y);
        fit_child_in_rect(c, rect);
        main_ofs += size.x + main_sep;
        in_line++;
    }
    cached_size = cross_ofs + lines[lines.size() - 1].thickness;
    sorted_line_count = int(lines.size());
}

// Along the main axis the longest child is enough, since the others can wrap to further lines.
Size2 FlowContainer::get_minimum_size() const {
    int longest = 0;
    bool any = false;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = flowing_child(get_child(i));
        if (!c) {
            continue;
        }
        any = true;
        const Size2 ms = c->get_combined_minimum_size();
        longest = MAX(longest, truncate_to<int>(vertical ? ms.height : ms.width));
    }
    if (!any) {
        return Size2();
    }
    return vertical ? Size2(cached_size, longest) : Size2(longest, cached_size);
}

void FlowContainer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_SORT_CHILDREN:
            _resort();
            // Comes after _resort because get_minimum_size reads the cached_size it has just
            // written.
            minimum_size_changed();
            break;
        case NOTIFICATION_THEME_CHANGED:
            minimum_size_changed();
            break;
        case NOTIFICATION_TRANSLATION_CHANGED:
            queue_sort();
            break;
    }
}

void FlowContainer::_bind_methods() {
    ClassDB::bind_method("get_line_count", &FlowContainer::get_line_count);
}
