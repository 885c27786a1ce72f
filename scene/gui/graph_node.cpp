/*
 * Stacks a node's child controls as rows, draws its frame, title and port icons, and turns mouse
 * presses into signals the owner may act on. Slot records, keyed by row index, say which sides of
 * a row carry a port. Slot edits and layout mark the port cache stale, and the next port query
 * rebuilds it from the rows' current sizes. Layout also leaves the row centres that drawing uses
 * to place icons, and drawing leaves the close button's rectangle that input tests. So sorting
 * comes before drawing, and drawing before a press on the close button can count.
 */
#include "scene/gui/graph_node.h"

#include <vector>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/os/input_event.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

namespace {

// Shared by _set, _get and _get_property_list, so that the names listed are the ones parsed back.
const char *const SLOT_PREFIX = "slot/";

// The six plain fields; the custom icons play no part in whether a record is empty.
bool is_empty_slot(bool p_enable_left, int p_type_left, const Color &p_color_left, bool p_enable_right,
                   int p_type_right, const Color &p_color_right) {
    // White, type 0 and disabled are also what the slot getters answer for a row without a record,
    // so leaving such a record out changes no answer.
    const Color white(1, 1, 1, 1);
    return !p_enable_left && p_type_left == 0 && p_color_left == white && !p_enable_right && p_type_right == 0 &&
           p_color_right == white;
}

// A missing theme resource counts as zero here and in the two helpers below, so layout and drawing
// need no null checks for sizes and margins.
float margin_of(const Ref<StyleBox> &p_style, Margin p_margin) {
    return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

Size2 minimum_of(const Ref<StyleBox> &p_style) {
    return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

Size2 size_of(const Ref<Texture> &p_texture) {
    return p_texture.is_valid() ? Size2(p_texture->get_width(), p_texture->get_height()) : Size2();
}

} // namespace

GraphNode::GraphNode() {
    // A node takes the mouse over it; the GraphEdit turns this to pass when it adopts the node.
    set_mouse_filter(MOUSE_FILTER_STOP);
}

// Decides what counts as a row: a Control child that is not set as toplevel. Other children get
// null and take no row index. Visibility is not tested here; callers that care test it themselves.
Control *GraphNode::_row(Node *p_child) {
    Control *c = Object::cast_to<Control>(p_child);
    return c && !c->is_set_as_toplevel() ? c : nullptr;
}

// -- Slots -------------------------------------------------------------------------------------------

void GraphNode::_slot_changed(int p_idx) {
    // The redraw is queued and the cache marked stale before the signal goes out, so a
    // "slot_updated" handler that asks for port positions already gets the new ones.
    update();
    ports_dirty = true;
    (void)emit_signal("slot_updated", p_idx);
}

// Replaces the whole record of a row; the row itself need not exist yet. Both custom icons are
// overwritten too, so a null icon brings back the theme's port icon for that side.
void GraphNode::set_slot(int p_idx, bool p_enable_left, int p_type_left, const Color &p_color_left,
                         bool p_enable_right, int p_type_right, const Color &p_color_right,
                         const Ref<Texture> &p_custom_left, const Ref<Texture> &p_custom_right) {
    ERR_FAIL_COND_MSG(p_idx < 0, vformat("Cannot set slot with p_idx (%d) lesser than zero.", p_idx));
    // A record with nothing but defaults is kept as no record at all, which keeps slot_info down
    // to the rows that differ from the defaults when they come through here.
    if (is_empty_slot(p_enable_left, p_type_left, p_color_left, p_enable_right, p_type_right, p_color_right)) {
        slot_info.erase(p_idx);
        return;
    }
    Slot s;
    s.enable_left = p_enable_left;
    s.type_left = p_type_left;
    s.color_left = p_color_left;
    s.enable_right = p_enable_right;
    s.type_right = p_type_right;
    s.color_right = p_color_right;
    s.custom_icon_left = p_custom_left;
    s.custom_icon_right = p_custom_right;
    slot_info[p_idx] = s;
    _slot_changed(p_idx);
}

// Clearing a row without a record is harmless. Ports of later rows move down in number once the
// cache is rebuilt.
void GraphNode::clear_slot(int p_idx) {
    slot_info.erase(p_idx);
    update();
    ports_dirty = true;
}

void GraphNode::clear_all_slots() {
    slot_info.clear();
    update();
    ports_dirty = true;
}

// A row without a record reads as disabled. The type and colour getters below follow the same
// pattern with 0 and white, so any index may be asked, even a negative one.
bool GraphNode::is_slot_enabled_left(int p_idx) const {
    const auto it = slot_info.find(p_idx);
    return it != slot_info.end() && it->second.enable_left;
}

bool GraphNode::is_slot_enabled_right(int p_idx) const {
    const auto it = slot_info.find(p_idx);
    return it != slot_info.end() && it->second.enable_right;
}

int GraphNode::get_slot_type_left(int p_idx) const {
    const auto it = slot_info.find(p_idx);
    return it == slot_info.end() ? 0 : it->second.type_left;
}

int GraphNode::get_slot_type_right(int p_idx) const {
    const auto it = slot_info.find(p_idx);
    return it == slot_info.end() ? 0 : it->second.type_right;
}

Color GraphNode::get_slot_color_left(int p_idx) const {
    const auto it = slot_info.find(p_idx);
    return it == slot_info.end() ? Color(1, 1, 1, 1) : it->second.color_left;
}

Color GraphNode::get_slot_color_right(int p_idx) const {
    const auto it = slot_info.find(p_idx);
    return it == slot_info.end() ? Color(1, 1, 1, 1) : it->second.color_right;
}

void GraphNode::set_slot_enabled_left(int p_idx, bool p_enable) {
    ERR_FAIL_COND_MSG(p_idx < 0,
                      vformat("Cannot set enable_left for the slot with p_idx (%d) lesser than zero.", p_idx));
    // Indexing creates the record when the row has none, so enabling one side is enough to make
    // the type and colour setters below accept the row. Passing false creates or keeps a record as
    // well.
    slot_info[p_idx].enable_left = p_enable;
    _slot_changed(p_idx);
}

void GraphNode::set_slot_enabled_right(int p_idx, bool p_enable) {
    ERR_FAIL_COND_MSG(p_idx < 0,
                      vformat("Cannot set enable_right for the slot with p_idx (%d) lesser than zero.", p_idx));
    slot_info[p_idx].enable_right = p_enable;
    _slot_changed(p_idx);
}

void GraphNode::set_slot_type_left(int p_idx, int p_type) {
    // What counts is that a record exists, not that this side is enabled: after
    // set_slot_enabled_right(2, true) the left type of row 2 can be set too. The check also keeps
    // the indexing below from creating a record.
    ERR_FAIL_COND_MSG(!slot_info.has(p_idx),
                      vformat("Cannot set type_left for the slot '%d' because it hasn't been enabled.", p_idx));
    slot_info[p_idx].type_left = p_type;
    _slot_changed(p_idx);
}

void GraphNode::set_slot_type_right(int p_idx, int p_type) {
    ERR_FAIL_COND_MSG(!slot_info.has(p_idx),
                      vformat("Cannot set type_right for the slot '%d' because it hasn't been enabled.", p_idx));
    slot_info[p_idx].type_right = p_type;
    _slot_changed(p_idx);
}

void GraphNode::set_slot_color_left(int p_idx, const Color &p_color) {
    ERR_FAIL_COND_MSG(!slot_info.has(p_idx),
                      vformat("Cannot set color_left for the slot '%d' because it hasn't been enabled.", p_idx));
    slot_info[p_idx].color_left = p_color;
    _slot_changed(p_idx);
}

void GraphNode::set_slot_color_right(int p_idx, const Color &p_color) {
    ERR_FAIL_COND_MSG(!slot_info.has(p_idx),
                      vformat("Cannot set color_right for the slot '%d' because it hasn't been enabled.", p_idx));
    slot_info[p_idx].color_right = p_color;
    _slot_changed(p_idx);
}

// -- Slot properties: "slot/<row>/<field>" ----------------------------------------------------------

bool GraphNode::_set(const StringName &p_name, const Variant &p_value) {
    // Names outside "slot/" are left to others by returning false. "slot/2/left_type" splits into
    // row 2 and field "left_type".
    const String name = p_name;
    if (!name.begins_with(SLOT_PREFIX)) {
        return false;
    }
    const int idx = name.get_slice("/", 1).to_int();
    const String what = name.get_slice("/", 2);
    // Works on a copy: a property write changes one field, and the other five must keep their
    // stored values. Without a record the copy starts from the defaults, so a type may be written
    // before its side is enabled, which set_slot_type_left would refuse.
    Slot s;
    const auto it = slot_info.find(idx);
    if (it != slot_info.end()) {
        s = it->second;
    }
    if (what == "left_enabled") {
        s.enable_left = p_value;
    } else if (what == "left_type") {
        s.type_left = p_value;
    } else if (what == "left_color") {
        s.color_left = p_value;
    } else if (what == "right_enabled") {
        s.enable_right = p_value;
    } else if (what == "right_type") {
        s.type_right = p_value;
    } else if (what == "right_color") {
        s.color_right = p_value;
    } else {
        // An unknown field leaves before set_slot, so the stored record stays as it was.
        return false;
    }
    // Stored without the custom icons: a property write drops them.
    set_slot(idx, s.enable_left, s.type_left, s.color_left, s.enable_right, s.type_right, s.color_right);
    update();
    return true;
}

bool GraphNode::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (!name.begins_with(SLOT_PREFIX)) {
        return false;
    }
    const int idx = name.get_slice("/", 1).to_int();
    const String what = name.get_slice("/", 2);
    // A row without a record answers with the defaults of Slot rather than failing, so each name
    // that _get_property_list offers can be read.
    Slot s;
    const auto it = slot_info.find(idx);
    if (it != slot_info.end()) {
        s = it->second;
    }
    if (what == "left_enabled") {
        r_ret = s.enable_left;
    } else if (what == "left_type") {
        r_ret = s.type_left;
    } else if (what == "left_color") {
        r_ret = s.color_left;
    } else if (what == "right_enabled") {
        r_ret = s.enable_right;
    } else if (what == "right_type") {
        r_ret = s.type_right;
    } else if (what == "right_color") {
        r_ret = s.color_right;
    } else {
        return false;
    }
    return true;
}

void GraphNode::_get_property_list(List<PropertyInfo> *p_list) const {
    // Counts rows, not children: with a toplevel child in second place, the third child is row 1.
    // Records for indices beyond the last row stay stored but are not listed.
    int idx = 0;
    for (int i = 0; i < get_child_count(); i++) {
        if (!_row(get_child(i))) {
            continue;
        }
        const String base = SLOT_PREFIX + itos(idx) + "/";
        p_list->push_back(PropertyInfo(Variant::BOOL, base + "left_enabled"));
        p_list->push_back(PropertyInfo(Variant::INT, base + "left_type"));
        p_list->push_back(PropertyInfo(Variant::COLOR, base + "left_color"));
        p_list->push_back(PropertyInfo(Variant::BOOL, base + "right_enabled"));
        p_list->push_back(PropertyInfo(Variant::INT, base + "right_type"));
        p_list->push_back(PropertyInfo(Variant::COLOR, base + "right_color"));
        idx++;
    }
}

// -- Layout and ports --------------------------------------------------------------------------------

void GraphNode::_resort() {
    // Lays the visible rows out from top to bottom in three passes: collect the minimum heights,
    // share the spare height among the expanding rows by stretch ratio, then place each row and
    // note its centre. Heights are cut to whole pixels.
    const Ref<StyleBox> sb = get_stylebox("frame");
    const int sep = get_constant("separation");
    const float top = margin_of(sb, MARGIN_TOP);
    const float bottom = margin_of(sb, MARGIN_BOTTOM);
    const float left = margin_of(sb, MARGIN_LEFT);
    const Size2 size = get_size();

    // The working state of one row. final_height starts at the minimum, so a row that never gets a
    // share already has its height. The loop below clears expands for rows that cannot live with
    // their share.
    struct MinSizeEntry {
        Control *row;
        int min_height;
        bool expands;
        int final_height;
    };
    std::vector<MinSizeEntry> entries; // the visible rows, in order
    int total_min = 0;
    int stretch_space = 0;
    float ratio_total = 0;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = _row(get_child(i));
        if (!c || !c->is_visible_in_tree()) {
            continue;
        }
        const int min_height = truncate_to<int>(c->get_combined_minimum_size().y);
        total_min += min_height;
        const bool expands = (c->get_v_size_flags() & SIZE_EXPAND) != 0;
        if (expands) {
            // An expanding row's minimum goes into the pool to be shared, because its share is its
            // whole height and not an addition to the minimum.
            stretch_space += min_height;
            ratio_total += c->get_stretch_ratio();
        }
        entries.push_back({c, min_height, expands, min_height});
    }
    if (entries.empty()) {
        return; // row_centers keeps the last layout's
    }

