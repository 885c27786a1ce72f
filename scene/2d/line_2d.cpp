/*
 * Holds the parameters of a polyline and turns them into one canvas command on demand. The setters
 * store a value and call update(); the draw notification then runs _draw(), which copies the
 * parameters into a LineBuilder on the stack, lets it build, and hands the resulting arrays to the
 * visual server. The curve and the gradient are observed too, so editing either one queues a
 * redraw through a callback found by name. Those callbacks, like the accessors of the properties,
 * have to be bound in _bind_methods().
 */
#include "scene/2d/line_2d.h"

#include "core/object/class_db.h"
#include "core/string/core_string_names.h"
#include "scene/2d/line_builder.h"
#include "servers/visual_server.h"

namespace {

// Moves the observer's "changed" connection from the stored resource to the new one. Setting the
// same resource again disconnects and reconnects it.
template <class T>
void observe(Object *p_observer, Ref<T> &r_stored, const Ref<T> &p_resource, const char *p_callback) {
    // Has to come before the assignment below, which drops the reference to the old resource: if
    // something else kept that resource alive, it would go on calling the observer on every
    // change.
    if (r_stored.is_valid()) {
        r_stored->disconnect(CoreStringNames::get_singleton()->changed, p_observer, p_callback);
    }
    r_stored = p_resource;
    // Null is a legal argument: it empties the slot and leaves nothing connected.
    if (r_stored.is_valid()) {
        (void)r_stored->connect(CoreStringNames::get_singleton()->changed, p_observer, p_callback);
    }
}

} // namespace

void Line2D::set_points(const PoolVector2Array &p_points) {
    _points = p_points;
    update();
}

void Line2D::set_point_position(int i, Vector2 p_position) {
    ERR_FAIL_INDEX(i, _points.size());
    // The array is copy-on-write, so this write leaves alone the arrays that callers passed to
    // set_points() or got from get_points().
    _points.set(i, p_position);
    update();
}

Vector2 Line2D::get_point_position(int i) const {
    ERR_FAIL_INDEX_V(i, _points.size(), Vector2());
    return _points.get(i);
}

void Line2D::add_point(Vector2 p_position, int p_index) {
    // An index equal to the count is let through to insert() and lands at the end as well. With 3
    // points, -1 and 4 go to push_back(), while 3 inserts after the last point.
    if (p_index < 0 || p_index > _points.size()) {
        _points.push_back(p_position);
    } else {
        (void)_points.insert(p_index, p_position);
    }
    update();
}

void Line2D::remove_point(int p_index) {
    _points.remove(p_index);
    update();
}

void Line2D::clear_points() {
    if (_points.size() == 0) {
        return;
    }
    (void)_points.resize(0); // a locked array refuses, with its own report
    update();
}

void Line2D::set_width(float p_width) {
    // A NaN fails the comparison and is stored as it is; negative widths become 0, which _draw()
    // skips.
    width = p_width < 0 ? 0 : p_width;
    update();
}

void Line2D::set_curve(const Ref<Curve> &p_curve) {
    // The callback is passed as text, so renaming _curve_changed() means changing this string and
    // its binding together.
    observe(this, width_curve, p_curve, "_curve_changed");
    update();
}

void Line2D::set_default_color(const Color &p_color) {
    default_color = p_color;
    update();
}

void Line2D::set_gradient(const Ref<Gradient> &p_gradient) {
    observe(this, gradient, p_gradient, "_gradient_changed");
    update();
}

// Unlike the curve and the gradient, the texture is not observed: its RID and size are read afresh
// in each _draw().
void Line2D::set_texture(const Ref<Texture> &p_texture) {
    if (texture != p_texture) {
        texture = p_texture;
    }
    update();
}

void Line2D::set_texture_mode(LineTextureMode p_mode) {
    texture_mode = p_mode;
    update();
}

void Line2D::set_joint_mode(LineJointMode p_mode) {
    joint_mode = p_mode;
    update();
}

void Line2D::set_begin_cap_mode(LineCapMode p_mode) {
    begin_cap_mode = p_mode;
    update();
}

void Line2D::set_end_cap_mode(LineCapMode p_mode) {
    end_cap_mode = p_mode;
    update();
}

void Line2D::set_sharp_limit(float p_limit) {
    // The builder compares squares, so a negative limit would act like its positive twin; it is
    // held at 0 instead. At 0, each sharp joint falls back to a bevel.
    sharp_limit = p_limit < 0 ? 0 : p_limit;
    update();
}

void Line2D::set_round_precision(int p_precision) {
    round_precision = LineBuilder::clamp_round_precision(p_precision);
    update();
}

