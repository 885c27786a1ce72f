/*
 * Holds the parameters for baking a navigation mesh together with its geometry, a vertex array and
 * polygons given as lists of indices into it. A parameter setter with a range check refuses a
 * value outside it and keeps the previous one; no baking happens here. Polygons enter through
 * add_polygon, which both create_from_mesh and the stored form use. Property names with a slash
 * are translated by _current_name and passed on to the current property, so the names registered
 * in _bind_methods must agree with that translation and with _validate_property.
 */
#include "scene/resources/navigation_mesh.h"

#include "core/object/class_db.h"
#include "scene/resources/mesh.h"

// -- Baking parameters ------------------------------------------------------------------------------

void NavigationMesh::set_sample_partition_type(SamplePartitionType p_value) {
    // The MAX enumerator is an exclusive bound, so an enumerator added before it is accepted
    // without a change here.
    ERR_FAIL_INDEX(p_value, SAMPLE_PARTITION_MAX);
    partition_type = p_value;
}

// The choice also decides in _validate_property whether geometry_collision_mask keeps its usage
// flags.
void NavigationMesh::set_parsed_geometry_type(ParsedGeometryType p_value) {
    ERR_FAIL_INDEX(p_value, PARSED_GEOMETRY_MAX);
    parsed_geometry_type = p_value;
}

// The mode is read by _validate_property too, which withholds geometry_source_group_name under
// SOURCE_GEOMETRY_NAVMESH_CHILDREN.
void NavigationMesh::set_source_geometry_mode(SourceGeometryMode p_geometry_mode) {
    ERR_FAIL_INDEX(p_geometry_mode, SOURCE_GEOMETRY_MAX);
    source_geometry_mode = p_geometry_mode;
}

// Changes one bit and leaves the other 31 alone. From a mask of 5 (bits 0 and 2), setting bit 1
// gives 7 and clearing bit 2 gives 1.
void NavigationMesh::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    if (p_value) {
        // The index check keeps the shift below 32, and the unsigned 1u makes shifting into bit 31
        // well defined.
        collision_mask |= 1u << p_bit;
    } else {
        collision_mask &= ~(1u << p_bit);
    }
}

// An index out of range reports an error and reads as false, the same answer as for a clear bit.
bool NavigationMesh::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return (collision_mask & (1u << p_bit)) != 0;
}

// Zero is refused along with negative values, since a cell without extent cannot divide space; the
// agent sizes below do accept 0.
void NavigationMesh::set_cell_size(float p_value) {
    ERR_FAIL_COND(p_value <= 0);
    cell_size = p_value;
}

void NavigationMesh::set_cell_height(float p_value) {
    ERR_FAIL_COND(p_value <= 0);
    cell_height = p_value;
}

void NavigationMesh::set_agent_height(float p_value) {
    ERR_FAIL_COND(p_value < 0);
    agent_height = p_value;
}

void NavigationMesh::set_agent_radius(float p_value) {
    ERR_FAIL_COND(p_value < 0);
    agent_radius = p_value;
}

void NavigationMesh::set_agent_max_climb(float p_value) {
    ERR_FAIL_COND(p_value < 0);
    agent_max_climb = p_value;
}

// An angle in degrees with both ends accepted: 0 is flat and 90 is vertical.
void NavigationMesh::set_agent_max_slope(float p_value) {
    ERR_FAIL_COND(p_value < 0 || p_value > 90);
    agent_max_slope = p_value;
}

void NavigationMesh::set_region_min_size(float p_value) {
    ERR_FAIL_COND(p_value < 0);
    region_min_size = p_value;
}

void NavigationMesh::set_region_merge_size(float p_value) {
    ERR_FAIL_COND(p_value < 0);
    region_merge_size = p_value;
}

void NavigationMesh::set_edge_max_length(float p_value) {
    ERR_FAIL_COND(p_value < 0);
    edge_max_length = p_value;
}

// Accepts 0, although the editor hint registered for this property starts at 0.1.
void NavigationMesh::set_edge_max_error(float p_value) {
    ERR_FAIL_COND(p_value < 0);
    edge_max_error = p_value;
}

// Three is the fewest vertices that can make a polygon.
void NavigationMesh::set_verts_per_poly(float p_value) {
    ERR_FAIL_COND(p_value < 3);
    polygon_verts_per_poly = p_value;
}

void NavigationMesh::set_detail_sample_distance(float p_value) {
    ERR_FAIL_COND(p_value < 0.1); // in double: 0.1f itself lies above 0.1 and passes
    detail_sample_distance = p_value;
}

