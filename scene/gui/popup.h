#ifndef VEXEL_POPUP_H
#define VEXEL_POPUP_H

// Popup: a top-level control shown above the interface on request. Opening makes it the top of
// its viewport's modal stack, places it, fits it into the viewport, gives the focus to its first
// focusable child and reports "about_to_show" and NOTIFICATION_POST_POPUP; every way of closing
// (hide, the viewport's modal close, leaving the tree) ends in NOTIFICATION_POPUP_HIDE and
// "popup_hide". A new popup is hidden.
//
// PopupPanel: a popup that draws the "panel" style box and lays every non-top-level child control
// out inside its margins.

#include "scene/gui/control.h"

class Popup : public Control {
    VXCLASS(Popup, Control);

    bool exclusive = false;  // shown as an exclusive modal: a click outside does not close it
    bool popped_up = false;  // from the end of a successful opening until "popup_hide"

    // Flag, notification, signal: the one closing sequence.
    void _close_popped_up();
    // The viewport's visible size; (0, 0), with the lookup's report, outside the tree.
    Size2 _window_size() const;

protected:
    void _notification(int p_what);
    static void _bind_methods();

    // Near the end of opening, after the focus is given; empty here.
    virtual void _post_popup() {}

public:
    enum {
        NOTIFICATION_POST_POPUP = 80,
        NOTIFICATION_POPUP_HIDE = 81,
    };

    // Moves the popup so that it lies inside the viewport; a popup larger than the viewport is
    // placed at 0 on that axis.
    virtual void _fix_size();

    // The opening sequence. A bounds rectangle without area keeps the size and position; with
    // p_centered a popup grown past the requested size stays centred on it.
    void _popup(const Rect2 &p_bounds = Rect2(), bool p_centered = false);
    virtual void popup(const Rect2 &p_bounds = Rect2());
    // At p_size, or at the current size for (0, 0).
    void popup_centered(const Size2 &p_size = Size2());
    // At p_ratio of the viewport in each axis.
    void popup_centered_ratio(float p_ratio = 0.75);
    // Raises the custom minimum size to p_minsize and opens at the current size.
    void popup_centered_minsize(const Size2 &p_minsize = Size2());
    // At p_size, each axis limited to p_fallback_ratio of the viewport.
    void popup_centered_clamped(const Size2 &p_size = Size2(), float p_fallback_ratio = 0.75);
    // The smallest size that holds the visible child controls with their margins.
    void set_as_minsize();

    void set_exclusive(bool p_exclusive);
    bool is_exclusive() const { return exclusive; }
    bool is_popped_up() const { return popped_up; }

    String get_configuration_warning() const override;

    Popup();
};

class PopupPanel : public Popup {
    VXCLASS(PopupPanel, Popup);

    void _update_child_rects();

protected:
    void _notification(int p_what);
    static void _bind_methods() {}

public:
    // The largest non-top-level child (hidden ones count) plus the panel's margins.
    Size2 get_minimum_size() const override;
};

#endif // VEXEL_POPUP_H
