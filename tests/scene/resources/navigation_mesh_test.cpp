/*
 * Exercises NavigationMesh as a holder of vertices and polygons, as a set of baking settings and
 * as a class registered for scripts. The tests build a fresh mesh, act on it directly or by name
 * through get(), set() and call(), and read the result back. A ReportCounter collects the errors
 * and warnings raised after its declaration, so the place where it is declared decides which calls
 * are counted. Refused input is checked from two sides: the report that was raised and the stored
 * value that stayed as it was.
 */
#include "scene/resources/navigation_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/object/class_db.h"
#include "scene/resources/mesh.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using NM = NavigationMesh;

// A default Ref is null, so instance() has to run before the mesh can be used.
Ref<NM> make_navmesh() {
    Ref<NM> navmesh;
    navmesh.instance();
    return navmesh;
}

PoolVector<Vector3> points(std::initializer_list<Vector3> p_points) {
    PoolVector<Vector3> pool;
    for (const Vector3 &p : p_points) {
        pool.push_back(p);
    }
    return pool;
}

PoolVector<int> ints(std::initializer_list<int> p_values) {
    PoolVector<int> pool;
    for (int v : p_values) {
        pool.push_back(v);
    }
    return pool;
}

// Copying into a std::vector lets EXPECT_EQ compare whole index lists and print both sides when
// they differ.
std::vector<int> as_vector(const PoolVector<int> &p_pool) {
    std::vector<int> out;
    for (int i = 0; i < p_pool.size(); i++) {
        out.push_back(p_pool[i]);
    }
    return out;
}

// Builds the array-of-arrays that add_surface_from_arrays() takes, with ARRAY_MAX slots. The index
// slot stays nil when p_indices is empty, which is how the tests make a surface without indices.
Array surface(const PoolVector<Vector3> &p_vertices, const PoolVector<int> &p_indices = PoolVector<int>()) {
    Array arrays;
    EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    arrays[Mesh::ARRAY_VERTEX] = p_vertices;
    if (p_indices.size()) {
        arrays[Mesh::ARRAY_INDEX] = p_indices;
    }
    return arrays;
}

// Returns the first entry with the name, or nullptr if there is none. The pointer refers into
// p_list, so the list must outlive it.
const PropertyInfo *find_property(const List<PropertyInfo> &p_list, const String &p_name) {
    for (const List<PropertyInfo>::Element *E = p_list.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            return &E->get();
        }
    }
    return nullptr;
}

// Pins the values a bake starts from when nothing has been set. The floats are compared exactly,
// because a default is stored as written and not computed.
TEST(NavigationMeshTest, NewMeshHoldsTheBakingDefaults) {
    Ref<NM> nm = make_navmesh();
    EXPECT_EQ(nm->get_vertices().size(), 0);
    EXPECT_EQ(nm->get_polygon_count(), 0);
    EXPECT_EQ(nm->get_cell_size(), 0.25f);
    EXPECT_EQ(nm->get_cell_height(), 0.25f);
    EXPECT_EQ(nm->get_agent_height(), 1.5f);
    EXPECT_EQ(nm->get_agent_radius(), 0.5f);
    EXPECT_EQ(nm->get_agent_max_climb(), 0.25f);
    EXPECT_EQ(nm->get_agent_max_slope(), 45.0f);
    EXPECT_EQ(nm->get_region_min_size(), 2.0f);
    EXPECT_EQ(nm->get_region_merge_size(), 20.0f);
    EXPECT_EQ(nm->get_edge_max_length(), 12.0f);
    EXPECT_EQ(nm->get_edge_max_error(), 1.3f);
    EXPECT_EQ(nm->get_verts_per_poly(), 6.0f);
    EXPECT_EQ(nm->get_detail_sample_distance(), 6.0f);
    EXPECT_EQ(nm->get_detail_sample_max_error(), 1.0f);
    EXPECT_EQ(nm->get_sample_partition_type(), NM::SAMPLE_PARTITION_WATERSHED);
    EXPECT_EQ(nm->get_parsed_geometry_type(), NM::PARSED_GEOMETRY_MESH_INSTANCES);
    EXPECT_EQ(nm->get_source_geometry_mode(), NM::SOURCE_GEOMETRY_NAVMESH_CHILDREN);
    EXPECT_EQ(nm->get_source_group_name(), StringName("navmesh"));
    EXPECT_FALSE(nm->get_filter_low_hanging_obstacles());
    EXPECT_FALSE(nm->get_filter_ledge_spans());
    EXPECT_FALSE(nm->get_filter_walkable_low_height_spans());
    EXPECT_EQ(nm->get_filter_baking_aabb(), AABB());
    EXPECT_EQ(nm->get_filter_baking_aabb_offset(), Vector3());
    // Scripts read the mask unsigned.
    EXPECT_EQ(int64_t(nm->call("get_collision_mask")), 4294967295LL);
    // With all 32 bits set the mask is 2^32 - 1 = 4294967295. The comparison is made in 64 bits
    // because a signed 32-bit reading of the same bits would be -1.
    EXPECT_EQ(nm->get("geometry_collision_mask"), Variant(int64_t(4294967295LL)));
}

