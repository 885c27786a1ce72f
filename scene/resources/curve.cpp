/*
 * Three editable curves: Bezier paths in 2D and 3D, and a value curve over an offset axis. Edits
 * change the control points, mark a baked cache stale and emit a signal; the next baked query
 * rebuilds the cache, which is why the path bakes are const yet write to members. Paths bake into
 * points one interval apart, so a distance turns into an index by division, and the last gap holds
 * what is left over. The value curve bakes a fixed number of samples and relies on its points
 * being sorted by offset.
 */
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
    // The control points are absolute here, so callers add a point's in or out offset to its
    // position first. At 0.5 the four weights are 0.125, 0.375, 0.375 and 0.125; at 0 and 1 the
    // result is an end point.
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
    // The flag goes up before the signal, so a listener that asks for baked data while handling it
    // gets the new path.
    baked_cache_dirty = true;
    emit_changed();
}

// Inserts before p_atpos when that index exists and appends otherwise, which is how the bound
// default of -1 adds at the end. If the insertion fails, the path is unchanged, so the cache stays
// valid and no signal is sent.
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

// A bad index is reported and leaves both the points and the cache alone; the other indexed
// setters follow the same rule.
void Curve2D::set_point_position(int p_index, const Vector2 &p_pos) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].pos = p_pos;
    _mark_dirty();
}

Vector2 Curve2D::get_point_position(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
    return points[p_index].pos;
}

// p_in is an offset from the point, not a position, so moving the point carries its handle along.
// It shapes the segment that ends at this point; the first point's value has no segment to act on.
void Curve2D::set_point_in(int p_index, const Vector2 &p_in) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].in = p_in;
    _mark_dirty();
}

Vector2 Curve2D::get_point_in(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
    return points[p_index].in;
}

// The counterpart of in: it shapes the segment that starts at this point, and the last point's
// value has no effect on the path.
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
    // Clearing an empty path changes nothing, so listeners are not woken.
    if (points.empty()) {
        return;
    }
    points.clear();
    _mark_dirty();
}

// -- Segments ---------------------------------------------------------------------------------------