void Line2D::set_antialiased(bool p_antialiased) {
    antialiased = p_antialiased;
    update();
}

// Reached by name from the connection that set_gradient() makes. The gradient is read again during
// the redraw, so nothing has to be copied here.
void Line2D::_gradient_changed() {
    update();
}

void Line2D::_curve_changed() {
    update();
}

void Line2D::_notification(int p_what) {
    if (p_what == NOTIFICATION_DRAW) {
        _draw();
    }
}

void Line2D::_draw() {
    const int len = _points.size();
    // One point gives no direction to draw along. A width of 0 covers no area, and the builder
    // divides by the width, both in its miter test and for tiled texture coordinates.
    if (len <= 1 || width == 0.f) {
        return; // a NaN width is not 0 and is drawn
    }

    // The builder lives for this one call. That is why it can hold bare pointers to the gradient
    // and the curve: the node's own references keep both alive until build() has returned.
    LineBuilder lb;
    (void)lb.points.resize(len);
    {
        // The enclosing block ends the read access to the pool array as soon as the points are
        // copied.
        PoolVector2Array::Read points_read = _points.read();
        Vector2 *copy = lb.points.ptrw();
        for (int i = 0; i < len; i++) {
            copy[i] = points_read[i];
        }
    }
    lb.default_color = default_color;
    // Null when unset, which the builder takes as "use default_color"; a null curve likewise means
    // a constant width.
    lb.gradient = gradient.ptr();
    lb.texture_mode = texture_mode;
    lb.joint_mode = joint_mode;
    lb.begin_cap_mode = begin_cap_mode;
    lb.end_cap_mode = end_cap_mode;
    lb.round_precision = round_precision;
    lb.sharp_limit = sharp_limit;
    lb.width = width;
    lb.width_curve = width_curve.ptr();

    // Stays empty without a texture, and is then passed on like that.
    RID texture_rid;
    if (texture.is_valid()) {
        texture_rid = texture->get_rid();
        const Vector2 size = texture->get_size();
        lb.tile_aspect = size.x / size.y;
    }

    lb.build();

    // The colours are a single entry for the whole line without a gradient, and one per vertex
    // with it. The texture coordinates are empty in mode LINE_TEXTURE_NONE, even when a texture is
    // set.
    VisualServer::get_singleton()->canvas_item_add_triangle_array(get_canvas_item(), lb.indices, lb.vertices, lb.colors,
                                                                  lb.uvs, Vector<int>(), Vector<float>(), texture_rid,
                                                                  -1, RID(), antialiased, true);
}

