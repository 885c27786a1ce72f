// The Variant entries of the native function table (core 1.0 slots 507-570, 1.1 slots 33-34):
// building Variants in the library's memory, reading and converting them, calls, comparisons and
// release. Each is a thin wrapper over the engine Variant held in place in the record; records at
// unaligned addresses go through aligned copies (vexel_api_records.h).
#include "modules/vxnative/vexel_api.h"

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/string/node_path.h"
#include "core/string/string_name.h"
#include "core/templates/rid.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "modules/vxnative/vexel_api_records.h"

#include <cstring>

namespace {

typedef VexelApiIn<Variant> In;

// Writes a Variant of p_value into p_dest, memory that holds nothing yet.
template <class T> void construct(vexel_variant *r_dest, const T &p_value) {
    vexel_api_new<Variant>(r_dest, p_value);
}

// A Variant of the value a math or counted record holds.
template <class T, class R> void construct_from(vexel_variant *r_dest, const R *p_record) {
    construct(r_dest, *VexelApiIn<T>(p_record));
}

// Converts a Variant by its conversion operator into the record of the result type.
template <class T, class R> R convert(const vexel_variant *p_self) {
    return vexel_api_record<R>(T(*In(p_self)));
}

// -- Construction ----------------------------------------------------------------------------------------

void new_copy(vexel_variant *r_dest, const vexel_variant *p_src) {
    construct(r_dest, *In(p_src));
}
void new_nil(vexel_variant *r_dest) {
    vexel_api_new<Variant>(r_dest);
}
void new_bool(vexel_variant *r_dest, const vexel_bool p_b) {
    construct(r_dest, (bool)p_b);
}
void new_uint(vexel_variant *r_dest, const uint64_t p_i) {
    construct(r_dest, p_i);
}
void new_int(vexel_variant *r_dest, const int64_t p_i) {
    construct(r_dest, p_i);
}
void new_real(vexel_variant *r_dest, const double p_r) {
    construct(r_dest, p_r);
}
void new_string(vexel_variant *r_dest, const vexel_string *p_s) {
    construct_from<String>(r_dest, p_s);
}
void new_vector2(vexel_variant *r_dest, const vexel_vector2 *p_v2) {
    construct_from<Vector2>(r_dest, p_v2);
}
void new_rect2(vexel_variant *r_dest, const vexel_rect2 *p_rect2) {
    construct_from<Rect2>(r_dest, p_rect2);
}
void new_vector3(vexel_variant *r_dest, const vexel_vector3 *p_v3) {
    construct_from<Vector3>(r_dest, p_v3);
}
void new_transform2d(vexel_variant *r_dest, const vexel_transform2d *p_t2d) {
    construct_from<Transform2D>(r_dest, p_t2d);
}
void new_plane(vexel_variant *r_dest, const vexel_plane *p_plane) {
    construct_from<Plane>(r_dest, p_plane);
}
void new_quat(vexel_variant *r_dest, const vexel_quat *p_quat) {
    construct_from<Quat>(r_dest, p_quat);
}
void new_aabb(vexel_variant *r_dest, const vexel_aabb *p_aabb) {
    construct_from<AABB>(r_dest, p_aabb);
}
void new_basis(vexel_variant *r_dest, const vexel_basis *p_basis) {
    construct_from<Basis>(r_dest, p_basis);
}
void new_transform(vexel_variant *r_dest, const vexel_transform *p_trans) {
    construct_from<Transform>(r_dest, p_trans);
}
void new_color(vexel_variant *r_dest, const vexel_color *p_color) {
    construct_from<Color>(r_dest, p_color);
}
void new_node_path(vexel_variant *r_dest, const vexel_node_path *p_np) {
    construct_from<NodePath>(r_dest, p_np);
}
void new_rid(vexel_variant *r_dest, const vexel_rid *p_rid) {
    construct_from<RID>(r_dest, p_rid);
}
// A Reference is held by the Variant; one already on its way out gives an empty Object Variant
// rather than a pointer to an object being deleted.
void new_object(vexel_variant *r_dest, const vexel_object *p_obj) {
    construct(r_dest, static_cast<const Object *>(p_obj));
}
void new_dictionary(vexel_variant *r_dest, const vexel_dictionary *p_dict) {
    construct_from<Dictionary>(r_dest, p_dict);
}
void new_array(vexel_variant *r_dest, const vexel_array *p_arr) {
    construct_from<Array>(r_dest, p_arr);
}
void new_pool_byte_array(vexel_variant *r_dest, const vexel_pool_byte_array *p_pba) {
    construct_from<PoolByteArray>(r_dest, p_pba);
}
void new_pool_int_array(vexel_variant *r_dest, const vexel_pool_int_array *p_pia) {
    construct_from<PoolIntArray>(r_dest, p_pia);
}
void new_pool_real_array(vexel_variant *r_dest, const vexel_pool_real_array *p_pra) {
    construct_from<PoolRealArray>(r_dest, p_pra);
}
void new_pool_string_array(vexel_variant *r_dest, const vexel_pool_string_array *p_psa) {
    construct_from<PoolStringArray>(r_dest, p_psa);
}
void new_pool_vector2_array(vexel_variant *r_dest, const vexel_pool_vector2_array *p_pv2a) {
    construct_from<PoolVector2Array>(r_dest, p_pv2a);
}
void new_pool_vector3_array(vexel_variant *r_dest, const vexel_pool_vector3_array *p_pv3a) {
    construct_from<PoolVector3Array>(r_dest, p_pv3a);
}
void new_pool_color_array(vexel_variant *r_dest, const vexel_pool_color_array *p_pca) {
    construct_from<PoolColorArray>(r_dest, p_pca);
}

// -- Reading and conversion ------------------------------------------------------------------------------

vexel_variant_type get_type(const vexel_variant *p_self) {
    return (vexel_variant_type)In(p_self)->get_type();
}

vexel_bool as_bool(const vexel_variant *p_self) {
    return In(p_self)->booleanize();
}
uint64_t as_uint(const vexel_variant *p_self) {
    return (uint64_t)*In(p_self);
}
int64_t as_int(const vexel_variant *p_self) {
    return (int64_t)*In(p_self);
}
double as_real(const vexel_variant *p_self) {
    return (double)*In(p_self);
}
vexel_string as_string(const vexel_variant *p_self) {
    return convert<String, vexel_string>(p_self);
}
vexel_vector2 as_vector2(const vexel_variant *p_self) {
    return convert<Vector2, vexel_vector2>(p_self);
}
vexel_rect2 as_rect2(const vexel_variant *p_self) {
    return convert<Rect2, vexel_rect2>(p_self);
}
vexel_vector3 as_vector3(const vexel_variant *p_self) {
    return convert<Vector3, vexel_vector3>(p_self);
}
vexel_transform2d as_transform2d(const vexel_variant *p_self) {
    return convert<Transform2D, vexel_transform2d>(p_self);
}
vexel_plane as_plane(const vexel_variant *p_self) {
    return convert<Plane, vexel_plane>(p_self);
}
vexel_quat as_quat(const vexel_variant *p_self) {
    return convert<Quat, vexel_quat>(p_self);
}
vexel_aabb as_aabb(const vexel_variant *p_self) {
    return convert<AABB, vexel_aabb>(p_self);
}
vexel_basis as_basis(const vexel_variant *p_self) {
    return convert<Basis, vexel_basis>(p_self);
}
vexel_transform as_transform(const vexel_variant *p_self) {
    return convert<Transform, vexel_transform>(p_self);
}
vexel_color as_color(const vexel_variant *p_self) {
    return convert<Color, vexel_color>(p_self);
}
vexel_node_path as_node_path(const vexel_variant *p_self) {
    return convert<NodePath, vexel_node_path>(p_self);
}
vexel_rid as_rid(const vexel_variant *p_self) {
    return convert<RID, vexel_rid>(p_self);
}
vexel_object *as_object(const vexel_variant *p_self) {
    return (Object *)*In(p_self);
}
vexel_dictionary as_dictionary(const vexel_variant *p_self) {
    return convert<Dictionary, vexel_dictionary>(p_self);
}
vexel_array as_array(const vexel_variant *p_self) {
    return convert<Array, vexel_array>(p_self);
}
vexel_pool_byte_array as_pool_byte_array(const vexel_variant *p_self) {
    return convert<PoolByteArray, vexel_pool_byte_array>(p_self);
}
vexel_pool_int_array as_pool_int_array(const vexel_variant *p_self) {
    return convert<PoolIntArray, vexel_pool_int_array>(p_self);
}
vexel_pool_real_array as_pool_real_array(const vexel_variant *p_self) {
    return convert<PoolRealArray, vexel_pool_real_array>(p_self);
}
vexel_pool_string_array as_pool_string_array(const vexel_variant *p_self) {
    return convert<PoolStringArray, vexel_pool_string_array>(p_self);
}
vexel_pool_vector2_array as_pool_vector2_array(const vexel_variant *p_self) {
    return convert<PoolVector2Array, vexel_pool_vector2_array>(p_self);
}
vexel_pool_vector3_array as_pool_vector3_array(const vexel_variant *p_self) {
    return convert<PoolVector3Array, vexel_pool_vector3_array>(p_self);
}
vexel_pool_color_array as_pool_color_array(const vexel_variant *p_self) {
    return convert<PoolColorArray, vexel_pool_color_array>(p_self);
}

// -- Calls, comparison, release ------------------------------------------------------------------------

// A built-in method the type lacks gives call error 1 and Nil, as an object's missing method does.
vexel_variant call(vexel_variant *p_self, const vexel_string *p_method, const vexel_variant **p_args,
                   const vexel_int p_argcount, vexel_variant_call_error *r_error) {
    const StringName method(*VexelApiIn<String>(p_method));
    Variant::CallError error;
    Variant result;
    const VexelApiArgs<Variant, vexel_variant> args(p_args, p_argcount);
    if (args.is_valid()) {
        VexelApiSelf<Variant> self(p_self);
        result = self->call(method, args.get(), p_argcount, error);
    } else {
        error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD; // the allocator reported
    }
    if (r_error) {
        memcpy(r_error, &error, sizeof(*r_error));
    }
    return vexel_api_record<vexel_variant>(std::move(result));
}

vexel_bool has_method(const vexel_variant *p_self, const vexel_string *p_method) {
    return In(p_self)->has_method(StringName(*VexelApiIn<String>(p_method)));
}

vexel_bool operator_equal(const vexel_variant *p_self, const vexel_variant *p_other) {
    return *In(p_self) == *In(p_other);
}

vexel_bool operator_less(const vexel_variant *p_self, const vexel_variant *p_other) {
    return *In(p_self) < *In(p_other);
}

vexel_bool hash_compare(const vexel_variant *p_self, const vexel_variant *p_other) {
    return In(p_self)->hash_compare(*In(p_other));
}

void destroy(vexel_variant *p_self) {
    vexel_api_destroy<Variant>(p_self);
}

// A code from outside the engine's operators is refused before it becomes one.
bool is_operator(vexel_variant_operator p_op) { return (uint32_t)p_op < (uint32_t)Variant::OP_MAX; }

vexel_string get_operator_name(vexel_variant_operator p_op) {
    if (!is_operator(p_op)) {
        _err_print_index_error("get_operator_name", __FILE__, __LINE__, p_op, Variant::OP_MAX, "p_op", "OP_MAX");
        return vexel_api_record<vexel_string>(String());
    }
    return vexel_api_record<vexel_string>(Variant::get_operator_name((Variant::Operator)p_op));
}

void evaluate(vexel_variant_operator p_op, const vexel_variant *p_a, const vexel_variant *p_b, vexel_variant *r_ret,
              vexel_bool *r_valid) {
    if (!is_operator(p_op)) {
        *r_valid = false; // no rule for a code that names no operator
        return;
    }
    bool valid = false;
    Variant::evaluate((Variant::Operator)p_op, *In(p_a), *In(p_b), *VexelApiSelf<Variant>(r_ret), valid);
    *r_valid = valid;
}

} // namespace