// Takes one row at a time on a fresh mesh: the refused value must raise one report and change
// nothing, then the boundary value must be stored without a further report.
TEST(NavigationMeshTest, SettersRefuseOutOfRangeValuesAndKeepTheOld) {
    struct Case {
        const char *property;
        float refused;
        float accepted; // the boundary that still passes
        // The text quotes the condition as it is spelled in the setter, so renaming p_value or
        // rewriting a check there means updating these rows too.
        const char *error;
    };
    // The two cell settings refuse zero itself, so their accepted value is 0.01, while the
    // settings checked with "< 0" accept zero. agent_max_slope has two rows because it is limited
    // at both ends, 0 and 90.
    const Case cases[] = {
        {"cell_size", 0.0f, 0.01f, "Condition \"p_value <= 0\" is true."},
        {"cell_height", -1.0f, 0.01f, "Condition \"p_value <= 0\" is true."},
        {"agent_height", -0.01f, 0.0f, "Condition \"p_value < 0\" is true."},
        {"agent_radius", -1.0f, 0.0f, "Condition \"p_value < 0\" is true."},
        {"agent_max_climb", -1.0f, 0.0f, "Condition \"p_value < 0\" is true."},
        {"agent_max_slope", 90.5f, 90.0f, "Condition \"p_value < 0 || p_value > 90\" is true."},
        {"agent_max_slope", -0.5f, 0.0f, "Condition \"p_value < 0 || p_value > 90\" is true."},
        {"region_min_size", -1.0f, 0.0f, "Condition \"p_value < 0\" is true."},
        {"region_merge_size", -1.0f, 0.0f, "Condition \"p_value < 0\" is true."},
        {"edge_max_length", -1.0f, 0.0f, "Condition \"p_value < 0\" is true."},
        {"edge_max_error", -1.0f, 0.0f, "Condition \"p_value < 0\" is true."},
        {"polygon_verts_per_poly", 2.5f, 3.0f, "Condition \"p_value < 3\" is true."},
        // 0.1f lies just above the double 0.1, so it passes; 0.09 does not.
        {"detail_sample_distance", 0.09f, 0.1f, "Condition \"p_value < 0.1\" is true."},
        {"detail_sample_max_error", -1.0f, 0.0f, "Condition \"p_value < 0\" is true."},
    };
    for (const Case &c : cases) {
        Ref<NM> nm = make_navmesh();
        // Read through the same property path as the later check, so both sides of that comparison
        // are Variants of the same kind.
        const Variant before = nm->get(c.property);
        ReportCounter reports;
        nm->set(c.property, c.refused);
        // An ASSERT, because error(0) below needs a report to exist. When it fails it leaves the
        // whole test, so the remaining rows are not run.
        ASSERT_EQ(reports.count(), 1) << c.property;
        EXPECT_EQ(reports.error(0), c.error) << c.property;
        EXPECT_EQ(reports.last().file, "scene/resources/navigation_mesh.cpp") << c.property;
        EXPECT_EQ(nm->get(c.property), before) << c.property;
        nm->set(c.property, c.accepted);
        // The counter is still the one from before the refused value, so a count that stays at 1
        // means the accepted value raised nothing.
        EXPECT_EQ(reports.count(), 1) << c.property;
        EXPECT_EQ(float(nm->get(c.property)), c.accepted) << c.property;
    }
}