    // Height left after the gaps and all minimums; the margins come off below. Take height 200,
    // separation 5, top margin 20, bottom margin 10 and two expanding rows of ratio 1 with
    // minimums 20 and 100: 195 - 120 = 75.
    int stretch_diff = truncate_to<int>(size.height - float(int(entries.size()) - 1) * float(sep)) - total_min;
    if (stretch_diff < 0) {
        stretch_diff = 0;
    }
    // In the same example the pool becomes 75 - 10 - 20 + 120 = 165. In a node that is too short
    // the pool can drop below the sum of the minimums; the rows then fall back to their minimums
    // in the loop.
    stretch_space = truncate_to<int>(float(stretch_diff) - bottom - top + float(stretch_space));

    // A row whose share falls below its minimum stops expanding; the others share again. Each
    // restart drops one row, so the loop ends.
    while (ratio_total > 0) {
        bool refit = true;
        for (MinSizeEntry &e : entries) {
            if (!e.expands) {
                continue;
            }
            const float ratio = e.row->get_stretch_ratio();
            // In the example each row is first offered 165 / 2 = 82. The second needs 100, so it
            // leaves with 100 and the pool falls to 65, all of which the first row gets on the
            // next round.
            const int share = truncate_to<int>(float(stretch_space) * ratio / ratio_total);
            if (share < e.min_height) {
                e.expands = false;
                e.final_height = e.min_height;
                // Both the ratio and the height leave the pool together, so the remaining rows
                // divide just what is left among themselves.
                ratio_total -= ratio;
                stretch_space -= e.min_height;
                refit = false;
                // Rows already given a share in this round were measured against the old pool, so
                // the round is cut short and begun again.
                break;
            }
            e.final_height = share;
        }
        if (refit) {
            break;
        }
    }

