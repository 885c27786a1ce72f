#include "scene/3d/gi_probe.h"

#include "core/object/class_db.h"

namespace {

VisualServer *vs() {
    return VisualServer::get_singleton();
}

} // namespace

// -- GIProbeData ----------------------------------------------------------------------------------

GIProbeData::GIProbeData() {
    probe = vs()->gi_probe_create();
}

GIProbeData::~GIProbeData() {
    if (probe.is_valid()) {
        vs()->free(probe);
    }
}

void GIProbeData::set_bounds(const AABB &p_bounds) {
    vs()->gi_probe_set_bounds(probe, p_bounds);
}

AABB GIProbeData::get_bounds() const {
    return vs()->gi_probe_get_bounds(probe);
}

void GIProbeData::set_cell_size(float p_size) {
    vs()->gi_probe_set_cell_size(probe, p_size);
}

float GIProbeData::get_cell_size() const {
    return vs()->gi_probe_get_cell_size(probe);
}

void GIProbeData::set_to_cell_xform(const Transform &p_xform) {
    vs()->gi_probe_set_to_cell_xform(probe, p_xform);
}

Transform GIProbeData::get_to_cell_xform() const {
    return vs()->gi_probe_get_to_cell_xform(probe);
}

void GIProbeData::set_dynamic_data(const PoolVector<int> &p_data) {
    vs()->gi_probe_set_dynamic_data(probe, p_data);
}

PoolVector<int> GIProbeData::get_dynamic_data() const {
    return vs()->gi_probe_get_dynamic_data(probe);
}

void GIProbeData::set_dynamic_range(int p_range) {
    vs()->gi_probe_set_dynamic_range(probe, p_range);
}

int GIProbeData::get_dynamic_range() const {
    return vs()->gi_probe_get_dynamic_range(probe);
}

void GIProbeData::set_energy(float p_energy) {
    vs()->gi_probe_set_energy(probe, p_energy);
}

float GIProbeData::get_energy() const {
    return vs()->gi_probe_get_energy(probe);
}

void GIProbeData::set_bias(float p_bias) {
    vs()->gi_probe_set_bias(probe, p_bias);
}

float GIProbeData::get_bias() const {
    return vs()->gi_probe_get_bias(probe);
}

void GIProbeData::set_normal_bias(float p_bias) {
    vs()->gi_probe_set_normal_bias(probe, p_bias);
}

float GIProbeData::get_normal_bias() const {
    return vs()->gi_probe_get_normal_bias(probe);
}

void GIProbeData::set_propagation(float p_propagation) {
    vs()->gi_probe_set_propagation(probe, p_propagation);
}

float GIProbeData::get_propagation() const {
    return vs()->gi_probe_get_propagation(probe);
}

void GIProbeData::set_interior(bool p_enable) {
    vs()->gi_probe_set_interior(probe, p_enable);
}

bool GIProbeData::is_interior() const {
    return vs()->gi_probe_is_interior(probe);
}

void GIProbeData::set_compress(bool p_enable) {
    vs()->gi_probe_set_compress(probe, p_enable);
}

bool GIProbeData::is_compressed() const {
    return vs()->gi_probe_is_compressed(probe);
}