// The checks compare and store nothing else: a value with a fraction keeps it, and a value that is
// no number fails no comparison, so it is stored.
TEST(NavigationMeshTest, SettersStoreAFractionAndANoNumberAsGiven) {
    // The same settings as in the range test, listed once each. The value 3.5 used below lies
    // inside all their ranges: above the minimum of 3 for polygon_verts_per_poly and below the
    // limit of 90 for agent_max_slope.
    const char *const properties[] = {
        "cell_size",
        "cell_height",
        "agent_height",
        "agent_radius",
        "agent_max_climb",
        "agent_max_slope",
        "region_min_size",
        "region_merge_size",
        "edge_max_length",
        "edge_max_error",
        "polygon_verts_per_poly",
        "detail_sample_distance",
        "detail_sample_max_error",
    };
    // One counter spans the whole loop, so the single check after it covers both writes to all the
    // properties.
    ReportCounter reports;
    for (const char *property : properties) {
        Ref<NM> nm = make_navmesh();
        nm->set(property, 3.5);
        EXPECT_EQ(float(nm->get(property)), 3.5f) << property;
        nm->set(property, NAN);
        // NaN compares unequal even to itself, so an EXPECT_EQ could not confirm that it was
        // stored.
        EXPECT_TRUE(std::isnan(float(nm->get(property)))) << property;
    }
    EXPECT_EQ(reports.count(), 0);
}

// The three enumeration settings are first moved off their defaults. A refused call that stored
// the bad value, or fell back to the default, would then show up in the checks at the end.
TEST(NavigationMeshTest, EnumerationSettersCheckTheirRange) {
    Ref<NM> nm = make_navmesh();
    nm->set_sample_partition_type(NM::SAMPLE_PARTITION_LAYERS);
    nm->set_parsed_geometry_type(NM::PARSED_GEOMETRY_BOTH);
    nm->set_source_geometry_mode(NM::SOURCE_GEOMETRY_GROUPS_EXPLICIT);

    struct Case {
        const char *method;
        // Fragments expected in the error text: the name of the checked parameter and the name of
        // the limit. set_source_geometry_mode calls its parameter p_geometry_mode, so the name is
        // kept per row.
        const char *index_text;
        const char *size_text;
    };
    const Case cases[] = {
        {"set_sample_partition_type", "p_value", "SAMPLE_PARTITION_MAX"},
        {"set_parsed_geometry_type", "p_value", "PARSED_GEOMETRY_MAX"},
        {"set_source_geometry_mode", "p_geometry_mode", "SOURCE_GEOMETRY_MAX"},
    };
    for (const Case &c : cases) {
        // 3 equals the _MAX constant of all three enumerations and is therefore the first value
        // past the range; -1 lies just below it.
        for (int bad : {3, -1}) {
            ReportCounter reports;
            // Calling by method name lets a plain int through, where a direct C++ call would need
            // a cast to the enumeration type.
            nm->call(c.method, bad);
            ASSERT_EQ(reports.count(), 1) << c.method << " " << bad;
            EXPECT_EQ(reports.last().function, c.method);
            EXPECT_NE(reports.error(0).find(c.index_text), std::string::npos) << reports.error(0);
            EXPECT_NE(reports.error(0).find(c.size_text), std::string::npos) << reports.error(0);
        }
    }
    // Six refused calls later, the values set at the top are still in place.
    EXPECT_EQ(nm->get_sample_partition_type(), NM::SAMPLE_PARTITION_LAYERS);
    EXPECT_EQ(nm->get_parsed_geometry_type(), NM::PARSED_GEOMETRY_BOTH);
    EXPECT_EQ(nm->get_source_geometry_mode(), NM::SOURCE_GEOMETRY_GROUPS_EXPLICIT);
}