Vector2 Curve2D::interpolate(int p_index, float p_offset) const {
    // Index i means the segment from point i to point i + 1. An index at or past the last point
    // gives the last point and a negative one the first, so a path of a single point answers with
    // that point for any index. p_offset is the Bezier parameter, not a distance, and is not
    // clamped here.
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

// The whole part picks the segment and the fraction is the parameter in it: 2.25 is a quarter of
// the parameter range into segment 2. Values beyond the point count are cut to it, which
// interpolate answers with the last point.
Vector2 Curve2D::interpolatef(real_t p_findex) const {
    // Written so that no number is the start too: it has no index to convert to.
    if (!(p_findex >= 0)) {
        p_findex = 0;
    } else if (p_findex >= points.size()) {
        p_findex = points.size();
    }
    return interpolate((int)p_findex, Math::fmod(p_findex, (real_t)1.0));
}

void Curve2D::set_bake_interval(float p_tolerance) {
    // The value is stored as given; _interval replaces an unusable one when it is read. The
    // interval decides where the baked points fall, so changing it makes the cache stale.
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

// Walks the segments in parameter steps and stores a point each time the straight distance from
// the last stored point exceeds the interval. The number of points is unknown until the walk ends,
// so they gather in a list and are copied to the array afterwards.
void Curve2D::_bake() const {
    if (!baked_cache_dirty) {
        return;
    }
    // Both are set before the early returns, so an empty or single-point path counts as baked,
    // with length 0.
    baked_max_ofs = 0;
    baked_cache_dirty = false;

    if (points.size() == 0) {
        // Replaces the previous bake, or a cleared path would go on answering with its old points.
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
    // pos is the last baked point and carries over from one segment to the next, so the spacing
    // does not start afresh at each control point.
    Vector2 pos = points[0].pos;
    List<Vector2> baked;
    baked.push_back(pos);

    for (int i = 0; i < points.size() - 1; i++) {
        const Vector2 a = points[i].pos;
        const Vector2 c1 = a + points[i].out;
        const Vector2 b = points[i + 1].pos;
        const Vector2 c2 = b + points[i + 1].in;
        // A coarse step of a tenth of the segment finds the stretch where the interval is
        // exceeded; the bisection then narrows it down.
        const float step = 0.1f;
        float p = 0;
        while (p < 1.0f) {
            float np = p + step;
            // The tenth steps need not add up to exactly 1 in floating point, so the last one is
            // cut to end on the segment's end point.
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
                // Ten halvings shrink a bracket of 0.1 to about 0.0001 of the parameter range.
                // high stays beyond the interval and low within it, so the crossing remains
                // between them.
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
                // The walk resumes from the point just baked, not from np, because one coarse step
                // of a long segment can hold many intervals.
                p = mid;
                baked.push_back(pos);
            } else {
                // Still within one interval: nothing is stored, and the distance goes on being
                // measured from the same pos.
                p = np;
            }
        }
    }

    const Vector2 last = points[points.size() - 1].pos;
    const float rem = pos.distance_to(last);
    // Must run before the end point is pushed, since size() - 1 counts the full gaps so far. A
    // straight path of length 12 at interval 5 bakes 0, 5 and 10, which gives 2 * 5 + 2 = 12.
    baked_max_ofs = (baked.size() - 1) * interval + rem;
    // The end point is added even when it falls on the last baked point, so two or more control
    // points give at least two baked ones and the lookups have a gap to work with.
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

// The length of the baked points' chain of straight gaps, not of the exact curve; a smaller
// interval follows the curve more closely.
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
    // Turns a distance into a gap index and a fraction of that gap, then blends the gap's two
    // ends. The division works because every baked gap but the last spans one interval.
    _bake();
    const int pc = baked_point_cache.size();
    ERR_FAIL_COND_V_MSG(pc == 0, Vector2(), "No points in Curve2D.");
    PoolVector2Array::Read r = baked_point_cache.read();
    if (pc == 1) {
        return r[0];
    }
    // Infinity is caught here as well, so an infinite offset gives the start and not the end.
    if (!Math::is_finite(p_offset)) {
        p_offset = 0; // no number places nothing: the start of the path
    }
    if (p_offset < 0) {
        return r[0];
    }
    // Also takes a path of length 0, where offset 0 already counts as the end.
    if (p_offset >= baked_max_ofs) {
        return r[pc - 1];
    }

    const float interval = _interval();
    // Compared before the conversion: a path of infinite length takes any offset.
    const double index = Math::floor((double)p_offset / (double)interval);
    const int idx = index >= pc - 1 ? pc - 1 : (int)index;
    float frac = Math::fmod(p_offset, interval);
    // Rounding in the division can land on the last point, which has no gap after it; without
    // this, r[idx + 1] would read past the end.
    if (idx >= pc - 1) {
        return r[pc - 1];
    }
    if (idx == pc - 2) {
        // The last gap is shorter; when the length is a whole number of intervals it is a full
        // one (dividing by its remainder of 0 would give no number).
        const float last_gap = Math::fmod(baked_max_ofs, interval);
        // With interval 5 and length 12, offset 11 gives idx 2 and a rest of 1; the last gap is 2
        // long, so the fraction is 0.5. Dividing by the interval would give 0.2 and then jump at
        // the end of the path.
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
    // Cubic blending needs a point on either side of the gap. At the ends of the path the missing
    // neighbour is replaced by the gap's own end.
    const Vector2 pre = idx > 0 ? r[idx - 1] : a;
    const Vector2 post = idx < pc - 2 ? r[idx + 2] : b;
    return a.cubic_interpolate(b, pre, post, frac);
}

// -- Closest points ---------------------------------------------------------------------------------

namespace {
// Carries both answers of one search, so the point and the offset are bound to belong to the same
// place.
struct ClosestOnBaked {
    Vector2 point;
    float offset = 0;
};
} // namespace

static void closest_on_baked(const PoolVector2Array &p_baked, float p_interval, const Vector2 &p_to,
                             ClosestOnBaked &r_closest) {
    // Projects p_to onto each baked gap and keeps the nearest result. The caller bakes first and
    // rules out an empty cache, because a count of 0 would leave r_closest at its defaults.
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
        // A full gap divided by the interval has a length of about 1, so the dot product below is
        // the distance along the gap and the clamp keeps the projection between its ends.
        const Vector2 direction = (r[i + 1] - origin) / p_interval;
        float d = CLAMP((p_to - origin).dot(direction), 0.0f, p_interval);
        const Vector2 proj = origin + direction * d;
        const float dist = proj.distance_squared_to(p_to);
        // A negative distance means nothing has been found yet. The strict comparison keeps the
        // earliest of equally near places, for instance where a path crosses itself.
        if (nearest_dist < 0.0f || dist < nearest_dist) {
            r_closest.point = proj;
            // The i gaps before this one are full, so they add i intervals: 3 into gap 2 at
            // interval 5 is offset 13.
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

// Runs the same search as get_closest_point, so passing this offset to interpolate_baked leads
// back to about the same place.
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
    // Tests how far the path turns at the middle of the parameter range and stores that middle
    // point if it turns enough, then does the same for both halves. The end points are not stored;
    // tessellate writes them itself.
    const float mp = (float)((double)p_begin + ((double)p_end - (double)p_begin) * 0.5);
    const Vector2 beg = bezier(p_a, p_a + p_out, p_b + p_in, p_b, p_begin);
    const Vector2 mid = bezier(p_a, p_a + p_out, p_b + p_in, p_b, mp);
    const Vector2 end = bezier(p_a, p_a + p_out, p_b + p_in, p_b, p_end);

    const Vector2 na = (mid - beg).normalized();
    const Vector2 nb = (end - mid).normalized();
    // p_tol is in degrees. Cosine falls as the angle grows, so a dot product below the cosine
    // means a sharper turn: at 4 degrees the limit is about 0.9976.
    if (na.dot(nb) < Math::cos(p_tol * 0.017453292f)) {
        r_bake[mp] = mid;
    }
    // The halves are searched even when the middle was not stored. A symmetric S looks straight at
    // its middle while each half still bends. A depth of 5 therefore makes 63 calls a segment
    // whatever its shape.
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

    // One map for each segment, keyed by parameter. The recursion does not find the points in path
    // order; walking the sorted keys restores it. A single control point makes no maps, and the
    // result is that point alone.
    Vector<Map<float, Vector2>> midpoints;
    if (midpoints.resize(points.size() - 1) != OK) {
        return tess; // reported by the storage
    }
    // Counts the first point, then the middle points and the end point of each segment: two
    // segments with 3 and 0 middle points need 1 + 4 + 1 = 6 entries.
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
    // Entry 0 is already written, so the index is raised before each write. The writes match the
    // count above exactly.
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
    // Three entries a point, in the order in, out, position. _set_data reads the same order, so
    // the two must change together.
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
    // The entries come in threes; any other count is refused before the points are touched. An
    // empty array passes and gives a path with no points.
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
    // Assigned once the whole list has been filled, so a failed allocation above keeps the old
    // path. The flag alone is set here, without the signal the point setters send.
    points = loaded;
    baked_cache_dirty = true;
}

void Curve2D::_bind_methods() {
    ClassDB::bind_method("get_point_count", &Curve2D::get_point_count);
    // The values after the method are defaults for its last arguments: zero handles and -1, which
    // appends.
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
    // The setter and getter are looked up by name, so these strings must match the names bound
    // above.
    ClassDB::add_property(curve, PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"),
                          "set_bake_interval", "get_bake_interval");
    ClassDB::add_property(curve,
                          PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
}

// == Curve ==========================================================================================
// Sections: points and tangents; evaluation; baking; value range; stored form and script interface.

namespace {

// dy/dx of a direction; normalised first, so a zero vector gives no number and an upright one an
// infinite slope.
real_t slope(const Vector2 &p_direction) {
    const Vector2 n = p_direction.normalized();
    return n.y / n.x;
}

} // namespace

// -- Points and tangents ----------------------------------------------------------------------------

void Curve::_invalidate_bake() {
    // Raised ahead of the signal so that a listener calling interpolate_baked triggers a new bake.
    _baked_dirty = true;
    emit_changed();
}

// Finds by bisection the point that starts the segment holding p_offset. Offsets before the first
// point give 0 and those past the last point give the last index. It needs at least one point and
// ascending offsets; unsorted points would send the search to the wrong half.
int Curve::_find_point_index(real_t p_offset) const {
    int low = 0;
    int high = _points.size() - 1;
    DEV_ASSERT(high >= 0);
    if (high <= 1) {
        return p_offset > _points[high].position.x ? high : 0;
    }
    // With offsets 0, 0.25, 0.5 and 1, looking for 0.6 first tries mid 1, where both ends lie
    // below, and raises low to 1; mid 2 then spans 0.5 to 1 and is returned.
    while (true) {
        const int mid = (low + high) / 2;
        const real_t a = _points[mid].position.x;
        const real_t b = _points[mid + 1].position.x;
        if (p_offset > a && p_offset > b) {
            low = mid;
        } else if (a <= p_offset) {
            return mid;
        } else {
            high = mid;
        }
        if (high - low <= 1) {
            return p_offset > _points[high].position.x ? high : low;
        }
    }
}

// A linear tangent is the slope of the straight line to the neighbour, so moving one point affects
// up to four tangents: its own two and the facing one of each neighbour. Sides in free mode keep
// their value.
void Curve::_update_linear_tangents(int p_index) {
    DEV_ASSERT(p_index >= 0 && p_index < _points.size());
    Point &point = _points.write[p_index];
    if (p_index > 0) {
        Point &prev = _points.write[p_index - 1];
        // The vector points backwards, but slope divides y by x, so both directions agree: (-0.5,
        // -1) and (0.5, 1) each give 2.
        const real_t s = slope(prev.position - point.position);
        if (point.left_mode == TANGENT_LINEAR) {
            point.left_tangent = s;
        }
        if (prev.right_mode == TANGENT_LINEAR) {
            prev.right_tangent = s;
        }
    }
    if (p_index + 1 < _points.size()) {
        Point &next = _points.write[p_index + 1];
        const real_t s = slope(next.position - point.position);
        if (point.right_mode == TANGENT_LINEAR) {
            point.right_tangent = s;
        }
        if (next.left_mode == TANGENT_LINEAR) {
            next.left_tangent = s;
        }
    }
}

// Returns the index the point ended up at, or -1 if it could not be stored. The offset is cut to
// MIN_X .. MAX_X, while the value is stored as given, even outside the value range.
int Curve::add_point(const Vector2 &p_position, real_t p_left_tangent, real_t p_right_tangent,
                     TangentMode p_left_mode, TangentMode p_right_mode) {
    Vector2 position = p_position;
    position.x = position.x > MAX_X ? (real_t)MAX_X : MAX(position.x, (real_t)MIN_X);

    Point point;
    point.position = position;
    point.left_tangent = p_left_tangent;
    point.right_tangent = p_right_tangent;
    point.left_mode = p_left_mode;
    point.right_mode = p_right_mode;

    int at;
    if (_points.size() == 0) {
        at = 0;
    } else if (_points.size() == 1) {
        at = position.x - _points[0].position.x > 0 ? 1 : 0;
    } else {
        // Index 0 can mean either before the first point or inside the first segment, so it needs
        // the extra comparison. With points at 0, 0.5 and 1, adding 0.3 finds index 0; the first
        // offset is not greater than 0.3, so the point goes in at 1.
        const int i = _find_point_index(position.x);
        if (i != 0) {
            at = i + 1;
        } else {
            at = _points[0].position.x > position.x ? 0 : 1;
        }
    }
    if (_points.insert(at, point) != OK) {
        return -1; // reported by the storage
    }
    // The tangents are settled before the signal, so a listener does not see linear sides that
    // still lack their slope.
    _update_linear_tangents(at);
    _invalidate_bake();
    return at;
}

void Curve::remove_point(int p_index) {
    ERR_FAIL_INDEX(p_index, _points.size());
    _points.remove(p_index);
    _invalidate_bake();
}

void Curve::clear_points() {
    _points.clear();
    _invalidate_bake();
}

Vector2 Curve::get_point_position(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, _points.size(), Vector2(0, 0));
    return _points[p_index].position;
}

void Curve::set_point_value(int p_index, real_t p_value) {
    ERR_FAIL_INDEX(p_index, _points.size());
    // The offset does not change, so the order holds and the point keeps its index; the linear
    // slopes around it do change and are recomputed.
    _points.write[p_index].position.y = p_value;
    _update_linear_tangents(p_index);
    _invalidate_bake();
}

// Moves a point by taking it out and adding it again, which keeps the points sorted. The index may
// change, so callers must go on with the returned one.
int Curve::set_point_offset(int p_index, real_t p_offset) {
    ERR_FAIL_INDEX_V(p_index, _points.size(), -1);
    // A copy, not a reference: the removal below shifts the later points into this slot.
    const Point old = _points[p_index];
    remove_point(p_index);
    const int j = add_point(Vector2(p_offset, old.position.y));
    ERR_FAIL_COND_V(j < 0, -1);
    Point &moved = _points.write[j];
    // add_point was given no tangents or modes, so the point's own are put back before the linear
    // ones are recomputed.
    moved.left_tangent = old.left_tangent;
    moved.right_tangent = old.right_tangent;
    moved.left_mode = old.left_mode;
    moved.right_mode = old.right_mode;
    // The point now in the old slot has a new neighbour. Moving point 1 of four to the end puts
    // the former point 2 in slot 1, next to point 0, and its linear left tangent must follow.
    if (j != p_index && p_index < _points.size()) {
        _update_linear_tangents(p_index);
    }
    _update_linear_tangents(j);
    return j;
}

real_t Curve::get_point_left_tangent(int i) const {
    ERR_FAIL_INDEX_V(i, _points.size(), 0);
    return _points[i].left_tangent;
}

real_t Curve::get_point_right_tangent(int i) const {
    ERR_FAIL_INDEX_V(i, _points.size(), 0);
    return _points[i].right_tangent;
}

Curve::TangentMode Curve::get_point_left_mode(int i) const {
    ERR_FAIL_INDEX_V(i, _points.size(), TANGENT_FREE);
    return _points[i].left_mode;
}

Curve::TangentMode Curve::get_point_right_mode(int i) const {
    ERR_FAIL_INDEX_V(i, _points.size(), TANGENT_FREE);
    return _points[i].right_mode;
}

void Curve::set_point_left_tangent(int i, real_t p_tangent) {
    ERR_FAIL_INDEX(i, _points.size());
    _points.write[i].left_tangent = p_tangent;
    // Setting a slope by hand turns the side free; in linear mode the next move of the point or
    // its neighbour would overwrite the value.
    _points.write[i].left_mode = TANGENT_FREE;
    _invalidate_bake();
}

void Curve::set_point_right_tangent(int i, real_t p_tangent) {
    ERR_FAIL_INDEX(i, _points.size());
    _points.write[i].right_tangent = p_tangent;
    _points.write[i].right_mode = TANGENT_FREE;
    _invalidate_bake();
}

void Curve::set_point_left_mode(int i, TangentMode p_mode) {
    ERR_FAIL_INDEX(i, _points.size());
    _points.write[i].left_mode = p_mode;
    // Going linear computes the slope at once. The first point has no left neighbour, so it takes
    // the mode but keeps its tangent. Going back to free keeps the last slope as the starting
    // value.
    if (i > 0 && p_mode == TANGENT_LINEAR) {
        _points.write[i].left_tangent = slope(_points[i - 1].position - _points[i].position);
    }
    _invalidate_bake();
}

void Curve::set_point_right_mode(int i, TangentMode p_mode) {
    ERR_FAIL_INDEX(i, _points.size());
    _points.write[i].right_mode = p_mode;
    // Mirrors the left side: here the last point is the one without a neighbour.
    if (i + 1 < _points.size() && p_mode == TANGENT_LINEAR) {
        _points.write[i].right_tangent = slope(_points[i + 1].position - _points[i].position);
    }
    _invalidate_bake();
}

void Curve::clean_dupes() {
    bool removed = false;
    // i stays put after a removal, because the next point has moved into that slot and must be
    // compared with the same kept point. Three points at offset 0.2 shrink to the first of them.
    for (int i = 1; i < _points.size();) {
        const double gap = (double)_points[i].position.x - (double)_points[i - 1].position.x;
        if (gap <= 0.00001) {
            _points.remove(i);
            removed = true;
        } else {
            i++;
        }
    }
    if (removed) {
        _invalidate_bake();
    }
}

// -- Evaluation -------------------------------------------------------------------------------------

real_t Curve::_evaluate_segment(real_t p_offset) const {
    // Treats the segment as a cubic Bezier in the value alone. Its control points sit at thirds of
    // the span, which makes the offset grow evenly with t, so t is a plain division and no
    // equation has to be solved.
    const int i = _find_point_index(p_offset);
    if (i == _points.size() - 1) {
        return _points[i].position.y;
    }
    const real_t local = p_offset - _points[i].position.x;
    // Index 0 also stands for offsets before the first point; these hold the first value instead
    // of extending the curve backwards.
    if (i == 0 && local <= 0) {
        return _points[0].position.y;
    }
    const Point &a = _points[i];
    const Point &b = _points[i + 1];
    const real_t span = b.position.x - a.position.x;
    // Two points at nearly the same offset form a step. Dividing by their span would blow up, so
    // the later point's value is used.
    if (Math::abs(span) <= 0.00001f) {
        return b.position.y;
    }
    const real_t t = local / span;
    const real_t third = span / 3;
    // A tangent is a slope, so over a third of the span it moves the value by third * tangent: a
    // span of 0.6 and a tangent of 2 put c1 0.4 above the first value.
    const real_t c1 = a.position.y + third * a.right_tangent;
    const real_t c2 = b.position.y - third * b.left_tangent;

    const real_t omt = 1 - t;
    const real_t omt2 = omt * omt;
    const real_t omt3 = omt2 * omt;
    const real_t t2 = t * t;
    const real_t t3 = t2 * t;
    const double value = (3.0 * (double)(c1 * omt2 * t) + (double)(a.position.y * omt3)) +
                         3.0 * (double)(c2 * omt * t2) + (double)(b.position.y * t3);
    return (real_t)value;
}

// An empty curve answers 0 and a single point is a constant; _evaluate_segment needs at least one
// point for its search.
real_t Curve::interpolate(real_t p_offset) const {
    if (_points.size() == 0) {
        return 0;
    }
    if (_points.size() == 1) {
        return _points[0].position.y;
    }
    return _evaluate_segment(p_offset);
}

// -- Baking -----------------------------------------------------------------------------------------

void Curve::bake() {
    _baked_values.clear();
    if (_baked_values.resize(_bake_resolution) != OK) {
        return; // reported by the storage
    }
    for (int i = 1; i < _bake_resolution - 1; i++) {
        // Sample i stands for offset i / resolution, the scale interpolate_baked reads by. At
        // resolution 100, sample 50 is offset 0.5.
        const real_t x = (real_t)i / (real_t)_bake_resolution;
        _baked_values.write[i] = interpolate(x);
    }
    if (_points.size() != 0) {
        // The outer samples take the end points' values directly, whatever offsets those points
        // have. At resolution 1 both writes hit the same entry, and the last point's value
        // remains.
        _baked_values.write[0] = _points[0].position.y;
        _baked_values.write[_baked_values.size() - 1] = _points[_points.size() - 1].position.y;
    }
    _baked_dirty = false;
}

real_t Curve::interpolate_baked(real_t p_offset) {
    if (_baked_dirty) {
        bake();
    }
    const int count = _baked_values.size();
    // No samples can remain if the bake could not get its storage; the first point's value then
    // stands in.
    if (count == 0) {
        return _points.size() > 0 ? _points[0].position.y : 0;
    }
    if (count == 1) {
        return _baked_values[0];
    }
    // With 100 samples, offset 0.255 gives 25.5, halfway between samples 25 and 26.
    const real_t fi = p_offset * count;
    if (!(fi >= 0)) {
        return _baked_values[0]; // also no number: nothing to place it by
    }
    // From here on there is no next sample to blend with. At 100 samples, offsets from 0.99 up
    // give the last value.
    if (fi >= count - 1) {
        return _baked_values[count - 1];
    }
    const int i = (int)Math::floor(fi);
    return Math::lerp(_baked_values[i], _baked_values[i + 1], fi - i);
}

void Curve::set_bake_resolution(int p_resolution) {
    ERR_FAIL_COND(p_resolution < 1);
    ERR_FAIL_COND(p_resolution > 1000);
    _bake_resolution = p_resolution;
    // The curve itself is the same, so no change signal is sent; the next baked query rebuilds at
    // the new size.
    _baked_dirty = true;
}

// -- Value range ------------------------------------------------------------------------------------

void Curve::set_min_value(float p_min) {
    // While neither end has been set, the first value is taken as it comes, so loading a minimum
    // of 200 before a maximum of 300 is not cut by the initial maximum. After that, the minimum is
    // held at least MIN_RANGE below the maximum.
    if (_range_set_flags && (double)p_min > (double)_max_value - MIN_RANGE) {
        _min_value = (float)((double)_max_value - MIN_RANGE);
    } else {
        _min_value = p_min;
        // Bit 2 records that the minimum was set and bit 1 the maximum; the tests above ask
        // whether either is set. The range does not enter the evaluation, so the bake stays valid.
        _range_set_flags |= 2;
    }
    (void)emit_signal("range_changed"); // a failed target is reported by the emission
}

void Curve::set_max_value(float p_max) {
    // The mirror of the minimum: a maximum set too low is raised to MIN_RANGE above the minimum,
    // which itself does not move.
    if (_range_set_flags && (double)p_max < (double)_min_value + MIN_RANGE) {
        _max_value = (float)((double)_min_value + MIN_RANGE);
    } else {
        _max_value = p_max;
        _range_set_flags |= 1;
    }
    (void)emit_signal("range_changed"); // a failed target is reported by the emission
}

// -- Stored form and script interface --------------------------------------------------------------

namespace {

const int ELEMS = 5; // entries per point in the stored array

// A read-only view of the stored array whose entries answer whether they are numbers.
struct StoredEntry {
    // A reference into the stored array, so the entry must not outlive the array it came from.
    const Variant &value;
    Variant::Type get_type() const { return value.get_type(); }
    bool is_num() const { return value.get_type() == Variant::INT || value.get_type() == Variant::REAL; }
    operator int64_t() const { return value; }
};

struct StoredArray {
    const Array &array;
    int size() const { return array.size(); }
    StoredEntry operator[](int p_index) const { return { array[p_index] }; }
};

} // namespace

Array Curve::_get_data() const {
    Array output;
    // Five entries a point: position, left tangent, right tangent, left mode, right mode.
    // _set_data checks and reads the same order.
    if (output.resize(_points.size() * ELEMS) != OK) {
        return Array(); // reported by the storage
    }
    for (int j = 0; j < _points.size(); j++) {
        const Point &p = _points[j];
        const int i = j * ELEMS;
        output[i] = p.position;
        output[i + 1] = p.left_tangent;
        output[i + 2] = p.right_tangent;
        output[i + 3] = (int)p.left_mode;
        output[i + 4] = (int)p.right_mode;
    }
    return output;
}

void Curve::_set_data(const Array &p_input) {
    const StoredArray input{ p_input };
    // An empty array passes and loads a curve without points.
    ERR_FAIL_COND(input.size() % ELEMS != 0);
    // Every group is checked before the points are touched: refused data keeps what was loaded.
    for (int i = 0; i < input.size(); i += ELEMS) {
        ERR_FAIL_COND(input[i].get_type() != Variant::VECTOR2);
        ERR_FAIL_COND(!input[i + 1].is_num());
        ERR_FAIL_COND(input[i + 2].get_type() != Variant::REAL);
        ERR_FAIL_COND(input[i + 3].get_type() != Variant::INT);
        // Kept in 64 bits until the range is checked: cut to 32 bits first, 4294967296 would turn
        // into mode 0 and pass.
        const int64_t left_mode = input[i + 3];
        ERR_FAIL_COND(left_mode < 0 || left_mode >= TANGENT_MODE_COUNT);
        ERR_FAIL_COND(input[i + 4].get_type() != Variant::INT);
        const int64_t right_mode = input[i + 4];
        ERR_FAIL_COND(right_mode < 0 || right_mode >= TANGENT_MODE_COUNT);
    }
    Vector<Point> loaded;
    if (loaded.resize(input.size() / ELEMS) != OK) {
        return; // reported by the storage
    }
    // The points keep their stored order and are not sorted here, so the data must already ascend
    // by offset for _find_point_index to work.
    for (int j = 0; j < loaded.size(); j++) {
        const int i = j * ELEMS;
        Point &p = loaded.write[j];
        p.position = p_input[i];
        p.left_tangent = p_input[i + 1];
        p.right_tangent = p_input[i + 2];
        p.left_mode = (TangentMode)(int)p_input[i + 3];
        p.right_mode = (TangentMode)(int)p_input[i + 4];
    }
    _points = loaded;
    _invalidate_bake();
}

void Curve::_bind_methods() {
    ClassDB::bind_method("get_point_count", &Curve::get_point_count);
    ClassDB::bind_method("add_point", &Curve::add_point, 0, 0, TANGENT_FREE, TANGENT_FREE);
    ClassDB::bind_method("remove_point", &Curve::remove_point);
    ClassDB::bind_method("clear_points", &Curve::clear_points);
    ClassDB::bind_method("get_point_position", &Curve::get_point_position);
    ClassDB::bind_method("set_point_value", &Curve::set_point_value);
    ClassDB::bind_method("set_point_offset", &Curve::set_point_offset);
    ClassDB::bind_method("interpolate", &Curve::interpolate);
    ClassDB::bind_method("interpolate_baked", &Curve::interpolate_baked);
    ClassDB::bind_method("get_point_left_tangent", &Curve::get_point_left_tangent);
    ClassDB::bind_method("get_point_right_tangent", &Curve::get_point_right_tangent);
    ClassDB::bind_method("get_point_left_mode", &Curve::get_point_left_mode);
    ClassDB::bind_method("get_point_right_mode", &Curve::get_point_right_mode);
    ClassDB::bind_method("set_point_left_tangent", &Curve::set_point_left_tangent);
    ClassDB::bind_method("set_point_right_tangent", &Curve::set_point_right_tangent);
    ClassDB::bind_method("set_point_left_mode", &Curve::set_point_left_mode);
    ClassDB::bind_method("set_point_right_mode", &Curve::set_point_right_mode);
    ClassDB::bind_method("get_min_value", &Curve::get_min_value);
    ClassDB::bind_method("set_min_value", &Curve::set_min_value);
    ClassDB::bind_method("get_max_value", &Curve::get_max_value);
    ClassDB::bind_method("set_max_value", &Curve::set_max_value);
    ClassDB::bind_method("clean_dupes", &Curve::clean_dupes);
    ClassDB::bind_method("bake", &Curve::bake);
    ClassDB::bind_method("get_bake_resolution", &Curve::get_bake_resolution);
    ClassDB::bind_method("set_bake_resolution", &Curve::set_bake_resolution);
    ClassDB::bind_method("_get_data", &Curve::_get_data);
    ClassDB::bind_method("_set_data", &Curve::_set_data);

    const StringName curve = "Curve";
    ClassDB::add_property(curve, PropertyInfo(Variant::REAL, "min_value", PROPERTY_HINT_RANGE, "-1024,1024,0.01"),
                          "set_min_value", "get_min_value");
    ClassDB::add_property(curve, PropertyInfo(Variant::REAL, "max_value", PROPERTY_HINT_RANGE, "-1024,1024,0.01"),
                          "set_max_value", "get_max_value");
    ClassDB::add_property(curve, PropertyInfo(Variant::INT, "bake_resolution", PROPERTY_HINT_RANGE, "1,1000,1"),
                          "set_bake_resolution", "get_bake_resolution");
    ClassDB::add_property(curve,
                          PropertyInfo(Variant::ARRAY, "_data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
    // The name must equal the one that set_min_value and set_max_value emit.
    ClassDB::add_signal(curve, MethodInfo("range_changed"));

    ClassDB::bind_integer_constant(curve, "TangentMode", "TANGENT_FREE", TANGENT_FREE);
    ClassDB::bind_integer_constant(curve, "TangentMode", "TANGENT_LINEAR", TANGENT_LINEAR);
    ClassDB::bind_integer_constant(curve, "TangentMode", "TANGENT_MODE_COUNT", TANGENT_MODE_COUNT);
}

// == Curve3D ========================================================================================
// Sections: points; segments; baking; sampling by distance; up vectors; closest points;
// tessellation; stored form and script interface.

namespace {

// The 3D form of bezier above: the control points are absolute positions here too.
Vector3 bezier3(const Vector3 &p_a, const Vector3 &p_c1, const Vector3 &p_c2, const Vector3 &p_b, float p_t) {
    const float omt = 1.0f - p_t;
    const float omt2 = omt * omt;
    const float omt3 = omt2 * omt;
    const float t2 = p_t * p_t;
    const float t3 = t2 * p_t;
    return p_a * omt3 + p_c1 * omt2 * p_t * 3.0f + p_c2 * omt * t2 * 3.0f + p_b * t3;
}

} // namespace

// -- Points -----------------------------------------------------------------------------------------

void Curve3D::_mark_dirty() {
    baked_cache_dirty = true;
    emit_changed();
}

void Curve3D::add_point(const Vector3 &p_position, const Vector3 &p_in, const Vector3 &p_out, int p_atpos) {
    Point point;
    point.position = p_position;
    point.in = p_in;
    point.out = p_out;
    // An index that names no existing point appends. The tilt is not a parameter here and is set
    // through set_point_tilt.
    const int at = (p_atpos >= 0 && p_atpos < points.size()) ? p_atpos : points.size();
    if (points.insert(at, point) != OK) {
        return; // reported by the storage
    }
    _mark_dirty();
}

void Curve3D::set_point_position(int p_index, const Vector3 &p_position) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].position = p_position;
    _mark_dirty();
}

Vector3 Curve3D::get_point_position(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
    return points[p_index].position;
}

// A turn of the up vector about the path's direction. Positions do not depend on it, but the tilts
// are baked along with them, so the whole cache goes stale.
void Curve3D::set_point_tilt(int p_index, real_t p_tilt) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].tilt = p_tilt;
    _mark_dirty();
}

real_t Curve3D::get_point_tilt(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), 0);
    return points[p_index].tilt;
}

