#ifndef VEXEL_RANGE_H
#define VEXEL_RANGE_H

// Range: the value model of every control that shows or edits a number between two limits (scroll
// bars, sliders, the spin box, the progress bars). It holds a value with a minimum, a maximum, a
// step and a page size, maps it to and from a ratio in [0, 1] (linearly or on a base-2
// logarithmic scale), and reports changes through "value_changed" and "changed".
//
// Several ranges can share one value: the numbers live in a SharedValue record that every sharing
// range points at, so moving one scroll bar moves every range linked to it. Main thread only.

#include "core/templates/set.h"
#include "scene/gui/control.h"

class Range : public Control {
    VXCLASS(Range, Control);

    struct SharedValue {
        double val = 0;
        double min = 0;
        double max = 100;
        double step = 1;
        double page = 0;
        bool exp_ratio = false;
        bool allow_greater = false;
        bool allow_lesser = false;
        Set<Range *> owners; // ordered by address; notifications go through it in that order
        // Walks over `owners` in progress: a record left by its last owner during a walk is
        // deleted when the walk ends, not under it.
        int walks = 0;
    };

    SharedValue *shared = nullptr; // never null while the range lives
    bool rounded = false;          // this range's own: setting through it rounds

    void _attach_shared(SharedValue *p_shared);
    void _detach_shared();
    void _notify_value_changed();
    void _notify_changed();
    // Runs p_notify on every owner of the record inside the tree. A handler may share, unshare or
    // free ranges meanwhile: the owners are taken as ids first, and any that died or left the
    // record is skipped.
    void _notify_owners(void (Range::*p_notify)());
    void _share(Node *p_range);
    // Stores a minimum, maximum or page, re-clamps the value, then tells every owner.
    void _set_limit(double SharedValue::*p_limit, double p_value);

protected:
    // Called for each owner inside the tree when the shared value changes (the spin box's hook).
    virtual void _on_value_changed(double p_value) { (void)p_value; }
    static void _bind_methods();

public:
    Range();
    ~Range() override;

    double get_value() const { return shared->val; }
    double get_min() const { return shared->min; }
    double get_max() const { return shared->max; }
    double get_step() const { return shared->step; }
    double get_page() const { return shared->page; }
    double get_as_ratio() const;

    void set_value(double p_value);
    void set_min(double p_min);
    void set_max(double p_max);
    void set_step(double p_step);
    void set_page(double p_page);
    void set_as_ratio(double p_ratio);

    void set_use_rounded_values(bool p_enable) { rounded = p_enable; }
    bool is_using_rounded_values() const { return rounded; }
    void set_exp_ratio(bool p_enable) { shared->exp_ratio = p_enable; }
    bool is_ratio_exp() const { return shared->exp_ratio; }
    void set_allow_greater(bool p_allow) { shared->allow_greater = p_allow; }
    bool is_greater_allowed() const { return shared->allow_greater; }
    void set_allow_lesser(bool p_allow) { shared->allow_lesser = p_allow; }
    bool is_lesser_allowed() const { return shared->allow_lesser; }

    // Makes p_range share this range's value.
    void share(Range *p_range);
    // Gives this range a private copy of the shared value.
    void unshare();

    String get_configuration_warning() const override;
};

#endif // VEXEL_RANGE_H