void NavigationMesh::set_detail_sample_max_error(float p_value) {
    ERR_FAIL_COND(p_value < 0);
    detail_sample_max_error = p_value;
}

// -- Geometry -------------------------------------------------------------------------------------

void NavigationMesh::add_polygon(const PoolVector<int> &p_polygon) {
    // The pool array is copied into a Vector, the form the polygon list holds. The indices are not
    // compared with the vertex array, so keeping them in range is up to the caller; an empty
    // polygon is accepted.
    Vector<int> indices;
    ERR_FAIL_COND(indices.resize(p_polygon.size()) != OK);
    PoolVector<int>::Read r = p_polygon.read();
    for (int i = 0; i < p_polygon.size(); i++) {
        indices.write[i] = r[i];
    }
    ERR_FAIL_COND(polygons.push_back(indices) != OK);
}

// Returns a copy, so changing the result does not alter this mesh. An index out of range gives an
// empty array, just as an empty polygon does, so compare with get_polygon_count to tell them
// apart.
PoolVector<int> NavigationMesh::get_polygon(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, polygons.size(), PoolVector<int>());
    PoolVector<int> out;
    ERR_FAIL_COND_V(out.resize(polygons[p_idx].size()) != OK, PoolVector<int>());
    PoolVector<int>::Write w = out.write();
    for (int i = 0; i < polygons[p_idx].size(); i++) {
        w[i] = polygons[p_idx][i];
    }
    return out;
}

// Avoids the copy that get_polygon makes. The reference points into the polygon list and must not
// be kept across a call that changes the list, such as add_polygon or clear_polygons.
const Vector<int> &NavigationMesh::get_polygon_indices(int p_idx) const {
    // Static because the error path returns a reference, which has to outlive the call.
    static const Vector<int> none;
    ERR_FAIL_INDEX_V(p_idx, polygons.size(), none);
    return polygons[p_idx];
}

// Replaces the whole list, so setting the property twice does not double the polygons.
void NavigationMesh::_set_polygons(const Array &p_array) {
    polygons.clear();
    for (int i = 0; i < p_array.size(); i++) {
        // An entry that is no int array converts to an empty one: an empty polygon keeps the count.
        add_polygon(p_array[i]);
    }
}

// Writes one int array per polygon in index order, so a polygon keeps its index when _set_polygons
// reads the result back.
Array NavigationMesh::_get_polygons() const {
    Array out;
    for (int i = 0; i < polygons.size(); i++) {
        (void)out.push_back(get_polygon(i));
    }
    return out;
}

// Rebuilds the geometry from a mesh's triangle surfaces. An unusable surface is skipped and the
// others still go in, so a mesh without a usable one leaves this object empty. Vertices are not
// merged: a corner shared by two surfaces appears twice.
void NavigationMesh::create_from_mesh(const Ref<Mesh> &p_mesh) {
    ERR_FAIL_COND(p_mesh.is_null());

    // The old polygons index the old vertices, so both must go together. The null check comes
    // first, so a refused call leaves the previous geometry in place.
    vertices = PoolVector<Vector3>();
    clear_polygons();

    for (int i = 0; i < p_mesh->get_surface_count(); i++) {
        if (p_mesh->surface_get_primitive_type(i) != Mesh::PRIMITIVE_TRIANGLES) {
            WARN_PRINT("A mesh surface was skipped when creating a NavigationMesh due to wrong primitive type in the "
                       "source mesh. Mesh surface must be made out of triangles.");
            continue;
        }
        Array arr = p_mesh->surface_get_arrays(i);
        ERR_CONTINUE(arr.size() != Mesh::ARRAY_MAX);

        PoolVector<Vector3> varr = arr[Mesh::ARRAY_VERTEX];
        PoolVector<int> iarr = arr[Mesh::ARRAY_INDEX];
        // A surface without an index array ends here too, since the triangles are built from
        // indices only.
        if (varr.size() == 0 || iarr.size() == 0) {
            WARN_PRINT("A mesh surface was skipped when creating a NavigationMesh due to an empty vertex or index "
                       "array.");
            continue;
        }

        // The number of vertices collected so far is where this surface's vertices will start. It
        // has to be read before the resize, which changes size().
        const int from = vertices.size();
        ERR_CONTINUE(vertices.resize(from + varr.size()) != OK);
        {
            // The enclosing block ends both accesses before the triangles are added, so no write
            // access is open on vertices when the next surface resizes it.
            PoolVector<Vector3>::Write w = vertices.write();
            PoolVector<Vector3>::Read r = varr.read();
            for (int j = 0; j < varr.size(); j++) {
                w[from + j] = r[j];
            }
        }

        // Only whole triples form triangles; a trailing one or two indices are left out.
        PoolVector<int>::Read ir = iarr.read();
        // With 7 indices j takes 0 and 3; at 6 the test 8 < 7 fails, so two triangles are made.
        for (int j = 0; j + 2 < iarr.size(); j += 3) {
            PoolVector<int> p;
            // A failed allocation ends this surface only: the triangles already added stay, and
            // the next surface is still tried.
            if (p.resize(3) != OK) {
                break;
            }
            PoolVector<int>::Write pw = p.write();
            // A surface's indices count from its own first vertex, so they are shifted by from. If
            // the first surface brought 4 vertices, triangle 0, 1, 2 of the second becomes 4, 5,
            // 6.
            pw[0] = from + ir[j];
            pw[1] = from + ir[j + 1];
            pw[2] = from + ir[j + 2];
            // Assigning an empty Write gives up the write access to p before add_polygon opens it
            // for reading.
            pw = PoolVector<int>::Write();
            add_polygon(p);
        }
    }
}

