// Tree: notifications and drawing, selection, mouse and keyboard input, and in-place editing.
//
// Sections: signal batches; notifications and drawing; selection; input; editing.
//
// Signals about items are collected while a selection walk or a click walk runs and are emitted
// once the walk is over (SignalBatch): a handler may then free, remove or move items without
// leaving a walk on freed or relinked items. A signal whose item was freed by an earlier handler
// of the same batch is dropped.
//
// draw_item, _select_walk and _propagate_click recurse once per level of the item hierarchy; the
// depth is bounded by the limit that create_item enforces (Tree::MAX_DEPTH), so the stack is too.

#include "core/math/truncate.h"
#include "scene/gui/tree.h"

#include <cmath>

#include "core/config/project_settings.h"
#include "core/math/math_funcs.h"
#include "core/object/object_liveness.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/string/translation.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

// -- Signal batches ---------------------------------------------------------------------------------

Tree::SignalBatch::SignalBatch(Tree *p_tree) : tree(p_tree), tree_id(p_tree->get_instance_id()) {
    // Batches nest: _gui_input opens one, and a set_collapsed or select reached from it opens
    // another inside. The counter lets the inner ones end without sending anything, so handlers
    // run after the outermost walk has let go of its item pointers.
    tree->signal_batch_depth++;
}

Tree::SignalBatch::~SignalBatch() {
    if (!is_alive(tree, tree_id)) {
        return; // its waiting signals went with it
    }
    // With two nested batches the depth goes 2, 1, 0, and the queue is sent at 0. The depth is
    // already 0 while handlers run, so a batch opened by a handler flushes too when it ends.
    if (--tree->signal_batch_depth == 0) {
        tree->_flush_signals();
    }
}

// Puts a signal at the end of the queue. p_item_arg, not p_item, decides whether the item is
// passed as the first argument, and p_argcount tells how many of the two further arguments are
// sent (0 to 2).
void Tree::_queue_signal(const StringName &p_name, TreeItem *p_item, bool p_item_arg, const Variant &p_arg1,
                         const Variant &p_arg2, int p_argcount) {
    PendingSignal s;
    s.name = p_name;
    s.has_item = p_item_arg;
    // The id is stored instead of the pointer because the item may be freed before its turn comes.
    // Id 0 stands for a null item, which is still delivered as an argument when has_item is set;
    // button_pressed can need that.
    s.item_id = p_item ? p_item->get_instance_id() : ObjectID(0);
    s.args[0] = p_arg1;
    s.args[1] = p_arg2;
    s.argcount = p_argcount;
    pending_signals.push_back(s);
    // Outside a batch the signal goes out before this call returns, so the caller has to expect
    // that its item, or the tree itself, is gone afterwards. Inside a batch nothing is emitted
    // yet.
    if (signal_batch_depth == 0) {
        _flush_signals();
    }
}

// Sends the queue first in, first out. A handler can queue more signals or flush the queue itself;
// both work on the same deque, so the older signals still go first and the outer loop then finds
// the queue empty.
void Tree::_flush_signals() {
    const ObjectID self = get_instance_id();
    while (!pending_signals.empty()) {
        // Copied and popped before the emission: the handler may push to or empty the deque, which
        // would leave a reference to its front entry dangling.
        const PendingSignal s = pending_signals.front();
        pending_signals.pop_front();
        // Three slots are enough: the item plus at most the two values held by PendingSignal. For
        // multi_selected they hold the item, the column and the selected flag.
        Variant args[3];
        const Variant *argp[3];
        int argc = 0;
        if (s.has_item) {
            Object *item = s.item_id ? ObjectDB::get_instance(s.item_id) : nullptr;
            if (s.item_id && !item) {
                continue; // freed by a handler of an earlier signal
            }
            args[argc++] = Variant(item);
        }
        for (int i = 0; i < s.argcount; i++) {
            args[argc++] = s.args[i];
        }
        for (int i = 0; i < argc; i++) {
            argp[i] = &args[i];
        }
        (void)emit_signal(s.name, argp, argc);
        // The id was saved in a local because the members cannot be read once the tree is gone.
        // The loop condition reads pending_signals, so this test has to come before the next
        // round.
        if (ObjectDB::get_instance(self) != this) {
            return; // a handler freed the tree
        }
    }
}

// -- Notifications and drawing ----------------------------------------------------------------------

static Point2 _trunc(const Point2 &p_point) {
    return Point2(truncate_to<int>(p_point.x), truncate_to<int>(p_point.y));
}

// A rectangle of whole pixels (cell boxes are laid out in integers).
struct IntRect {
    // Kept as int so that offsets and widths add up without fractions. The conversion to Rect2 is
    // explicit, which makes the step back to floating point visible wherever a rectangle goes to a
    // drawing call.
    int x = 0, y = 0, width = 0, height = 0;
    explicit operator Rect2() const { return Rect2(x, y, width, height); }
};

static Size2i _int_size(const Size2 &p_size) {
    return Size2i(truncate_to<int>(p_size.x), truncate_to<int>(p_size.y));
}

void Tree::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_ENTER_TREE:
    case NOTIFICATION_THEME_CHANGED: {
        // Drawing and hit tests read fonts, boxes and separations from the cache, so it is filled
        // again whenever the theme in force may have changed.
        update_cache();
    } break;
    case NOTIFICATION_DRAG_BEGIN: {
        // A plain press on a tree with several selected cells is held back until the button is
        // released. Once that press turns into a drag, the pending selection is dropped, so the
        // dragged selection stays whole.
        single_select_defer = nullptr;
        if (cache.scroll_speed > 0) {
            scrolling = true;
            set_physics_process_internal(true);
        }
    } break;
    case NOTIFICATION_DRAG_END: {
        // The drop flags last for one drag. Clearing them makes draw_item leave out the drop marks
        // and _mouse_motion stop tracking the drop target, until set_drop_mode_flags is called
        // again.
        drop_mode_flags = 0;
        scrolling = false;
        set_physics_process_internal(false);
        update();
    } break;
    case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
        _physics_scroll();
    } break;
    case NOTIFICATION_DRAW: {
        _draw_tree();
    } break;
    case NOTIFICATION_VISIBILITY_CHANGED: {
        // Ends a touch drag: both _mouse_motion and _physics_scroll test this flag before they
        // move the vertical bar.
        drag_touching = false;
    } break;
    case NOTIFICATION_RESIZED:
    case NOTIFICATION_TRANSFORM_CHANGED: {
        _place_editors();
    } break;
    case NOTIFICATION_MOUSE_EXIT: {
        // A hover type is set for title buttons alone, so leaving the control costs a redraw only
        // when a title was drawn highlighted.
        if (cache.hover_type != CLICK_NONE) {
            cache.hover_type = CLICK_NONE;
            update();
        }
    } break;
    case NOTIFICATION_FOCUS_ENTER: {
        SceneTree *scene_tree = get_tree(); // reports when outside a scene tree
        if (scene_tree) {
            // Marks the input event that brought the focus. _propagate_click compares it with the
            // current count, so that in multi mode the click that focuses the tree selects a cell
            // without opening its editor.
            focus_in_id = scene_tree->get_event_count();
        }
    } break;
    default:
        break;
    }
}

void Tree::_physics_scroll() {
    // Outside a scene tree the step is 0, so neither kind of scrolling advances.
    const float dt = is_inside_tree() ? float(get_physics_process_delta_time()) : 0.0f;
    if (drag_touching && drag_touching_deaccel) {
        // Moves the bar by speed times elapsed time. At 500 pixels per second and a step of 1/60 s
        // that is about 8.3 pixels.
        float pos = float(drag_speed * dt + v_scroll->get_value());
        bool turnoff = false;
        if (pos < 0) {
            pos = 0;
            turnoff = true;
            set_physics_process_internal(false);
            drag_touching = false;
            drag_touching_deaccel = false;
        }
        // The bar's value is the top of the visible page, so its limit is the maximum less the
        // page: with a maximum of 1000 and a page of 300 the scroll stops at 700.
        if (pos > v_scroll->get_max() - v_scroll->get_page()) {
            pos = float(v_scroll->get_max() - v_scroll->get_page());
            turnoff = true;
        }
        // Taken before set_value, because after the bar's handlers have run the object may no
        // longer exist to be asked.
        const ObjectID id = get_instance_id();
        v_scroll->set_value(pos);
        if (!is_alive(this, id)) {
            return; // a "value_changed" handler freed the tree
        }
        const float sign = drag_speed < 0 ? -1.0f : 1.0f;
        // The speed loses 1000 pixels per second each second, whatever its direction: 500 runs out
        // after about half a second. Magnitude and sign are handled apart so that upward and
        // downward scrolls slow down alike.
        const float val = std::abs(drag_speed) - 1000 * dt;
        drag_speed = sign * val;
        // A negative remainder means the speed is used up. Reaching an end of the range stops the
        // motion as well, so that processing does not go on against the limit.
        if (val < 0 || turnoff) {
            set_physics_process_internal(false);
            drag_touching = false;
            drag_touching_deaccel = false;
        }
    }
    if (scrolling && get_viewport()) {
        const Point2 mouse = get_viewport()->get_mouse_position() - get_global_position();
        const Size2 size = get_size();
        const float border = float(cache.scroll_border);
        // The active zone reaches scroll_border pixels outside the control as well as inside it,
        // so a drag held slightly past the edge keeps scrolling; farther out it has no effect.
        if (Rect2(Point2(-border, -border), size + Size2(border, border) * 2).has_point(mouse)) {
            Point2 delta;
            // The nearer edge decides, which matters when the control is narrower than two
            // borders. With a border of 20, a pointer at x 5 gives -15 and one at -10 gives -30,
            // so the scroll speeds up towards the outside.
            if (std::abs(mouse.x) < std::abs(mouse.x - size.width) && std::abs(mouse.x) < border) {
                delta.x = mouse.x - border;
            } else if (std::abs(mouse.x - size.width) < border) {
                delta.x = mouse.x - (size.width - border);
            }
            if (std::abs(mouse.y) < std::abs(mouse.y - size.height) && std::abs(mouse.y) < border) {
                delta.y = mouse.y - border;
            } else if (std::abs(mouse.y - size.height) < border) {
                delta.y = mouse.y - (size.height - border);
            }
            // Turns the distance into a step for this frame: -15 with a scroll speed of 12 and
            // 1/60 s gives -3 pixels. The current scroll is then added, because the bars take
            // positions and not steps.
            delta *= cache.scroll_speed * dt;
            delta += get_scroll();
            const ObjectID id = get_instance_id();
            h_scroll->set_value(delta.x);
            if (is_alive(this, id)) { // a "value_changed" handler may free the tree
                v_scroll->set_value(delta.y);
            }
        }
    }
}

// Keeps an open text editor and slider on their cell when the control moves or changes size. It
// relies on popup_edited_item and on the "__focus_rect" metadata that draw_item left on that item.
void Tree::_place_editors() {
    if (!popup_edited_item) {
        return;
    }
    const Variant meta =
        popup_edited_item->has_meta("__focus_rect") ? popup_edited_item->get_meta("__focus_rect") : Variant();
    // Metadata can be set by anyone, so its type is checked. A missing or foreign value counts as
    // an empty rectangle at the control's origin.
    const Rect2 rect = meta.get_type() == Variant::RECT2 ? Rect2(meta) : Rect2();
    // Centres the text editor vertically on the cell: an editor 30 high over a cell 20 high is
    // placed 5 pixels above the cell's top. edit_selected uses the same formula, so the first
    // placement and later moves agree.
    const float dy = (text_editor->get_size().height - rect.size.height) * 0.5f;
    const Point2 global = get_global_position();
    const Point2i pos(truncate_to<int>(global.x + rect.position.x), truncate_to<int>(global.y + rect.position.y - dy));
    if (pos != cache.text_editor_position) {
        cache.text_editor_position = pos;
        text_editor->set_position(pos);
        value_editor->set_position(Point2(pos.x, pos.y + truncate_to<int>(text_editor->get_size().height)));
    }
}

