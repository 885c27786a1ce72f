#ifndef VEXEL_OWNED_SCROLL_BARS_H
#define VEXEL_OWNED_SCROLL_BARS_H

// OwnedScrollBars: the horizontal and the vertical scroll bar that a control makes as children of
// its own and keeps pointers to. A script can free or take either bar like any other child. The
// owner forwards its on_child_removed here: the bar that left is disconnected and never touched
// again, and a fresh bar with the same range, value and visibility takes its place at once. The
// fresh bar joins the owner's children, in the old one's place, by a deferred call of the owner's
// adopting method (during the removal the old bar still holds its place and name there), which
// calls adopt().
//
// h() and v() are never null while the owner lives, up to release(): from the owner's
// NOTIFICATION_PREDELETE on, the bars go with it and leaving ones are not replaced.

#include <vector>

#include "core/object/object.h"
#include "core/string/string_name.h"

class Control;
class HScrollBar;
class Node;
class ScrollBar;
class VScrollBar;

class OwnedScrollBars {
public:
    enum Axes : int { HORIZONTAL = 1, VERTICAL = 2, BOTH = 3 };

    // p_adopt_method: the owner's bound method that calls adopt(). p_h_name, p_v_name: the bars'
    // node names, or null for the names the tree gives them.
    OwnedScrollBars(Control *p_owner, const char *p_adopt_method, const char *p_h_name = nullptr,
                    const char *p_v_name = nullptr);
    // Frees a fresh bar still waiting to join (it belongs to no one else).
    ~OwnedScrollBars();
    OwnedScrollBars(const OwnedScrollBars &) = delete;
    OwnedScrollBars &operator=(const OwnedScrollBars &) = delete;

    // Connects p_signal of the bars on p_axes to p_method of the owner, on the bars made later too.
    // Call before create().
    void link(Axes p_axes, const StringName &p_signal, const StringName &p_method);
    // Makes both bars and adds them to the owner, the horizontal one first.
    void create();

    // A waiting bar is checked by its id first: a script that got hold of it may have freed it.
    HScrollBar *h() const {
        if (unlikely(h_waiting)) {
            _replace_freed();
        }
        return h_bar;
    }
    VScrollBar *v() const {
        if (unlikely(v_waiting)) {
            _replace_freed();
        }
        return v_bar;
    }

    // From the owner's on_child_removed. True when p_child was one of the bars: it has then been
    // replaced (or, after release(), dropped).
    bool child_removed(Node *p_child);
    // Adds the bars waiting to join; a waiting bar that a script freed or put elsewhere meanwhile
    // is replaced first. True when a bar joined.
    bool adopt();
    // From the owner's NOTIFICATION_PREDELETE.
    void release() { releasing = true; }

private:
    struct Link {
        Axes axes;
        StringName signal;
        StringName method;
    };

    Control *owner;
    StringName adopt_method;
    StringName h_name;
    StringName v_name;
    std::vector<Link> links;
    // Mutable: a freed waiting bar is replaced on the next look.
    mutable HScrollBar *h_bar = nullptr;
    mutable VScrollBar *v_bar = nullptr;
    mutable ObjectID h_id; // a waiting bar is not a child: only its id tells whether it still lives
    mutable ObjectID v_id;
    bool h_waiting = false; // replaced, not yet among the owner's children
    bool v_waiting = false;
    int h_index = -1; // where a waiting bar goes among the children: its predecessor's place
    int v_index = -1;
    bool releasing = false;

    // A fresh bar for p_axis (HORIZONTAL or VERTICAL), taking over p_old's range when given.
    ScrollBar *_make(Axes p_axis, const ScrollBar *p_old);
    void _disconnect(ScrollBar *p_bar, Axes p_axis);
    void _replace_freed() const;
};

#endif // VEXEL_OWNED_SCROLL_BARS_H
