#include "scene/gui/tree.h"

#include "core/os/input_event.h"

// Drawing, selection, mouse and keyboard input, and in-place editing of Tree. Until they are
// built, these entries keep the tree's state consistent and do nothing visible.

void TreeItem::set_collapsed(bool p_collapsed) {
    if (collapsed == p_collapsed || !tree) {
        return;
    }
    collapsed = p_collapsed;
    tree->update();
    (void)tree->emit_signal("item_collapsed", this);
}

void TreeItem::select(int p_column) {
    ERR_FAIL_INDEX(p_column, cells.size());
    _update_tree();
}

void Tree::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
        case NOTIFICATION_THEME_CHANGED:
            update_cache();
            break;
        case NOTIFICATION_DRAW:
            update_cache();
            update_scrollbars();
            break;
        default:
            break;
    }
}

int Tree::draw_item(const Point2i &, const Point2 &, const Size2 &, TreeItem *) {
    return 0;
}

void Tree::draw_item_rect(const TreeItem::Cell &, const Rect2 &, const Color &, const Color &) {}

void Tree::_select_walk(TreeItem *, TreeItem *, int, TreeItem *, bool *, bool) {}

int Tree::_propagate_click(const Point2i &, int, int, bool, TreeItem *, int, const Ref<InputEventWithModifiers> &) {
    return -1;
}

void Tree::_text_editor_enter(String) {}

void Tree::_text_editor_modal_close() {}

void Tree::_value_editor_changed(double) {}

void Tree::_popup_select(int) {}

void Tree::_range_click_timeout() {}

void Tree::_cursor_up() {}

void Tree::_cursor_down() {}

void Tree::_cursor_left() {}

void Tree::_cursor_right() {}

void Tree::_incremental_search(const String &) {}

TreeItem *Tree::_find_item_by_prefix(TreeItem *, const String &, int *, bool, bool) {
    return nullptr;
}

void Tree::_scroll_moved(float) {
    update();
}

void Tree::_gui_input(const Ref<InputEvent> &) {}

TreeItem *Tree::get_next_selected(TreeItem *) {
    return nullptr;
}

void Tree::ensure_cursor_is_visible() {}

bool Tree::edit_selected() {
    return false;
}

void Tree::_emit_item_edited(int p_column, TreeItem *p_item, bool p_lmb) {
    edited_item = p_item;
    edited_col = p_column;
    (void)emit_signal(p_lmb ? "item_edited" : "item_rmb_edited");
}