void Tree::_scroll_moved(float) {
    // Positions are worked out again on drawing, so a moved bar needs nothing but a redraw.
    update();
}

void Tree::_draw_tree() {
    // The order matters: the content size that the scroll bars are fitted to depends on theme
    // sizes, and the rows are then drawn with the resulting scroll offset.
    update_cache();
    update_scrollbars();
    const RID ci = get_canvas_item();
    const Ref<StyleBox> bg = cache.bg;
    const Size2 size = get_size();
    // Rows get the control's area less the margins of the background box and less the title row.
    // draw_item uses draw_size.height to decide where the view ends.
    Point2 draw_ofs = bg.is_valid() ? bg->get_offset() : Point2();
    Size2 draw_size = size - (bg.is_valid() ? bg->get_minimum_size() : Size2());
    if (bg.is_valid()) {
        bg->draw(ci, Rect2(Point2(), size));
    }
    const int tbh = _get_title_button_height();
    draw_ofs.y += tbh;
    draw_size.y -= tbh;

    if (root) {
        const ObjectID self = get_instance_id();
        (void)draw_item(Point2i(), draw_ofs, draw_size, root);
        if (ObjectDB::get_instance(self) != this) {
            return; // a custom-draw callback freed the tree
        }
    }

    // Titles come after the rows so that they cover the part of a row that has been scrolled up
    // into the title band.
    if (column_titles_visible && cache.title_button_font.is_valid()) {
        int x = bg.is_valid() ? truncate_to<int>(bg->get_margin(MARGIN_LEFT)) : 0;
        const Ref<Font> f = cache.title_button_font;
        for (int i = 0; i < columns.size(); i++) {
            Ref<StyleBox> sb = cache.title_button;
            // A pressed title keeps the pressed look even while the pointer also hovers over it,
            // because this test comes first.
            if (cache.click_type == CLICK_TITLE && cache.click_index == i) {
                sb = cache.title_button_pressed;
            } else if (cache.hover_type == CLICK_TITLE && cache.hover_index == i) {
                sb = cache.title_button_hover;
            }
            // Titles follow the horizontal scroll but not the vertical one. The running x stays
            // unscrolled; the offset is subtracted for each rectangle.
            const Rect2 r(x - cache.offset.x, bg.is_valid() ? bg->get_margin(MARGIN_TOP) : 0, get_column_width(i), tbh);
            if (sb.is_valid()) {
                sb->draw(ci, r);
            }
            x = truncate_to<int>(x + r.size.width);
            const int clip = truncate_to<int>(r.size.width - (sb.is_valid() ? sb->get_minimum_size().width : 0));
            Point2 text_pos(r.position.x + truncate_to<int>(sb.is_valid() ? sb->get_offset().x : 0),
                            r.position.y + truncate_to<int>((tbh - f->get_height()) * 0.5f + f->get_ascent()));
            const String &title = columns[i].title;
            const float width = f->get_string_size(title).width;
            // Text that fits is centred: 60 pixels in a clip width of 100 start 20 further right.
            // Longer text starts at the left and is cut at the clip width.
            if (width < clip) {
                text_pos.x += std::floor((clip - width) / 2);
            }
            f->draw(ci, text_pos, title, cache.title_button_color, clip, Color(1, 1, 1, 1));
        }
    }

    if (has_focus()) {
        // The focus frame may reach past the control's edge, so clipping is switched off for this
        // one box and on again straight after it.
        VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, true);
        draw_style_box(get_stylebox("bg_focus"), Rect2(Point2(), size));
        VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, false);
    }
}

// The drawn (control) position of a point in row coordinates.
Point2 Tree::_row_to_screen(const Point2i &p_point, const Point2 &p_draw_ofs) const {
    // Scroll and draw offset are cut to whole pixels separately, so that everything drawn through
    // this function shifts by the same whole number and text, boxes and lines stay aligned.
    return Point2(p_point) - _trunc(cache.offset) + _trunc(p_draw_ofs);
}

// Draws icon and text as one block. The block is measured first, because the alignment has to
// place both together, and then the icon uses up the left part of the rectangle and the text gets
// the rest.
void Tree::draw_item_rect(const TreeItem::Cell &p_cell, const Rect2 &p_rect, const Color &p_color,
                          const Color &p_icon_color) {
    ERR_FAIL_COND(cache.font.is_null());
    IntRect rect{truncate_to<int>(p_rect.position.x), truncate_to<int>(p_rect.position.y), truncate_to<int>(p_rect.size.x), truncate_to<int>(p_rect.size.y)};
    const Ref<Font> font = cache.font;
    String text = p_cell.text;
    if (!p_cell.suffix.empty()) {
        text += " " + p_cell.suffix;
    }
    int w = 0;
    if (p_cell.icon.is_valid()) {
        Size2i icon_size = _int_size(p_cell.get_icon_size());
        if (p_cell.icon_max_width > 0 && icon_size.width > p_cell.icon_max_width) {
            icon_size.width = p_cell.icon_max_width;
        }
        w += icon_size.width + cache.hseparation;
    }
    w = truncate_to<int>(w + font->get_string_size(text).width);
    switch (p_cell.text_align) {
    case TreeItem::ALIGN_CENTER:
        // MAX keeps content that is wider than the cell at the left edge. With a cell of 100 and
        // content of 60, centring moves the start by 20 and right alignment by 40.
        rect.x += MAX(0, (rect.width - w) / 2);
        break;
    case TreeItem::ALIGN_RIGHT:
        rect.x += MAX(0, rect.width - w);
        break;
    default:
        break;
    }
    const RID ci = get_canvas_item();
    if (p_cell.icon.is_valid()) {
        Size2i bmsize = _int_size(p_cell.get_icon_size());
        if (p_cell.icon_max_width > 0 && bmsize.width > p_cell.icon_max_width) {
            // The height is scaled before the width is overwritten, since it needs the old width.
            // An icon of 64 by 32 with a limit of 16 becomes 16 by 8.
            bmsize.height = p_cell.icon_max_width * bmsize.height / bmsize.width;
            bmsize.width = p_cell.icon_max_width;
        }
        Rect2 dest(rect.x, rect.y + truncate_to<int>(std::floor((rect.height - bmsize.height) / 2.0)), bmsize.width, bmsize.height);
        if (bmsize == Size2i()) {
            dest.size = p_cell.icon->get_size();
        }
        const bool whole = p_cell.icon_region.x == 0 && p_cell.icon_region.y == 0 && p_cell.icon_region.width == 0 &&
                           p_cell.icon_region.height == 0;
        const Rect2 source = whole ? Rect2(Point2(), p_cell.icon->get_size())
                                   : Rect2(p_cell.icon_region.x, p_cell.icon_region.y, p_cell.icon_region.width,
                                           p_cell.icon_region.height);
        p_cell.icon->draw_rect_region(ci, dest, source, p_icon_color);
        rect.x += bmsize.width + cache.hseparation;
        rect.width -= bmsize.width + cache.hseparation;
    }
    // Fonts draw from the baseline: half the spare height leads to the top of the line, and the
    // ascent leads from there down to the baseline.
    const Point2 text_pos(rect.x, rect.y + std::floor((rect.height - font->get_height()) / 2) + font->get_ascent());
    font->draw(ci, _trunc(text_pos), text, p_color, rect.width, Color(1, 1, 1, 1));
}