// As in 2D, an offset from the point that shapes the segment arriving at it.
void Curve3D::set_point_in(int p_index, const Vector3 &p_in) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].in = p_in;
    _mark_dirty();
}

Vector3 Curve3D::get_point_in(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
    return points[p_index].in;
}

void Curve3D::set_point_out(int p_index, const Vector3 &p_out) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.write[p_index].out = p_out;
    _mark_dirty();
}

Vector3 Curve3D::get_point_out(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
    return points[p_index].out;
}

void Curve3D::remove_point(int p_index) {
    ERR_FAIL_INDEX(p_index, points.size());
    points.remove(p_index);
    _mark_dirty();
}

void Curve3D::clear_points() {
    if (points.empty()) {
        return;
    }
    points.clear();
    _mark_dirty();
}

// -- Segments ---------------------------------------------------------------------------------------

Vector3 Curve3D::interpolate(int p_index, real_t p_offset) const {
    // Follows the 2D rules: past the last point gives the last, below 0 the first, and p_offset is
    // the parameter within the segment.
    const int pc = points.size();
    ERR_FAIL_COND_V(pc == 0, Vector3());
    if (p_index >= pc - 1) {
        return points[pc - 1].position;
    }
    if (p_index < 0) {
        return points[0].position;
    }
    const Point &a = points[p_index];
    const Point &b = points[p_index + 1];
    return bezier3(a.position, a.position + a.out, b.position + b.in, b.position, p_offset);
}