void GIProbeData::_bind_methods() {
    ClassDB::bind_method("set_bounds", &GIProbeData::set_bounds);
    ClassDB::bind_method("get_bounds", &GIProbeData::get_bounds);
    ClassDB::bind_method("set_cell_size", &GIProbeData::set_cell_size);
    ClassDB::bind_method("get_cell_size", &GIProbeData::get_cell_size);
    ClassDB::bind_method("set_to_cell_xform", &GIProbeData::set_to_cell_xform);
    ClassDB::bind_method("get_to_cell_xform", &GIProbeData::get_to_cell_xform);
    ClassDB::bind_method("set_dynamic_data", &GIProbeData::set_dynamic_data);
    ClassDB::bind_method("get_dynamic_data", &GIProbeData::get_dynamic_data);
    ClassDB::bind_method("set_dynamic_range", &GIProbeData::set_dynamic_range);
    ClassDB::bind_method("get_dynamic_range", &GIProbeData::get_dynamic_range);
    ClassDB::bind_method("set_energy", &GIProbeData::set_energy);
    ClassDB::bind_method("get_energy", &GIProbeData::get_energy);
    ClassDB::bind_method("set_bias", &GIProbeData::set_bias);
    ClassDB::bind_method("get_bias", &GIProbeData::get_bias);
    ClassDB::bind_method("set_normal_bias", &GIProbeData::set_normal_bias);
    ClassDB::bind_method("get_normal_bias", &GIProbeData::get_normal_bias);
    ClassDB::bind_method("set_propagation", &GIProbeData::set_propagation);
    ClassDB::bind_method("get_propagation", &GIProbeData::get_propagation);
    ClassDB::bind_method("set_interior", &GIProbeData::set_interior);
    ClassDB::bind_method("is_interior", &GIProbeData::is_interior);
    ClassDB::bind_method("set_compress", &GIProbeData::set_compress);
    ClassDB::bind_method("is_compressed", &GIProbeData::is_compressed);

    const StringName cls = "GIProbeData";
    const auto stored = [&](Variant::Type p_type, const char *p_name, const char *p_setter, const char *p_getter) {
        ClassDB::add_property(cls, PropertyInfo(p_type, p_name, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                              p_setter, p_getter);
    };
    stored(Variant::AABB, "bounds", "set_bounds", "get_bounds");
    stored(Variant::REAL, "cell_size", "set_cell_size", "get_cell_size");
    stored(Variant::TRANSFORM, "to_cell_xform", "set_to_cell_xform", "get_to_cell_xform");
    stored(Variant::POOL_INT_ARRAY, "dynamic_data", "set_dynamic_data", "get_dynamic_data");
    stored(Variant::INT, "dynamic_range", "set_dynamic_range", "get_dynamic_range");
    stored(Variant::REAL, "energy", "set_energy", "get_energy");
    stored(Variant::REAL, "bias", "set_bias", "get_bias");
    stored(Variant::REAL, "normal_bias", "set_normal_bias", "get_normal_bias");
    stored(Variant::REAL, "propagation", "set_propagation", "get_propagation");
    stored(Variant::BOOL, "interior", "set_interior", "is_interior");
    stored(Variant::BOOL, "compress", "set_compress", "is_compressed");
}

// -- GIProbe --------------------------------------------------------------------------------------

GIProbe::GIProbe() {
    gi_probe = vs()->gi_probe_create();
    set_disable_scale(true);
}

GIProbe::~GIProbe() {
    if (gi_probe.is_valid()) {
        vs()->free(gi_probe);
    }
    probe_data.unref();
}

RID GIProbe::_data_probe() const {
    return probe_data.is_valid() ? probe_data->get_rid() : RID();
}

void GIProbe::set_probe_data(const Ref<GIProbeData> &p_data) {
    vs()->instance_set_base(get_instance(), p_data.is_valid() ? p_data->get_rid() : RID());
    probe_data = p_data;
}

void GIProbe::set_subdiv(Subdiv p_subdiv) {
    ERR_FAIL_INDEX(p_subdiv, SUBDIV_MAX);
    subdiv = p_subdiv;
}

void GIProbe::set_extents(const Vector3 &p_extents) {
    extents = p_extents;
}

void GIProbe::set_dynamic_range(int p_range) {
    // The bake divides every cell's energy by it.
    ERR_FAIL_COND(p_range < 1);
    dynamic_range = p_range;
}

void GIProbe::set_energy(float p_energy) {
    energy = p_energy;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_energy(_data_probe(), p_energy);
    }
}

void GIProbe::set_bias(float p_bias) {
    bias = p_bias;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_bias(_data_probe(), p_bias);
    }
}

void GIProbe::set_normal_bias(float p_bias) {
    normal_bias = p_bias;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_normal_bias(_data_probe(), p_bias);
    }
}

void GIProbe::set_propagation(float p_propagation) {
    propagation = p_propagation;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_propagation(_data_probe(), p_propagation);
    }
}

void GIProbe::set_interior(bool p_enable) {
    interior = p_enable;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_interior(_data_probe(), p_enable);
    }
}

void GIProbe::set_compress(bool p_enable) {
    compress = p_enable;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_compress(_data_probe(), p_enable);
    }
}