// Draws one row and then its unfolded children. Besides a height and -1 there is a third result,
// -2: a custom-draw callback freed or changed something the walk stands on, and the levels above
// must return without touching their items.
int Tree::draw_item(const Point2i &p_pos, const Point2 &p_draw_ofs, const Size2 &p_draw_size, TreeItem *p_item) {
    // p_pos is in unscrolled row coordinates. A row at 500 with a scroll of 300 lies 200 below the
    // top of the view, so a view 150 high ends the walk here.
    if (p_pos.y - cache.offset.y > p_draw_size.height) {
        return -1; // the row starts below the view
    }
    const RID ci = get_canvas_item();
    const ObjectID self = get_instance_id();
    const ObjectID item_id = p_item->get_instance_id();
    const int label_h = compute_item_height(p_item) + cache.vseparation;
    // A hidden root has no row: it draws nothing, takes no height and does not indent its
    // children, but the walk still passes through it.
    const bool skip = p_item == root && hide_root;
    const bool folding = !p_item->disable_folding && !hide_folding;

    // A row that ends above the view is not drawn, yet its height still counts below, because the
    // rows after it are placed from that sum.
    if (!skip && p_pos.y + label_h - cache.offset.y > 0) {
        ERR_FAIL_COND_V(cache.font.is_null(), -1);
        const Ref<Font> font = cache.font;
        const int font_ascent = truncate_to<int>(font->get_ascent());
        // The first column's content starts after the indentation. item_margin leaves room for the
        // fold arrow; where folding is off, a plain separation is enough.
        int ofs = p_pos.x + (folding ? cache.item_margin : cache.hseparation);
        // Number of following columns that an expand_right cell has taken over; the loop passes
        // over them.
        int skip2 = 0;
        for (int i = 0; i < columns.size(); i++) {
            if (skip2) {
                skip2--;
                continue;
            }
            int w = get_column_width(i);
            if (i == 0) {
                w -= ofs;
                // Deep indentation can use up the whole first column. Its cell is then left out,
                // and the offset is put at the column's end so that the next column still starts
                // in its proper place.
                if (w <= 0) {
                    ofs = get_column_width(0);
                    continue;
                }
            } else {
                ofs += cache.hseparation;
                w -= cache.hseparation;
            }
            if (p_item->cells[i].expand_right) {
                // The cell grows over empty, read-only text cells to its right and stops at the
                // first cell with something to show or edit. _propagate_click applies the same
                // test when it looks for the clicked column, so a change here is needed there too.
                for (int k = 1; i + k < columns.size(); k++) {
                    const TreeItem::Cell &next = p_item->cells[i + k];
                    if (next.editable || next.mode != TreeItem::CELL_MODE_STRING || !next.text.empty() ||
                        next.icon.is_valid()) {
                        break;
                    }
                    w += get_column_width(i + k);
                    skip2++;
                }
            }

            // Adds up the width taken by buttons, so that the next column can be placed although w
            // shrinks in the loop below.
            int bw = 0;
            const Size2 button_pad =
                cache.button_pressed.is_valid() ? cache.button_pressed->get_minimum_size() : Size2();
            const Point2 button_ofs = cache.button_pressed.is_valid() ? cache.button_pressed->get_offset() : Point2();
            for (int j = p_item->cells[i].buttons.size() - 1; j >= 0; j--) {
                const TreeItem::Cell::Button &button = p_item->cells[i].buttons[j];
                const Ref<Texture> &texture = button.texture;
                const Size2 s = texture->get_size() + button_pad;
                Point2 o = _row_to_screen(Point2i(truncate_to<int>(ofs + w - s.width), p_pos.y), p_draw_ofs);
                // The pressed look needs the same item, column and button index that
                // _propagate_click stored for the press.
                if (cache.click_type == CLICK_BUTTON && cache.click_item == p_item && cache.click_column == i &&
                    cache.click_index == j && !button.disabled) {
                    draw_style_box(cache.button_pressed, Rect2(o.x, o.y, s.width, MAX(s.height, float(label_h))));
                }
                o.y = truncate_to<int>(o.y + (label_h - s.height) * 0.5f);
                o += _trunc(button_ofs);
                texture->draw(ci, o, button.disabled ? Color(1, 1, 1, 0.5f) : button.color);
                // Each button takes its width and a margin from the right. Two buttons 20 wide
                // with a margin of 2 in a cell of 100 sit at 80 and 58 and leave 56 for the
                // content, with bw at 44.
                w = truncate_to<int>(w - (s.width + cache.button_margin));
                bw = truncate_to<int>(bw + s.width + cache.button_margin);
            }

            const Point2 item_pos = _row_to_screen(Point2i(ofs, p_pos.y), p_draw_ofs);
            IntRect item_rect{truncate_to<int>(item_pos.x), truncate_to<int>(item_pos.y), w, label_h};
            // item_rect holds the content; cell_rect also takes in the separation in front of it,
            // so guides, selection and cursor join up between columns.
            IntRect cell_rect = item_rect;
            if (i != 0) {
                cell_rect.x -= cache.hseparation;
                cell_rect.width += cache.hseparation;
            }

            if (cache.draw_guides) {
                const int bottom = cell_rect.y + cell_rect.height;
                VisualServer::get_singleton()->canvas_item_add_line(ci, Point2(cell_rect.x, bottom),
                                                                    Point2(cell_rect.x + cell_rect.width, bottom),
                                                                    cache.guide_color, 1);
            }

            const Ref<StyleBox> selected_box = has_focus() ? cache.selected_focus : cache.selected;
            // In row mode one box is drawn with the first column, across the control between its
            // side margins and whatever the horizontal scroll, before the cells are painted over
            // it.
            if (i == 0 && p_item->cells[0].selected && select_mode == SELECT_ROW) {
                const Ref<StyleBox> &bg = cache.bg;
                const Rect2 row_rect(bg.is_valid() ? truncate_to<int>(bg->get_margin(MARGIN_LEFT)) : 0, item_rect.y,
                                     truncate_to<int>(get_size().width - (bg.is_valid() ? bg->get_minimum_size().width : 0)),
                                     item_rect.height);
                draw_style_box(selected_box, row_rect);
            }
            {
                const TreeItem::Cell &cell = p_item->cells[i];
                // The item remembers one cell rectangle, in control coordinates, as of the last
                // draw. edit_selected, _place_editors and the button release read it to place
                // editors and to test the pointer, so a selected cell refreshes it with every
                // draw.
                if ((select_mode == SELECT_ROW && selected_item == p_item) || cell.selected ||
                    !p_item->has_meta("__focus_rect")) {
                    IntRect r = cell_rect;
                    if (!cell.text.empty()) {
                        // The icon's width is left out so that an editor opened on this rectangle
                        // covers the text and not the icon.
                        const int icon_width =
                            cell.icon_max_width > 0 ? cell.icon_max_width : truncate_to<int>(cell.get_icon_size().width);
                        r.x += icon_width;
                        r.width -= icon_width;
                    }
                    p_item->set_meta("__focus_rect", Rect2(r));
                    if (cell.selected) {
                        draw_style_box(selected_box, Rect2(r));
                    }
                }

                if (cell.custom_bg_color) {
                    Rect2 r(cell_rect);
                    // In the first column the background also fills the indentation, starting at
                    // the left of the draw area.
                    if (i == 0) {
                        r.position.x = p_draw_ofs.x;
                        r.size.x = ofs + w;
                    } else {
                        r.position.x -= cache.hseparation;
                        r.size.x += cache.hseparation;
                    }
                    VisualServer *vs = VisualServer::get_singleton();
                    if (cell.custom_bg_outline) {
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, r.size.x, 1), cell.bg_color);
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y + r.size.y - 1, r.size.x, 1),
                                                 cell.bg_color);
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, 1, r.size.y), cell.bg_color);
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x + r.size.x - 1, r.position.y, 1, r.size.y),
                                                 cell.bg_color);
                    } else {
                        vs->canvas_item_add_rect(ci, r, cell.bg_color);
                    }
                }
            }

            if (drop_mode_flags && drop_mode_over) {
                const Rect2 r(cell_rect);
                const Color &color = cache.drop_position_color;
                VisualServer *vs = VisualServer::get_singleton();
                if (drop_mode_over == p_item) {
                    // The section picks the mark: -1 draws a line on top, 0 a frame around the
                    // cell, 1 a line at the bottom.
                    if (drop_mode_section == 0 || drop_mode_section == -1) {
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, r.size.x, 1), color);
                    }
                    if (drop_mode_section == 0) {
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, 1, r.size.y), color);
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x + r.size.x - 1, r.position.y, 1, r.size.y),
                                                 color);
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y + r.size.y, r.size.x, 1), color);
                    }
                    // Below an unfolded item with children, the bottom line is not drawn here; the
                    // block further down draws it on top of the first child, where the next row
                    // begins.
                    if (drop_mode_section == 1 && (!p_item->first_child || p_item->collapsed)) {
                        vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y + r.size.y, r.size.x, 1), color);
                    }
                }
                if (drop_mode_over == p_item->parent && drop_mode_section == 1 &&
                    p_item->parent->first_child == p_item) {
                    vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, r.size.x, 1), color);
                }
            }

            const TreeItem::Cell &cell = p_item->cells[i];
            Color col =
                cell.custom_color ? cell.color : get_color(cell.selected ? "font_color_selected" : "font_color");
            const Color icon_col = cell.icon_modulate;
            const Point2i text_pos(
                item_rect.x, truncate_to<int>(item_rect.y + std::floor((item_rect.height - font->get_height()) / 2)) + font_ascent);

            switch (cell.mode) {
            case TreeItem::CELL_MODE_STRING: {
                draw_item_rect(cell, Rect2(item_rect), col, icon_col);
            } break;
            case TreeItem::CELL_MODE_CHECK: {
                const Ref<Texture> check = cell.checked ? cache.checked : cache.unchecked;
                // The size of the checked picture is used for both states, so the text does not
                // shift when the box is toggled.
                const int check_width = cache.checked.is_valid() ? cache.checked->get_width() : 0;
                const int check_height = cache.checked.is_valid() ? cache.checked->get_height() : 0;
                if (check.is_valid()) {
                    check->draw(ci,
                                Point2(item_rect.x, item_rect.y + std::floor((item_rect.height - check_height) / 2.0)),
                                Color(1, 1, 1, 1));
                }
                IntRect text_rect = item_rect;
                text_rect.x += check_width + cache.hseparation;
                text_rect.width -= check_width + cache.hseparation;
                draw_item_rect(cell, Rect2(text_rect), col, icon_col);
            } break;
            case TreeItem::CELL_MODE_RANGE: {
                if (!cell.text.empty()) {
                    if (!cell.editable) {
                        break;
                    }
                    const int option = truncate_to<int>(cell.value);
                    // Shown when no entry of the list carries the cell's value.
                    String s = RTR("(Other)");
                    const Vector<String> strings = cell.text.split(",");
                    for (int j = 0; j < strings.size(); j++) {
                        const String id_text = strings[j].get_slicec(':', 1);
                        // An entry without a number counts by its position: "Low,Mid:5,High" has
                        // the values 0, 5 and 2. _fill_option_menu numbers the menu in the same
                        // way, so a chosen entry is found again here.
                        const int value = id_text.empty() ? j : id_text.to_int();
                        if (option == value) {
                            s = strings[j].get_slicec(':', 0);
                            break;
                        }
                    }
                    if (!cell.suffix.empty()) {
                        s += " " + cell.suffix;
                    }
                    const int arrow_w = cache.select_arrow.is_valid() ? cache.select_arrow->get_width() : 0;
                    font->draw(ci, text_pos, s, col, item_rect.width - arrow_w, Color(1, 1, 1, 1));
                    if (cache.select_arrow.is_valid()) {
                        cache.select_arrow->draw(
                            ci, Point2(item_rect.x + item_rect.width - arrow_w,
                                       item_rect.y +
                                           std::floor((item_rect.height - cache.select_arrow->get_height()) / 2.0)));
                    }
                } else {
                    // The step decides how many decimals are shown, here and in the text that
                    // edit_selected puts into the editor.
                    String s = String::num(cell.value, Math::step_decimals_for_range(cell.step));
                    if (!cell.suffix.empty()) {
                        s += " " + cell.suffix;
                    }
                    const int updown_w = cache.updown.is_valid() ? cache.updown->get_width() : 0;
                    font->draw(ci, text_pos, s, col, item_rect.width - updown_w, Color(1, 1, 1, 1));
                    if (cell.editable && cache.updown.is_valid()) {
                        cache.updown->draw(
                            ci,
                            Point2(item_rect.x + item_rect.width - updown_w,
                                   item_rect.y + std::floor((item_rect.height - cache.updown->get_height()) / 2.0)));
                    }
                }
            } break;
            case TreeItem::CELL_MODE_ICON: {
                if (cell.icon.is_null()) {
                    break;
                }
                Size2i icon_size = _int_size(cell.get_icon_size());
                if (cell.icon_max_width > 0 && icon_size.width > cell.icon_max_width) {
                    icon_size.height = icon_size.height * cell.icon_max_width / icon_size.width;
                    icon_size.width = cell.icon_max_width;
                }
                const Rect2 icon_rect(item_rect.x + (item_rect.width - icon_size.width) / 2,
                                      item_rect.y + (item_rect.height - icon_size.height) / 2, icon_size.width,
                                      icon_size.height);
                draw_texture_rect(cell.icon, icon_rect, false, icon_col, false, Ref<Texture>());
            } break;
            case TreeItem::CELL_MODE_CUSTOM: {
                // The drawer is held by id, so one that has been freed is simply not called.
                Object *drawer = cell.custom_draw_object ? ObjectDB::get_instance(cell.custom_draw_object) : nullptr;
                if (drawer) {
                    // Copied because the cell that holds the name may be replaced while the
                    // callback runs.
                    const StringName callback = cell.custom_draw_callback;
                    (void)drawer->call(callback, Variant(p_item), Rect2(item_rect));
                    // The callback is the user's code: it may have freed or changed anything.
                    if (ObjectDB::get_instance(self) != this || ObjectDB::get_instance(item_id) != p_item ||
                        i >= p_item->cells.size()) {
                        return -2;
                    }
                }
                // Looked up again after the callback: the earlier reference may point into cells
                // that have been reallocated. The colours were copied by value before the call and
                // remain usable.
                const TreeItem::Cell &c = p_item->cells[i];
                if (!c.editable) {
                    draw_item_rect(c, Rect2(item_rect), col, icon_col);
                    break;
                }
                const Ref<Texture> arrow = cache.select_arrow;
                const int arrow_w = arrow.is_valid() ? arrow->get_width() : 0;
                IntRect ir = item_rect;
                ir.width -= arrow_w;
                if (c.custom_as_button) {
                    if (cache.hover_item == p_item && cache.hover_cell == i) {
                        if (Input::get_singleton() && Input::get_singleton()->is_mouse_button_pressed(BUTTON_LEFT)) {
                            draw_style_box(cache.custom_button_pressed, Rect2(ir));
                        } else {
                            draw_style_box(cache.custom_button_hover, Rect2(ir));
                            col = cache.custom_button_font_highlight;
                        }
                    } else {
                        draw_style_box(cache.custom_button, Rect2(ir));
                    }
                    // Shrinks the content to the inside of the button's box. The normal box sets
                    // the size for the hover and pressed looks too, so the text stays put when the
                    // state changes.
                    if (cache.custom_button.is_valid()) {
                        const Size2 min = cache.custom_button->get_minimum_size();
                        const Point2 offset = cache.custom_button->get_offset();
                        ir.width -= truncate_to<int>(min.width);
                        ir.height -= truncate_to<int>(min.height);
                        ir.x += truncate_to<int>(offset.x);
                        ir.y += truncate_to<int>(offset.y);
                    }
                }
                draw_item_rect(c, Rect2(ir), col, icon_col);
                if (arrow.is_valid()) {
                    arrow->draw(ci, Point2(item_rect.x + item_rect.width - arrow_w,
                                           item_rect.y + std::floor((item_rect.height - arrow->get_height()) / 2.0)));
                }
            } break;
            default:
                break;
            }

            if (i == 0) {
                ofs = get_column_width(0);
            } else {
                // Adding the button width back restores the full cell, which brings the offset to
                // the column's right edge: 56 and 44 in the example above make 100 again.
                ofs += w + bw;
            }

            // In multi mode the cursor is separate from the selection, so it gets its own frame,
            // drawn last to stay visible on a selected cell.
            if (select_mode == SELECT_MULTI && selected_item == p_item && selected_col == i) {
                draw_style_box(has_focus() ? cache.cursor : cache.cursor_unfocused, Rect2(cell_rect));
            }
        }

        if (folding && p_item->first_child) {
            const Ref<Texture> arrow = p_item->collapsed ? cache.arrow_collapsed : cache.arrow;
            if (arrow.is_valid()) {
                Point2 apos =
                    _row_to_screen(Point2i(p_pos.x, p_pos.y + (label_h - arrow->get_height()) / 2), p_draw_ofs);
                // Puts the arrow at the right end of the margin band, next to the item's content.
                apos.x += cache.item_margin - arrow->get_width();
                arrow->draw(ci, apos, Color(1, 1, 1, 1));
            }
        }
    }

    // Children start one margin to the right and one row lower; under a hidden root they start
    // exactly where the root would.
    Point2i children_pos = p_pos;
    int htotal = 0;
    if (!skip) {
        children_pos.x += cache.item_margin;
        children_pos.y += label_h;
        htotal = label_h;
    }

    if (!p_item->collapsed) {
        const int arrow_w = cache.arrow.is_valid() ? cache.arrow->get_width() : 0;
        const int margin = (p_item->disable_folding || hide_folding) ? cache.hseparation : cache.item_margin;
        // Height of the last joint of the relationship line. Each child draws its vertical piece
        // from its own joint up to this one.
        int prev = truncate_to<int>(children_pos.y - cache.offset.y + p_draw_ofs.y);
        TreeItem *c = p_item->first_child;
        while (c) {
            // Saved before the child is drawn, since a callback may free it and its id could then
            // no longer be read from it.
            const ObjectID child_id = c->get_instance_id();
            // After a child has run past the view, htotal is -1 and the following sibling is
            // visited for its line alone.
            const int child_h = htotal >= 0 ? draw_item(children_pos, p_draw_ofs, p_draw_size, c) : -1;
            if (child_h == -2 || ObjectDB::get_instance(item_id) != p_item || ObjectDB::get_instance(child_id) != c) {
                return -2; // a custom-draw callback freed items: the walk stops here
            }
            // Top-level rows under a hidden root get no lines, as the parent they would lead to is
            // not shown.
            if (cache.draw_relationship_lines > 0 && (!hide_root || c->parent != root)) {
                Point2 rp = _row_to_screen(Point2i(children_pos.x + margin, children_pos.y + label_h / 2), p_draw_ofs);
                if (c->first_child) {
                    rp.x -= arrow_w;
                }
                const float px = _row_to_screen(Point2i(p_pos.x + margin - arrow_w / 2, 0), p_draw_ofs).x;
                if (rp.y + 1 >= 0) {
                    VisualServer *vs = VisualServer::get_singleton();
                    if (htotal >= 0) {
                        vs->canvas_item_add_line(ci, rp, Point2(px, rp.y), cache.relationship_line_color, 1);
                    }
                    vs->canvas_item_add_line(ci, Point2(px, rp.y), Point2(px, prev), cache.relationship_line_color, 1);
                }
                prev = truncate_to<int>(rp.y);
            }
            if (child_h < 0) {
                // The child's own row may still be visible when its descendants run out of view.
                // With lines switched on, one more sibling is visited so that the vertical line
                // reaches the bottom edge; the second failure, or the first one without lines,
                // ends the walk.
                if (htotal == -1 || cache.draw_relationship_lines == 0) {
                    return -1;
                }
                htotal = -1;
                children_pos.y = truncate_to<int>(cache.offset.y + p_draw_size.height);
            } else {
                htotal += child_h;
                children_pos.y += child_h;
            }
            c = c->next;
        }
    }
    return htotal;
}