void Line2D::_bind_methods() {
    ClassDB::bind_method("set_points", &Line2D::set_points);
    ClassDB::bind_method("get_points", &Line2D::get_points);
    ClassDB::bind_method("set_point_position", &Line2D::set_point_position);
    ClassDB::bind_method("get_point_position", &Line2D::get_point_position);
    ClassDB::bind_method("get_point_count", &Line2D::get_point_count);
    // The trailing -1 is the default for p_index; it repeats the default in the header for calls
    // made by name and has to be kept equal to it.
    ClassDB::bind_method("add_point", &Line2D::add_point, -1);
    ClassDB::bind_method("remove_point", &Line2D::remove_point);
    ClassDB::bind_method("clear_points", &Line2D::clear_points);
    ClassDB::bind_method("set_width", &Line2D::set_width);
    ClassDB::bind_method("get_width", &Line2D::get_width);
    ClassDB::bind_method("set_curve", &Line2D::set_curve);
    ClassDB::bind_method("get_curve", &Line2D::get_curve);
    ClassDB::bind_method("set_default_color", &Line2D::set_default_color);
    ClassDB::bind_method("get_default_color", &Line2D::get_default_color);
    ClassDB::bind_method("set_gradient", &Line2D::set_gradient);
    ClassDB::bind_method("get_gradient", &Line2D::get_gradient);
    ClassDB::bind_method("set_texture", &Line2D::set_texture);
    ClassDB::bind_method("get_texture", &Line2D::get_texture);
    ClassDB::bind_method("set_texture_mode", &Line2D::set_texture_mode);
    ClassDB::bind_method("get_texture_mode", &Line2D::get_texture_mode);
    ClassDB::bind_method("set_joint_mode", &Line2D::set_joint_mode);
    ClassDB::bind_method("get_joint_mode", &Line2D::get_joint_mode);
    ClassDB::bind_method("set_begin_cap_mode", &Line2D::set_begin_cap_mode);
    ClassDB::bind_method("get_begin_cap_mode", &Line2D::get_begin_cap_mode);
    ClassDB::bind_method("set_end_cap_mode", &Line2D::set_end_cap_mode);
    ClassDB::bind_method("get_end_cap_mode", &Line2D::get_end_cap_mode);
    ClassDB::bind_method("set_sharp_limit", &Line2D::set_sharp_limit);
    ClassDB::bind_method("get_sharp_limit", &Line2D::get_sharp_limit);
    ClassDB::bind_method("set_round_precision", &Line2D::set_round_precision);
    ClassDB::bind_method("get_round_precision", &Line2D::get_round_precision);
    ClassDB::bind_method("set_antialiased", &Line2D::set_antialiased);
    ClassDB::bind_method("get_antialiased", &Line2D::get_antialiased);
    // Bound because observe() connects to these two methods by name, not because callers need
    // them.
    ClassDB::bind_method("_gradient_changed", &Line2D::_gradient_changed);
    ClassDB::bind_method("_curve_changed", &Line2D::_curve_changed);

    const StringName line_class = "Line2D";
    ClassDB::add_property(line_class, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "points"), "set_points", "get_points");
    ClassDB::add_property(line_class, PropertyInfo(Variant::REAL, "width"), "set_width", "get_width");
    // The property is called width_curve while its accessors say only "curve"; scenes use the
    // first name, scripts may use both.
    ClassDB::add_property(line_class,
                          PropertyInfo(Variant::OBJECT, "width_curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve"),
                          "set_curve", "get_curve");
    ClassDB::add_property(line_class, PropertyInfo(Variant::COLOR, "default_color"), "set_default_color",
                          "get_default_color");
    ClassDB::add_property_group(line_class, "Fill", "");
    ClassDB::add_property(line_class,
                          PropertyInfo(Variant::OBJECT, "gradient", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
                          "set_gradient", "get_gradient");
    ClassDB::add_property(line_class,
                          PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    // The hint names the modes in the order of their enum values: None 0, Tile 1, Stretch 2. A
    // mode added to the enum needs its name at the same position here; the joint and cap hints
    // below work the same way.
    ClassDB::add_property(line_class,
                          PropertyInfo(Variant::INT, "texture_mode", PROPERTY_HINT_ENUM, "None,Tile,Stretch"),
                          "set_texture_mode", "get_texture_mode");
    ClassDB::add_property_group(line_class, "Capping", "");
    ClassDB::add_property(line_class,
                          PropertyInfo(Variant::INT, "joint_mode", PROPERTY_HINT_ENUM, "Sharp,Bevel,Round"),
                          "set_joint_mode", "get_joint_mode");
    ClassDB::add_property(line_class,
                          PropertyInfo(Variant::INT, "begin_cap_mode", PROPERTY_HINT_ENUM, "None,Box,Round"),
                          "set_begin_cap_mode", "get_begin_cap_mode");
    ClassDB::add_property(line_class,
                          PropertyInfo(Variant::INT, "end_cap_mode", PROPERTY_HINT_ENUM, "None,Box,Round"),
                          "set_end_cap_mode", "get_end_cap_mode");
    ClassDB::add_property_group(line_class, "Border", "");
    ClassDB::add_property(line_class, PropertyInfo(Variant::REAL, "sharp_limit"), "set_sharp_limit",
                          "get_sharp_limit");
    // The range is a hint for editing. Values from scripts and scenes are held by the clamp in
    // set_round_precision().
    ClassDB::add_property(line_class, PropertyInfo(Variant::INT, "round_precision", PROPERTY_HINT_RANGE, "1,32,1"),
                          "set_round_precision", "get_round_precision");
    ClassDB::add_property(line_class, PropertyInfo(Variant::BOOL, "antialiased"), "set_antialiased",
                          "get_antialiased");

    // Plain integers of the class: the enumeration names stand only in the method signatures.
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_JOINT_SHARP", LINE_JOINT_SHARP);
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_JOINT_BEVEL", LINE_JOINT_BEVEL);
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_JOINT_ROUND", LINE_JOINT_ROUND);
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_CAP_NONE", LINE_CAP_NONE);
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_CAP_BOX", LINE_CAP_BOX);
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_CAP_ROUND", LINE_CAP_ROUND);
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_TEXTURE_NONE", LINE_TEXTURE_NONE);
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_TEXTURE_TILE", LINE_TEXTURE_TILE);
    ClassDB::bind_integer_constant(line_class, StringName(), "LINE_TEXTURE_STRETCH", LINE_TEXTURE_STRETCH);
}