    int ofs = truncate_to<int>(top);
    const int row_width = truncate_to<int>(size.width - minimum_of(sb).width);
    row_centers.clear();
    for (size_t i = 0; i < entries.size(); i++) {
        const MinSizeEntry &e = entries[i];
        // The separation goes between rows only. In the example the first row spans 20 to 85 and
        // the second 90 to 190, which is the height less the bottom margin.
        const int from = i == 0 ? ofs : ofs + sep;
        int to = from + e.final_height;
        // Shares are cut to whole pixels and can leave a few over; the last row takes them up if
        // it still expands. A row that was dropped back to its minimum keeps that height.
        if (i + 1 == entries.size() && e.expands) {
            to = truncate_to<int>(size.height - bottom); // the last expanding row reaches the bottom exactly
        }
        const int h = to - from;
        fit_child_in_rect(e.row, Rect2(left, from, row_width, h));
        // Measured from the top margin, not from the node's edge, because _draw adds the margin of
        // the style it draws with. The rows of the example give 32 and 120.
        row_centers.push_back(truncate_to<int>(double(from) - double(top) + double(h) * 0.5));
        ofs = to;
    }
    // Rows have moved or changed height, so both the drawn icons and the cached port positions are
    // out of date.
    update();
    ports_dirty = true;
}