// -- Selection --------------------------------------------------------------------------------------

void Tree::_select_walk(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev, bool *r_in_range,
                        bool p_force_deselect) {
    // The recursion below is as deep as the item hierarchy, which create_item bounds.
    bool opened_range = false;
    // In a range walk the first of the two end items met in pre-order opens the range, so it makes
    // no difference which of them lies higher. opened_range keeps that same item from closing it
    // again below.
    if (r_in_range && !*r_in_range && (p_current == p_selected || p_current == p_prev)) {
        *r_in_range = true;
        opened_range = true;
    }
    bool row_signalled = false;
    for (int i = 0; i < columns.size(); i++) {
        TreeItem::Cell &c = p_current->cells.write[i];
        // A cell that cannot be selected is left as it is: the walk neither selects nor clears it.
        if (!c.selectable) {
            continue;
        }
        if (select_mode == SELECT_ROW) {
            // Row mode selects the target's selectable cells together and clears the other rows.
            // The flag limits the signal to one per row, however many columns there are.
            if (p_selected == p_current && (!c.selected || allow_reselect)) {
                c.selected = true;
                selected_item = p_selected;
                selected_col = 0;
                if (!row_signalled) {
                    _queue_signal("item_selected");
                    row_signalled = true;
                }
            } else if (c.selected && p_selected != p_current) {
                c.selected = false;
            }
            continue;
        }
        if (select_mode != SELECT_SINGLE && select_mode != SELECT_MULTI) {
            continue;
        }
        const bool is_target = p_current == p_selected && i == p_col;
        if (!r_in_range && is_target) {
            // Selecting a selected cell again raises no signal unless allow_reselect is set.
            if (!c.selected || allow_reselect) {
                c.selected = true;
                selected_item = p_selected;
                selected_col = i;
                _queue_signal("cell_selected");
                if (select_mode == SELECT_MULTI) {
                    _queue_signal("multi_selected", p_current, true, i, true, 2);
                } else {
                    _queue_signal("item_selected");
                }
            } else if (select_mode == SELECT_MULTI && (selected_item != p_selected || selected_col != i)) {
                // The cell is already selected but the cursor stands elsewhere, so the cursor
                // moves without a multi_selected signal.
                selected_item = p_selected;
                selected_col = i;
                _queue_signal("cell_selected");
            }
        } else if (r_in_range && *r_in_range && !p_force_deselect) {
            // Between the two ends a row's selectable cells are selected in all columns, not just
            // in p_column. Cells that were selected before raise no signal.
            if (!c.selected) {
                c.selected = true;
                _queue_signal("multi_selected", p_current, true, i, true, 2);
            }
        } else if (!r_in_range || p_force_deselect) {
            // Reached by an ordinary selection for cells other than the target, and by a range
            // walk inside folded items. Cells outside an open range match no branch, so a range is
            // added to what was selected before.
            if (select_mode == SELECT_MULTI && c.selected) {
                _queue_signal("multi_selected", p_current, true, i, false, 2);
            }
            c.selected = false;
        }
    }
    // Tested after the cells, so the item that closes the range is still part of it.
    if (!opened_range && r_in_range && *r_in_range && (p_current == p_selected || p_current == p_prev)) {
        *r_in_range = false;
    }
    for (TreeItem *child = p_current->first_child; child; child = child->next) {
        // Below a folded item the walk deselects, which keeps rows the user cannot see out of a
        // range. The flag is handed down, so it holds for the whole folded subtree.
        _select_walk(p_selected, child, p_col, p_prev, r_in_range, p_current->collapsed || p_force_deselect);
    }
}

// In multi mode this adds one cell, leaves the others selected and raises no multi_selected; the
// input code queues that itself. In the other modes the walk from the root clears the other cells
// and queues the signals.
void TreeItem::select(int p_column) {
    ERR_FAIL_INDEX(p_column, cells.size());
    if (!_get_live_tree()) {
        return;
    }
    Tree::SignalBatch batch(tree);
    if (tree->select_mode == Tree::SELECT_MULTI) {
        if (!cells[p_column].selectable) {
            return;
        }
        cells.write[p_column].selected = true;
        tree->selected_col = p_column;
        if (!tree->selected_item) {
            tree->selected_item = this;
        }
    } else if (tree->root) {
        tree->_select_walk(this, tree->root, p_column);
    }
    tree->update();
}

void TreeItem::set_collapsed(bool p_collapsed) {
    if (collapsed == p_collapsed || !_get_live_tree()) {
        return;
    }
    collapsed = p_collapsed;
    Tree::SignalBatch batch(tree);
    // Climbs from the cursor to see whether it lies on this item or below it. If A holds B and the
    // cursor is on B, folding A would hide the cursor, so it moves to A.
    TreeItem *cursor = tree->selected_item;
    while (cursor && cursor != this) {
        cursor = cursor->parent;
    }
    if (cursor) {
        if (tree->select_mode == Tree::SELECT_MULTI) {
            tree->selected_item = this;
            tree->_queue_signal("cell_selected");
        } else {
            select(tree->selected_col);
        }
        tree->update();
    }
    tree->update();
    // Raised for unfolding as well as folding; a handler reads the new state from the item.
    tree->_queue_signal("item_collapsed", this, true);
}

// Pre-order search that ignores folding. Null starts at the root, the root included; otherwise the
// search begins after p_item, so passing each result back in goes through the selection once.
TreeItem *Tree::get_next_selected(TreeItem *p_item) {
    if (!root) {
        return nullptr;
    }
    TreeItem *item = p_item;
    while (true) {
        if (!item) {
            item = root;
        } else if (item->first_child) {
            item = item->first_child;
        } else if (item->next) {
            item = item->next;
        } else {
            // At the end of a branch the walk climbs until an ancestor has a next sibling. Running
            // out of ancestors means the whole tree has been seen.
            while (item && !item->next) {
                item = item->parent;
            }
            if (!item) {
                return nullptr;
            }
            item = item->next;
        }
        for (int i = 0; i < columns.size(); i++) {
            if (item->cells[i].selected) {
                return item;
            }
        }
    }
}

void Tree::deselect_all() {
    TreeItem *item = get_next_selected(get_root());
    TreeItem *prev_item = nullptr;
    while (item) {
        item->deselect(selected_col);
        prev_item = item;
        item = get_next_selected(get_root());
        // A cell that stays selected (another column, or row mode) would loop here forever.
        ERR_FAIL_COND(item == prev_item);
    }
    selected_item = nullptr;
    selected_col = -1;
    update();
}

void Tree::ensure_cursor_is_visible() {
    if (!is_inside_tree() || !selected_item || selected_col == -1) {
        return;
    }
    const Ref<StyleBox> bg = get_stylebox("bg");
    const Size2 area = get_size() - (bg.is_valid() ? bg->get_minimum_size() : Size2());
    const int tbh = _get_title_button_height();

    // The item offset includes the title row, while the bar's values do not, so the title height
    // is taken off.
    const int y = get_item_offset(selected_item) - tbh;
    const int h = compute_item_height(selected_item) + get_constant("vseparation");
    const int screen_h = truncate_to<int>(area.height - h_scroll->get_combined_minimum_size().height - tbh);
    const ObjectID id = get_instance_id();
    // A row taller than the view is shown from its top. Otherwise the bar moves no farther than
    // needed: a row at 500, 20 high, in a view of 300 needs a value of 220 to show its lower edge.
    if (h > screen_h) {
        v_scroll->set_value(y);
    } else if (y + h > screen_h + v_scroll->get_value()) {
        // The call is deferred, so the bar still reports its old value when this function returns.
        v_scroll->call_deferred("set_value", y - screen_h + h);
    } else if (v_scroll->get_value() > y) {
        v_scroll->set_value(y);
    }
    if (!is_alive(this, id)) {
        return; // a "value_changed" handler freed the tree
    }

    // In row mode the cursor has no column worth scrolling to. The range test keeps a column that
    // no longer exists out of the width queries below.
    if (select_mode == SELECT_ROW || selected_col < 0 || selected_col >= columns.size()) {
        return;
    }
    int x = 0;
    for (int i = 0; i < selected_col; i++) {
        x += get_column_width(i);
    }
    const int w = get_column_width(selected_col);
    const int screen_w = truncate_to<int>(area.width - v_scroll->get_combined_minimum_size().width);
    if (w > screen_w) {
        h_scroll->set_value(x);
    } else if (x + w > screen_w + h_scroll->get_value()) {
        h_scroll->call_deferred("set_value", x - screen_w + w);
    } else if (h_scroll->get_value() > x) {
        h_scroll->set_value(x);
    }
}