Vector3 Curve3D::interpolatef(real_t p_findex) const {
    // Written so that no number is the start too: it has no index to convert to.
    if (!(p_findex >= 0)) {
        p_findex = 0;
    } else if (p_findex >= points.size()) {
        p_findex = points.size();
    }
    return interpolate((int)p_findex, Math::fmod(p_findex, (real_t)1.0));
}

void Curve3D::set_bake_interval(float p_interval) {
    // Written so that no number fails too: baking would never end and the queries divide by it.
    ERR_FAIL_COND_MSG(!(p_interval >= MIN_BAKE_INTERVAL), "The bake interval must be at least 0.01.");
    // A refused interval keeps the old one, where the 2D path stores anything and corrects it on
    // reading. That is why the code below divides by bake_interval directly.
    bake_interval = p_interval;
    _mark_dirty();
}

void Curve3D::set_up_vector_enabled(bool p_enable) {
    up_vector_enabled = p_enable;
    // The up vectors are produced during baking, and only while enabled, so switching either way
    // needs a new bake.
    _mark_dirty();
}

// -- Baking -----------------------------------------------------------------------------------------

namespace {
// Keeps position and tilt together while the count is unknown; they are split afterwards into two
// caches that share their indices.
struct BakedSample {
    Vector3 position;
    real_t tilt;
};
} // namespace