void vexel_api_fill_variant(VexelApiTables &r_tables) {
    vexel_core_api &core = r_tables.core_1_0;
    core.vexel_variant_get_type = get_type;
    core.vexel_variant_new_copy = new_copy;
    core.vexel_variant_new_nil = new_nil;
    core.vexel_variant_new_bool = new_bool;
    core.vexel_variant_new_uint = new_uint;
    core.vexel_variant_new_int = new_int;
    core.vexel_variant_new_real = new_real;
    core.vexel_variant_new_string = new_string;
    core.vexel_variant_new_vector2 = new_vector2;
    core.vexel_variant_new_rect2 = new_rect2;
    core.vexel_variant_new_vector3 = new_vector3;
    core.vexel_variant_new_transform2d = new_transform2d;
    core.vexel_variant_new_plane = new_plane;
    core.vexel_variant_new_quat = new_quat;
    core.vexel_variant_new_aabb = new_aabb;
    core.vexel_variant_new_basis = new_basis;
    core.vexel_variant_new_transform = new_transform;
    core.vexel_variant_new_color = new_color;
    core.vexel_variant_new_node_path = new_node_path;
    core.vexel_variant_new_rid = new_rid;
    core.vexel_variant_new_object = new_object;
    core.vexel_variant_new_dictionary = new_dictionary;
    core.vexel_variant_new_array = new_array;
    core.vexel_variant_new_pool_byte_array = new_pool_byte_array;
    core.vexel_variant_new_pool_int_array = new_pool_int_array;
    core.vexel_variant_new_pool_real_array = new_pool_real_array;
    core.vexel_variant_new_pool_string_array = new_pool_string_array;
    core.vexel_variant_new_pool_vector2_array = new_pool_vector2_array;
    core.vexel_variant_new_pool_vector3_array = new_pool_vector3_array;
    core.vexel_variant_new_pool_color_array = new_pool_color_array;

    core.vexel_variant_as_bool = as_bool;
    core.vexel_variant_as_uint = as_uint;
    core.vexel_variant_as_int = as_int;
    core.vexel_variant_as_real = as_real;
    core.vexel_variant_as_string = as_string;
    core.vexel_variant_as_vector2 = as_vector2;
    core.vexel_variant_as_rect2 = as_rect2;
    core.vexel_variant_as_vector3 = as_vector3;
    core.vexel_variant_as_transform2d = as_transform2d;
    core.vexel_variant_as_plane = as_plane;
    core.vexel_variant_as_quat = as_quat;
    core.vexel_variant_as_aabb = as_aabb;
    core.vexel_variant_as_basis = as_basis;
    core.vexel_variant_as_transform = as_transform;
    core.vexel_variant_as_color = as_color;
    core.vexel_variant_as_node_path = as_node_path;
    core.vexel_variant_as_rid = as_rid;
    core.vexel_variant_as_object = as_object;
    core.vexel_variant_as_dictionary = as_dictionary;
    core.vexel_variant_as_array = as_array;
    core.vexel_variant_as_pool_byte_array = as_pool_byte_array;
    core.vexel_variant_as_pool_int_array = as_pool_int_array;
    core.vexel_variant_as_pool_real_array = as_pool_real_array;
    core.vexel_variant_as_pool_string_array = as_pool_string_array;
    core.vexel_variant_as_pool_vector2_array = as_pool_vector2_array;
    core.vexel_variant_as_pool_vector3_array = as_pool_vector3_array;
    core.vexel_variant_as_pool_color_array = as_pool_color_array;
    core.vexel_variant_booleanize = as_bool; // the same test

    core.vexel_variant_call = call;
    core.vexel_variant_has_method = has_method;
    core.vexel_variant_operator_equal = operator_equal;
    core.vexel_variant_operator_less = operator_less;
    core.vexel_variant_hash_compare = hash_compare;
    core.vexel_variant_destroy = destroy;

    r_tables.core_1_1.vexel_variant_get_operator_name = get_operator_name;
    r_tables.core_1_1.vexel_variant_evaluate = evaluate;
}