// -- Input ------------------------------------------------------------------------------------------

// The first item after p_item's subtree in display order (null at the end of the tree).
static TreeItem *_item_after_subtree(TreeItem *p_item) {
    TreeItem *item = p_item;
    // If the item is the last child of A and A is followed by B, the climb stops at A and the
    // result is B. It works from the links alone, so folding plays no part.
    while (item && !item->get_next()) {
        item = item->get_parent();
    }
    return item ? item->get_next() : nullptr;
}

// p_x must already include the horizontal scroll. With widths of 50 and 70, 49 falls in column 0,
// 50 in column 1 and 120 in none.
int Tree::_title_column_at(float p_x) const {
    int len = 0;
    for (int i = 0; i < columns.size(); i++) {
        len += get_column_width(i);
        if (p_x < len) {
            return i;
        }
    }
    return -1;
}

void Tree::_gui_input(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(p_event.is_null());
    // One batch spans the whole event, early returns included: signals raised by the cursor
    // functions, the click walk and the editing code go out when this function ends.
    SignalBatch batch(this);
    // The cast leaves an empty reference when the event is of another kind; the mouse and pan
    // events below are told apart in the same way.
    const Ref<InputEventKey> k = p_event;
    const bool is_command = k.is_valid() && k->get_command();
    const bool pressed = p_event->is_pressed();

    if (pressed && p_event->is_action("ui_right")) {
        // Accepted up front when the cursor must stay in the tree, so that the event counts as
        // used even if one of the returns below finds nothing to move.
        if (!cursor_can_exit_tree) {
            accept_event();
        }
        if (!selected_item || select_mode == SELECT_ROW || selected_col > columns.size() - 1) {
            return;
        }
        if (k.is_valid() && k->get_alt()) {
            selected_item->set_collapsed(false);
            // Unfold the whole subtree of the cursor item, and nothing outside it.
            TreeItem *end = _item_after_subtree(selected_item);
            // Unfolding an item before stepping on makes its children the next visible rows, so
            // the loop reaches every level of the subtree.
            for (TreeItem *item = selected_item->first_child; item && item != end; item = item->get_next_visible()) {
                item->set_collapsed(false);
            }
        } else {
            _cursor_right();
        }
    } else if (pressed && p_event->is_action("ui_left")) {
        if (!cursor_can_exit_tree) {
            accept_event();
        }
        if (!selected_item || select_mode == SELECT_ROW || selected_col < 0) {
            return;
        }
        if (k.is_valid() && k->get_alt()) {
            selected_item->set_collapsed(true);
            TreeItem *end = _item_after_subtree(selected_item);
            // Here a child is folded before the step, so the walk passes over its descendants and
            // goes on to its sibling. Deeper items keep their own folding state.
            for (TreeItem *item = selected_item->first_child; item && item != end; item = item->get_next_visible()) {
                item->set_collapsed(true);
            }
        } else {
            _cursor_left();
        }
    } else if (pressed && p_event->is_action("ui_up") && !is_command) {
        if (!cursor_can_exit_tree) {
            accept_event();
        }
        _cursor_up();
    } else if (pressed && p_event->is_action("ui_down") && !is_command) {
        if (!cursor_can_exit_tree) {
            accept_event();
        }
        _cursor_down();
    } else if (pressed && (p_event->is_action("ui_page_down") || p_event->is_action("ui_page_up"))) {
        if (!cursor_can_exit_tree) {
            accept_event();
        }
        if (!selected_item) {
            return;
        }
        const bool down = p_event->is_action("ui_page_down");
        TreeItem *target = selected_item;
        // A page is ten visible rows. Near either end the cursor stops at the last row it can
        // reach.
        for (int i = 0; i < 10; i++) {
            TreeItem *step = down ? target->get_next_visible() : target->get_prev_visible();
            if (!step) {
                break;
            }
            target = step;
        }
        if (target == selected_item) {
            return;
        }
        if (select_mode == SELECT_MULTI) {
            // In multi mode paging moves the cursor and leaves the selection alone.
            selected_item = target;
            _queue_signal("cell_selected");
            update();
            ensure_cursor_is_visible();
        } else {
            if (selected_col < 0 || selected_col >= columns.size()) {
                return;
            }
            // A row whose cell cannot be selected is passed over in the direction of travel; if
            // the tree ends first, the cursor stays where it was.
            while (target && !target->cells[selected_col].selectable) {
                target = down ? target->get_next_visible() : target->get_prev_visible();
            }
            if (!target) {
                return;
            }
            target->select(selected_col);
            ensure_cursor_is_visible();
        }
    } else if (pressed && p_event->is_action("ui_accept")) {
        // edit_selected returns false when the cell cannot be edited, and the same key then
        // activates the item.
        if (selected_item && !edit_selected()) {
            _queue_signal("item_activated");
            incr_search = String();
        }
        accept_event();
    } else if (pressed && p_event->is_action("ui_select")) {
        if (select_mode == SELECT_MULTI) {
            if (!selected_item) {
                return;
            }
            TreeItem *item = selected_item;
            const int col = selected_col;
            if (col >= 0 && col < columns.size()) {
                // Toggles the cursor's cell. The signals are queued here because select raises no
                // multi_selected in this mode.
                if (item->is_selected(col)) {
                    item->deselect(col); // clears the cursor: item and column were kept above
                    _queue_signal("multi_selected", item, true, col, false, 2);
                } else if (item->is_selectable(col)) {
                    item->select(col);
                    _queue_signal("multi_selected", item, true, col, true, 2);
                }
            }
        }
        accept_event();
    }

    if (k.is_valid()) { // incremental search
        if (!k->is_pressed()) {
            return;
        }
        // Command and Meta combinations are not typed text, and Shift pressed without a character
        // must not end a search in progress.
        if (k->get_command() || k->get_metakey() || (k->get_shift() && k->get_unicode() == 0)) {
            return;
        }
        if (!root || (hide_root && !root->get_next_visible())) {
            return;
        }
        if (k->get_unicode() > 0) {
            _incremental_search(String::chr(CharType(k->get_unicode())));
            accept_event();
            return;
        }
        // Another key without a character ends the search. The action branches have run by now, so
        // an arrow key has already moved to the next match before the search is closed.
        if (k->get_scancode() != KEY_SHIFT) {
            last_keypress = 0;
        }
    }

    const Ref<InputEventMouseMotion> mm = p_event;
    if (mm.is_valid()) {
        _mouse_motion(mm);
    }

    const Ref<InputEventMouseButton> b = p_event;
    if (b.is_valid()) {
        _mouse_button(b);
    }

    const Ref<InputEventPanGesture> pan = p_event;
    if (pan.is_valid()) {
        const double prev_v = v_scroll->get_value();
        const double prev_h = h_scroll->get_value();
        // One unit of pan moves an eighth of the visible page, the same share as a wheel step: a
        // page of 400 gives 50 pixels.
        v_scroll->set_value(prev_v + v_scroll->get_page() * pan->get_delta().y / 8);
        h_scroll->set_value(prev_h + h_scroll->get_page() * pan->get_delta().x / 8);
        if (v_scroll->get_value() != prev_v || h_scroll->get_value() != prev_h) {
            accept_event();
        }
    }
}

void Tree::_mouse_motion(const Ref<InputEventMouseMotion> &p_motion) {
    // A pointer event can arrive before the theme has been read, and the hit tests below need its
    // sizes.
    if (cache.font.is_null()) {
        update_cache();
    }
    const ClickType old_hover = cache.hover_type;
    const int old_index = cache.hover_index;
    cache.hover_type = CLICK_NONE;
    cache.hover_index = 0;

    const Ref<StyleBox> bg = cache.bg;
    const Point2 bg_ofs = bg.is_valid() ? bg->get_offset() : Point2();
    const int tbh = _get_title_button_height();
    Point2 pos = p_motion->get_position() - bg_ofs;
    if (column_titles_visible && pos.y - tbh < 0) {
        // Titles scroll sideways with the content, so the offset is added before the column is
        // looked up.
        pos.x += cache.offset.x;
        const int column = _title_column_at(pos.x);
        if (column >= 0) {
            cache.hover_type = CLICK_TITLE;
            cache.hover_index = column;
        }
    }

    if (root) {
        Point2 mpos = p_motion->get_position() - bg_ofs;
        mpos.y -= tbh;
        if (mpos.y >= 0) {
            if (h_scroll->is_visible_in_tree()) {
                mpos.x += h_scroll->get_value();
            }
            if (v_scroll->is_visible_in_tree()) {
                mpos.y += v_scroll->get_value();
            }
            int col = -1, h = 0, section = 0;
            TreeItem *it = _find_item_at_pos(root, mpos, col, h, section);
            if (drop_mode_flags) {
                if (it != drop_mode_over) {
                    drop_mode_over = it;
                    update();
                }
                // The section is updated over an item only; with no item under the pointer the
                // last one is kept.
                if (it && section != drop_mode_section) {
                    drop_mode_section = section;
                    update();
                }
            }
            TreeItem *old_it = cache.hover_item;
            const int old_col = cache.hover_cell;
            cache.hover_item = it;
            cache.hover_cell = col;
            if (it != old_it || col != old_col) {
                if (old_it && old_col >= old_it->cells.size()) {
                    update(); // the columns changed since the last hover
                } else {
                    // Hovering changes the look of custom cells shown as buttons, so a redraw is
                    // needed only when the pointer enters or leaves such a cell.
                    const bool was_button = old_it && old_col >= 0 && old_it->cells[old_col].custom_as_button;
                    const bool is_button = it && col >= 0 && col < it->cells.size() && it->cells[col].custom_as_button;
                    if (was_button || is_button) {
                        update();
                    }
                }
            }
        }
    }

    if (cache.hover_type != old_hover || cache.hover_index != old_index) {
        update();
    }

    if (pressing_for_editor && popup_edited_item && popup_edited_item_col >= 0 &&
        popup_edited_item_col < popup_edited_item->cells.size() &&
        popup_edited_item->cells[popup_edited_item_col].mode == TreeItem::CELL_MODE_RANGE) {
        if (!range_drag_enabled) {
            const Vector2 cpos = p_motion->get_position();
            // Up to 2 pixels of movement still count as a click that may open the editor on
            // release. Beyond that the press becomes a drag that changes the number.
            if (cpos.distance_to(pressing_pos) > 2.0f) {
                range_drag_enabled = true;
                range_drag_capture_pos = cpos;
                range_drag_base = float(popup_edited_item->get_range(popup_edited_item_col));
                if (Input::get_singleton()) {
                    Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
                }
            }
        } else {
            const TreeItem::Cell &c = popup_edited_item->cells[popup_edited_item_col];
            const float dy = p_motion->get_relative().y;
            // The exponent makes fast movement count for more, and moving up raises the value. Ten
            // pixels in one event give about 63, scaled below to about 6.3 steps; one pixel gives
            // a tenth of a step.
            float diff = dy > 0 ? -std::pow(dy, 1.8f) : std::pow(-dy, 1.8f);
            diff = float(diff * 0.1);
            // The running value is kept unrounded, because set_range rounds what the cell stores.
            // Ten single-pixel moves of 0.1 step can so add up to one step, where rounding each
            // time would lose them.
            range_drag_base = float(CLAMP(range_drag_base + c.step * diff, c.min, c.max));
            TreeItem *item = popup_edited_item;
            const int col = popup_edited_item_col;
            item->set_range(col, range_drag_base);
            _emit_item_edited(col, item);
        }
    }

    if (drag_touching && !drag_touching_deaccel) {
        // The content follows the finger: moving up, a negative y, raises the bar's value. The
        // position is the value at the press plus the sum of all movement since.
        drag_accum -= p_motion->get_relative().y;
        const ObjectID id = get_instance_id();
        v_scroll->set_value(drag_from + drag_accum);
        if (!is_alive(this, id)) {
            return; // a "value_changed" handler freed the tree
        }
        // Kept for the release: _physics_scroll carries on from this speed once the finger has
        // left.
        drag_speed = -p_motion->get_speed().y;
    }
}

