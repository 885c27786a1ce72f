/*
 * Passes each instance's transform, colour and custom data straight to a visual-server multimesh,
 * and turns that data into flat arrays and back for storage. A format setter only records its
 * value; set_instance_count is the call that sends the formats along with the count, so callers
 * set the formats first, then the count, then the instance data. The underscored setters check an
 * array against instance_count and feed it through the public per-instance setters; the
 * underscored getters read the entries back one by one.
 */
#include "scene/resources/multimesh.h"

#include "core/object/class_db.h"

MultiMesh::MultiMesh() {
    multimesh = VisualServer::get_singleton()->multimesh_create();
}

// The id belongs to this object, so one taken from get_rid must not be used once the object is
// gone.
MultiMesh::~MultiMesh() {
    VisualServer::get_singleton()->free(multimesh);
}

// A null mesh is allowed and detaches the current one. The reference kept here holds the mesh
// alive while the server works with its id.
void MultiMesh::set_mesh(const Ref<Mesh> &p_mesh) {
    if (mesh != p_mesh) {
        mesh = p_mesh;
    }
    // Sent even when the mesh is the one already held. The validity test comes first because
    // get_rid cannot be called through an empty reference.
    VisualServer::get_singleton()->multimesh_set_mesh(multimesh, mesh.is_valid() ? mesh->get_rid() : RID());
}

// To change the format of a filled multimesh, set the count to 0, then the format, then the count
// and the instance data again.
void MultiMesh::set_color_format(ColorFormat p_color_format) {
    ERR_FAIL_COND(instance_count > 0);
    // The server sizes every instance by the formats: one outside its enumeration never gets there.
    ERR_FAIL_INDEX(p_color_format, COLOR_FLOAT + 1);
    color_format = p_color_format;
}

// The bound is the last enumerator plus one because the enumeration has no member for its size, so
// a format added after CUSTOM_DATA_FLOAT must move it.
void MultiMesh::set_custom_data_format(CustomDataFormat p_custom_data_format) {
    ERR_FAIL_COND(instance_count > 0);
    ERR_FAIL_INDEX(p_custom_data_format, CUSTOM_DATA_FLOAT + 1);
    custom_data_format = p_custom_data_format;
}

// This choice also picks the stored array in use: the _transform_array pair works only under
// TRANSFORM_3D, the _transform_2d_array pair only under TRANSFORM_2D.
void MultiMesh::set_transform_format(TransformFormat p_transform_format) {
    ERR_FAIL_COND(instance_count > 0);
    ERR_FAIL_INDEX(p_transform_format, TRANSFORM_3D + 1);
    transform_format = p_transform_format;
}

// A count of 0 is valid and is what unlocks the three format setters; a negative one is refused
// before anything changes. The stored arrays are later checked against the count kept here, and
// their getters read that many entries.
void MultiMesh::set_instance_count(int p_count) {
    ERR_FAIL_COND(p_count < 0);
    // The casts keep the numeric values, since the header defines each enumerator from the
    // server's own constant.
    VisualServer::get_singleton()->multimesh_allocate(
        multimesh, p_count, VisualServer::MultimeshTransformFormat(transform_format),
        VisualServer::MultimeshColorFormat(color_format), VisualServer::MultimeshCustomDataFormat(custom_data_format));
    instance_count = p_count;
}

// The lowest value accepted is -1, so -2 is refused. There is no comparison with instance_count
// here.
void MultiMesh::set_visible_instance_count(int p_count) {
    ERR_FAIL_COND(p_count < -1);
    VisualServer::get_singleton()->multimesh_set_visible_instances(multimesh, p_count);
    visible_instance_count = p_count;
}

void MultiMesh::set_physics_interpolation_quality(PhysicsInterpolationQuality p_quality) {
    physics_interpolation_quality = p_quality;
    VisualServer::get_singleton()->multimesh_set_physics_interpolation_quality(multimesh, int(p_quality));
}

void MultiMesh::set_instance_transform(int p_instance, const Transform &p_transform) {
    VisualServer::get_singleton()->multimesh_instance_set_transform(multimesh, p_instance, p_transform);
}

void MultiMesh::set_instance_transform_2d(int p_instance, const Transform2D &p_transform) {
    VisualServer::get_singleton()->multimesh_instance_set_transform_2d(multimesh, p_instance, p_transform);
    // Signals once per call, so loading a stored 2D array of 100 instances through
    // _set_transform_2d_array signals 100 times.
    emit_changed();
}

