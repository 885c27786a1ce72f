#include "scene/gui/grid_container.h"

#include <cmath>
#include <map>
#include <set>

#include "core/math/truncate.h"
#include "core/object/class_db.h"

namespace {

// Children placed in a cell: visible in the tree and not top level (both passes use the same test,
// so a child keeps its row and column between them).
Control *placed_child(Node *p_node) {
    Control *c = Object::cast_to<Control>(p_node);
    if (!c || !c->is_visible_in_tree() || c->is_set_as_toplevel()) {
        return nullptr;
    }
    return c;
}

int recorded(const std::map<int, int> &p_sizes, int p_index) {
    const auto it = p_sizes.find(p_index);
    return it == p_sizes.end() ? 0 : it->second;
}

// The first child of a line records its own size, later ones only a larger one.
void record_line(std::map<int, int> &r_sizes, int p_index, int p_size) {
    const auto it = r_sizes.find(p_index);
    if (it == r_sizes.end()) {
        r_sizes[p_index] = p_size;
    } else if (p_size > it->second) {
        it->second = p_size;
    }
}

// The expanded lines of one axis: those listed, and the lines [first_empty, end) past the last
// placed child (columns without a child, of minimum size 0). The empty ones are kept as a range so
// that a grid of a billion columns lays out as fast as one of a few.
struct ExpandedLines {
    std::set<int> listed;
    int first_empty = 0;
    int end = 0;

    bool has(int p_index) const { return listed.count(p_index) || (p_index >= first_empty && p_index < end); }
    int64_t count() const { return int64_t(listed.size()) + MAX(end - first_empty, 0); }
};

// Drops, one at a time, the expanded line with the largest minimum (the lowest index among equals)
// while any expanded line asks for more than an even share of the free space. The empty lines come
// after every listed one and ask for 0: once one of them is the line to drop, every later turn
// drops another (the free space does not change), so they go together.
void drop_lines_that_cannot_expand(ExpandedLines &r_expanded, const std::map<int, int> &p_sizes, float &r_free) {
    while (r_expanded.count() > 0) {
        const float share = r_free / float(r_expanded.count());
        const bool has_empty = r_expanded.first_empty < r_expanded.end;
        bool any_larger = has_empty && 0 > share;
        bool candidate_listed = false;
        int candidate = 0;
        for (int index : r_expanded.listed) {
            const int size = recorded(p_sizes, index);
            if (!candidate_listed || size > recorded(p_sizes, candidate)) {
                candidate = index;
                candidate_listed = true;
            }
            if (size > share) {
                any_larger = true;
            }
        }
        if (!any_larger) {
            return;
        }
        if (!candidate_listed || (has_empty && recorded(p_sizes, candidate) < 0)) {
            r_expanded.first_empty = r_expanded.end;
            continue;
        }
        r_free -= recorded(p_sizes, candidate);
        r_expanded.listed.erase(candidate);
    }
}

} // namespace

GridContainer::GridContainer() {
    set_mouse_filter(MOUSE_FILTER_PASS);
}

void GridContainer::set_columns(int p_columns) {
    ERR_FAIL_COND(p_columns < 1);
    columns = p_columns;
    queue_sort();
    minimum_size_changed();
}