void Tree::_mouse_button(const Ref<InputEventMouseButton> &p_button) {
    if (cache.font.is_null()) {
        update_cache();
    }
    const Ref<StyleBox> bg = cache.bg;
    const Point2 bg_ofs = bg.is_valid() ? bg->get_offset() : Point2();
    const int button = p_button->get_button_index();

    if (!p_button->is_pressed()) {
        if (button != BUTTON_LEFT) {
            return;
        }
        Point2 pos = p_button->get_position() - bg_ofs;
        if (column_titles_visible) {
            pos.y -= _get_title_button_height();
            if (pos.y < 0) {
                pos.x += cache.offset.x;
                const int column = _title_column_at(pos.x);
                if (column >= 0) {
                    // Raised on release, with the column under the release point.
                    _queue_signal("column_title_pressed", nullptr, false, column, Variant(), 1);
                }
            }
        }
        if (single_select_defer) {
            if (root && single_select_defer_column >= 0 && single_select_defer_column < columns.size()) {
                // The press landed on a tree with several selected cells and no drag followed, so
                // the selection is now reduced to the pressed cell.
                _select_walk(single_select_defer, root, single_select_defer_column);
            }
            single_select_defer = nullptr;
        }
        range_click_timer->stop();
        // A press that armed the editor ends in one of three ways: a number drag is closed, the
        // editor opens, or item_double_clicked is queued.
        if (pressing_for_editor) {
            if (range_drag_enabled) {
                range_drag_enabled = false;
                if (Input::get_singleton()) {
                    Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
                }
                // Puts the pointer back where the drag began, since it was captured while the
                // number changed.
                warp_mouse(range_drag_capture_pos);
            } else {
                Rect2 rect;
                if (selected_item && selected_item->has_meta("__focus_rect")) {
                    const Variant meta = selected_item->get_meta("__focus_rect");
                    if (meta.get_type() == Variant::RECT2) {
                        rect = meta;
                    }
                }
                // The release has to lie on the cell as it was last drawn; metadata and event are
                // both in control coordinates.
                if (rect.has_point(p_button->get_position())) {
                    if (!edit_selected()) {
                        _queue_signal("item_double_clicked");
                    }
                } else {
                    _queue_signal("item_double_clicked");
                }
            }
            pressing_for_editor = false;
        }
        if (cache.click_type == CLICK_BUTTON && cache.click_item) {
            // Found again under the press: the items may have been rebuilt since.
            cache.click_item = get_item_at_position(cache.click_pos);
            // get_item_at_position may find no item there any more; the signal then carries a null
            // item with the column and id of the press.
            _queue_signal("button_pressed", cache.click_item, true, cache.click_column, cache.click_id, 2);
        }
        cache.click_type = CLICK_NONE;
        cache.click_index = -1;
        cache.click_id = -1;
        cache.click_item = nullptr;
        cache.click_column = 0;
        if (drag_touching) {
            // A finger that was still at the end stops the scroll at once. Otherwise
            // _physics_scroll takes over and slows it down.
            if (drag_speed == 0) {
                drag_touching_deaccel = false;
                drag_touching = false;
                set_physics_process_internal(false);
            } else {
                drag_touching_deaccel = true;
            }
        }
        update();
        return;
    }

    // While a number is being dragged, further presses are ignored, so they cannot change the cell
    // or the press state the drag depends on.
    if (range_drag_enabled) {
        return;
    }

    if (button == BUTTON_LEFT || button == BUTTON_RIGHT) {
        Point2 pos = p_button->get_position() - bg_ofs;
        cache.click_type = CLICK_NONE;
        if (column_titles_visible) {
            pos.y -= _get_title_button_height();
            if (pos.y < 0) {
                // A left press marks the title as pressed. Either button ends here, so a press in
                // the title band does not reach the rows behind it.
                if (button == BUTTON_LEFT) {
                    pos.x += cache.offset.x;
                    const int column = _title_column_at(pos.x);
                    if (column >= 0) {
                        cache.click_type = CLICK_TITLE;
                        cache.click_index = column;
                        update();
                    }
                }
                return;
            }
        }
        if (!root || (hide_root && !root->first_child)) {
            if (button == BUTTON_RIGHT && allow_rmb_select) {
                _queue_signal("empty_tree_rmb_selected", nullptr, false, get_local_mouse_position(), Variant(), 1);
            }
            return;
        }
        // These flags are the results of the click walk besides its return value, so they have to
        // be reset before it starts.
        click_handled = false;
        pressing_for_editor = false;
        propagate_mouse_activated = false;
        // The walk holds item pointers at every level. While the counter is above 0, clear,
        // create_item and set_columns refuse to change the items beneath it.
        blocked++;
        // Adding the scroll gives content coordinates, in which the first row starts at 0.
        const Point2 content = pos + cache.offset;
        (void)_propagate_click(Point2i(truncate_to<int>(content.x), truncate_to<int>(content.y)), 0, 0, p_button->is_doubleclick(), root, button,
                               p_button);
        blocked--;
        if (pressing_for_editor) {
            pressing_pos = p_button->get_position();
        }
        if (button == BUTTON_RIGHT) {
            return;
        }
        // A new press stops a scroll that is still running on.
        if (drag_touching) {
            set_physics_process_internal(false);
            drag_touching_deaccel = false;
            drag_touching = false;
            drag_speed = 0;
            drag_from = 0;
        }
        // A press that no cell used may begin a touch drag. The bar's current value is stored as
        // the base to which _mouse_motion adds the movement.
        if (!click_handled) {
            drag_speed = 0;
            drag_accum = 0;
            drag_from = float(v_scroll->get_value());
            drag_touching = OS::get_singleton() && OS::get_singleton()->has_touchscreen_ui_hint();
            drag_touching_deaccel = false;
            if (drag_touching) {
                set_physics_process_internal(true);
            }
            // With Shift or Command held, a press on empty space does not announce an empty
            // selection, as those keys are meant to extend it.
            if (!get_item_at_position(p_button->get_position()) && !p_button->get_shift() && !p_button->get_command()) {
                _queue_signal("nothing_selected");
            }
        }
        if (propagate_mouse_activated) {
            _queue_signal("item_activated");
            propagate_mouse_activated = false;
        }
        return;
    }

    if (button == BUTTON_WHEEL_UP || button == BUTTON_WHEEL_DOWN) {
        const double prev = v_scroll->get_value();
        const double step = v_scroll->get_page() * p_button->get_factor() / 8;
        const ObjectID id = get_instance_id();
        v_scroll->set_value(button == BUTTON_WHEEL_UP ? prev - step : prev + step);
        if (!is_alive(this, id)) {
            return; // a "value_changed" handler freed the tree
        }
        // At the end of the range the bar does not move, and the wheel event is left unaccepted.
        if (v_scroll->get_value() != prev) {
            accept_event();
        }
    }
}