// Places points as the 2D bake does, then adds a tilt for each and, if enabled, an up vector. The
// lookups use one index on all the caches, so these must come from the same bake.
void Curve3D::_bake() const {
    if (!baked_cache_dirty) {
        return;
    }
    baked_max_ofs = 0;
    baked_cache_dirty = false;

    if (points.size() == 0) {
        baked_point_cache = PoolVector3Array();
        baked_tilt_cache = PoolRealArray();
        baked_up_vector_cache = PoolVector3Array();
        return;
    }
    if (points.size() == 1) {
        PoolVector3Array single_point;
        single_point.push_back(points[0].position);
        baked_point_cache = single_point;
        PoolRealArray single_tilt;
        single_tilt.push_back(points[0].tilt);
        baked_tilt_cache = single_tilt;
        PoolVector3Array single_up;
        if (up_vector_enabled) {
            // A single point has no direction to turn the up vector to, so plain +y is used. While
            // disabled the cache stays empty, which the up vector query reports.
            single_up.push_back(Vector3(0, 1, 0));
        }
        baked_up_vector_cache = single_up;
        return;
    }

    const float interval = bake_interval;
    Vector3 pos = points[0].position;
    List<BakedSample> baked;
    baked.push_back({pos, points[0].tilt});

    for (int i = 0; i < points.size() - 1; i++) {
        const Vector3 a = points[i].position;
        const Vector3 c1 = a + points[i].out;
        const Vector3 b = points[i + 1].position;
        const Vector3 c2 = b + points[i + 1].in;
        const float step = 0.1f;
        float p = 0;
        while (p < 1.0f) {
            float np = p + step;
            if (np > 1.0f) {
                np = 1.0f;
            }
            Vector3 npp = bezier3(a, c1, c2, b, np);
            const float d = pos.distance_to(npp);
            // No point is due yet; pos stays where it is and the next step is measured from it.
            if (d <= interval) {
                p = np;
                continue;
            }
            // Bisect for the parameter one interval away from the last baked point.
            float low = p;
            float high = np;
            float mid = (float)((double)low + (double)(high - low) * 0.5);
            for (int j = 0; j < 10; j++) {
                npp = bezier3(a, c1, c2, b, mid);
                if (pos.distance_to(npp) > interval) {
                    high = mid;
                } else {
                    low = mid;
                }
                mid = (float)((double)low + (double)(high - low) * 0.5);
            }
            pos = npp;
            p = mid;
            // The tilt runs evenly with the Bezier parameter, not with distance: from 0 to 1, a
            // point at parameter 0.25 gets 0.25.
            baked.push_back({pos, points[i].tilt + (points[i + 1].tilt - points[i].tilt) * mid});
        }
    }

    const Point &last = points[points.size() - 1];
    const float rem = pos.distance_to(last.position);
    // Full gaps plus the rest, worked out before the end point raises the count.
    baked_max_ofs = (baked.size() - 1) * interval + rem;
    baked.push_back({last.position, last.tilt});

    const int n = baked.size();
    PoolVector3Array point_cache;
    PoolRealArray tilt_cache;
    PoolVector3Array up_cache;
    // All three arrays are sized before any is published, and a failure empties them together, so
    // the caches never differ in which path they describe.
    if (point_cache.resize(n) != OK || tilt_cache.resize(n) != OK || up_cache.resize(up_vector_enabled ? n : 0) != OK) {
        baked_point_cache = PoolVector3Array();
        baked_tilt_cache = PoolRealArray();
        baked_up_vector_cache = PoolVector3Array();
        return; // reported by the storage; the caches stay empty
    }
    {
        // The braces end the write access before point_cache is read for the up vectors.
        PoolVector3Array::Write w = point_cache.write();
        PoolRealArray::Write wt = tilt_cache.write();
        int idx = 0;
        for (const List<BakedSample>::Element *E = baked.front(); E; E = E->next()) {
            w[idx] = E->get().position;
            wt[idx] = E->get().tilt;
            idx++;
        }
    }

    if (up_vector_enabled) {
        // A rotation-minimising frame: each up vector is the last one turned as little as the
        // path's direction change needs.
        PoolVector3Array::Read r = point_cache.read();
        PoolVector3Array::Write up_write = up_cache.write();
        // Starts from up +y and forward +z. The first sample has no step leading to it and uses
        // this forward as it is.
        Vector3 prev_up(0, 1, 0);
        Vector3 prev_forward(0, 0, 1);
        for (int idx = 0; idx < n; idx++) {
            const Vector3 forward = idx > 0 ? (r[idx] - r[idx - 1]).normalized() : prev_forward;
            const double y = (double)prev_up.dot(forward);
            Vector3 up;
            // Here the path runs along the old up vector, so the cross product has no usable
            // direction. Turning from +z to straight up tips the up vector back to -z, the negated
            // old forward; straight down gives the old forward.
            if (y > 0.99999) {
                up = -prev_forward;
            } else if (y < -0.99999) {
                up = prev_forward;
            } else {
                // The side vector is perpendicular to both, and crossing it with forward yields an
                // up vector at right angles to the path that stays close to the last one.
                const Vector3 side = prev_up.cross(forward).normalized();
                up = forward.cross(side).normalized();
            }
            up_write[idx] = up;
            // The first sample has no direction of its own, so it takes the up vector of the first
            // real step. At least two samples exist here.
            if (idx == 1) {
                up_write[0] = up;
            }
            prev_up = up;
            prev_forward = forward;
        }
    }

    baked_point_cache = point_cache;
    baked_tilt_cache = tilt_cache;
    baked_up_vector_cache = up_cache;
}

