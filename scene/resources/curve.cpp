#include "scene/resources/curve.h"

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/templates/list.h"

// Sections: points; segments; baking; sampling by distance; closest points; tessellation;
// stored form and script interface.

namespace {

// The cubic Bezier through a and b with the control points c1 and c2, per component in single
// precision.
Vector2 bezier(const Vector2 &p_a, const Vector2 &p_c1, const Vector2 &p_c2, const Vector2 &p_b, float p_t) {
    const float omt = 1.0f - p_t;
    const float omt2 = omt * omt;
    const float omt3 = omt2 * omt;
    const float t2 = p_t * p_t;
    const float t3 = t2 * p_t;
    return p_a * omt3 + p_c1 * omt2 * p_t * 3.0f + p_c2 * omt * t2 * 3.0f + p_b * t3;
}

} // namespace

// -- Points -----------------------------------------------------------------------------------------

void Curve2D::_mark_dirty() {
    baked_cache_dirty = true;
    emit_changed();
}

void Curve2D::add_point(const Vector2 &p_pos, const Vector2 &p_in, const Vector2 &p_out, int p_atpos) {
    Point point;
    point.pos = p_pos;
    point.in = p_in;
    point.out = p_out;
    const int at = (p_atpos >= 0 && p_atpos < points.size()) ? p_atpos : points.size();
    if (points.insert(at, point) != OK) {
        return; // reported by the storage
    }
    _mark_dirty();
}

void Curve2D::set_point_position(int p_index, const Vector2 &p_pos) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].pos = p_pos;
    _mark_dirty();
}

Vector2 Curve2D::get_point_position(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
    return points[p_index].pos;
}

void Curve2D::set_point_in(int p_index, const Vector2 &p_in) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].in = p_in;
    _mark_dirty();
}

Vector2 Curve2D::get_point_in(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
    return points[p_index].in;
}

void Curve2D::set_point_out(int p_index, const Vector2 &p_out) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].out = p_out;
    _mark_dirty();
}

Vector2 Curve2D::get_point_out(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
    return points[p_index].out;
}

void Curve2D::remove_point(int p_index) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.remove(p_index);
    _mark_dirty();
}

void Curve2D::clear_points() {
    if (points.empty()) {
        return;
    }
    points.clear();
    _mark_dirty();
}

// -- Segments ---------------------------------------------------------------------------------------

Vector2 Curve2D::interpolate(int p_index, float p_offset) const {
    const int pc = points.size();
    ERR_FAIL_COND_V(pc == 0, Vector2());
    if (p_index >= pc - 1) {
        return points[pc - 1].pos;
    }
    if (p_index < 0) {
        return points[0].pos;
    }
    const Point &a = points[p_index];
    const Point &b = points[p_index + 1];
    return bezier(a.pos, a.pos + a.out, b.pos + b.in, b.pos, p_offset);
}

Vector2 Curve2D::interpolatef(real_t p_findex) const {
    if (p_findex < 0) {
        p_findex = 0;
    } else if (p_findex >= points.size()) {
        p_findex = points.size();
    }
    return interpolate((int)p_findex, Math::fmod(p_findex, (real_t)1.0));
}

void Curve2D::set_bake_interval(float p_tolerance) {
    bake_interval = p_tolerance;
    _mark_dirty();
}

// -- Baking -----------------------------------------------------------------------------------------

// Baking advances by at most one interval a point and sampling divides by it: an interval of 0,
// below or not a number would never finish or give no number, so those bake at the smallest
// interval the property offers.
float Curve2D::_interval() const {
    return bake_interval > 0 ? bake_interval : 0.01f;
}