TEST(NavigationMeshTest, CollisionMaskBitsAreCheckedAndIndependent) {
    Ref<NM> nm = make_navmesh();
    // The default mask has all bits set, so it is cleared first to make the effect of a single bit
    // visible.
    nm->set_collision_mask(0);
    nm->set_collision_mask_bit(31, true);
    // Bit 31 alone is 2^31 = 2147483648, which fits only an unsigned 32-bit value.
    EXPECT_EQ(nm->get_collision_mask(), 2147483648u);
    nm->set_collision_mask_bit(0, true);
    nm->set_collision_mask_bit(31, false);
    // With bits 0 and 31 both set, clearing bit 31 leaves 1, so changing one bit does not disturb
    // the other.
    EXPECT_EQ(nm->get_collision_mask(), 1u);
    EXPECT_TRUE(nm->get_collision_mask_bit(0));
    EXPECT_FALSE(nm->get_collision_mask_bit(31));

    // 32 is the first index past the last bit and -1 the first one below bit 0.
    for (int bad : {32, -1}) {
        ReportCounter reports;
        nm->set_collision_mask_bit(bad, true);
        EXPECT_FALSE(nm->get_collision_mask_bit(bad));
        // The setter and the getter each raise one report, in call order: reports()[0] comes from
        // the setter and reports()[1] from the getter. The getter still returns false for a bit
        // that does not exist.
        ASSERT_EQ(reports.count(), 2) << bad;
        EXPECT_EQ(reports.reports()[0].message, "Collision mask bit must be between 0 and 31 inclusive.");
        EXPECT_NE(reports.error(0).find("p_bit"), std::string::npos);
        EXPECT_EQ(reports.reports()[1].function, "get_collision_mask_bit");
        EXPECT_EQ(nm->get_collision_mask(), 1u) << bad;
    }
}