// The width is the larger of the title line (title, plus separation and close icon when shown) and
// the widest row; the heights add up with a separation between rows. Title 80, separation 4 and
// close icon 16 make 100, so a row of 120 wins. The title adds no height of its own. The frame's
// minimum size comes on top.
Size2 GraphNode::get_minimum_size() const {
    const Ref<Font> title_font = get_font("title_font");
    const int sep = get_constant("separation");
    Size2 minsize;
    if (title_font.is_valid()) {
        minsize.width = title_font->get_string_size(title).width;
    }
    if (show_close) {
        minsize.width += sep + size_of(get_icon("close")).width;
    }
    bool first = true;
    for (int i = 0; i < get_child_count(); i++) {
        const Control *c = _row(get_child(i));
        if (!c) {
            continue; // hidden rows count here
        }
        const Size2 m = c->get_combined_minimum_size();
        minsize.height += truncate_to<int>(m.height);
        minsize.width = MAX(minsize.width, float(truncate_to<int>(m.width)));
        if (!first) {
            minsize.height += sep;
        }
        first = false;
    }
    return minsize + minimum_of(get_stylebox("frame"));
}

// Rebuilds both port lists from the rows' current heights and the slot records. A port's number is
// its place among the enabled sides, not its row: if only rows 1 and 3 have a left side enabled,
// they are input ports 0 and 1. Disabling a row's side therefore renumbers the ports after it.
void GraphNode::_update_port_cache() {
    const int edge = get_constant("port_offset");
    const int sep = get_constant("separation");
    const float top = margin_of(get_stylebox("frame"), MARGIN_TOP);
    conn_input_cache.clear();
    conn_output_cache.clear();
    // Runs down the rows from the top margin and advances for rows without a slot too. With top
    // margin 20, separation 4 and rows of 30 and 40, the port centres lie at 20 + 15 = 35 and 20 +
    // 34 + 20 = 74.
    int vofs = 0;
    int idx = 0;
    for (int i = 0; i < get_child_count(); i++) {
        const Control *c = _row(get_child(i));
        if (!c) {
            continue; // hidden rows keep their index and their height here
        }
        const int h = truncate_to<int>(c->get_size().height);
        const auto it = slot_info.find(idx);
        if (it != slot_info.end()) {
            const int y = truncate_to<int>(float(vofs) + top);
            const int centre_y = y + h / 2;
            const Slot &s = it->second;
            if (s.enable_left) {
                // Inputs sit port_offset in from the left edge and outputs the same distance in
                // from the right. The positions are unscaled.
                conn_input_cache.push_back({Vector2(edge, centre_y), s.type_left, s.color_left});
            }
            if (s.enable_right) {
                conn_output_cache.push_back(
                        {Vector2(truncate_to<int>(get_size().width - float(edge)), centre_y), s.type_right, s.color_right});
            }
        }
        vofs += sep + h;
        idx++;
    }
    ports_dirty = false;
}