// -- Older property names -------------------------------------------------------------------------

String NavigationMesh::_current_name(const StringName &p_name) {
    // Slashes become underscores, so "agent/height" gives "agent_height". A name without a slash
    // is not an older one and yields an empty String, on which _set and _get decline.
    String name = p_name;
    if (name.find("/") < 0) {
        return String();
    }
    name = name.replace("/", "_");
    // Here and in the next test plain replacement repeats a part of the name, so the result is
    // mapped by hand: "filter/filter_walkable_low_height_spans" would otherwise keep "filter_"
    // twice.
    if (name == "sample_partition_type_sample_partition_type") {
        return "sample_partition_type";
    }
    if (name == "filter_filter_walkable_low_height_spans") {
        return "filter_walkable_low_height_spans";
    }
    return name;
}

// Repeats an assignment made under an older name with the current one, so the value goes to that
// property's setter and its checks. The translated name has no slash, so if it came back here it
// would be declined and could not loop.
bool NavigationMesh::_set(const StringName &p_name, const Variant &p_value) {
    const String name = _current_name(p_name);
    if (name.empty()) {
        return false;
    }
    set(name, p_value);
    return true;
}

// Reads the current property under its older name. When the name has no slash, r_ret is left
// untouched.
bool NavigationMesh::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = _current_name(p_name);
    if (name.empty()) {
        return false;
    }
    r_ret = get(name);
    return true;
}

// Withholds the two properties that depend on another setting. Both are recognised by name, so
// renaming either in _bind_methods needs the same change here.
void NavigationMesh::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name == "geometry_collision_mask") {
        if (parsed_geometry_type == PARSED_GEOMETRY_MESH_INSTANCES) {
            // Zero clears every usage flag, not only the one for the editor. The mask stays listed
            // for static colliders and for both kinds together.
            r_property.usage = 0;
        }
        return;
    }
    if (r_property.name == "geometry_source_group_name" && source_geometry_mode == SOURCE_GEOMETRY_NAVMESH_CHILDREN) {
        r_property.usage = 0;
    }
}

// -- Registration ---------------------------------------------------------------------------------