// Follows polygons through their life: appended, read by index, copied through the "polygons"
// property and cleared. The vertices are set once at the start and must survive the clearing.
TEST(NavigationMeshTest, PolygonListIsQueriedAppendedAndClearedApartFromTheVertices) {
    Ref<NM> nm = make_navmesh();
    nm->set_vertices(points({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1)}));
    PoolVector<int> first = ints({0, 1, 2});
    nm->add_polygon(first);
    nm->add_polygon(ints({1, 3, 2, 9})); // indices are not checked here
    first.set(0, 7);                     // the mesh holds its own copy
    ASSERT_EQ(nm->get_polygon_count(), 2);
    EXPECT_EQ(as_vector(nm->get_polygon(0)), (std::vector<int>{0, 1, 2}));
    // Index 9 is kept although only four vertices exist, and the polygon has four corners, so
    // polygons are not limited to triangles.
    EXPECT_EQ(as_vector(nm->get_polygon(1)), (std::vector<int>{1, 3, 2, 9}));

    {
        ReportCounter reports;
        // With two polygons the valid indices are 0 and 1. Both -1 and 2 give an empty array and
        // one report, rather than a neighbouring polygon.
        EXPECT_EQ(nm->get_polygon(-1).size(), 0);
        EXPECT_EQ(nm->get_polygon(2).size(), 0);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_NE(reports.error(0).find("p_idx"), std::string::npos);
        EXPECT_NE(reports.error(0).find("polygons.size()"), std::string::npos);
    }

    // The stored form: one int array per polygon; an entry that is no int array is an empty polygon.
    const Array stored = nm->get("polygons");
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(as_vector(stored[1]), (std::vector<int>{1, 3, 2, 9}));
    Ref<NM> copy = make_navmesh();
    // An Array shares its contents when it is copied, so without duplicate() the push_back below
    // would also change stored.
    Array with_bad = stored.duplicate();
    (void)with_bad.push_back(Variant());
    copy->set("polygons", with_bad);
    // The nil entry counts as a polygon of its own, so the entries before it keep their indices:
    // two real polygons and one empty one make 3.
    ASSERT_EQ(copy->get_polygon_count(), 3);
    EXPECT_EQ(as_vector(copy->get_polygon(0)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(copy->get_polygon(2).size(), 0);

    nm->clear_polygons();
    EXPECT_EQ(nm->get_polygon_count(), 0);
    EXPECT_EQ(nm->get_vertices().size(), 4);
}

// Builds a mesh of four surfaces, two usable and two to be skipped, to show how vertices are
// joined and indices shifted when surfaces are merged into one navigation mesh.
TEST(NavigationMeshTest, CreateFromMeshTakesIndexedTriangleSurfacesOnly) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    // Used in both indexed surfaces, so that merging equal positions would be noticed.
    const Vector3 shared(1, 0, 1);
    // Surface 0: a quad of 4 vertices, 6 indices.
    mesh->add_surface_from_arrays(
        Mesh::PRIMITIVE_TRIANGLES,
        surface(points({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), shared}), ints({0, 1, 2, 1, 3, 2})),
        Array(), 0);
    // A line surface: skipped, and it must not move the offset of the next surface.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, surface(points({Vector3(5, 5, 5), Vector3(6, 6, 6)})),
                                  Array(), 0);
    // A triangle surface without indices: skipped, contributes no vertices.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
                                  surface(points({Vector3(9, 0, 0), Vector3(9, 0, 1), Vector3(8, 0, 0)})), Array(), 0);
    // Surface 3: one triangle of 3 vertices whose first repeats surface 0's last position.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES,
                                  surface(points({shared, Vector3(2, 0, 1), Vector3(2, 0, 2)}), ints({0, 2, 1})),
                                  Array(), 0);

    Ref<NM> nm = make_navmesh();
    nm->add_polygon(ints({0, 0, 0})); // replaced by the call
    // Declared after the source mesh is built, so only the reports of create_from_mesh() are
    // counted.
    ReportCounter reports;
    nm->create_from_mesh(mesh);

    // One warning for each skipped surface, in surface order: the line surface first, then the
    // triangles without indices.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.error(0), "A mesh surface was skipped when creating a NavigationMesh due to wrong primitive "
                                "type in the source mesh. Mesh surface must be made out of triangles.");
    EXPECT_EQ(reports.reports()[1].type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.error(1),
              "A mesh surface was skipped when creating a NavigationMesh due to an empty vertex or index array.");

    const PoolVector<Vector3> v = nm->get_vertices();
    // 4 vertices from surface 0 plus 3 from surface 3 make 7. The 2 line vertices and the 3
    // unindexed ones are left out.
    ASSERT_EQ(v.size(), 7);
    EXPECT_EQ(v[3], shared);
    EXPECT_EQ(v[4], shared); // no welding across surfaces
    EXPECT_EQ(v[6], Vector3(2, 0, 2));
    // 6 indices give two triangles and 3 give one, so three polygons remain; the {0, 0, 0} added
    // beforehand is gone.
    ASSERT_EQ(nm->get_polygon_count(), 3);
    EXPECT_EQ(as_vector(nm->get_polygon(0)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(as_vector(nm->get_polygon(1)), (std::vector<int>{1, 3, 2}));
    // Surface 3's indices {0, 2, 1} are shifted by the 4 vertices already taken, giving {4, 6, 5}.
    // The order inside the triangle is kept, and with it the side it faces.
    EXPECT_EQ(as_vector(nm->get_polygon(2)), (std::vector<int>{4, 6, 5}));
}

// Separates two outcomes: a null mesh is refused and leaves the old contents alone, while a valid
// mesh with nothing usable still replaces them.
TEST(NavigationMeshTest, CreateFromMeshFailures) {
    Ref<NM> nm = make_navmesh();
    nm->set_vertices(points({Vector3(1, 2, 3)}));
    nm->add_polygon(ints({0, 0, 0}));
    {
        ReportCounter reports;
        nm->create_from_mesh(Ref<Mesh>());
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"p_mesh.is_null()\" is true.");
        EXPECT_EQ(reports.last().function, "create_from_mesh");
        // The vertex and the polygon set above are both still there, so the null check comes
        // before anything is cleared.
        EXPECT_EQ(nm->get_vertices().size(), 1);
        EXPECT_EQ(nm->get_polygon_count(), 1);
    }
    // A mesh whose every surface is skipped leaves an empty navigation mesh.
    Ref<ArrayMesh> lines;
    lines.instance();
    lines->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, surface(points({Vector3(), Vector3(1, 1, 1)})), Array(), 0);
    // nm still holds one vertex and one polygon here, so the zero counts below show that old
    // contents are dropped even when nothing new is taken.
    ReportCounter reports;
    nm->create_from_mesh(lines);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(nm->get_vertices().size(), 0);
    EXPECT_EQ(nm->get_polygon_count(), 0);
}