void Curve2D::_bake() const {
    if (!baked_cache_dirty) {
        return;
    }
    baked_max_ofs = 0;
    baked_cache_dirty = false;

    if (points.size() == 0) {
        baked_point_cache = PoolVector2Array();
        return;
    }
    if (points.size() == 1) {
        PoolVector2Array single;
        single.push_back(points[0].pos);
        baked_point_cache = single;
        return;
    }

    const float interval = _interval();
    Vector2 pos = points[0].pos;
    List<Vector2> baked;
    baked.push_back(pos);

    for (int i = 0; i < points.size() - 1; i++) {
        const Vector2 a = points[i].pos;
        const Vector2 c1 = a + points[i].out;
        const Vector2 b = points[i + 1].pos;
        const Vector2 c2 = b + points[i + 1].in;
        const float step = 0.1f;
        float p = 0;
        while (p < 1.0f) {
            float np = p + step;
            if (np > 1.0f) {
                np = 1.0f;
            }
            Vector2 npp = bezier(a, c1, c2, b, np);
            const float d = pos.distance_to(npp);
            if (d > interval) {
                // Bisect for the parameter one interval away from the last baked point.
                float low = p;
                float high = np;
                float mid = (float)((double)low + ((double)high - (double)low) * 0.5);
                for (int j = 0; j < 10; j++) {
                    npp = bezier(a, c1, c2, b, mid);
                    if (pos.distance_to(npp) > interval) {
                        high = mid;
                    } else {
                        low = mid;
                    }
                    mid = (float)((double)low + ((double)high - (double)low) * 0.5);
                }
                pos = npp;
                p = mid;
                baked.push_back(pos);
            } else {
                p = np;
            }
        }
    }

    const Vector2 last = points[points.size() - 1].pos;
    const float rem = pos.distance_to(last);
    baked_max_ofs = (baked.size() - 1) * interval + rem;
    baked.push_back(last);

    PoolVector2Array cache;
    if (cache.resize(baked.size()) != OK) {
        return; // reported by the storage; the cache stays empty
    }
    PoolVector2Array::Write w = cache.write();
    int idx = 0;
    for (const List<Vector2>::Element *E = baked.front(); E; E = E->next()) {
        w[idx++] = E->get();
    }
    baked_point_cache = cache;
}

float Curve2D::get_baked_length() const {
    _bake();
    return baked_max_ofs;
}

PoolVector2Array Curve2D::get_baked_points() const {
    _bake();
    return baked_point_cache;
}

// -- Sampling by distance ---------------------------------------------------------------------------

Vector2 Curve2D::interpolate_baked(float p_offset, bool p_cubic) const {
    _bake();
    const int pc = baked_point_cache.size();
    ERR_FAIL_COND_V_MSG(pc == 0, Vector2(), "No points in Curve2D.");
    PoolVector2Array::Read r = baked_point_cache.read();
    if (pc == 1) {
        return r[0];
    }
    if (!Math::is_finite(p_offset)) {
        p_offset = 0; // no number places nothing: the start of the path
    }
    if (p_offset < 0) {
        return r[0];
    }
    if (p_offset >= baked_max_ofs) {
        return r[pc - 1];
    }

    const float interval = _interval();
    const int idx = (int)Math::floor((double)p_offset / (double)interval);
    float frac = Math::fmod(p_offset, interval);
    if (idx >= pc - 1) {
        return r[pc - 1];
    }
    if (idx == pc - 2) {
        // The last gap is shorter; when the length is a whole number of intervals it is a full
        // one (dividing by its remainder of 0 would give no number).
        const float last_gap = Math::fmod(baked_max_ofs, interval);
        if (frac > 0) {
            frac /= last_gap > 0 ? last_gap : interval;
        }
    } else {
        frac /= interval;
    }

    const Vector2 a = r[idx];
    const Vector2 b = r[idx + 1];
    if (!p_cubic) {
        return a + (b - a) * frac;
    }
    const Vector2 pre = idx > 0 ? r[idx - 1] : a;
    const Vector2 post = idx < pc - 2 ? r[idx + 2] : b;
    return a.cubic_interpolate(b, pre, post, frac);
}

// -- Closest points ---------------------------------------------------------------------------------

namespace {
struct ClosestOnBaked {
    Vector2 point;
    float offset = 0;
};
} // namespace