// Like the other port queries, rebuilds a stale cache first, which is why none of them is const.
int GraphNode::get_connection_input_count() {
    if (ports_dirty) {
        _update_port_cache();
    }
    return conn_input_cache.size();
}

int GraphNode::get_connection_output_count() {
    if (ports_dirty) {
        _update_port_cache();
    }
    return conn_output_cache.size();
}

// The scale is applied on reading, so a change of zoom does not make the cache stale. At scale
// (0.5, 0.5) a port cached at (10, 74) is reported at (5, 37), relative to the node's origin. An
// index out of range reports an error and gives a zero vector.
Vector2 GraphNode::get_connection_input_position(int p_idx) {
    if (ports_dirty) {
        _update_port_cache();
    }
    ERR_FAIL_INDEX_V(p_idx, conn_input_cache.size(), Vector2());
    const Vector2 pos = conn_input_cache[p_idx].position;
    return Vector2(pos.x * get_scale().x, pos.y * get_scale().y);
}

Vector2 GraphNode::get_connection_output_position(int p_idx) {
    if (ports_dirty) {
        _update_port_cache();
    }
    ERR_FAIL_INDEX_V(p_idx, conn_output_cache.size(), Vector2());
    const Vector2 pos = conn_output_cache[p_idx].position;
    return Vector2(pos.x * get_scale().x, pos.y * get_scale().y);
}

// p_idx is a port number as in the position queries, not a row index; the slot getters take the
// row. Out of range gives type 0, which is also a valid type, so check against the count first.
int GraphNode::get_connection_input_type(int p_idx) {
    if (ports_dirty) {
        _update_port_cache();
    }
    ERR_FAIL_INDEX_V(p_idx, conn_input_cache.size(), 0);
    return conn_input_cache[p_idx].type;
}

int GraphNode::get_connection_output_type(int p_idx) {
    if (ports_dirty) {
        _update_port_cache();
    }
    ERR_FAIL_INDEX_V(p_idx, conn_output_cache.size(), 0);
    return conn_output_cache[p_idx].type;
}

Color GraphNode::get_connection_input_color(int p_idx) {
    if (ports_dirty) {
        _update_port_cache();
    }
    ERR_FAIL_INDEX_V(p_idx, conn_input_cache.size(), Color());
    return conn_input_cache[p_idx].color;
}

Color GraphNode::get_connection_output_color(int p_idx) {
    if (ports_dirty) {
        _update_port_cache();
    }
    ERR_FAIL_INDEX_V(p_idx, conn_output_cache.size(), Color());
    return conn_output_cache[p_idx].color;
}

// -- Plain settings ----------------------------------------------------------------------------------

void GraphNode::set_title(const String &p_title) {
    // An unchanged title costs neither a redraw nor a new layout. A new one may widen the node,
    // hence the minimum size notice below.
    if (title == p_title) {
        return;
    }
    title = p_title;
    update();
    minimum_size_changed();
}

void GraphNode::set_offset(const Vector2 &p_offset) {
    // Stored before the signal, so handlers read the new value. The signal goes out even when the
    // offset is the same as before. The node does not move itself here.
    offset = p_offset;
    // The id is taken while the node surely exists; afterwards it is looked up instead of touching
    // a member of an object that may be gone.
    const ObjectID id = get_instance_id();
    (void)emit_signal("offset_changed");
    if (ObjectDB::get_instance(id) == this) { // an "offset_changed" handler may free the node
        update();
    }
}

void GraphNode::set_show_close_button(bool p_enable) {
    show_close = p_enable;
    update();
}