// p_pos.y counts from the top of p_item's row, and p_y_ofs is that row's place in the content.
// With rows 20 high a click at 50 passes the root and one child and hits the second child with
// p_pos.y 10 and p_y_ofs 40.
int Tree::_propagate_click(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_double_click, TreeItem *p_item,
                           int p_button, const Ref<InputEventWithModifiers> &p_mod) {
    // Recurses once per level of the item hierarchy, which create_item bounds.
    int item_h = compute_item_height(p_item) + cache.vseparation;
    const bool skip = p_item == root && hide_root;
    const bool folding = !p_item->disable_folding && !hide_folding;

    if (!skip && p_pos.y < item_h) {
        // While the timer for a held number arrow runs, rows other than the one first pressed do
        // not react.
        if (range_click_timer->get_time_left() > 0 && p_item != range_item_last) {
            return -1;
        }
        // A click in the arrow band ends here even when the item has no children, so it does not
        // select the cell.
        if (folding && p_pos.x >= p_x_ofs && p_pos.x < p_x_ofs + cache.item_margin) {
            if (p_item->first_child) {
                p_item->set_collapsed(!p_item->collapsed);
            }
            return -1;
        }

        // The loop makes x relative to the cell that was hit, while col_ofs adds up where that
        // cell starts in the content.
        int x = p_pos.x;
        int col = -1;
        int col_ofs = 0;
        int col_width = 0;
        for (int i = 0; i < columns.size(); i++) {
            col_width = get_column_width(i);
            if (p_item->cells[i].expand_right) {
                for (int k = 1; i + k < columns.size(); k++) {
                    const TreeItem::Cell &next = p_item->cells[i + k];
                    if (next.editable || next.mode != TreeItem::CELL_MODE_STRING || !next.text.empty() ||
                        next.icon.is_valid()) {
                        break;
                    }
                    col_width += cache.hseparation + get_column_width(i + k);
                }
            }
            if (x > col_width) {
                col_ofs += col_width;
                x -= col_width;
                continue;
            }
            col = i;
            break;
        }
        if (col == -1) {
            return -1;
        }
        if (col == 0) {
            // The indentation belongs to no cell content, so it is taken out of both the width and
            // x, and added to the cell's start.
            const int margin = p_x_ofs + cache.item_margin;
            col_width -= margin;
            col_ofs += margin;
            x -= margin;
        } else {
            col_width -= cache.hseparation;
            x -= cache.hseparation;
        }

        if (folding && !p_item->cells[col].editable && !p_item->cells[col].selectable && p_item->first_child) {
            p_item->set_collapsed(!p_item->collapsed);
            return -1; // nothing else can be done with the cell
        }

        // Noted before the selection changes: the editor rules further down have to tell a first
        // click on a cell from a repeated one.
        const bool already_selected = p_item->cells[col].selected;
        const bool already_cursor = p_item == selected_item && col == selected_col;

        {
            const TreeItem::Cell &c = p_item->cells[col];
            const float pad = cache.button_pressed.is_valid() ? cache.button_pressed->get_minimum_size().width : 0;
            // The buttons are tested from the right with the same widths and margins as in
            // draw_item. A cell of 100 with two buttons of 20 and a margin of 2 has the last one
            // beyond 80 and the first one beyond 58.
            for (int j = c.buttons.size() - 1; j >= 0; j--) {
                const int bw = truncate_to<int>(c.buttons[j].texture->get_size().width + pad);
                if (x > col_width - bw) {
                    // A disabled button still uses up the click, so the cell under it is not
                    // selected.
                    if (c.buttons[j].disabled) {
                        pressed_button = -1;
                        cache.click_type = CLICK_NONE;
                        return -1;
                    }
                    // The press is only recorded here. button_pressed follows on release, from
                    // _mouse_button, which needs the position to find the item again.
                    pressed_button = j;
                    cache.click_type = CLICK_BUTTON;
                    cache.click_index = j;
                    cache.click_id = c.buttons[j].id;
                    cache.click_item = p_item;
                    cache.click_column = col;
                    cache.click_pos = get_global_mouse_position() - get_global_position();
                    update();
                    return -1;
                }
                col_width -= bw + cache.button_margin;
            }
        }

        if (p_button == BUTTON_LEFT || (p_button == BUTTON_RIGHT && allow_rmb_select)) {
            const TreeItem::Cell &c = p_item->cells[col];
            // A double click activates cells that no built-in editor handles. Editable text, check
            // and number cells go on to the editing part instead.
            if (p_double_click &&
                (!c.editable || c.mode == TreeItem::CELL_MODE_CUSTOM || c.mode == TreeItem::CELL_MODE_ICON)) {
                propagate_mouse_activated = true;
                incr_search = String();
                return -1;
            }
            if (c.selectable) {
                if (select_mode == SELECT_MULTI && p_mod.is_valid() && p_mod->get_command()) {
                    // Command-click toggles one cell, but the right button does not switch a
                    // selected cell off, so a context menu finds it selected.
                    if (!c.selected || p_button == BUTTON_RIGHT) {
                        p_item->select(col);
                        _queue_signal("multi_selected", p_item, true, col, true, 2);
                        if (p_button == BUTTON_RIGHT) {
                            _queue_signal("item_rmb_selected", nullptr, false, get_local_mouse_position(), Variant(),
                                          1);
                        }
                    } else {
                        p_item->deselect(col);
                        _queue_signal("multi_selected", p_item, true, col, false, 2);
                    }
                } else if (select_mode == SELECT_MULTI && p_mod.is_valid() && p_mod->get_shift() && selected_item &&
                           selected_item != p_item) {
                    // Selects everything between the cursor and the clicked row. The range walk
                    // does not move the cursor, so a further Shift-click starts from the same end.
                    bool in_range = false;
                    _select_walk(p_item, root, col, selected_item, &in_range);
                    if (p_button == BUTTON_RIGHT) {
                        _queue_signal("item_rmb_selected", nullptr, false, get_local_mouse_position(), Variant(), 1);
                    }
                    update();
                } else {
                    // With several cells selected, the press may be the start of a drag of them
                    // all, so reducing the selection waits for the release.
                    if (select_mode == SELECT_MULTI && TreeItem::_count_selected_items(root) > 1 &&
                        p_button != BUTTON_RIGHT) {
                        single_select_defer = p_item;
                        single_select_defer_column = col;
                    } else if (p_button == BUTTON_RIGHT) {
                        // A right click on a selected cell keeps the whole selection, so that a
                        // context menu can act on it.
                        if (!c.selected) {
                            _select_walk(p_item, root, col);
                        }
                        _queue_signal("item_rmb_selected", nullptr, false, get_local_mouse_position(), Variant(), 1);
                    } else {
                        _select_walk(p_item, root, col);
                    }
                    update();
                }
            }
        }

        const TreeItem::Cell &c = p_item->cells[col];
        if (!c.editable) {
            return -1;
        }
        // With allow_reselect the cell must have been selected before this click, so the first
        // click selects and the next one edits. Without it, being selected after the click is
        // enough.
        bool bring_up_editor = allow_reselect ? (c.selected && already_selected) : c.selected;
        const uint64_t event_count = is_inside_tree() ? get_tree()->get_event_count() : 0;
        const int title_h = _get_title_button_height();

        switch (c.mode) {
        case TreeItem::CELL_MODE_STRING: {
            // In multi mode a click that brought the focus or moved the cursor does nothing more;
            // editing takes another click on the cursor cell.
            if (select_mode == SELECT_MULTI && (event_count == focus_in_id || !already_cursor)) {
                return -1;
            }
        } break;
        case TreeItem::CELL_MODE_CHECK: {
            p_item->set_checked(col, !c.checked);
            _emit_item_edited(col, p_item);
            click_handled = true;
            return -1;
        }
        case TreeItem::CELL_MODE_RANGE: {
            if (!c.text.empty()) {
                // The popup opens under the row, as wide as the cell. The chosen id comes back
                // later through _popup_select, which finds the cell by the two popup_edited fields
                // set here.
                _fill_option_menu(c.text);
                popup_menu->set_size(Size2(col_width, 0));
                popup_menu->set_position(get_global_position() + Point2(col_ofs, p_y_ofs + title_h + item_h) -
                                         cache.offset);
                popup_menu->popup();
                popup_edited_item = p_item;
                popup_edited_item_col = col;
                bring_up_editor = false;
            } else if (x < col_width - item_h / 2) {
                if (select_mode == SELECT_MULTI && event_count == focus_in_id) {
                    bring_up_editor = false;
                }
            } else {
                // The arrows take up the right end of the cell, half a row wide: in a row of 24
                // the last 12 pixels, with up in the upper half and down in the lower.
                const bool up = p_pos.y < item_h / 2;
                if (p_button == BUTTON_LEFT) {
                    // The timer is idle on a fresh press. It is started with a delay of 0.6 s,
                    // after which _range_click_timeout repeats the press while the button is held.
                    if (range_click_timer->get_time_left() <= 0) {
                        range_item_last = p_item;
                        range_up_last = up;
                        range_click_timer->set_wait_time(0.6f);
                        range_click_timer->set_one_shot(true);
                        range_click_timer->start();
                    } else if (up != range_up_last) {
                        return -1; // the held press does not turn round
                    }
                    p_item->set_range(col, c.value + (up ? 1.0 : -1.0) * c.step);
                } else {
                    // The right button jumps straight to the maximum or the minimum.
                    p_item->set_range(col, up ? c.max : c.min);
                }
                _emit_item_edited(col, p_item);
                bring_up_editor = false;
            }
            click_handled = true;
        } break;
        case TreeItem::CELL_MODE_ICON: {
            return -1;
        }
        case TreeItem::CELL_MODE_CUSTOM: {
            edited_item = p_item;
            edited_col = col;
            const Ref<Texture> arrow = get_icon("select_arrow");
            const bool on_arrow = x > col_width - (arrow.is_valid() ? arrow->get_width() : 0);
            const Point2 global = get_global_position();
            custom_popup_rect =
                Rect2(truncate_to<int>(global.x + col_ofs), truncate_to<int>(global.y + truncate_to<int>(p_y_ofs + title_h + item_h - cache.offset.y)),
                      get_column_width(col), item_h);
            // A plain custom cell raises both signals. One shown as a button splits them: the
            // arrow raises custom_popup_edited, the rest of the cell item_edited.
            if (on_arrow || !c.custom_as_button) {
                _queue_signal("custom_popup_edited", nullptr, false, x >= col_width - item_h / 2, Variant(), 1);
            }
            if (!c.custom_as_button || !on_arrow) {
                _emit_item_edited(col, p_item, p_button == BUTTON_LEFT);
            }
            click_handled = true;
            return -1;
        }
        default:
            return -1;
        }

        if (!bring_up_editor || p_button != BUTTON_LEFT) {
            return -1;
        }
        click_handled = true;
        popup_edited_item = p_item;
        popup_edited_item_col = col;
        // The editor does not open yet: on release _mouse_button opens it, unless _mouse_motion
        // has turned the press into a number drag.
        pressing_for_editor = true;
        return -1;
    }

    Point2i new_pos = p_pos;
    int x_ofs = p_x_ofs;
    int y_ofs = p_y_ofs;
    if (!skip) {
        x_ofs += cache.item_margin;
        y_ofs += item_h;
        // The click lies below this row, so its height is taken from y and added to the offset
        // before the children are asked in turn.
        new_pos.y -= item_h;
    }
    if (!p_item->collapsed) {
        for (TreeItem *child = p_item->first_child; child; child = child->next) {
            const int child_h = _propagate_click(new_pos, x_ofs, y_ofs, p_double_click, child, p_button, p_mod);
            // A negative result means the click has been dealt with, so the walk leaves at once on
            // all levels and does not step to another sibling.
            if (child_h < 0) {
                return -1;
            }
            new_pos.y -= child_h;
            y_ofs += child_h;
            item_h += child_h;
        }
    }
    // Only a click that no row took gets this far at the root, so it lies below the last row.
    if (p_button == BUTTON_RIGHT && p_item == root) {
        _queue_signal("empty_rmb", nullptr, false, get_local_mouse_position(), Variant(), 1);
    }
    return item_h;
}

// Repeats a press on a number arrow by running the click walk again at the pointer's present
// place. The repeat ends when the button is up, a number drag has begun or the pointer is on the
// title row.
void Tree::_range_click_timeout() {
    if (!range_item_last || range_drag_enabled || !Input::get_singleton() ||
        !Input::get_singleton()->is_mouse_button_pressed(BUTTON_LEFT)) {
        range_click_timer->stop();
        return;
    }
    const Ref<StyleBox> bg = cache.bg;
    Point2 pos = get_local_mouse_position() - (bg.is_valid() ? bg->get_offset() : Point2());
    if (column_titles_visible) {
        pos.y -= _get_title_button_height();
        if (pos.y < 0) {
            range_click_timer->stop();
            return;
        }
    }
    if (!root) {
        return;
    }
    SignalBatch batch(this);
    click_handled = false;
    propagate_mouse_activated = false;
    // The walk reads nothing but the modifier keys from this event; position and button are passed
    // separately.
    Ref<InputEventMouseButton> mb;
    mb.instance();
    mb->set_button_index(BUTTON_LEFT);
    blocked++;
    const Point2 content = pos + cache.offset;
    (void)_propagate_click(Point2i(truncate_to<int>(content.x), truncate_to<int>(content.y)), 0, 0, false, root, BUTTON_LEFT, mb);
    blocked--;
    // The first timeout follows the long delay. The timer is then switched to repeat every 0.05 s,
    // so the number changes about twenty times a second.
    if (range_click_timer->is_one_shot()) {
        range_click_timer->set_wait_time(0.05f);
        range_click_timer->set_one_shot(false);
        range_click_timer->start();
    }
    // Nothing took the repeated press, so there is nothing left to repeat.
    if (!click_handled) {
        range_click_timer->stop();
    }
    if (propagate_mouse_activated) {
        _queue_signal("item_activated");
        propagate_mouse_activated = false;
    }
}

// Needs a cursor item, which _gui_input checks. On the last column the key first unfolds the item,
// and when there is nothing to unfold it goes on to the first column of the next row.
void Tree::_cursor_right() {
    if (selected_col == columns.size() - 1) {
        if (selected_item->first_child && selected_item->collapsed) {
            selected_item->set_collapsed(false);
        } else if (selected_item->get_next_visible()) {
            selected_col = 0;
            _cursor_down();
        }
    } else if (select_mode == SELECT_MULTI) {
        selected_col++;
        _queue_signal("cell_selected");
    } else {
        selected_item->select(selected_col + 1);
    }
    update();
    const ObjectID id = get_instance_id();
    ensure_cursor_is_visible();
    if (is_alive(this, id)) { // a bar's handler may free the tree
        accept_event();
    }
}

void Tree::_cursor_left() {
    if (selected_col == 0) {
        if (selected_item->first_child && !selected_item->collapsed) {
            selected_item->set_collapsed(true);
        } else if (columns.size() == 1) {
            // With a single column, Left on a folded or childless item goes to its parent,
            // provided the parent is shown and can be selected.
            TreeItem *parent = selected_item->parent;
            if (selected_item != root && parent && parent->cells[0].selectable && !(hide_root && parent == root)) {
                _select_walk(parent, root, selected_col);
            }
        } else if (selected_item->get_prev_visible()) {
            // From the first of several columns the cursor wraps to the last column of the row
            // above.
            selected_col = columns.size() - 1;
            _cursor_up();
        }
    } else if (select_mode == SELECT_MULTI) {
        selected_col--;
        _queue_signal("cell_selected");
    } else {
        selected_item->select(selected_col - 1);
    }
    update();
    accept_event();
    ensure_cursor_is_visible();
}

void Tree::_cursor_up() {
    _cursor_vertical(false);
}

void Tree::_cursor_down() {
    _cursor_vertical(true);
}