// Names with a slash must lead to the same stored values as the current names, for writing and for
// reading. Results are read through the typed getters to prove that the real setting changed.
TEST(NavigationMeshTest, OlderSlashNamesReachTheCurrentProperties) {
    Ref<NM> nm = make_navmesh();
    nm->set("sample_partition_type/sample_partition_type", 1);
    EXPECT_EQ(nm->get_sample_partition_type(), NM::SAMPLE_PARTITION_MONOTONE);
    nm->set("geometry/parsed_geometry_type", 2);
    EXPECT_EQ(nm->get_parsed_geometry_type(), NM::PARSED_GEOMETRY_BOTH);
    nm->set("cell/size", 0.5);
    EXPECT_EQ(nm->get_cell_size(), 0.5f);
    nm->set("agent/height", 3.0);
    EXPECT_EQ(nm->get_agent_height(), 3.0f);
    nm->set("filter/filter_walkable_low_height_spans", true);
    EXPECT_TRUE(nm->get_filter_walkable_low_height_spans());
    EXPECT_EQ(nm->get("filter/filter_walkable_low_height_spans"), Variant(true));
    // The radius has not been set in this test, so reading it by its older name gives the default
    // of 0.5.
    EXPECT_EQ(nm->get("agent/radius"), Variant(0.5f));

    // Starts as the opposite of the expected result, so the check passes only if set() writes to
    // it. The same is done with false before the get() below.
    bool valid = true;
    nm->set("no_such_setting", 1, &valid);
    EXPECT_FALSE(valid); // no "/": not the navigation mesh's to handle
    valid = false;
    EXPECT_EQ(nm->get("no/such", &valid), Variant());
    EXPECT_TRUE(valid); // handled, and nil for an unknown property
}

// Checks the order of the listed properties and group headings, then how the usage of two entries
// follows the geometry settings.
TEST(NavigationMeshTest, PropertyListOrderGroupsAndHiddenEntries) {
    Ref<NM> nm = make_navmesh();
    List<PropertyInfo> list;
    nm->get_property_list(&list);
    std::vector<std::string> names;
    // True while the walk is inside this class's own section. A category entry opens the section
    // of a class, so the flag is set again at each one and inherited properties are left out.
    bool own = false;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        const PropertyInfo &p = E->get();
        if (p.usage & PROPERTY_USAGE_CATEGORY) {
            own = p.name == "NavigationMesh";
            continue;
        }
        if (own && p.name != "script") { // Object lists the script last
            // Group headings such as "Sampling" are entries too and are collected with the
            // properties, so the expected list also fixes where each group begins.
            names.push_back(std::string(p.name.utf8().get_data()));
        }
    }
    const std::vector<std::string> expected = {
        "vertices", "polygons", "Sampling", "sample_partition_type", "Geometry", "geometry_parsed_geometry_type",
        "geometry_collision_mask", "geometry_source_geometry_mode", "geometry_source_group_name", "Cells", "cell_size",
        "cell_height", "Agents", "agent_height", "agent_radius", "agent_max_climb", "agent_max_slope", "Regions",
        "region_min_size", "region_merge_size", "Edges", "edge_max_length", "edge_max_error", "Polygons",
        "polygon_verts_per_poly", "Details", "detail_sample_distance", "detail_sample_max_error", "Filters",
        "filter_low_hanging_obstacles", "filter_ledge_spans", "filter_walkable_low_height_spans",
        "filter_baking_aabb", "filter_baking_aabb_offset"};
    EXPECT_EQ(names, expected);

    EXPECT_EQ(find_property(list, "vertices")->usage, 1048581u);
    EXPECT_EQ(find_property(list, "polygons")->usage, 1048581u);
    EXPECT_EQ(find_property(list, "cell_size")->hint_string, "0.01,500.0,0.01,or_greater");
    EXPECT_EQ(find_property(list, "geometry_collision_mask")->hint, PROPERTY_HINT_LAYERS_3D_PHYSICS);
    // A usage of 0 carries no flags, so the entry is listed but neither saved nor shown in the
    // editor. That is the state under the default parsed geometry type and source mode.
    EXPECT_EQ(find_property(list, "geometry_collision_mask")->usage, 0u);
    EXPECT_EQ(find_property(list, "geometry_source_group_name")->usage, 0u);
    EXPECT_EQ(find_property(list, "geometry_source_group_name")->type, Variant::STRING);
    EXPECT_EQ(find_property(list, "agent_max_slope")->usage, 7u);

    // Static colliders bring the collision mask into use and an explicit group brings in the group
    // name, so both entries regain their usage flags.
    nm->set_parsed_geometry_type(NM::PARSED_GEOMETRY_STATIC_COLLIDERS);
    nm->set_source_geometry_mode(NM::SOURCE_GEOMETRY_GROUPS_EXPLICIT);
    // A new list for each query: get_property_list() appends, and find_property() returns the
    // first match, so a reused list would give the earlier entry.
    List<PropertyInfo> shown;
    nm->get_property_list(&shown);
    EXPECT_EQ(find_property(shown, "geometry_collision_mask")->usage, 7u);
    EXPECT_EQ(find_property(shown, "geometry_source_group_name")->usage, 7u);
    // The collision mask also has to stay visible when static colliders are parsed together with
    // mesh instances.
    nm->set_parsed_geometry_type(NM::PARSED_GEOMETRY_BOTH);
    List<PropertyInfo> both;
    nm->get_property_list(&both);
    EXPECT_EQ(find_property(both, "geometry_collision_mask")->usage, 7u);
}