Transform MultiMesh::get_instance_transform(int p_instance) const {
    return VisualServer::get_singleton()->multimesh_instance_get_transform(multimesh, p_instance);
}

Transform2D MultiMesh::get_instance_transform_2d(int p_instance) const {
    return VisualServer::get_singleton()->multimesh_instance_get_transform_2d(multimesh, p_instance);
}

void MultiMesh::set_instance_color(int p_instance, const Color &p_color) {
    VisualServer::get_singleton()->multimesh_instance_set_color(multimesh, p_instance, p_color);
}

Color MultiMesh::get_instance_color(int p_instance) const {
    return VisualServer::get_singleton()->multimesh_instance_get_color(multimesh, p_instance);
}

void MultiMesh::set_instance_custom_data(int p_instance, const Color &p_custom_data) {
    VisualServer::get_singleton()->multimesh_instance_set_custom_data(multimesh, p_instance, p_custom_data);
}

Color MultiMesh::get_instance_custom_data(int p_instance) const {
    return VisualServer::get_singleton()->multimesh_instance_get_custom_data(multimesh, p_instance);
}

void MultiMesh::reset_instance_physics_interpolation(int p_instance) {
    VisualServer::get_singleton()->multimesh_instance_reset_physics_interpolation(multimesh, p_instance);
}

// The array is passed on as it is: its length is not compared here with instance_count or the
// formats.
void MultiMesh::set_as_bulk_array(const PoolVector<float> &p_array) {
    VisualServer::get_singleton()->multimesh_set_as_bulk_array(multimesh, p_array);
}

// The current array comes first and the previous one second; both have the same type, so the
// compiler cannot catch a swap.
void MultiMesh::set_as_bulk_array_interpolated(const PoolVector<float> &p_array_curr,
                                               const PoolVector<float> &p_array_prev) {
    VisualServer::get_singleton()->multimesh_set_as_bulk_array_interpolated(multimesh, p_array_curr, p_array_prev);
}

AABB MultiMesh::get_aabb() const {
    return VisualServer::get_singleton()->multimesh_get_aabb(multimesh);
}

// -- Stored form --------------------------------------------------------------------------------------

namespace {

// A stored array is a value of the file formats, whose encoded length is an int of bytes. The
// count may name any number of instances (the server keeps only those set), but reading an array
// allocates all of them: a count past this bound is reported and no array is built.
bool fits_stored_array(int p_instance_count, int64_t p_instance_bytes, const char *p_array) {
    // The product is taken in 64 bits, since in 32 it could wrap and pass the test. With 16-byte
    // entries 134,217,727 instances fit, at 2,147,483,632 bytes, while one more makes
    // 2,147,483,648, which is past INT32_MAX.
    ERR_FAIL_COND_V_MSG(int64_t(p_instance_count) * p_instance_bytes > INT32_MAX, false,
                        vformat("%d instances are too many for a stored %s array.", int64_t(p_instance_count),
                                p_array));
    return true;
}

} // namespace

// Needs transform_format and instance_count to be set beforehand. Under the 2D format it returns
// without an error, so a stored form may carry both transform arrays and only the matching one is
// applied.
void MultiMesh::_set_transform_array(const PoolVector<Vector3> &p_array) {
    if (transform_format != TRANSFORM_3D) {
        return;
    }
    const int len = p_array.size();
    // The division drops a remainder: with 2 instances, lengths 8 to 11 pass and vectors past the
    // eighth are not read. An empty array passes only when there are no instances.
    ERR_FAIL_COND((len / 4) != instance_count);
    if (len == 0) {
        return;
    }
    PoolVector<Vector3>::Read r = p_array.read();
    for (int i = 0; i < len / 4; i++) {
        Transform t;
        // Instance i takes four elements from i * 4 on, three for the basis and then the origin,
        // so instance 2 reads 8 to 11. _get_transform_array writes the same order, and the two
        // must change together.
        t.basis[0] = r[i * 4 + 0];
        t.basis[1] = r[i * 4 + 1];
        t.basis[2] = r[i * 4 + 2];
        t.origin = r[i * 4 + 3];
        set_instance_transform(i, t);
    }
}