void Tree::_cursor_vertical(bool p_down) {
    TreeItem *item = nullptr;
    if (!selected_item) {
        if (p_down) {
            if (!root) {
                return;
            }
            // Without a cursor, Down starts on the first row, which is the root's first visible
            // child when the root is hidden.
            item = hide_root ? root->get_next_visible() : root;
        } else {
            // The last item of the tree, folding ignored.
            item = root;
            while (item && (item->next || item->first_child)) {
                item = item->next ? item->next : item->first_child;
            }
        }
        selected_col = 0;
    } else {
        item = p_down ? selected_item->get_next_visible() : selected_item->get_prev_visible();
        if (last_keypress != 0) { // an incremental search is under way: the next match
            int col = 0;
            // During a search the arrows jump between matches, starting from the neighbouring row.
            // When nothing matches, the cursor stays and the key still counts as used.
            item = _find_item_by_prefix(item, incr_search, &col, true, !p_down);
            if (!item) {
                accept_event();
                return;
            }
        }
    }
    if (select_mode == SELECT_MULTI) {
        if (!item) {
            return;
        }
        selected_item = item;
        _queue_signal("cell_selected");
        update();
    } else {
        // A missing cursor column, -1, is treated as the first column.
        const int col = selected_col < 0 ? 0 : selected_col;
        if (col >= columns.size()) {
            return;
        }
        while (item && !item->cells[col].selectable) {
            item = p_down ? item->get_next_visible() : item->get_prev_visible();
        }
        if (!item) {
            return;
        }
        item->select(col);
    }
    const ObjectID id = get_instance_id();
    ensure_cursor_is_visible();
    if (is_alive(this, id)) { // a bar's handler may free the tree
        accept_event();
    }
}

void Tree::_incremental_search(const String &p_text) {
    const uint64_t now = OS::get_singleton()->get_ticks_usec() / 1000;
    const uint64_t diff = now - last_keypress;
    const uint64_t max_interval =
        uint64_t(int64_t(GLOBAL_DEF("gui/timers/incremental_search_max_interval_msec", 2000)));
    // A pause longer than the interval, 2000 ms unless the project sets another, begins a new
    // word.
    if (last_keypress == 0 || diff > max_interval) { // 0: no search under way, however young the clock
        incr_search = p_text;
    } else if (incr_search != p_text) {
        // Typing "a" and then "b" searches for "ab". Typing "a" twice keeps "a", so repeating a
        // letter steps through the rows that begin with it.
        incr_search += p_text;
    }
    last_keypress = now;
    TreeItem *start = selected_item ? selected_item : root;
    if (!start) {
        return;
    }
    int col = 0;
    // The search begins on the row after the cursor and wraps round, so the cursor's own row is
    // tried last.
    TreeItem *found = _find_item_by_prefix(start->get_next_visible(true), incr_search, &col, true, false);
    if (!found) {
        return;
    }
    found->select(col);
    ensure_cursor_is_visible();
}

// Looks for a cell whose text begins with p_text, upper and lower case alike, column by column
// within a row. The walk wraps in both directions and gives up once it is back where it started.
TreeItem *Tree::_find_item_by_prefix(TreeItem *p_start, const String &p_text, int *r_column, bool p_selectable_only,
                                     bool p_backwards) {
    TreeItem *item = p_start;
    TreeItem *first_step = nullptr; // guards against a cycle that never meets the start again
    while (item) {
        for (int i = 0; i < columns.size(); i++) {
            // Position 0 means the text begins with the typed letters; a match further inside the
            // text does not count.
            if (item->cells[i].text.findn(p_text) == 0 && (!p_selectable_only || item->cells[i].selectable)) {
                if (r_column) {
                    *r_column = i;
                }
                return item;
            }
        }
        item = p_backwards ? item->get_prev_visible(true) : item->get_next_visible(true);
        if (item == p_start) {
            break;
        }
        // Wrapping may lead round a ring that does not contain p_start. The first row stepped to
        // then serves as the mark for a full round.
        if (!first_step) {
            first_step = item;
        } else if (item == first_step) {
            break;
        }
    }
    return nullptr;
}

// -- Editing ----------------------------------------------------------------------------------------

void Tree::_fill_option_menu(const String &p_text) {
    popup_menu->clear();
    const Vector<String> options = p_text.split(",");
    for (int i = 0; i < options.size(); i++) {
        const String id_text = options[i].get_slicec(':', 1);
        // The menu id becomes the cell's value in _popup_select, so it has to follow the numbering
        // that draw_item uses to find the entry's text.
        popup_menu->add_item(options[i].get_slicec(':', 0), id_text.empty() ? i : id_text.to_int());
    }
}

void Tree::_emit_item_edited(int p_column, TreeItem *p_item, bool p_left_button) {
    // The signal carries no arguments: handlers ask get_edited and get_edited_column, so both have
    // to be set before it is queued.
    edited_item = p_item;
    edited_col = p_column;
    _queue_signal(p_left_button ? "item_edited" : "item_rmb_edited");
}

// Returns true when the edit was carried out or an editor was opened, and false when the cell
// cannot be edited; callers then raise item_activated or item_double_clicked instead.
bool Tree::edit_selected() {
    TreeItem *s = selected_item;
    ERR_FAIL_COND_V_MSG(!s, false, "No item selected.");
    const ObjectID id = get_instance_id();
    const ObjectID item_id = s->get_instance_id();
    ensure_cursor_is_visible();
    if (!is_alive(this, id) || !is_alive(s, item_id)) {
        return false; // a bar's handler freed the tree or the item
    }
    const int col = selected_col;
    ERR_FAIL_INDEX_V_MSG(col, columns.size(), false, "No item column selected.");
    if (!s->cells[col].editable) {
        return false;
    }
    SignalBatch batch(this);
    Rect2 rect;
    if (s->has_meta("__focus_rect")) {
        const Variant meta = s->get_meta("__focus_rect");
        if (meta.get_type() == Variant::RECT2) {
            rect = meta;
        }
    }
    // The editors report back later and without naming a cell, so the target is stored here for
    // _text_editor_enter, _value_editor_changed and _popup_select.
    popup_edited_item = s;
    popup_edited_item_col = col;
    const Point2 global = get_global_position();
    const TreeItem::Cell &c = s->cells[col];

    switch (c.mode) {
    case TreeItem::CELL_MODE_CHECK: {
        s->set_checked(col, !c.checked);
        _emit_item_edited(col, s);
        return true;
    }
    case TreeItem::CELL_MODE_CUSTOM: {
        edited_item = s;
        edited_col = col;
        custom_popup_rect = Rect2(truncate_to<int>(global.x + rect.position.x), truncate_to<int>(global.y + rect.position.y),
                                  truncate_to<int>(rect.size.width), truncate_to<int>(rect.size.height));
        _queue_signal("custom_popup_edited", nullptr, false, false, Variant(), 1);
        _emit_item_edited(col, s);
        return true;
    }
    case TreeItem::CELL_MODE_RANGE:
    case TreeItem::CELL_MODE_STRING: {
        if (c.mode == TreeItem::CELL_MODE_RANGE && !c.text.empty()) {
            _fill_option_menu(c.text);
            popup_menu->set_size(Size2(rect.size.width, 0));
            popup_menu->set_position(
                Point2(global.x + rect.position.x, global.y + rect.position.y + truncate_to<int>(rect.size.height)));
            popup_menu->popup();
            return true;
        }
        const float ofs = (text_editor->get_size().height - rect.size.height) * 0.5f;
        const Point2i p(truncate_to<int>(global.x + rect.position.x), truncate_to<int>(global.y + rect.position.y - ofs));
        cache.text_editor_position = p;
        text_editor->set_position(p);
        text_editor->set_size(rect.size);
        text_editor->clear();
        text_editor->set_text(c.mode == TreeItem::CELL_MODE_STRING
                                  ? c.text
                                  : String::num_real(c.value, Math::step_decimals_for_range(c.step)));
        text_editor->select_all();
        if (c.mode == TreeItem::CELL_MODE_RANGE) {
            value_editor->set_position(Point2(p.x, p.y + truncate_to<int>(text_editor->get_size().height)));
            value_editor->set_size(Size2(rect.size.width, 1));
            value_editor->show_modal();
            // Setting the slider's limits and value makes it report changes. The flag has
            // _value_editor_changed ignore them; otherwise values from halfway through the setup
            // would be written into the cell and announced as edits.
            updating_value_editor = true;
            const TreeItem::Cell &range = s->cells[col];
            value_editor->set_min(range.min);
            value_editor->set_max(range.max);
            value_editor->set_step(range.step);
            value_editor->set_value(range.value);
            value_editor->set_exp_ratio(range.expr);
            updating_value_editor = false;
        }
        text_editor->show_modal();
        // The text editor takes the focus after the slider has been shown, so typing goes to the
        // text.
        text_editor->grab_focus();
        return true;
    }
    default:
        return false;
    }
}

void Tree::_text_editor_enter(String p_text) {
    text_editor->hide();
    value_editor->hide();
    // The item may have gone or the column count may have shrunk while the editor was open, so the
    // target is checked again before anything is written.
    if (!popup_edited_item || popup_edited_item_col < 0 || popup_edited_item_col >= columns.size() ||
        popup_edited_item_col >= popup_edited_item->cells.size()) {
        return;
    }
    TreeItem::Cell &c = popup_edited_item->cells.write[popup_edited_item_col];
    switch (c.mode) {
    case TreeItem::CELL_MODE_STRING: {
        c.text = p_text;
    } break;
    case TreeItem::CELL_MODE_RANGE: {
        double value = p_text.to_double();
        // Rounded first and clamped after, so the limits win: with a step of 5 and a maximum of
        // 12, an input of 12.9 rounds to 15 and is stored as 12.
        if (c.step > 0) {
            value = Math::stepify(value, c.step);
        }
        if (value < c.min) {
            value = c.min;
        } else if (value > c.max) {
            value = c.max;
        }
        c.value = value;
    } break;
    default:
        _err_print_error("text_editor_enter", __FILE__, __LINE__, "Method failed.");
        return;
    }
    update();
    SignalBatch batch(this);
    _emit_item_edited(popup_edited_item_col, popup_edited_item);
}

void Tree::_text_editor_modal_close() {
    const Input *input = Input::get_singleton();
    // A close with Escape or Enter held writes nothing from here. Closing in another way, such as
    // by a click elsewhere, commits the text.
    if (input && (input->is_key_pressed(KEY_ESCAPE) || input->is_key_pressed(KEY_KP_ENTER) ||
                  input->is_key_pressed(KEY_ENTER))) {
        return;
    }
    // The slider counts only while it is shown: a hidden one keeps the place of an earlier range
    // edit, and a click there must still commit a string cell.
    if (value_editor->is_visible() && value_editor->has_point(value_editor->get_local_mouse_position())) {
        return;
    }
    _text_editor_enter(text_editor->get_text());
}

void Tree::_value_editor_changed(double p_value) {
    if (updating_value_editor || !popup_edited_item || popup_edited_item_col < 0 ||
        popup_edited_item_col >= popup_edited_item->cells.size()) {
        return;
    }
    // Stored as it comes: edit_selected gave the slider the cell's own limits and step beforehand.
    popup_edited_item->cells.write[popup_edited_item_col].value = p_value;
    update();
    SignalBatch batch(this);
    _emit_item_edited(popup_edited_item_col, popup_edited_item);
}

void Tree::_popup_select(int p_id) {
    if (!popup_edited_item || popup_edited_item_col < 0 || popup_edited_item_col >= columns.size() ||
        popup_edited_item_col >= popup_edited_item->cells.size()) {
        return;
    }
    // The id is written directly and not through set_range, so it is neither rounded nor clamped;
    // an option numbered 500 is kept even if the cell's maximum is 100.
    popup_edited_item->cells.write[popup_edited_item_col].value = p_id;
    update();
    SignalBatch batch(this);
    _emit_item_edited(popup_edited_item_col, popup_edited_item);
}
