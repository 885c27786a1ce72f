/*
 * Maps a number to a colour through a list of stops, each an offset with a colour. Edits change
 * the list, drop the sorted flag where the order may have suffered, and signal the change. Lookups
 * and the index-based accessors call _update_sorting first, so a batch of edits costs one sort.
 * The array getters are const and skip that step, handing out the stops as they currently lie.
 */
#include "scene/resources/gradient.h"

#include "core/object/class_db.h"

// The two default stops are pushed in ascending order, so is_sorted can keep its initial true.
Gradient::Gradient() {
    Point black;
    black.offset = 0;
    black.color = Color(0, 0, 0, 1);
    Point white;
    white.offset = 1;
    white.color = Color(1, 1, 1, 1);
    if (points.push_back(black) != OK || points.push_back(white) != OK) {
        return; // reported by the storage
    }
}

void Gradient::_update_sorting() {
    if (is_sorted) {
        return;
    }
    points.sort();
    is_sorted = true;
}

void Gradient::add_point(float p_offset, const Color &p_color) {
    Point p;
    p.offset = p_offset;
    p.color = p_color;
    if (points.push_back(p) != OK) {
        return; // reported by the storage
    }
    // Dropped even when the new offset belongs at the end, so the index of the new stop is settled
    // only by the next sort.
    is_sorted = false;
    emit_changed();
}

void Gradient::remove_point(int p_index) {
    ERR_FAIL_INDEX(p_index, points.size());
    ERR_FAIL_COND(points.size() <= 1);
    // Taking one stop out leaves the rest in their relative order, so the sorted flag stays as it
    // was.
    points.remove(p_index);
    emit_changed();
}

void Gradient::set_offset(int pos, float p_offset) {
    ERR_FAIL_INDEX(pos, points.size());
    // Sorting before the write makes pos mean the same stop as in get_offset. The stop may move
    // afterwards: with offsets 0, 0.5 and 1, set_offset(0, 0.7) leaves the changed stop at index 1
    // for the next reader.
    _update_sorting();
    points.write[pos].offset = p_offset;
    is_sorted = false;
    emit_changed();
}

float Gradient::get_offset(int pos) {
    ERR_FAIL_INDEX_V(pos, points.size(), 0);
    _update_sorting();
    return points[pos].offset;
}

void Gradient::set_color(int pos, const Color &p_color) {
    ERR_FAIL_INDEX(pos, points.size());
    _update_sorting();
    // Colour plays no part in the ordering, so the flag is left alone.
    points.write[pos].color = p_color;
    emit_changed();
}

Color Gradient::get_color(int pos) {
    ERR_FAIL_INDEX_V(pos, points.size(), Color(0, 0, 0, 1));
    _update_sorting();
    return points[pos].color;
}

// Matches offsets to stops by storage index: surviving stops keep their colours, a shorter array
// cuts stops off the end, and an empty one leaves none, which interpolate answers with opaque
// black.
void Gradient::set_offsets(const PoolRealArray &p_offsets) {
    const int old_size = points.size();
    if (points.resize(p_offsets.size()) != OK) {
        return; // reported by the storage
    }
    PoolRealArray::Read r = p_offsets.read();
    for (int i = 0; i < points.size(); i++) {
        if (i >= old_size) {
            points.write[i].color = Color(0, 0, 0, 1);
        }
        points.write[i].offset = r[i];
    }
    is_sorted = false;
    emit_changed();
}

// Uses the same storage order as get_colors, so entry i of both arrays describes one stop and the
// pair can be written back together.
PoolRealArray Gradient::get_offsets() const {
    PoolRealArray offsets;
    if (offsets.resize(points.size()) != OK) {
        return PoolRealArray(); // reported by the storage
    }
    PoolRealArray::Write w = offsets.write();
    for (int i = 0; i < points.size(); i++) {
        w[i] = points[i].offset;
    }
    return offsets;
}

void Gradient::set_colors(const PoolColorArray &p_colors) {
    const int old_size = points.size();
    // Only growth can break the order, because the added stops get offset 0 behind larger ones.
    // Shrinking or recolouring keeps it.
    if (p_colors.size() > old_size) {
        is_sorted = false;
    }
    if (points.resize(p_colors.size()) != OK) {
        return; // reported by the storage
    }
    PoolColorArray::Read r = p_colors.read();
    for (int i = 0; i < points.size(); i++) {
        if (i >= old_size) {
            points.write[i].offset = 0; // until offsets are written; loading always writes them first
        }
        points.write[i].color = r[i];
    }
    emit_changed();
}

PoolColorArray Gradient::get_colors() const {
    PoolColorArray colors;
    if (colors.resize(points.size()) != OK) {
        return PoolColorArray(); // reported by the storage
    }
    PoolColorArray::Write w = colors.write();
    for (int i = 0; i < points.size(); i++) {
        w[i] = points[i].color;
    }
    return colors;
}

void Gradient::set_interpolation_mode(InterpolationMode p_mode) {
    interpolation_mode = p_mode;
    emit_changed();
}