// Changes more than the look: has_point reads the flag, so the area that takes the mouse shrinks
// or grows at once.
void GraphNode::set_comment(bool p_enable) {
    comment = p_enable;
    update();
}

void GraphNode::set_resizable(bool p_enable) {
    resizable = p_enable;
    update();
}

// Sets the flag and the frame style only; no signal comes from here, so a caller that must
// announce a selection does so itself.
void GraphNode::set_selected(bool p_selected) {
    selected = p_selected;
    update();
}

void GraphNode::set_overlay(Overlay p_overlay) {
    overlay = p_overlay;
    update();
}

// Brackets a drag: true records where it starts, false reports start and end through "dragged". A
// call with false relies on an earlier call with true, since it reports whatever start was last
// recorded.
void GraphNode::set_dragging(bool p_drag) {
    if (p_drag) {
        drag_start_offset = offset;
        return;
    }
    (void)emit_signal("dragged", drag_start_offset, offset);
}

// -- Drawing and input -------------------------------------------------------------------------------

void GraphNode::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_SORT_CHILDREN:
            _resort();
            break;
        case NOTIFICATION_THEME_CHANGED:
            // Fonts, icons and margins all enter the minimum size, so a new theme can change it.
            minimum_size_changed();
            break;
        case NOTIFICATION_DRAW:
            _draw();
            break;
        default:
            break;
    }
}

// Paints the frame first, then the overlay, title, close button, port icons and resize corner, so
// each lies over the ones before it.
void GraphNode::_draw() {
    Ref<StyleBox> sb;
    if (comment) {
        sb = get_stylebox(selected ? "commentfocus" : "comment");
    } else {
        sb = get_stylebox(selected ? "selectedframe" : "frame");
    }
    const Ref<Texture> port = get_icon("port");
    const Ref<Texture> close = get_icon("close");
    const Ref<Texture> resizer = get_icon("resizer");
    const int close_offset = get_constant("close_offset");
    const int close_h_offset = get_constant("close_h_offset");
    const Color close_color = get_color("close_color");
    const Color resizer_color = get_color("resizer_color");
    const Ref<Font> title_font = get_font("title_font");
    const int title_offset = get_constant("title_offset");
    const int title_h_offset = get_constant("title_h_offset");
    const Color title_color = get_color("title_color");
    const int edge = get_constant("port_offset");
    const Size2 size = get_size();

    const Size2 port_size = size_of(port);
    // Moves from a row centre to an icon's top-left corner: back by half the icon, then down by
    // the top margin that row_centers leaves out. With a 10 by 10 icon and margin 20 this is (-5,
    // 15); a row centre of 32 puts the icon at y 47 and its middle at 52.
    Point2i icon_ofs(truncate_to<int>(-port_size.width * 0.5f), truncate_to<int>(-port_size.height * 0.5f));
    icon_ofs.y = truncate_to<int>(float(icon_ofs.y) + margin_of(sb, MARGIN_TOP));

    draw_style_box(sb, Rect2(Point2(), size));
    if (overlay == OVERLAY_BREAKPOINT) {
        draw_style_box(get_stylebox("breakpoint"), Rect2(Point2(), size));
    } else if (overlay == OVERLAY_POSITION) {
        draw_style_box(get_stylebox("position"), Rect2(Point2(), size));
    }

    // The inner width, less the close icon if shown. It goes to draw_string with the title and
    // also fixes where the close button starts.
    int w = truncate_to<int>(size.width - minimum_of(sb).width);
    if (show_close) {
        w -= truncate_to<int>(size_of(close).width);
    }
    if (title_font.is_valid()) {
        draw_string(title_font,
                    Point2(margin_of(sb, MARGIN_LEFT) + float(title_h_offset),
                           title_font->get_ascent() - title_font->get_height() + float(title_offset)),
                    title, title_color, w);
    }
    if (show_close) {
        const Vector2 p(margin_of(sb, MARGIN_LEFT) + float(w + close_h_offset),
                        float(close_offset) - size_of(close).height);
        draw_texture(close, p, close_color, Ref<Texture>());
        // Kept for _gui_input, so that the area that reacts is the one last drawn.
        close_button_rect = Rect2(p, size_of(close));
    } else {
        // An empty rectangle switches the close test in _gui_input off.
        close_button_rect = Rect2();
    }

    for (const auto &entry : slot_info) {
        const int i = entry.first;
        // Slot records may exist for rows that do not, and row_centers holds only the rows of the
        // last layout, so the index must be checked before use.
        if (i < 0 || i >= row_centers.size()) {
            continue;
        }
        const Slot &s = entry.second;
        const int y = row_centers[i] + icon_ofs.y;
        if (s.enable_left) {
            // Each side falls back to the theme's icon on its own. The centring still goes by the
            // theme icon's size, so a custom icon of another size is not centred on its port.
            const Ref<Texture> icon = s.custom_icon_left.is_valid() ? s.custom_icon_left : port;
            draw_texture(icon, Point2(edge + icon_ofs.x, y), s.color_left, Ref<Texture>());
        }
        if (s.enable_right) {
            const Ref<Texture> icon = s.custom_icon_right.is_valid() ? s.custom_icon_right : port;
            draw_texture(icon, Point2(truncate_to<int>(size.width - float(edge)) + icon_ofs.x, y), s.color_right,
                         Ref<Texture>());
        }
    }
    if (resizable) {
        draw_texture(resizer, Point2(size - size_of(resizer)), resizer_color, Ref<Texture>());
    }
}