static void closest_on_baked(const PoolVector2Array &p_baked, float p_interval, const Vector2 &p_to,
                             ClosestOnBaked &r_closest) {
    const int pc = p_baked.size();
    PoolVector2Array::Read r = p_baked.read();
    if (pc == 1) {
        r_closest.point = r[0];
        r_closest.offset = 0;
        return;
    }
    float nearest_dist = -1.0f;
    for (int i = 0; i < pc - 1; i++) {
        const Vector2 origin = r[i];
        const Vector2 direction = (r[i + 1] - origin) / p_interval;
        float d = CLAMP((p_to - origin).dot(direction), 0.0f, p_interval);
        const Vector2 proj = origin + direction * d;
        const float dist = proj.distance_squared_to(p_to);
        if (nearest_dist < 0.0f || dist < nearest_dist) {
            r_closest.point = proj;
            r_closest.offset = i * p_interval + d;
            nearest_dist = dist;
        }
    }
}

Vector2 Curve2D::get_closest_point(const Vector2 &p_to_point) const {
    _bake();
    const int pc = baked_point_cache.size();
    ERR_FAIL_COND_V_MSG(pc == 0, Vector2(), "No points in Curve2D.");
    ClosestOnBaked closest;
    closest_on_baked(baked_point_cache, _interval(), p_to_point, closest);
    return closest.point;
}

float Curve2D::get_closest_offset(const Vector2 &p_to_point) const {
    _bake();
    const int pc = baked_point_cache.size();
    ERR_FAIL_COND_V_MSG(pc == 0, 0, "No points in Curve2D.");
    ClosestOnBaked closest;
    closest_on_baked(baked_point_cache, _interval(), p_to_point, closest);
    return closest.offset;
}

// -- Tessellation -----------------------------------------------------------------------------------

void Curve2D::_bake_segment2d(Map<float, Vector2> &r_bake, float p_begin, float p_end, const Vector2 &p_a,
                              const Vector2 &p_out, const Vector2 &p_b, const Vector2 &p_in, int p_depth,
                              int p_max_depth, float p_tol) const {
    const float mp = (float)((double)p_begin + ((double)p_end - (double)p_begin) * 0.5);
    const Vector2 beg = bezier(p_a, p_a + p_out, p_b + p_in, p_b, p_begin);
    const Vector2 mid = bezier(p_a, p_a + p_out, p_b + p_in, p_b, mp);
    const Vector2 end = bezier(p_a, p_a + p_out, p_b + p_in, p_b, p_end);

    const Vector2 na = (mid - beg).normalized();
    const Vector2 nb = (end - mid).normalized();
    if (na.dot(nb) < Math::cos(p_tol * 0.017453292f)) {
        r_bake[mp] = mid;
    }
    if (p_depth < p_max_depth) {
        _bake_segment2d(r_bake, p_begin, mp, p_a, p_out, p_b, p_in, p_depth + 1, p_max_depth, p_tol);
        _bake_segment2d(r_bake, mp, p_end, p_a, p_out, p_b, p_in, p_depth + 1, p_max_depth, p_tol);
    }
}

PoolVector2Array Curve2D::tessellate(int p_max_stages, float p_tolerance) const {
    PoolVector2Array tess;
    if (points.size() == 0) {
        return tess;
    }
    // Deeper than this the middle points are closer than a float can tell apart; the stage count
    // comes from scripts, and each stage doubles the work.
    p_max_stages = CLAMP(p_max_stages, 0, 24);

    Vector<Map<float, Vector2>> midpoints;
    if (midpoints.resize(points.size() - 1) != OK) {
        return tess; // reported by the storage
    }
    int pc = 1;
    for (int i = 0; i < points.size() - 1; i++) {
        _bake_segment2d(midpoints.write[i], 0, 1, points[i].pos, points[i].out, points[i + 1].pos, points[i + 1].in,
                        0, p_max_stages, p_tolerance);
        pc += midpoints[i].size() + 1;
    }
    if (tess.resize(pc) != OK) {
        return PoolVector2Array(); // reported by the storage
    }
    PoolVector2Array::Write w = tess.write();
    w[0] = points[0].pos;
    int pidx = 0;
    for (int i = 0; i < points.size() - 1; i++) {
        for (const Map<float, Vector2>::Element *E = midpoints[i].front(); E; E = E->next()) {
            w[++pidx] = E->get();
        }
        w[++pidx] = points[i + 1].pos;
    }
    return tess;
}