float Curve3D::get_baked_length() const {
    _bake();
    return baked_max_ofs;
}

PoolVector3Array Curve3D::get_baked_points() const {
    _bake();
    return baked_point_cache;
}

PoolRealArray Curve3D::get_baked_tilts() const {
    _bake();
    return baked_tilt_cache;
}

// Empty while up vectors are disabled; otherwise one for each baked point, without the tilt
// applied.
PoolVector3Array Curve3D::get_baked_up_vectors() const {
    _bake();
    return baked_up_vector_cache;
}

// -- Sampling by distance ---------------------------------------------------------------------------

namespace {

// The baked step that holds p_offset and the fraction of it, for offsets within [0, length). The
// last step is shorter than an interval; its fraction is taken of its real length (when the
// length is a whole number of intervals, fmod would give 0 and the position no number).
struct BakedStep {
    int index;
    float fraction;
};

BakedStep baked_step(float p_offset, float p_interval, float p_length, int p_count) {
    BakedStep step;
    // Compared before the conversion: a path of infinite length takes any offset.
    const double index = Math::floor((double)p_offset / (double)p_interval);
    step.index = index >= p_count - 1 ? p_count - 1 : (int)index;
    step.fraction = Math::fmod(p_offset, p_interval);
    if (step.index == p_count - 2) {
        // With interval 5, length 12 and 4 points, offset 11 gives index 2, a last step of 12 - 10
        // = 2 and a fraction of 1 / 2.
        const float last_step = p_length - step.index * p_interval;
        step.fraction = last_step > 0 ? step.fraction / last_step : 0.0f;
        // The length and the product are rounded separately, so the quotient can come out slightly
        // above 1, which would overshoot the end point.
        step.fraction = MIN(step.fraction, 1.0f);
    } else {
        step.fraction /= p_interval;
    }
    return step;
}

} // namespace