bool GraphNode::has_point(const Point2 &p_point) const {
    if (!comment) {
        return Control::has_point(p_point);
    }
    // A comment takes the mouse only on its grab strip and its resize corner.
    const Size2 resizer = size_of(get_icon("resizer"));
    // The corner is as large as the resize icon and matches where _draw puts it. Points in the
    // rest of a comment's body miss it, so they can reach what lies underneath.
    if (Rect2(get_size() - resizer, resizer).has_point(p_point)) {
        return true;
    }
    return Rect2(0, 0, get_size().width, margin_of(get_stylebox("comment"), MARGIN_TOP)).has_point(p_point);
}

void GraphNode::_gui_input(const Ref<InputEvent> &p_event) {
    const Ref<InputEventMouseButton> mb = p_event;
    if (mb.is_valid()) {
        // The close branch below gives the focus to the parent through this pointer, so a node
        // without a parent control must stop here.
        ERR_FAIL_COND_MSG(get_parent_control() == nullptr, "GraphNode must be the child of a GraphEdit node.");
        if (mb->get_button_index() != BUTTON_LEFT) {
            return;
        }
        if (!mb->is_pressed()) {
            // A left release ends the resize wherever the pointer is.
            resizing = false;
            return;
        }
        const Vector2 m = mb->get_position();
        // Tested before the resize corner, so a press where the two overlap closes. The size test
        // skips the check while no button is drawn.
        if (close_button_rect.size != Size2() && close_button_rect.has_point(m)) {
            // The parent takes the focus so that the closing node does not keep it.
            get_parent_control()->grab_focus();
            const ObjectID id = get_instance_id();
            (void)emit_signal("close_request");
            if (ObjectDB::get_instance(id) == this) { // the handler may have freed the node
                accept_event();
            }
            return;
        }
        const Size2 resizer = size_of(get_icon("resizer"));
        // With a 12 by 12 icon on a 200 by 100 node, the press must lie beyond x 188 and y 88.
        if (resizable && m.x > get_size().width - resizer.width && m.y > get_size().height - resizer.height) {
            resizing = true;
            // Position and size at the press are the fixed base for each later motion.
            resize_from_position = m;
            resize_from_size = get_size();
            accept_event();
            return;
        }
        (void)emit_signal("raise_request");
        return;
    }
    const Ref<InputEventMouseMotion> mm = p_event;
    // The node does not resize itself; it asks for a size and the owner decides. A press at (195,
    // 95) on a 200 by 100 node, dragged to (225, 105), asks for 230 by 110. Counting from the
    // press and not from the last motion means that a request the owner limits or ignores adds no
    // drift.
    if (mm.is_valid() && resizing) {
        (void)emit_signal("resize_request", resize_from_size + (mm->get_position() - resize_from_position));
    }
}

// -- Bindings ----------------------------------------------------------------------------------------