// -- Stored form and script interface --------------------------------------------------------------

Dictionary Curve2D::_get_data() const {
    PoolVector2Array data;
    if (data.resize(points.size() * 3) != OK) {
        return Dictionary(); // reported by the storage
    }
    PoolVector2Array::Write w = data.write();
    for (int i = 0; i < points.size(); i++) {
        w[i * 3 + 0] = points[i].in;
        w[i * 3 + 1] = points[i].out;
        w[i * 3 + 2] = points[i].pos;
    }
    Dictionary dc;
    dc["points"] = data;
    return dc;
}

void Curve2D::_set_data(const Dictionary &p_data) {
    ERR_FAIL_COND(!p_data.has("points"));
    const PoolVector2Array rp = p_data.get("points", Variant());
    const int pc = rp.size();
    ERR_FAIL_COND(pc % 3 != 0);
    Vector<Point> loaded;
    if (loaded.resize(pc / 3) != OK) {
        return; // reported by the storage
    }
    PoolVector2Array::Read r = rp.read();
    for (int i = 0; i < loaded.size(); i++) {
        loaded.write[i].in = r[i * 3 + 0];
        loaded.write[i].out = r[i * 3 + 1];
        loaded.write[i].pos = r[i * 3 + 2];
    }
    points = loaded;
    baked_cache_dirty = true;
}

void Curve2D::_bind_methods() {
    ClassDB::bind_method("get_point_count", &Curve2D::get_point_count);
    ClassDB::bind_method("add_point", &Curve2D::add_point, Vector2(), Vector2(), -1);
    ClassDB::bind_method("set_point_position", &Curve2D::set_point_position);
    ClassDB::bind_method("get_point_position", &Curve2D::get_point_position);
    ClassDB::bind_method("set_point_in", &Curve2D::set_point_in);
    ClassDB::bind_method("get_point_in", &Curve2D::get_point_in);
    ClassDB::bind_method("set_point_out", &Curve2D::set_point_out);
    ClassDB::bind_method("get_point_out", &Curve2D::get_point_out);
    ClassDB::bind_method("remove_point", &Curve2D::remove_point);
    ClassDB::bind_method("clear_points", &Curve2D::clear_points);
    ClassDB::bind_method("interpolate", &Curve2D::interpolate);
    ClassDB::bind_method("interpolatef", &Curve2D::interpolatef);
    ClassDB::bind_method("set_bake_interval", &Curve2D::set_bake_interval);
    ClassDB::bind_method("get_bake_interval", &Curve2D::get_bake_interval);
    ClassDB::bind_method("get_baked_length", &Curve2D::get_baked_length);
    ClassDB::bind_method("interpolate_baked", &Curve2D::interpolate_baked, false);
    ClassDB::bind_method("get_baked_points", &Curve2D::get_baked_points);
    ClassDB::bind_method("get_closest_point", &Curve2D::get_closest_point);
    ClassDB::bind_method("get_closest_offset", &Curve2D::get_closest_offset);
    ClassDB::bind_method("tessellate", &Curve2D::tessellate, 5, 4);
    ClassDB::bind_method("_get_data", &Curve2D::_get_data);
    ClassDB::bind_method("_set_data", &Curve2D::_set_data);

    const StringName curve = "Curve2D";
    ClassDB::add_property(curve, PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"),
                          "set_bake_interval", "get_bake_interval");
    ClassDB::add_property(curve,
                          PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
}