Vector3 Curve3D::interpolate_baked(float p_offset, bool p_cubic) const {
    _bake();
    const int pc = baked_point_cache.size();
    ERR_FAIL_COND_V_MSG(pc == 0, Vector3(), "No points in Curve3D.");
    PoolVector3Array::Read r = baked_point_cache.read();
    if (pc == 1) {
        return r[0];
    }
    // As in 2D, infinity counts as no number and leads to the start.
    if (!Math::is_finite(p_offset)) {
        p_offset = 0; // no number places nothing: the start of the path
    }
    if (p_offset < 0) {
        return r[0];
    }
    if (p_offset >= baked_max_ofs) {
        return r[pc - 1];
    }
    const BakedStep step = baked_step(p_offset, bake_interval, baked_max_ofs, pc);
    // baked_step may return the last point's index, which has no following point to blend with.
    if (step.index >= pc - 1) {
        return r[pc - 1];
    }
    const int idx = step.index;
    const Vector3 a = r[idx];
    const Vector3 b = r[idx + 1];
    if (!p_cubic) {
        return a + (b - a) * step.fraction;
    }
    // An end gap has no outer neighbour, so its own end stands in for the missing one.
    const Vector3 pre = idx > 0 ? r[idx - 1] : a;
    const Vector3 post = idx < pc - 2 ? r[idx + 2] : b;
    return a.cubic_interpolate(b, pre, post, step.fraction);
}

// Uses the same step lookup as the positions, so a tilt and a position for one offset come from
// the same gap. The blend is linear.
float Curve3D::interpolate_baked_tilt(float p_offset) const {
    _bake();
    const int pc = baked_tilt_cache.size();
    ERR_FAIL_COND_V_MSG(pc == 0, 0, "No tilts in Curve3D.");
    PoolRealArray::Read r = baked_tilt_cache.read();
    if (pc == 1) {
        return r[0];
    }
    if (!Math::is_finite(p_offset)) {
        p_offset = 0;
    }
    if (p_offset < 0) {
        return r[0];
    }
    if (p_offset >= baked_max_ofs) {
        return r[pc - 1];
    }
    const BakedStep step = baked_step(p_offset, bake_interval, baked_max_ofs, pc);
    if (step.index >= pc - 1) {
        return r[pc - 1];
    }
    return r[step.index] + (r[step.index + 1] - r[step.index]) * step.fraction;
}

// -- Up vectors -------------------------------------------------------------------------------------

Vector3 Curve3D::interpolate_baked_up_vector(float p_offset, bool p_apply_tilt) const {
    _bake();
    const int count = baked_up_vector_cache.size();
    // Disabled up vectors land here as well as an empty path; both report an error and answer +y.
    ERR_FAIL_COND_V_MSG(count == 0, Vector3(0, 1, 0), "No up vectors in Curve3D.");
    PoolVector3Array::Read r = baked_up_vector_cache.read();
    if (count == 1) {
        return r[0];
    }
    PoolVector3Array::Read rp = baked_point_cache.read();
    PoolRealArray::Read rt = baked_tilt_cache.read();

    if (!Math::is_finite(p_offset)) {
        p_offset = 0;
    }
    // Offsets outside the path are cut to its ends instead of returning early as the position
    // query does.
    const float offset = CLAMP(p_offset, 0.0f, baked_max_ofs);
    const double index = Math::floor((double)offset / (double)bake_interval);
    const int idx = index >= count - 1 ? count - 1 : (int)index;
    const float frac = Math::fmod(offset, bake_interval);

    if (idx == count - 1) {
        if (!p_apply_tilt) {
            return r[idx];
        }
        // There is no step after the last point, so the tilt turns about the direction of the step
        // that leads to it. A count of at least 2 makes idx - 1 valid.
        return r[idx].rotated((rp[idx] - rp[idx - 1]).normalized(), rt[idx]);
    }

    const Vector3 forward = (rp[idx + 1] - rp[idx]).normalized();
    Vector3 a = r[idx];
    Vector3 b = r[idx + 1];
    if (p_apply_tilt) {
        // Each end is tilted about its own step's direction before the two are blended; the last
        // point has no further step and shares this one's.
        a = a.rotated(forward, rt[idx]);
        const Vector3 forward2 = idx + 2 < count ? (rp[idx + 2] - rp[idx + 1]).normalized() : forward;
        b = b.rotated(forward2, rt[idx + 1]);
    }
    const Vector3 cross = a.cross(b);
    // Nearly parallel vectors give a cross product too short to serve as an axis, so the path's
    // direction is used; where both point the same way, the angle is close to 0 and the axis
    // hardly matters.
    const Vector3 axis = (double)cross.length_squared() < 0.00001 * 0.00001 ? forward : cross.normalized();
    // atan2 takes the sine-like length and the cosine-like dot product together, which stays
    // accurate for small angles. Two up vectors 90 degrees apart, 2 into an interval of 5, give a
    // turn of 36 degrees.
    const real_t angle = Math::atan2(cross.length(), a.dot(b));
    return a.rotated(axis, angle * frac / bake_interval);
}

// -- Closest points ---------------------------------------------------------------------------------

namespace {
struct ClosestOnBaked3D {
    Vector3 point;
    float offset = 0;
};

void closest_on_baked3d(const PoolVector3Array &p_baked, float p_interval, const Vector3 &p_to,
                        ClosestOnBaked3D &r_closest) {
    // The 3D form of closest_on_baked, with the same demand: the cache is baked and not empty.
    const int pc = p_baked.size();
    PoolVector3Array::Read r = p_baked.read();
    if (pc == 1) {
        r_closest.point = r[0];
        r_closest.offset = 0;
        return;
    }
    float nearest_dist = -1.0f;
    float offset = 0;
    for (int i = 0; i < pc - 1; i++) {
        const Vector3 origin = r[i];
        const Vector3 direction = (r[i + 1] - origin) / p_interval;
        const float d = CLAMP((p_to - origin).dot(direction), 0.0f, p_interval);
        const Vector3 proj = origin + direction * d;
        const float dist = proj.distance_squared_to(p_to);
        if (nearest_dist < 0.0f || dist < nearest_dist) {
            r_closest.point = proj;
            r_closest.offset = d + offset;
            nearest_dist = dist;
        }
        // Holds the distance at the start of the next gap, so it grows whether or not this gap was
        // the nearest.
        offset += p_interval;
    }
}
} // namespace

Vector3 Curve3D::get_closest_point(const Vector3 &p_to_point) const {
    _bake();
    ERR_FAIL_COND_V_MSG(baked_point_cache.size() == 0, Vector3(), "No points in Curve3D.");
    ClosestOnBaked3D closest;
    closest_on_baked3d(baked_point_cache, bake_interval, p_to_point, closest);
    return closest.point;
}

float Curve3D::get_closest_offset(const Vector3 &p_to_point) const {
    _bake();
    ERR_FAIL_COND_V_MSG(baked_point_cache.size() == 0, 0.0f, "No points in Curve3D.");
    ClosestOnBaked3D closest;
    closest_on_baked3d(baked_point_cache, bake_interval, p_to_point, closest);
    return closest.offset;
}

// -- Tessellation -----------------------------------------------------------------------------------