void GridContainer::_notification(int p_what) {
    if (p_what == NOTIFICATION_THEME_CHANGED) {
        minimum_size_changed();
        return;
    }
    if (p_what != NOTIFICATION_SORT_CHILDREN) {
        return;
    }
    std::map<int, int> col_minw; // column -> its widest child
    std::map<int, int> row_minh; // row -> its tallest child
    ExpandedLines col_expanded;
    ExpandedLines row_expanded;
    const int hsep = get_constant("hseparation");
    const int vsep = get_constant("vseparation");
    // The separations count every child node, placed or not.
    const int child_count = get_child_count();
    const int max_col = MIN(child_count, columns);
    const int max_row = truncate_to<int>(std::ceil(float(child_count) / float(columns)));

    int placed = 0;
    for (int i = 0; i < child_count; i++) {
        Control *c = placed_child(get_child(i));
        if (!c) {
            continue;
        }
        const int row = placed / columns;
        const int col = placed % columns;
        placed++;
        const Size2 ms = c->get_combined_minimum_size();
        record_line(col_minw, col, truncate_to<int>(ms.width));
        record_line(row_minh, row, truncate_to<int>(ms.height));
        if (c->get_h_size_flags() & SIZE_EXPAND) {
            col_expanded.listed.insert(col);
        }
        if (c->get_v_size_flags() & SIZE_EXPAND) {
            row_expanded.listed.insert(row);
        }
    }
    // Columns with no child take the space a missing child would have asked for.
    col_expanded.first_empty = placed;
    col_expanded.end = columns;

    Size2 remaining = get_size();
    for (const auto &entry : col_minw) {
        if (!col_expanded.has(entry.first)) {
            remaining.width -= entry.second;
        }
    }
    for (const auto &entry : row_minh) {
        if (!row_expanded.has(entry.first)) {
            remaining.height -= entry.second;
        }
    }
    remaining.height -= float(vsep) * MAX(max_row - 1, 0);
    remaining.width -= float(hsep) * MAX(max_col - 1, 0);

    drop_lines_that_cannot_expand(col_expanded, col_minw, remaining.width);
    drop_lines_that_cannot_expand(row_expanded, row_minh, remaining.height);

    const int64_t ec = col_expanded.count();
    const int64_t er = row_expanded.count();
    const int col_expand = ec > 0 ? truncate_to<int>(remaining.width / float(ec)) : 0;
    int col_extra = ec > 0 ? truncate_to<int>(remaining.width - double(ec) * col_expand) : 0;
    const int row_expand = er > 0 ? truncate_to<int>(remaining.height / float(er)) : 0;
    int row_extra = er > 0 ? truncate_to<int>(remaining.height - double(er) * row_expand) : 0;

    // The leftover pixels widen the lowest expanded columns and rows by one each.
    int col_extra_end = 0;
    for (int i = 0; i < max_col && col_extra != 0; i++) {
        if (col_expanded.has(i)) {
            col_extra_end = i + 1;
            col_extra--;
        }
    }
    int row_extra_end = 0;
    for (int i = 0; i < max_row && row_extra != 0; i++) {
        if (row_expanded.has(i)) {
            row_extra_end = i + 1;
            row_extra--;
        }
    }

    int col_ofs = 0;
    int row_ofs = 0;
    placed = 0;
    for (int i = 0; i < child_count; i++) {
        Control *c = placed_child(get_child(i));
        if (!c) {
            continue;
        }
        const int row = placed / columns;
        const int col = placed % columns;
        placed++;
        if (col == 0) {
            col_ofs = 0;
            if (row > 0) {
                const bool prev_expanded = row_expanded.has(row - 1);
                row_ofs += (prev_expanded ? row_expand : recorded(row_minh, row - 1)) + vsep;
                if (prev_expanded && row - 1 < row_extra_end) {
                    row_ofs += 1;
                }
            }
        }
        const bool col_is_expanded = col_expanded.has(col);
        const bool row_is_expanded = row_expanded.has(row);
        Size2 cell(col_is_expanded ? col_expand : recorded(col_minw, col),
                   row_is_expanded ? row_expand : recorded(row_minh, row));
        if (col_is_expanded && col < col_extra_end) {
            cell.width += 1;
        }
        if (row_is_expanded && row < row_extra_end) {
            cell.height += 1;
        }
        fit_child_in_rect(c, Rect2(Point2(col_ofs, row_ofs), cell));
        col_ofs = truncate_to<int>(double(hsep) + cell.width + col_ofs);
    }
}

Size2 GridContainer::get_minimum_size() const {
    std::map<int, int> col_minw;
    std::map<int, int> row_minh;
    const int hsep = get_constant("hseparation");
    const int vsep = get_constant("vseparation");
    int max_row = 0;
    int max_col = 0;
    int counted = 0;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || !c->is_visible()) {
            continue; // the own flag only: parents and top-level state are not consulted here
        }
        const int row = counted / columns;
        const int col = counted % columns;
        counted++;
        const Size2 ms = c->get_combined_minimum_size();
        record_line(col_minw, col, truncate_to<int>(ms.width));
        record_line(row_minh, row, truncate_to<int>(ms.height));
        max_col = MAX(col, max_col);
        max_row = MAX(row, max_row);
    }
    Size2 ms;
    for (const auto &entry : col_minw) {
        ms.width += entry.second;
    }
    for (const auto &entry : row_minh) {
        ms.height += entry.second;
    }
    ms.width += float(hsep) * max_col;
    ms.height += float(vsep) * max_row;
    return ms;
}

void GridContainer::_bind_methods() {
    ClassDB::bind_method("set_columns", &GridContainer::set_columns);
    ClassDB::bind_method("get_columns", &GridContainer::get_columns);
    ClassDB::add_property("GridContainer", PropertyInfo(Variant::INT, "columns", PROPERTY_HINT_RANGE, "1,1024,1"),
                          "set_columns", "get_columns");
}