// An empty result can mean the 2D format, no instances, a size past the storage bound or a failed
// allocation.
PoolVector<Vector3> MultiMesh::_get_transform_array() const {
    if (transform_format != TRANSFORM_3D || instance_count == 0) {
        return PoolVector<Vector3>();
    }
    // Must come before the resize: a pass also keeps instance_count * 4 below within the range of
    // int.
    if (!fits_stored_array(instance_count, 4 * sizeof(Vector3), "transform")) {
        return PoolVector<Vector3>();
    }
    PoolVector<Vector3> xforms;
    ERR_FAIL_COND_V(xforms.resize(instance_count * 4) != OK, PoolVector<Vector3>());
    PoolVector<Vector3>::Write w = xforms.write();
    for (int i = 0; i < instance_count; i++) {
        const Transform t = get_instance_transform(i);
        w[i * 4 + 0] = t.basis[0];
        w[i * 4 + 1] = t.basis[1];
        w[i * 4 + 2] = t.basis[2];
        w[i * 4 + 3] = t.origin;
    }
    return xforms;
}

// Works like the 3D version with three vectors per instance, and is skipped silently under the 3D
// format.
void MultiMesh::_set_transform_2d_array(const PoolVector<Vector2> &p_array) {
    if (transform_format != TRANSFORM_2D) {
        return;
    }
    const int len = p_array.size();
    ERR_FAIL_COND((len / 3) != instance_count);
    if (len == 0) {
        return;
    }
    PoolVector<Vector2>::Read r = p_array.read();
    for (int i = 0; i < len / 3; i++) {
        Transform2D t;
        t.elements[0] = r[i * 3 + 0];
        t.elements[1] = r[i * 3 + 1];
        t.elements[2] = r[i * 3 + 2];
        set_instance_transform_2d(i, t);
    }
}

// At most one of the two transform getters returns entries, as each answers only for its own
// format.
PoolVector<Vector2> MultiMesh::_get_transform_2d_array() const {
    if (transform_format != TRANSFORM_2D || instance_count == 0) {
        return PoolVector<Vector2>();
    }
    if (!fits_stored_array(instance_count, 3 * sizeof(Vector2), "transform")) {
        return PoolVector<Vector2>();
    }
    PoolVector<Vector2> xforms;
    ERR_FAIL_COND_V(xforms.resize(instance_count * 3) != OK, PoolVector<Vector2>());
    PoolVector<Vector2>::Write w = xforms.write();
    for (int i = 0; i < instance_count; i++) {
        const Transform2D t = get_instance_transform_2d(i);
        // Instance i fills three elements from i * 3 on, so instance 2 lands at 6 to 8, where
        // _set_transform_2d_array looks for it.
        w[i * 3 + 0] = t.elements[0];
        w[i * 3 + 1] = t.elements[1];
        w[i * 3 + 2] = t.elements[2];
    }
    return xforms;
}

// An empty array is accepted for any instance count, since _get_color_array gives one under
// COLOR_NONE. Otherwise there must be exactly one colour per instance, and a mismatch is refused
// before the first is sent, so no part of a wrong array is applied.
void MultiMesh::_set_color_array(const PoolVector<Color> &p_array) {
    const int len = p_array.size();
    if (len == 0) {
        return;
    }
    ERR_FAIL_COND(len != instance_count);
    PoolVector<Color>::Read r = p_array.read();
    for (int i = 0; i < len; i++) {
        set_instance_color(i, r[i]);
    }
}

// Under COLOR_NONE the server is not asked at all, and _set_color_array takes the empty result
// back without an error.
PoolVector<Color> MultiMesh::_get_color_array() const {
    if (color_format == COLOR_NONE || instance_count == 0) {
        return PoolVector<Color>();
    }
    if (!fits_stored_array(instance_count, sizeof(Color), "color")) {
        return PoolVector<Color>();
    }
    PoolVector<Color> colors;
    ERR_FAIL_COND_V(colors.resize(instance_count) != OK, PoolVector<Color>());
    PoolVector<Color>::Write w = colors.write();
    for (int i = 0; i < instance_count; i++) {
        w[i] = get_instance_color(i);
    }
    return colors;
}

// Follows the colour array's rules: 5 entries for 4 instances are refused whole, while 0 entries
// are accepted and change nothing.
void MultiMesh::_set_custom_data_array(const PoolVector<Color> &p_array) {
    const int len = p_array.size();
    if (len == 0) {
        return;
    }
    ERR_FAIL_COND(len != instance_count);
    PoolVector<Color>::Read r = p_array.read();
    for (int i = 0; i < len; i++) {
        set_instance_custom_data(i, r[i]);
    }
}