Color Gradient::interpolate(float p_offset) {
    if (points.empty()) {
        return Color(0, 0, 0, 1);
    }
    // The binary search below is valid only on ascending offsets.
    _update_sorting();

    int low = 0;
    int high = points.size() - 1;
    int middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        const Point &point = points[middle];
        if (point.offset > p_offset) {
            high = middle - 1;
        } else if (point.offset < p_offset) {
            low = middle + 1;
        } else {
            return point.color;
        }
    }
    // The loop ends on one of the two neighbours of p_offset, and this step makes it the lower
    // one. For offsets 0, 0.5, 1 and 0.7 the probes are 1 and 2, then middle steps back to 1.
    // Below the first stop it becomes -1, which the check on first catches.
    if (points[middle].offset > p_offset) {
        middle--;
    }
    const int first = middle;
    const int second = middle + 1;
    if (second >= points.size()) {
        return points[points.size() - 1].color;
    }
    if (first < 0) {
        return points[0].color;
    }
    const Point &point_first = points[first];
    const Point &point_second = points[second];
    // An exact hit has already returned, so the two offsets differ and the divisor is not zero. In
    // the example above t is 0.2 / 0.5 = 0.4.
    const float t = (p_offset - point_first.offset) / (point_second.offset - point_first.offset);

    switch (interpolation_mode) {
        case GRADIENT_INTERPOLATE_CONSTANT:
            return point_first.color;
        case GRADIENT_INTERPOLATE_CUBIC: {
            const Color &f = point_first.color;
            const Color &s = point_second.color;
            // At either end of the list the missing outer neighbour is replaced by the nearer stop
            // itself.
            const Color &p = points[first > 0 ? first - 1 : first].color;
            const Color &q = points[second + 1 < points.size() ? second + 1 : second].color;
            // F and S are the ends of the segment, P and Q the stops beyond them; t = 0 gives F
            // and t = 1 gives S. The curve may overshoot and is not clamped: F = S = 1 with P = Q
            // = 0 gives 1.125 at t = 0.5.
            auto channel = [t](double F, double S, double P, double Q) {
                const double td = t;
                return (float)(F + 0.5 * td *
                                       ((S - P) + td * ((2 * P - 5 * F + 4 * S - Q) + td * (-P + 3 * F - 3 * S + Q))));
            };
            return Color(channel(f.r, s.r, p.r, q.r), channel(f.g, s.g, p.g, q.g), channel(f.b, s.b, p.b, q.b),
                         channel(f.a, s.a, p.a, q.a));
        }
        default: {
            const Color &f = point_first.color;
            const Color &s = point_second.color;
            return Color(f.r + (s.r - f.r) * t, f.g + (s.g - f.g) * t, f.b + (s.b - f.b) * t, f.a + (s.a - f.a) * t);
        }
    }
}

void Gradient::_bind_methods() {
    ClassDB::bind_method("add_point", &Gradient::add_point);
    ClassDB::bind_method("remove_point", &Gradient::remove_point);
    ClassDB::bind_method("set_offset", &Gradient::set_offset);
    ClassDB::bind_method("get_offset", &Gradient::get_offset);
    ClassDB::bind_method("set_color", &Gradient::set_color);
    ClassDB::bind_method("get_color", &Gradient::get_color);
    ClassDB::bind_method("interpolate", &Gradient::interpolate);
    ClassDB::bind_method("get_point_count", &Gradient::get_point_count);
    ClassDB::bind_method("set_offsets", &Gradient::set_offsets);
    ClassDB::bind_method("get_offsets", &Gradient::get_offsets);
    ClassDB::bind_method("set_colors", &Gradient::set_colors);
    ClassDB::bind_method("get_colors", &Gradient::get_colors);
    ClassDB::bind_method("set_interpolation_mode", &Gradient::set_interpolation_mode);
    ClassDB::bind_method("get_interpolation_mode", &Gradient::get_interpolation_mode);

    const StringName gradient = "Gradient";
    // The hint lists the names in the order of the enumeration's values.
    ClassDB::add_property(gradient,
                          PropertyInfo(Variant::INT, "interpolation_mode", PROPERTY_HINT_ENUM, "Linear,Constant,Cubic"),
                          "set_interpolation_mode", "get_interpolation_mode");
    ClassDB::add_property_group(gradient, "Raw Data", "");
    ClassDB::add_property(gradient, PropertyInfo(Variant::POOL_REAL_ARRAY, "offsets"), "set_offsets", "get_offsets");
    ClassDB::add_property(gradient, PropertyInfo(Variant::POOL_COLOR_ARRAY, "colors"), "set_colors", "get_colors");

    ClassDB::bind_integer_constant(gradient, "InterpolationMode", "GRADIENT_INTERPOLATE_LINEAR",
                                   GRADIENT_INTERPOLATE_LINEAR);
    ClassDB::bind_integer_constant(gradient, "InterpolationMode", "GRADIENT_INTERPOLATE_CONSTANT",
                                   GRADIENT_INTERPOLATE_CONSTANT);
    ClassDB::bind_integer_constant(gradient, "InterpolationMode", "GRADIENT_INTERPOLATE_CUBIC",
                                   GRADIENT_INTERPOLATE_CUBIC);
}