void Curve3D::_bake_segment3d(Map<float, Vector3> &r_bake, float p_begin, float p_end, const Vector3 &p_a,
                              const Vector3 &p_out, const Vector3 &p_b, const Vector3 &p_in, int p_depth,
                              int p_max_depth, float p_tol) const {
    // Works as _bake_segment2d does: it stores middle points where the turn exceeds p_tol degrees
    // and searches both halves down to the full depth.
    const float mp = (float)((double)p_begin + ((double)p_end - (double)p_begin) * 0.5);
    const Vector3 beg = bezier3(p_a, p_a + p_out, p_b + p_in, p_b, p_begin);
    const Vector3 mid = bezier3(p_a, p_a + p_out, p_b + p_in, p_b, mp);
    const Vector3 end = bezier3(p_a, p_a + p_out, p_b + p_in, p_b, p_end);

    const Vector3 na = (mid - beg).normalized();
    const Vector3 nb = (end - mid).normalized();
    if (na.dot(nb) < Math::cos(p_tol * 0.017453292f)) {
        r_bake[mp] = mid;
    }
    if (p_depth < p_max_depth) {
        _bake_segment3d(r_bake, p_begin, mp, p_a, p_out, p_b, p_in, p_depth + 1, p_max_depth, p_tol);
        _bake_segment3d(r_bake, mp, p_end, p_a, p_out, p_b, p_in, p_depth + 1, p_max_depth, p_tol);
    }
}

PoolVector3Array Curve3D::tessellate(int p_max_stages, float p_tolerance) const {
    PoolVector3Array tess;
    if (points.size() == 0) {
        return tess;
    }
    // As in 2D: deeper stages cannot be told apart in a float, and each doubles the work.
    p_max_stages = CLAMP(p_max_stages, 0, 24);

    Vector<Map<float, Vector3>> midpoints;
    if (midpoints.resize(points.size() - 1) != OK) {
        return tess; // reported by the storage
    }
    // The first point, then the middle points and end point of each segment; the write loop below
    // fills exactly this many.
    int pc = 1;
    for (int i = 0; i < points.size() - 1; i++) {
        _bake_segment3d(midpoints.write[i], 0, 1, points[i].position, points[i].out, points[i + 1].position,
                        points[i + 1].in, 0, p_max_stages, p_tolerance);
        pc += midpoints[i].size() + 1;
    }
    if (tess.resize(pc) != OK) {
        return PoolVector3Array(); // reported by the storage
    }
    PoolVector3Array::Write w = tess.write();
    w[0] = points[0].position;
    int pidx = 0;
    for (int i = 0; i < points.size() - 1; i++) {
        for (const Map<float, Vector3>::Element *E = midpoints[i].front(); E; E = E->next()) {
            w[++pidx] = E->get();
        }
        w[++pidx] = points[i + 1].position;
    }
    return tess;
}

// -- Stored form and script interface --------------------------------------------------------------

Dictionary Curve3D::_get_data() const {
    // Points are stored in threes as in 2D, with the tilts in a list of their own, one a point.
    PoolVector3Array data;
    PoolRealArray tilts;
    if (data.resize(points.size() * 3) != OK || tilts.resize(points.size()) != OK) {
        return Dictionary(); // reported by the storage
    }
    {
        PoolVector3Array::Write w = data.write();
        PoolRealArray::Write wt = tilts.write();
        for (int i = 0; i < points.size(); i++) {
            w[i * 3 + 0] = points[i].in;
            w[i * 3 + 1] = points[i].out;
            w[i * 3 + 2] = points[i].position;
            wt[i] = points[i].tilt;
        }
    }
    Dictionary dc;
    dc["points"] = data;
    dc["tilts"] = tilts;
    return dc;
}

void Curve3D::_set_data(const Dictionary &p_data) {
    ERR_FAIL_COND(!p_data.has("points"));
    ERR_FAIL_COND(!p_data.has("tilts"));
    const PoolVector3Array rp = p_data.get("points", Variant());
    const int pc = rp.size();
    ERR_FAIL_COND(pc % 3 != 0);
    // One tilt a point: a shorter list would be read past its end.
    const PoolRealArray rtl = p_data.get("tilts", Variant());
    // A longer list is accepted and its extra tilts are ignored.
    ERR_FAIL_COND(rtl.size() < pc / 3);
    Vector<Point> loaded;
    if (loaded.resize(pc / 3) != OK) {
        return; // reported by the storage
    }
    PoolVector3Array::Read r = rp.read();
    PoolRealArray::Read rt = rtl.read();
    for (int i = 0; i < loaded.size(); i++) {
        loaded.write[i].in = r[i * 3 + 0];
        loaded.write[i].out = r[i * 3 + 1];
        loaded.write[i].position = r[i * 3 + 2];
        loaded.write[i].tilt = rt[i];
    }
    // The path is replaced only once all of it has been read, so refused data leaves the old one
    // in place.
    points = loaded;
    baked_cache_dirty = true;
}

void Curve3D::_bind_methods() {
    ClassDB::bind_method("get_point_count", &Curve3D::get_point_count);
    ClassDB::bind_method("add_point", &Curve3D::add_point, Vector3(), Vector3(), -1);
    ClassDB::bind_method("set_point_position", &Curve3D::set_point_position);
    ClassDB::bind_method("get_point_position", &Curve3D::get_point_position);
    ClassDB::bind_method("set_point_tilt", &Curve3D::set_point_tilt);
    ClassDB::bind_method("get_point_tilt", &Curve3D::get_point_tilt);
    ClassDB::bind_method("set_point_in", &Curve3D::set_point_in);
    ClassDB::bind_method("get_point_in", &Curve3D::get_point_in);
    ClassDB::bind_method("set_point_out", &Curve3D::set_point_out);
    ClassDB::bind_method("get_point_out", &Curve3D::get_point_out);
    ClassDB::bind_method("remove_point", &Curve3D::remove_point);
    ClassDB::bind_method("clear_points", &Curve3D::clear_points);
    ClassDB::bind_method("interpolate", &Curve3D::interpolate);
    ClassDB::bind_method("interpolatef", &Curve3D::interpolatef);
    ClassDB::bind_method("set_bake_interval", &Curve3D::set_bake_interval);
    ClassDB::bind_method("get_bake_interval", &Curve3D::get_bake_interval);
    ClassDB::bind_method("set_up_vector_enabled", &Curve3D::set_up_vector_enabled);
    ClassDB::bind_method("is_up_vector_enabled", &Curve3D::is_up_vector_enabled);
    ClassDB::bind_method("get_baked_length", &Curve3D::get_baked_length);
    ClassDB::bind_method("interpolate_baked", &Curve3D::interpolate_baked, false);
    // The default leaves the tilt out, so scripts get the plain up vector unless they ask for the
    // tilt.
    ClassDB::bind_method("interpolate_baked_up_vector", &Curve3D::interpolate_baked_up_vector, false);
    ClassDB::bind_method("get_baked_points", &Curve3D::get_baked_points);
    ClassDB::bind_method("get_baked_tilts", &Curve3D::get_baked_tilts);
    ClassDB::bind_method("get_baked_up_vectors", &Curve3D::get_baked_up_vectors);
    ClassDB::bind_method("get_closest_point", &Curve3D::get_closest_point);
    ClassDB::bind_method("get_closest_offset", &Curve3D::get_closest_offset);
    ClassDB::bind_method("tessellate", &Curve3D::tessellate, 5, 4);
    ClassDB::bind_method("_get_data", &Curve3D::_get_data);
    ClassDB::bind_method("_set_data", &Curve3D::_set_data);

    const StringName curve = "Curve3D";
    ClassDB::add_property(curve, PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"),
                          "set_bake_interval", "get_bake_interval");
    ClassDB::add_property(curve,
                          PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
    // Registered ahead of up_vector_enabled, whose name carries the prefix, so that the property
    // falls into this group.
    ClassDB::add_property_group(curve, "Up Vector", "up_vector_");
    ClassDB::add_property(curve, PropertyInfo(Variant::BOOL, "up_vector_enabled"), "set_up_vector_enabled",
                          "is_up_vector_enabled");
}