// Checks what scripts can see through ClassDB: the parent class, the constants, a sample of the
// methods and the type information of two bindings.
TEST(NavigationMeshTest, RegisteredForScripts) {
    EXPECT_EQ(ClassDB::get_parent_class("NavigationMesh"), StringName("Resource"));
    EXPECT_TRUE(ClassDB::can_instance("NavigationMesh"));
    struct Constant {
        const char *name;
        int value;
    };
    const Constant constants[] = {
        {"SAMPLE_PARTITION_WATERSHED", 0},       {"SAMPLE_PARTITION_LAYERS", 2},
        {"SAMPLE_PARTITION_MAX", 3},             {"PARSED_GEOMETRY_STATIC_COLLIDERS", 1},
        {"PARSED_GEOMETRY_MAX", 3},              {"SOURCE_GEOMETRY_GROUPS_WITH_CHILDREN", 1},
        {"SOURCE_GEOMETRY_GROUPS_EXPLICIT", 2},  {"SOURCE_GEOMETRY_MAX", 3},
    };
    for (const Constant &c : constants) {
        EXPECT_EQ(ClassDB::get_integer_constant("NavigationMesh", c.name), c.value) << c.name;
        // The constants are registered without an enumeration name, so the lookup gives an empty
        // StringName. The enumeration appears only in the method signatures checked below.
        EXPECT_EQ(ClassDB::get_integer_constant_enum("NavigationMesh", c.name), StringName()) << c.name;
    }
    for (const char *method : {"set_collision_mask_bit", "get_verts_per_poly", "get_filter_baking_aabb_offset",
                               "create_from_mesh", "_set_polygons", "get_agent_radius"}) {
        EXPECT_TRUE(ClassDB::has_method("NavigationMesh", method)) << method;
    }
    MethodBind *set_mode = ClassDB::get_method("NavigationMesh", "set_source_geometry_mode");
    // Stops here if the method is missing, because the next line dereferences the pointer.
    ASSERT_NE(set_mode, nullptr);
    const PropertyInfo arg = set_mode->get_argument_info(0);
    EXPECT_EQ(arg.type, Variant::INT);
    // The argument is a plain INT to scripts, and class_name carries the enumeration as
    // "Class.Enum".
    EXPECT_EQ(arg.class_name, StringName("NavigationMesh.SourceGeometryMode"));
    EXPECT_EQ(arg.usage, 262151u);
    MethodBind *get_type = ClassDB::get_method("NavigationMesh", "get_sample_partition_type");
    ASSERT_NE(get_type, nullptr);
    EXPECT_EQ(get_type->get_return_info().class_name, StringName("NavigationMesh.SamplePartitionType"));
}

} // namespace