void GraphNode::_bind_methods() {
    ClassDB::bind_method("set_title", &GraphNode::set_title);
    ClassDB::bind_method("get_title", &GraphNode::get_title);
    ClassDB::bind_method("_gui_input", &GraphNode::_gui_input);
    // The two empty defaults are the custom icons, which script callers may leave out.
    ClassDB::bind_method("set_slot", &GraphNode::set_slot, Variant(), Variant());
    ClassDB::bind_method("clear_slot", &GraphNode::clear_slot);
    ClassDB::bind_method("clear_all_slots", &GraphNode::clear_all_slots);
    ClassDB::bind_method("is_slot_enabled_left", &GraphNode::is_slot_enabled_left);
    ClassDB::bind_method("set_slot_enabled_left", &GraphNode::set_slot_enabled_left);
    ClassDB::bind_method("set_slot_type_left", &GraphNode::set_slot_type_left);
    ClassDB::bind_method("get_slot_type_left", &GraphNode::get_slot_type_left);
    ClassDB::bind_method("set_slot_color_left", &GraphNode::set_slot_color_left);
    ClassDB::bind_method("get_slot_color_left", &GraphNode::get_slot_color_left);
    ClassDB::bind_method("is_slot_enabled_right", &GraphNode::is_slot_enabled_right);
    ClassDB::bind_method("set_slot_enabled_right", &GraphNode::set_slot_enabled_right);
    ClassDB::bind_method("set_slot_type_right", &GraphNode::set_slot_type_right);
    ClassDB::bind_method("get_slot_type_right", &GraphNode::get_slot_type_right);
    ClassDB::bind_method("set_slot_color_right", &GraphNode::set_slot_color_right);
    ClassDB::bind_method("get_slot_color_right", &GraphNode::get_slot_color_right);
    ClassDB::bind_method("set_offset", &GraphNode::set_offset);
    ClassDB::bind_method("get_offset", &GraphNode::get_offset);
    ClassDB::bind_method("set_comment", &GraphNode::set_comment);
    ClassDB::bind_method("is_comment", &GraphNode::is_comment);
    ClassDB::bind_method("set_resizable", &GraphNode::set_resizable);
    ClassDB::bind_method("is_resizable", &GraphNode::is_resizable);
    ClassDB::bind_method("set_selected", &GraphNode::set_selected);
    ClassDB::bind_method("is_selected", &GraphNode::is_selected);
    ClassDB::bind_method("get_connection_output_count", &GraphNode::get_connection_output_count);
    ClassDB::bind_method("get_connection_input_count", &GraphNode::get_connection_input_count);
    ClassDB::bind_method("get_connection_output_position", &GraphNode::get_connection_output_position);
    ClassDB::bind_method("get_connection_output_type", &GraphNode::get_connection_output_type);
    ClassDB::bind_method("get_connection_output_color", &GraphNode::get_connection_output_color);
    ClassDB::bind_method("get_connection_input_position", &GraphNode::get_connection_input_position);
    ClassDB::bind_method("get_connection_input_type", &GraphNode::get_connection_input_type);
    ClassDB::bind_method("get_connection_input_color", &GraphNode::get_connection_input_color);
    ClassDB::bind_method("set_show_close_button", &GraphNode::set_show_close_button);
    ClassDB::bind_method("is_close_button_visible", &GraphNode::is_close_button_visible);
    ClassDB::bind_method("set_overlay", &GraphNode::set_overlay);
    ClassDB::bind_method("get_overlay", &GraphNode::get_overlay);

    // The slot fields are not registered here, because their number depends on the rows;
    // _get_property_list supplies them for each instance.
    const StringName cls = "GraphNode";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_close"), "set_show_close_button",
                          "is_close_button_visible");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "resizable"), "set_resizable", "is_resizable");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "selected"), "set_selected", "is_selected");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "comment"), "set_comment", "is_comment");
    // The names stand for values by position, so their order has to follow the Overlay constants
    // bound at the end.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "overlay", PROPERTY_HINT_ENUM, "Disabled,Breakpoint,Position"),
                          "set_overlay", "get_overlay");

    // Names and arguments have to stay in step with the emit_signal calls above; "dragged", for
    // instance, sends the start offset and then the end offset.
    ClassDB::add_signal(cls, MethodInfo("offset_changed"));
    ClassDB::add_signal(cls, MethodInfo("slot_updated", PropertyInfo(Variant::INT, "idx")));
    ClassDB::add_signal(cls, MethodInfo("dragged", PropertyInfo(Variant::VECTOR2, "from"),
                                        PropertyInfo(Variant::VECTOR2, "to")));
    ClassDB::add_signal(cls, MethodInfo("raise_request"));
    ClassDB::add_signal(cls, MethodInfo("close_request"));
    ClassDB::add_signal(cls, MethodInfo("resize_request", PropertyInfo(Variant::VECTOR2, "new_minsize")));

    ClassDB::bind_integer_constant(cls, StringName(), "OVERLAY_DISABLED", OVERLAY_DISABLED);
    ClassDB::bind_integer_constant(cls, StringName(), "OVERLAY_BREAKPOINT", OVERLAY_BREAKPOINT);
    ClassDB::bind_integer_constant(cls, StringName(), "OVERLAY_POSITION", OVERLAY_POSITION);
}
