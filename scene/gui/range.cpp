/*
 * Keeps a number between limits in a SharedValue record that several ranges may point at, and
 * tells the owners when it changes. Setters write into the record and then walk the owners through
 * _notify_owners, which emits "value_changed" or "changed" and redraws. A limit change runs the
 * value through set_value first, so owners hear of a corrected value before they hear of the
 * limit. Signal handlers may free or relink ranges, which is why code after an emit looks the
 * object up by id before touching it.
 */
#include "scene/gui/range.h"

#include <cmath>

#include "core/object/class_db.h"

Range::Range() {
    SharedValue *record = memnew(SharedValue);
    _attach_shared(record);
}

Range::~Range() {
    _detach_shared();
}

void Range::_attach_shared(SharedValue *p_shared) {
    // Attaching to the record already held must stop here: detaching first could delete that very
    // record when this range is its last owner.
    if (shared == p_shared) {
        return;
    }
    if (shared) {
        _detach_shared();
    }
    shared = p_shared;
    (void)shared->owners.insert(this);
}

void Range::_detach_shared() {
    if (!shared) {
        return;
    }
    (void)shared->owners.erase(this);
    // The last owner to leave deletes the record, unless a walk over the owners is running;
    // _notify_owners then deletes it once its walk count is back at 0.
    if (shared->owners.empty() && shared->walks == 0) {
        memdelete(shared);
    }
    shared = nullptr;
}

void Range::_notify_value_changed() {
    const ObjectID id = get_instance_id();
    _on_value_changed(shared->val);
    (void)emit_signal("value_changed", shared->val);
    if (ObjectDB::get_instance(id)) { // a handler may have freed this range
        update();
    }
}

void Range::_notify_changed() {
    const ObjectID id = get_instance_id();
    (void)emit_signal("changed");
    if (ObjectDB::get_instance(id)) {
        update();
    }
}

void Range::_notify_owners(void (Range::*p_notify)()) {
    // The record is held in a local because a handler may detach or free this range, after which
    // `shared` can no longer be read. Raising the walk count keeps the record alive until the loop
    // is done, even with no owners left.
    SharedValue *record = shared;
    Vector<ObjectID> ids;
    for (Set<Range *>::Element *E = record->owners.front(); E; E = E->next()) {
        ids.push_back(E->get()->get_instance_id());
    }
    record->walks++;
    for (int i = 0; i < ids.size(); i++) {
        Range *owner = Object::cast_to<Range>(ObjectDB::get_instance(ids[i]));
        if (owner && owner->shared == record && owner->is_inside_tree()) {
            (owner->*p_notify)();
        }
    }
    record->walks--;
    if (record->walks == 0 && record->owners.empty()) {
        memdelete(record);
    }
}

void Range::set_value(double p_value) {
    double v = p_value;
    // Snapping counts from 0, not from the minimum: with a step of 5, 12 becomes 10 and 13 becomes
    // 15. A step of 0 or less leaves the value as it is.
    if (shared->step > 0) {
        v = Math::round(v / shared->step) * shared->step;
    }
    if (rounded) {
        v = Math::round(v);
    }
    // The upper bound leaves room for the page: with a maximum of 100 and a page of 20 the value
    // stops at 80. The lower bound is tested second and so wins when the page is larger than the
    // span: 0 to 10 with a page of 20 gives -10 first, then 0.
    if (!shared->allow_greater && v > shared->max - shared->page) {
        v = shared->max - shared->page;
    }
    if (!shared->allow_lesser && v < shared->min) {
        v = shared->min;
    }
    // An unchanged value ends here without a signal, which also stops handlers that set the same
    // value back from looping.
    if (v == shared->val) {
        return;
    }
    shared->val = v;
    _notify_owners(&Range::_notify_value_changed);
}

void Range::_set_limit(double SharedValue::*p_limit, double p_value) {
    shared->*p_limit = p_value;
    const ObjectID id = get_instance_id();
    set_value(shared->val); // snapped and clamped again under the new limit
    if (ObjectDB::get_instance(id)) { // a "value_changed" handler may have freed this range
        _notify_owners(&Range::_notify_changed);
    }
}

void Range::set_min(double p_min) {
    _set_limit(&SharedValue::min, p_min);
}

void Range::set_max(double p_max) {
    _set_limit(&SharedValue::max, p_max);
}

void Range::set_page(double p_page) {
    _set_limit(&SharedValue::page, p_page);
}

void Range::set_step(double p_step) {
    // A new step does not snap the current value; the next set_value does.
    shared->step = p_step;
    _notify_owners(&Range::_notify_changed);
}

double Range::get_as_ratio() const {
    const double min = shared->min, max = shared->max;
    // Limits that are equal or nearly so count as full, which also keeps the divisions below away
    // from a zero span.
    if (min == max || std::fabs(max - min) < MAX(0.00001, 0.00001 * std::fabs(max))) {
        return 1.0;
    }
    // With allow_greater or allow_lesser the value may lie outside the limits, so it is clamped
    // before the ratio is taken.
    double c = shared->val < min ? min : (shared->val > max ? max : shared->val);
    c = float(c);
    double r;
    // The logarithmic scale needs a positive lower end: with 0 (or below) it would divide by zero
    // or treat 0 as 1, so such ranges use the linear form.
    if (shared->exp_ratio && min > 0 && max > min) {
        // Between 1 and 16 the exponents run from 0 to 4, so a value of 4 has exponent 2 and ratio
        // 0.5, where the linear form would give 0.2.
        const double exp_min = std::log(min) / std::log(2.0);
        const double exp_max = std::log(max) / std::log(2.0);
        r = (std::log(float(c)) / std::log(2.0) - exp_min) / (exp_max - exp_min);
    } else {
        r = (c - min) / (max - min);
    }
    if (std::isnan(r)) {
        return 0.0;
    }
    return r < 0 ? 0.0 : (r > 1 ? 1.0 : r);
}