// Depends on custom_data_format and not on color_format, so either array can be stored without the
// other.
PoolVector<Color> MultiMesh::_get_custom_data_array() const {
    if (custom_data_format == CUSTOM_DATA_NONE || instance_count == 0) {
        return PoolVector<Color>();
    }
    if (!fits_stored_array(instance_count, sizeof(Color), "custom data")) {
        return PoolVector<Color>();
    }
    PoolVector<Color> data;
    ERR_FAIL_COND_V(data.resize(instance_count) != OK, PoolVector<Color>());
    PoolVector<Color>::Write w = data.write();
    for (int i = 0; i < instance_count; i++) {
        w[i] = get_instance_custom_data(i);
    }
    return data;
}

// The properties further down name their accessors by string, so each string must match a method
// bound here; that is why the underscored array methods are bound too.
void MultiMesh::_bind_methods() {
    ClassDB::bind_method("set_mesh", &MultiMesh::set_mesh);
    ClassDB::bind_method("get_mesh", &MultiMesh::get_mesh);
    ClassDB::bind_method("set_color_format", &MultiMesh::set_color_format);
    ClassDB::bind_method("get_color_format", &MultiMesh::get_color_format);
    ClassDB::bind_method("set_custom_data_format", &MultiMesh::set_custom_data_format);
    ClassDB::bind_method("get_custom_data_format", &MultiMesh::get_custom_data_format);
    ClassDB::bind_method("set_transform_format", &MultiMesh::set_transform_format);
    ClassDB::bind_method("get_transform_format", &MultiMesh::get_transform_format);
    ClassDB::bind_method("set_instance_count", &MultiMesh::set_instance_count);
    ClassDB::bind_method("get_instance_count", &MultiMesh::get_instance_count);
    ClassDB::bind_method("set_visible_instance_count", &MultiMesh::set_visible_instance_count);
    ClassDB::bind_method("get_visible_instance_count", &MultiMesh::get_visible_instance_count);
    ClassDB::bind_method("set_physics_interpolation_quality", &MultiMesh::set_physics_interpolation_quality);
    ClassDB::bind_method("get_physics_interpolation_quality", &MultiMesh::get_physics_interpolation_quality);
    ClassDB::bind_method("set_instance_transform", &MultiMesh::set_instance_transform);
    ClassDB::bind_method("set_instance_transform_2d", &MultiMesh::set_instance_transform_2d);
    ClassDB::bind_method("get_instance_transform", &MultiMesh::get_instance_transform);
    ClassDB::bind_method("get_instance_transform_2d", &MultiMesh::get_instance_transform_2d);
    ClassDB::bind_method("set_instance_color", &MultiMesh::set_instance_color);
    ClassDB::bind_method("get_instance_color", &MultiMesh::get_instance_color);
    ClassDB::bind_method("set_instance_custom_data", &MultiMesh::set_instance_custom_data);
    ClassDB::bind_method("get_instance_custom_data", &MultiMesh::get_instance_custom_data);
    ClassDB::bind_method("reset_instance_physics_interpolation", &MultiMesh::reset_instance_physics_interpolation);
    ClassDB::bind_method("set_as_bulk_array", &MultiMesh::set_as_bulk_array);
    ClassDB::bind_method("set_as_bulk_array_interpolated", &MultiMesh::set_as_bulk_array_interpolated);
    ClassDB::bind_method("get_aabb", &MultiMesh::get_aabb);
    ClassDB::bind_method("_set_transform_array", &MultiMesh::_set_transform_array);
    ClassDB::bind_method("_get_transform_array", &MultiMesh::_get_transform_array);
    ClassDB::bind_method("_set_transform_2d_array", &MultiMesh::_set_transform_2d_array);
    ClassDB::bind_method("_get_transform_2d_array", &MultiMesh::_get_transform_2d_array);
    ClassDB::bind_method("_set_color_array", &MultiMesh::_set_color_array);
    ClassDB::bind_method("_get_color_array", &MultiMesh::_get_color_array);
    ClassDB::bind_method("_set_custom_data_array", &MultiMesh::_set_custom_data_array);
    ClassDB::bind_method("_get_custom_data_array", &MultiMesh::_get_custom_data_array);

    const StringName multi_mesh = "MultiMesh";
    const uint32_t stored = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    // The formats stand before instance_count because their setters refuse a change once the count
    // is above 0; restored after it, they would be rejected and the defaults would stay.
    ClassDB::add_property(multi_mesh, PropertyInfo(Variant::INT, "color_format", PROPERTY_HINT_ENUM, "None,Byte,Float"),
                          "set_color_format", "get_color_format");
    ClassDB::add_property(multi_mesh, PropertyInfo(Variant::INT, "transform_format", PROPERTY_HINT_ENUM, "2D,3D"),
                          "set_transform_format", "get_transform_format");
    ClassDB::add_property(multi_mesh,
                          PropertyInfo(Variant::INT, "custom_data_format", PROPERTY_HINT_ENUM, "None,Byte,Float"),
                          "set_custom_data_format", "get_custom_data_format");
    // Stands before the arrays because their setters compare a length with it. The 16384 belongs
    // to the hint only: the setter has no upper limit.
    ClassDB::add_property(multi_mesh,
                          PropertyInfo(Variant::INT, "instance_count", PROPERTY_HINT_RANGE, "0,16384,1,or_greater"),
                          "set_instance_count", "get_instance_count");
    ClassDB::add_property(
        multi_mesh, PropertyInfo(Variant::INT, "visible_instance_count", PROPERTY_HINT_RANGE, "-1,16384,1,or_greater"),
        "set_visible_instance_count", "get_visible_instance_count");
    ClassDB::add_property(multi_mesh, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"),
                          "set_mesh", "get_mesh");
    // Both transform arrays are registered; the one that does not match transform_format reads as
    // empty and is ignored when set.
    ClassDB::add_property(multi_mesh,
                          PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "transform_array", PROPERTY_HINT_NONE, "", stored),
                          "_set_transform_array", "_get_transform_array");
    ClassDB::add_property(
        multi_mesh, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "transform_2d_array", PROPERTY_HINT_NONE, "", stored),
        "_set_transform_2d_array", "_get_transform_2d_array");
    ClassDB::add_property(multi_mesh,
                          PropertyInfo(Variant::POOL_COLOR_ARRAY, "color_array", PROPERTY_HINT_NONE, "", stored),
                          "_set_color_array", "_get_color_array");
    ClassDB::add_property(multi_mesh,
                          PropertyInfo(Variant::POOL_COLOR_ARRAY, "custom_data_array", PROPERTY_HINT_NONE, "", stored),
                          "_set_custom_data_array", "_get_custom_data_array");
    ClassDB::add_property_group(multi_mesh, "Physics Interpolation", "physics_interpolation");
    ClassDB::add_property(multi_mesh,
                          PropertyInfo(Variant::INT, "physics_interpolation_quality", PROPERTY_HINT_ENUM, "Fast,High"),
                          "set_physics_interpolation_quality", "get_physics_interpolation_quality");

    ClassDB::bind_integer_constant(multi_mesh, "TransformFormat", "TRANSFORM_2D", TRANSFORM_2D);
    ClassDB::bind_integer_constant(multi_mesh, "TransformFormat", "TRANSFORM_3D", TRANSFORM_3D);
    ClassDB::bind_integer_constant(multi_mesh, "ColorFormat", "COLOR_NONE", COLOR_NONE);
    ClassDB::bind_integer_constant(multi_mesh, "ColorFormat", "COLOR_8BIT", COLOR_8BIT);
    ClassDB::bind_integer_constant(multi_mesh, "ColorFormat", "COLOR_FLOAT", COLOR_FLOAT);
    ClassDB::bind_integer_constant(multi_mesh, "CustomDataFormat", "CUSTOM_DATA_NONE", CUSTOM_DATA_NONE);
    ClassDB::bind_integer_constant(multi_mesh, "CustomDataFormat", "CUSTOM_DATA_8BIT", CUSTOM_DATA_8BIT);
    ClassDB::bind_integer_constant(multi_mesh, "CustomDataFormat", "CUSTOM_DATA_FLOAT", CUSTOM_DATA_FLOAT);
    // These two are numbered by the header itself, 0 and 1, while the format enumerators take
    // their values from the server's constants.
    ClassDB::bind_integer_constant(multi_mesh, "PhysicsInterpolationQuality", "INTERP_QUALITY_FAST",
                                   INTERP_QUALITY_FAST);
    ClassDB::bind_integer_constant(multi_mesh, "PhysicsInterpolationQuality", "INTERP_QUALITY_HIGH",
                                   INTERP_QUALITY_HIGH);
}