void GIProbe::bake(Node *p_from_node, bool p_create_visual_debug) {
    (void)p_create_visual_debug;
    if (!p_from_node) {
        p_from_node = get_parent();
    }
    ERR_FAIL_NULL(p_from_node);
    // The baker fits its cell grid by halving the longest axis down to each other one; an empty
    // or NaN axis would never stop that (written so that NaN fails too).
    ERR_FAIL_COND_MSG(!(extents.x > 0 && extents.y > 0 && extents.z > 0),
                      "GI probe extents must be greater than zero on every axis.");
    ERR_FAIL_MSG("Voxel baking is not available in this build.");
}

void GIProbe::debug_bake() {
    bake(nullptr, true);
}

AABB GIProbe::get_aabb() const {
    return AABB(-extents, extents * 2);
}

PoolVector<Face3> GIProbe::get_faces(uint32_t) const {
    return PoolVector<Face3>();
}

void GIProbe::_bind_methods() {
    ClassDB::bind_method("set_probe_data", &GIProbe::set_probe_data);
    ClassDB::bind_method("get_probe_data", &GIProbe::get_probe_data);
    ClassDB::bind_method("set_subdiv", &GIProbe::set_subdiv);
    ClassDB::bind_method("get_subdiv", &GIProbe::get_subdiv);
    ClassDB::bind_method("set_extents", &GIProbe::set_extents);
    ClassDB::bind_method("get_extents", &GIProbe::get_extents);
    ClassDB::bind_method("set_dynamic_range", &GIProbe::set_dynamic_range);
    ClassDB::bind_method("get_dynamic_range", &GIProbe::get_dynamic_range);
    ClassDB::bind_method("set_energy", &GIProbe::set_energy);
    ClassDB::bind_method("get_energy", &GIProbe::get_energy);
    ClassDB::bind_method("set_bias", &GIProbe::set_bias);
    ClassDB::bind_method("get_bias", &GIProbe::get_bias);
    ClassDB::bind_method("set_normal_bias", &GIProbe::set_normal_bias);
    ClassDB::bind_method("get_normal_bias", &GIProbe::get_normal_bias);
    ClassDB::bind_method("set_propagation", &GIProbe::set_propagation);
    ClassDB::bind_method("get_propagation", &GIProbe::get_propagation);
    ClassDB::bind_method("set_interior", &GIProbe::set_interior);
    ClassDB::bind_method("is_interior", &GIProbe::is_interior);
    ClassDB::bind_method("set_compress", &GIProbe::set_compress);
    ClassDB::bind_method("is_compressed", &GIProbe::is_compressed);
    ClassDB::bind_method("bake", &GIProbe::bake, Variant(), false);
    ClassDB::bind_method("debug_bake", &GIProbe::debug_bake);
    ClassDB::set_method_flags("GIProbe", "debug_bake", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDITOR);

    const StringName cls = "GIProbe";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "subdiv", PROPERTY_HINT_ENUM, "64,128,256,512"), "set_subdiv",
                          "get_subdiv");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "extents"), "set_extents", "get_extents");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "dynamic_range", PROPERTY_HINT_RANGE, "1,16,1"),
                          "set_dynamic_range", "get_dynamic_range");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0,16,0.01,or_greater"),
                          "set_energy", "get_energy");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "propagation", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_propagation", "get_propagation");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0,4,0.001"), "set_bias",
                          "get_bias");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "normal_bias", PROPERTY_HINT_RANGE, "0,4,0.001"),
                          "set_normal_bias", "get_normal_bias");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "interior"), "set_interior", "is_interior");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "compress"), "set_compress", "is_compressed");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "data", PROPERTY_HINT_RESOURCE_TYPE, "GIProbeData",
                                       PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE),
                          "set_probe_data", "get_probe_data");

    static const char *const SUBDIV_NAMES[SUBDIV_MAX + 1] = {"SUBDIV_64", "SUBDIV_128", "SUBDIV_256", "SUBDIV_512",
                                                             "SUBDIV_MAX"};
    for (int i = 0; i <= SUBDIV_MAX; i++) {
        ClassDB::bind_integer_constant(cls, "Subdiv", SUBDIV_NAMES[i], i);
    }
}