// The inverse of get_as_ratio, on the same scale. The result is clamped to the limits, so a ratio
// outside 0 to 1 ends at one of them, and set_value then applies step, rounding and page.
void Range::set_as_ratio(double p_ratio) {
    const double min = shared->min, max = shared->max;
    double v;
    if (shared->exp_ratio && min > 0 && max > min) {
        const double exp_min = std::log(min) / std::log(2.0);
        const double exp_max = std::log(max) / std::log(2.0);
        v = std::pow(2.0, exp_min + (exp_max - exp_min) * p_ratio);
    } else {
        v = (max - min) * p_ratio;
        if (shared->step > 0) {
            v = Math::round(v / shared->step) * shared->step + min;
        } else {
            v = v + min;
        }
    }
    v = CLAMP(v, min, max);
    set_value(v);
}

void Range::share(Range *p_range) {
    _share(p_range);
}

void Range::_share(Node *p_range) {
    Range *r = Object::cast_to<Range>(p_range);
    ERR_FAIL_COND(!r);
    // The other range drops its own record and takes this one's numbers, so it alone is told of
    // both a limit and a value change; the owners already on the record saw nothing move.
    r->_attach_shared(shared);
    r->_notify_changed();
    r->_notify_value_changed();
}

void Range::unshare() {
    // The numbers are copied before _attach_shared lets go of the old record, which may be deleted
    // at that moment. No signal follows, since the values this range reports stay the same.
    SharedValue *copy = memnew(SharedValue);
    copy->val = shared->val;
    copy->min = shared->min;
    copy->max = shared->max;
    copy->step = shared->step;
    copy->page = shared->page;
    copy->exp_ratio = shared->exp_ratio;
    copy->allow_greater = shared->allow_greater;
    copy->allow_lesser = shared->allow_lesser;
    _attach_shared(copy);
}

String Range::get_configuration_warning() const {
    String warning = Control::get_configuration_warning();
    if (shared->exp_ratio && shared->min <= 0) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
        warning += ""; // the notice for this case has no text of its own
    }
    return warning;
}

void Range::_bind_methods() {
    ClassDB::bind_method("get_value", &Range::get_value);
    ClassDB::bind_method("get_min", &Range::get_min);
    ClassDB::bind_method("get_max", &Range::get_max);
    ClassDB::bind_method("get_step", &Range::get_step);
    ClassDB::bind_method("get_page", &Range::get_page);
    ClassDB::bind_method("get_as_ratio", &Range::get_as_ratio);
    ClassDB::bind_method("set_value", &Range::set_value);
    ClassDB::bind_method("set_min", &Range::set_min);
    ClassDB::bind_method("set_max", &Range::set_max);
    ClassDB::bind_method("set_step", &Range::set_step);
    ClassDB::bind_method("set_page", &Range::set_page);
    ClassDB::bind_method("set_as_ratio", &Range::set_as_ratio);
    ClassDB::bind_method("set_use_rounded_values", &Range::set_use_rounded_values);
    ClassDB::bind_method("is_using_rounded_values", &Range::is_using_rounded_values);
    ClassDB::bind_method("set_exp_ratio", &Range::set_exp_ratio);
    ClassDB::bind_method("is_ratio_exp", &Range::is_ratio_exp);
    ClassDB::bind_method("set_allow_greater", &Range::set_allow_greater);
    ClassDB::bind_method("is_greater_allowed", &Range::is_greater_allowed);
    ClassDB::bind_method("set_allow_lesser", &Range::set_allow_lesser);
    ClassDB::bind_method("is_lesser_allowed", &Range::is_lesser_allowed);
    ClassDB::bind_method("share", &Range::_share);
    ClassDB::bind_method("unshare", &Range::unshare);

    const StringName range = "Range";
    ClassDB::add_signal(range, MethodInfo("value_changed", PropertyInfo(Variant::REAL, "value")));
    ClassDB::add_signal(range, MethodInfo("changed"));

    ClassDB::add_property(range, PropertyInfo(Variant::REAL, "min_value"), "set_min", "get_min");
    ClassDB::add_property(range, PropertyInfo(Variant::REAL, "max_value"), "set_max", "get_max");
    ClassDB::add_property(range, PropertyInfo(Variant::REAL, "step"), "set_step", "get_step");
    ClassDB::add_property(range, PropertyInfo(Variant::REAL, "page"), "set_page", "get_page");
    ClassDB::add_property(range, PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
    ClassDB::add_property(range, PropertyInfo(Variant::REAL, "ratio", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_as_ratio", "get_as_ratio");
    ClassDB::add_property(range, PropertyInfo(Variant::BOOL, "exp_edit"), "set_exp_ratio", "is_ratio_exp");
    ClassDB::add_property(range, PropertyInfo(Variant::BOOL, "rounded"), "set_use_rounded_values",
                          "is_using_rounded_values");
    ClassDB::add_property(range, PropertyInfo(Variant::BOOL, "allow_greater"), "set_allow_greater",
                          "is_greater_allowed");
    ClassDB::add_property(range, PropertyInfo(Variant::BOOL, "allow_lesser"), "set_allow_lesser",
                          "is_lesser_allowed");
}