void NavigationMesh::_bind_methods() {
    // These strings are used again as setter and getter names in the property rows below, so a
    // method renamed here must be renamed there as well.
    ClassDB::bind_method("set_sample_partition_type", &NavigationMesh::set_sample_partition_type);
    ClassDB::bind_method("get_sample_partition_type", &NavigationMesh::get_sample_partition_type);
    ClassDB::bind_method("set_parsed_geometry_type", &NavigationMesh::set_parsed_geometry_type);
    ClassDB::bind_method("get_parsed_geometry_type", &NavigationMesh::get_parsed_geometry_type);
    ClassDB::bind_method("set_collision_mask", &NavigationMesh::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &NavigationMesh::get_collision_mask);
    ClassDB::bind_method("set_collision_mask_bit", &NavigationMesh::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &NavigationMesh::get_collision_mask_bit);
    ClassDB::bind_method("set_source_geometry_mode", &NavigationMesh::set_source_geometry_mode);
    ClassDB::bind_method("get_source_geometry_mode", &NavigationMesh::get_source_geometry_mode);
    ClassDB::bind_method("set_source_group_name", &NavigationMesh::set_source_group_name);
    ClassDB::bind_method("get_source_group_name", &NavigationMesh::get_source_group_name);
    ClassDB::bind_method("set_cell_size", &NavigationMesh::set_cell_size);
    ClassDB::bind_method("get_cell_size", &NavigationMesh::get_cell_size);
    ClassDB::bind_method("set_cell_height", &NavigationMesh::set_cell_height);
    ClassDB::bind_method("get_cell_height", &NavigationMesh::get_cell_height);
    ClassDB::bind_method("set_agent_height", &NavigationMesh::set_agent_height);
    ClassDB::bind_method("get_agent_height", &NavigationMesh::get_agent_height);
    ClassDB::bind_method("set_agent_radius", &NavigationMesh::set_agent_radius);
    ClassDB::bind_method("get_agent_radius", &NavigationMesh::get_agent_radius);
    ClassDB::bind_method("set_agent_max_climb", &NavigationMesh::set_agent_max_climb);
    ClassDB::bind_method("get_agent_max_climb", &NavigationMesh::get_agent_max_climb);
    ClassDB::bind_method("set_agent_max_slope", &NavigationMesh::set_agent_max_slope);
    ClassDB::bind_method("get_agent_max_slope", &NavigationMesh::get_agent_max_slope);
    ClassDB::bind_method("set_region_min_size", &NavigationMesh::set_region_min_size);
    ClassDB::bind_method("get_region_min_size", &NavigationMesh::get_region_min_size);
    ClassDB::bind_method("set_region_merge_size", &NavigationMesh::set_region_merge_size);
    ClassDB::bind_method("get_region_merge_size", &NavigationMesh::get_region_merge_size);
    ClassDB::bind_method("set_edge_max_length", &NavigationMesh::set_edge_max_length);
    ClassDB::bind_method("get_edge_max_length", &NavigationMesh::get_edge_max_length);
    ClassDB::bind_method("set_edge_max_error", &NavigationMesh::set_edge_max_error);
    ClassDB::bind_method("get_edge_max_error", &NavigationMesh::get_edge_max_error);
    ClassDB::bind_method("set_verts_per_poly", &NavigationMesh::set_verts_per_poly);
    ClassDB::bind_method("get_verts_per_poly", &NavigationMesh::get_verts_per_poly);
    ClassDB::bind_method("set_detail_sample_distance", &NavigationMesh::set_detail_sample_distance);
    ClassDB::bind_method("get_detail_sample_distance", &NavigationMesh::get_detail_sample_distance);
    ClassDB::bind_method("set_detail_sample_max_error", &NavigationMesh::set_detail_sample_max_error);
    ClassDB::bind_method("get_detail_sample_max_error", &NavigationMesh::get_detail_sample_max_error);
    ClassDB::bind_method("set_filter_low_hanging_obstacles", &NavigationMesh::set_filter_low_hanging_obstacles);
    ClassDB::bind_method("get_filter_low_hanging_obstacles", &NavigationMesh::get_filter_low_hanging_obstacles);
    ClassDB::bind_method("set_filter_ledge_spans", &NavigationMesh::set_filter_ledge_spans);
    ClassDB::bind_method("get_filter_ledge_spans", &NavigationMesh::get_filter_ledge_spans);
    ClassDB::bind_method("set_filter_walkable_low_height_spans",
                         &NavigationMesh::set_filter_walkable_low_height_spans);
    ClassDB::bind_method("get_filter_walkable_low_height_spans",
                         &NavigationMesh::get_filter_walkable_low_height_spans);
    ClassDB::bind_method("set_filter_baking_aabb", &NavigationMesh::set_filter_baking_aabb);
    ClassDB::bind_method("get_filter_baking_aabb", &NavigationMesh::get_filter_baking_aabb);
    ClassDB::bind_method("set_filter_baking_aabb_offset", &NavigationMesh::set_filter_baking_aabb_offset);
    ClassDB::bind_method("get_filter_baking_aabb_offset", &NavigationMesh::get_filter_baking_aabb_offset);
    ClassDB::bind_method("set_vertices", &NavigationMesh::set_vertices);
    ClassDB::bind_method("get_vertices", &NavigationMesh::get_vertices);
    ClassDB::bind_method("add_polygon", &NavigationMesh::add_polygon);
    ClassDB::bind_method("get_polygon_count", &NavigationMesh::get_polygon_count);
    ClassDB::bind_method("get_polygon", &NavigationMesh::get_polygon);
    ClassDB::bind_method("clear_polygons", &NavigationMesh::clear_polygons);
    ClassDB::bind_method("create_from_mesh", &NavigationMesh::create_from_mesh);
    ClassDB::bind_method("_set_polygons", &NavigationMesh::_set_polygons);
    ClassDB::bind_method("_get_polygons", &NavigationMesh::_get_polygons);

    const StringName cls = get_class_static();
    const StringName no_enum;
    ClassDB::bind_integer_constant(cls, no_enum, "SAMPLE_PARTITION_WATERSHED", SAMPLE_PARTITION_WATERSHED);
    ClassDB::bind_integer_constant(cls, no_enum, "SAMPLE_PARTITION_MONOTONE", SAMPLE_PARTITION_MONOTONE);
    ClassDB::bind_integer_constant(cls, no_enum, "SAMPLE_PARTITION_LAYERS", SAMPLE_PARTITION_LAYERS);
    // The MAX values are bound with the others, but the setters refuse them: they are bounds and
    // not choices.
    ClassDB::bind_integer_constant(cls, no_enum, "SAMPLE_PARTITION_MAX", SAMPLE_PARTITION_MAX);
    ClassDB::bind_integer_constant(cls, no_enum, "PARSED_GEOMETRY_MESH_INSTANCES", PARSED_GEOMETRY_MESH_INSTANCES);
    ClassDB::bind_integer_constant(cls, no_enum, "PARSED_GEOMETRY_STATIC_COLLIDERS",
                                   PARSED_GEOMETRY_STATIC_COLLIDERS);
    ClassDB::bind_integer_constant(cls, no_enum, "PARSED_GEOMETRY_BOTH", PARSED_GEOMETRY_BOTH);
    ClassDB::bind_integer_constant(cls, no_enum, "PARSED_GEOMETRY_MAX", PARSED_GEOMETRY_MAX);
    ClassDB::bind_integer_constant(cls, no_enum, "SOURCE_GEOMETRY_NAVMESH_CHILDREN",
                                   SOURCE_GEOMETRY_NAVMESH_CHILDREN);
    ClassDB::bind_integer_constant(cls, no_enum, "SOURCE_GEOMETRY_GROUPS_WITH_CHILDREN",
                                   SOURCE_GEOMETRY_GROUPS_WITH_CHILDREN);
    ClassDB::bind_integer_constant(cls, no_enum, "SOURCE_GEOMETRY_GROUPS_EXPLICIT", SOURCE_GEOMETRY_GROUPS_EXPLICIT);
    ClassDB::bind_integer_constant(cls, no_enum, "SOURCE_GEOMETRY_MAX", SOURCE_GEOMETRY_MAX);

    // A plain aggregate, so each property below can be written as one braced row. The order of the
    // fields is the order of the values in a row.
    struct Prop {
        Variant::Type type;
        const char *name;
        PropertyHint hint;
        const char *hint_string;
        const char *setter;
        const char *getter;
    };
    // Capturing cls by reference is enough because add is called only inside this function. A row
    // without a usage argument gets the default; only the two geometry arrays pass their own.
    auto add = [&cls](const Prop &p_prop, uint32_t p_usage = PROPERTY_USAGE_DEFAULT) {
        ClassDB::add_property(cls, PropertyInfo(p_prop.type, p_prop.name, p_prop.hint, p_prop.hint_string, p_usage),
                              p_prop.setter, p_prop.getter);
    };
    const Variant::Type I = Variant::INT, R = Variant::REAL, B = Variant::BOOL;
    const PropertyHint NONE = PROPERTY_HINT_NONE, RANGE = PROPERTY_HINT_RANGE, ENUM = PROPERTY_HINT_ENUM;
    const uint32_t internal_storage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;

    // Vertices and polygons are data rather than settings, so both are kept out of the editor. The
    // polygons pass through _set_polygons and _get_polygons, which convert them to and from an
    // Array of int arrays.
    add({Variant::POOL_VECTOR3_ARRAY, "vertices", NONE, "", "set_vertices", "get_vertices"}, internal_storage);
    add({Variant::ARRAY, "polygons", NONE, "", "_set_polygons", "_get_polygons"}, internal_storage);

    // The properties after each group call start with its prefix. _current_name depends on the
    // same pattern: "cell/size" becomes "cell_size", which must be a name registered here.
    ClassDB::add_property_group(cls, "Sampling", "sample_");
    add({I, "sample_partition_type", ENUM, "Watershed,Monotone,Layers", "set_sample_partition_type",
         "get_sample_partition_type"});
    ClassDB::add_property_group(cls, "Geometry", "geometry_");
    add({I, "geometry_parsed_geometry_type", ENUM, "Mesh Instances,Static Colliders,Both", "set_parsed_geometry_type",
         "get_parsed_geometry_type"});
    add({I, "geometry_collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS, "", "set_collision_mask",
         "get_collision_mask"});
    add({I, "geometry_source_geometry_mode", ENUM, "Navmesh Children, Group With Children, Group Explicit",
         "set_source_geometry_mode", "get_source_geometry_mode"});
    add({Variant::STRING, "geometry_source_group_name", NONE, "", "set_source_group_name", "get_source_group_name"});
    ClassDB::add_property_group(cls, "Cells", "cell_");
    // The 0.01 is the hint's lower end only; the setter takes any value above 0, such as 0.001.
    add({R, "cell_size", RANGE, "0.01,500.0,0.01,or_greater", "set_cell_size", "get_cell_size"});
    add({R, "cell_height", RANGE, "0.01,500.0,0.01,or_greater", "set_cell_height", "get_cell_height"});
    ClassDB::add_property_group(cls, "Agents", "agent_");
    add({R, "agent_height", RANGE, "0.0,500.0,0.01,or_greater", "set_agent_height", "get_agent_height"});
    add({R, "agent_radius", RANGE, "0.0,500.0,0.01,or_greater", "set_agent_radius", "get_agent_radius"});
    add({R, "agent_max_climb", RANGE, "0.0,500.0,0.01,or_greater", "set_agent_max_climb", "get_agent_max_climb"});
    // There is no or_greater here because the setter refuses anything above 90 too. The lower end
    // of 0.02 is the hint's alone, as the setter accepts 0.
    add({R, "agent_max_slope", RANGE, "0.02,90.0,0.01", "set_agent_max_slope", "get_agent_max_slope"});
    ClassDB::add_property_group(cls, "Regions", "region_");
    add({R, "region_min_size", RANGE, "0.0,150.0,0.01,or_greater", "set_region_min_size", "get_region_min_size"});
    add({R, "region_merge_size", RANGE, "0.0,150.0,0.01,or_greater", "set_region_merge_size",
         "get_region_merge_size"});
    ClassDB::add_property_group(cls, "Edges", "edge_");
    add({R, "edge_max_length", RANGE, "0.0,50.0,0.01,or_greater", "set_edge_max_length", "get_edge_max_length"});
    add({R, "edge_max_error", RANGE, "0.1,3.0,0.01,or_greater", "set_edge_max_error", "get_edge_max_error"});
    ClassDB::add_property_group(cls, "Polygons", "polygon_");
    // The property carries the group prefix although its accessors do not, so the older form
    // "polygon/verts_per_poly" translates to exactly this name.
    add({R, "polygon_verts_per_poly", RANGE, "3.0,12.0,1.0,or_greater", "set_verts_per_poly", "get_verts_per_poly"});
    ClassDB::add_property_group(cls, "Details", "detail_");
    add({R, "detail_sample_distance", RANGE, "0.1,16.0,0.01,or_greater", "set_detail_sample_distance",
         "get_detail_sample_distance"});
    add({R, "detail_sample_max_error", RANGE, "0.0,16.0,0.01,or_greater", "set_detail_sample_max_error",
         "get_detail_sample_max_error"});
    ClassDB::add_property_group(cls, "Filters", "filter_");
    add({B, "filter_low_hanging_obstacles", NONE, "", "set_filter_low_hanging_obstacles",
         "get_filter_low_hanging_obstacles"});
    add({B, "filter_ledge_spans", NONE, "", "set_filter_ledge_spans", "get_filter_ledge_spans"});
    // _current_name returns this name as a literal for the older form, so the two strings must
    // stay equal.
    add({B, "filter_walkable_low_height_spans", NONE, "", "set_filter_walkable_low_height_spans",
         "get_filter_walkable_low_height_spans"});
    add({Variant::AABB, "filter_baking_aabb", NONE, "", "set_filter_baking_aabb", "get_filter_baking_aabb"});
    add({Variant::VECTOR3, "filter_baking_aabb_offset", NONE, "", "set_filter_baking_aabb_offset",
         "get_filter_baking_aabb_offset"});
}
