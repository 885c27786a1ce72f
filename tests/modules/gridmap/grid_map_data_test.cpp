// The grid map's stored form, its baked meshes and mesh list, and what scripts see of it.
#include "modules/gridmap/grid_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/packed_scene.h"
#include "tests/modules/gridmap/grid_map_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Lets a test write the stored array inline. The order given is kept, so each run of three values
// reads as one cell.
PoolVector<int> ints(std::initializer_list<int> p_values) {
    PoolVector<int> out;
    for (int v : p_values) {
        out.push_back(v);
    }
    return out;
}

// Reads through the generic get() rather than a getter of the map, so the tests see the property
// as it would be stored. The copy into a std::vector lets EXPECT_EQ compare it with a brace list
// and print both sides on failure.
std::vector<int> cells_of(const GridMap *p_map) {
    const Dictionary data = p_map->get("data");
    const PoolVector<int> cells = data.get("cells", Variant());
    std::vector<int> out;
    for (int i = 0; i < cells.size(); i++) {
        out.push_back(cells[i]);
    }
    return out;
}

// What the object's set hook answered.
bool set_stored(Object *p_object, const char *p_name, const Variant &p_value) {
    // Starts false, so the set counts as accepted only if set() itself writes true here.
    bool valid = false;
    p_object->set(p_name, p_value, &valid);
    return valid;
}

// Wraps the ints in the one-key dictionary that the "data" property takes.
Dictionary data_with(const PoolVector<int> &p_cells) {
    Dictionary d;
    d["cells"] = p_cells;
    return d;
}

// -- Stored form ----------------------------------------------------------------------------------

// Three ints a cell in key order: x and y in the first (y in the high half, read signed), z in the
// second, the cell word (item, orientation << 16) in the third.
TEST_F(GridMapTest, DataListsCellsInKeyOrderThreeIntsEach) {
    GridMap *map = memnew(GridMap);
    // The cells go in out of key order on purpose: (0, 0, -1) is set first but has to be listed
    // last, because z weighs most in the key and -1 reads as 0xFFFF there.
    map->set_cell_item(0, 0, -1, 2);
    map->set_cell_item(1, 2, 3, 5, 10);
    map->set_cell_item(0, -1, 0, 7, 3);
    map->set_cell_item(-1, 0, 0, 0);
    // Traced by cell: (-1, 0, 0) gives x 0xFFFF = 65535. (0, -1, 0) gives 0xFFFF0000, which is
    // -65536 signed, and the word 7 + 3 * 65536 = 196615. (1, 2, 3) gives 1 + 2 * 65536 = 131073,
    // then z 3, then 5 + 10 * 65536 = 655365. (0, 0, -1) gives z 65535 and item 2.
    EXPECT_EQ(cells_of(map), (std::vector<int>{65535, 0, 0, -65536, 0, 196615, 131073, 3, 655365, 0, 65535, 2}));

    // Storage only, after the registered properties; "baked_meshes" only while there are some.
    List<PropertyInfo> list;
    map->get_property_list(&list);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        names.push_back(text(e->get().name));
        if (e->get().name == "data") {
            EXPECT_EQ(e->get().type, Variant::DICTIONARY);
            EXPECT_EQ(e->get().usage, (uint32_t)PROPERTY_USAGE_STORAGE);
        }
    }
    const auto data = std::find(names.begin(), names.end(), "data");
    ASSERT_NE(data, names.end());
    // The assertion before this keeps an end iterator from being taken for a hit.
    // "navigation_layers" is the last registered property, so finding it one place ahead shows
    // that "data" follows the registered ones directly.
    EXPECT_EQ(*(data - 1), "navigation_layers");
    EXPECT_EQ(std::find(names.begin(), names.end(), "baked_meshes"), names.end());
    // The edits queued an update that has not run yet, so the flush after the delete drains the
    // queue with the map already gone.
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, StoredCellsAreCheckedAndNormalisedOnLoad) {
    GridMap *map = memnew(GridMap);
    map->set_cell_item(4, 0, 0, 1);
    {
        // The inner scope ends this counter before the later one starts, so each counts only its
        // own set.
        ReportCounter reports;
        // Four ints are one cell and a remainder of 1. The whole array is refused before anything
        // is replaced, which is why cell (4, 0, 0) must still be there below.
        EXPECT_FALSE(set_stored(map, "data", data_with(ints({1, 0, 0, 2}))));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"amount % 3\" is true. Returned: false");
        EXPECT_EQ(map->get_cell_item(4, 0, 0), 1);
        EXPECT_EQ(map->get_used_cells().size(), 1);
    }
    // The body's id serves as a rebuild detector: a rebuilt octant gets a new body, so a changed
    // id proves a rebuild that the cells alone would not show.
    const uint32_t body = map->get_octants()[0].static_body.get_id();
    EXPECT_TRUE(set_stored(map, "data", Dictionary())); // no cells: the old ones are rebuilt
    EXPECT_EQ(map->get_cell_item(4, 0, 0), 1);
    EXPECT_NE(map->get_octants()[0].static_body.get_id(), body);

    // Bits above the cell word's 21 and above the key's 48 are dropped; a cell whose orientation
    // names no rotation is kept as it is.
    ReportCounter reports;
    // First cell: 2 is x 2 and y 0; 0x7FFF0001 keeps its low 16 bits, so z is 1; bit 25 falls off
    // the word, leaving item 5 with orientation 2. The second cell's orientation 30 still fits in
    // five bits, so it is stored although rotations end at 23.
    EXPECT_TRUE(set_stored(map, "data",
                           data_with(ints({2, 0x7FFF0001, 5 | (2 << 16) | (1 << 25), //
                                           3, 0, 6 | (30 << 16)}))));
    EXPECT_EQ(reports.count(), 0);
    // A dictionary that does hold cells replaces the old contents instead of merging with them.
    EXPECT_EQ(map->get_cell_item(4, 0, 0), GridMap::INVALID_CELL_ITEM);
    EXPECT_EQ(map->get_cell_item(2, 0, 1), 5);
    EXPECT_EQ(map->get_cell_item_orientation(2, 0, 1), 2);
    EXPECT_EQ(map->get_cell_item(3, 0, 0), 6);
    EXPECT_EQ(map->get_cell_item_orientation(3, 0, 0), 30);
    // Written back, the cells are sorted, z 0 ahead of z 1, and the dropped bits do not return:
    // 0x7FFF0001 comes out as 1.
    EXPECT_EQ(cells_of(map), (std::vector<int>{3, 0, 6 | (30 << 16), 2, 1, 5 | (2 << 16)}));
    memdelete(map);
    flush();
}

// Gives each test a directory of its own, made after the base fixture is up and removed before it
// goes down, so files of one run cannot meet those of another.
class GridMapSceneFileTest : public GridMapTest {
protected:
    std::string dir;

    void SetUp() override {
        GridMapTest::SetUp();
        char templ[] = "/tmp/vexel_grid_map_XXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and is copied into dir only after the call.
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code, remove_all reports a failure instead of throwing, so the base
        // TearDown below still runs.
        std::filesystem::remove_all(dir, ec);
        GridMapTest::TearDown();
    }
    String path(const char *p_name) const { return String((dir + "/" + p_name).c_str()); }
    std::string read(const char *p_name) const {
        // Binary mode keeps the bytes as they are on disk, which the exact comparison with the
        // source text relies on.
        std::ifstream in(dir + "/" + p_name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Goes the whole way round: text to scene, scene to a live map, the map back into a packed scene
// and that into a second file, which must match the first byte for byte.
TEST_F(GridMapSceneFileTest, CellsRoundTripThroughATextScene) {
    // Has to follow the saver's own layout, spaces and line breaks included, because it is also
    // the expected output. The twelve ints are the four cells of the key order test above.
    const std::string source =
        "[vx_scene format=2]\n"
        "\n"
        "[node name=\"Map\" type=\"GridMap\"]\n"
        "data = {\n"
        "\"cells\": PoolIntArray( 65535, 0, 0, -65536, 0, 196615, 131073, 3, 655365, 0, 65535, 2 )\n"
        "}\n";
    {
        // The block closes the stream, so the text is completely written before the loader opens
        // the file.
        std::ofstream out(dir + "/level.tscn", std::ios::binary);
        out << source;
    }
    Error err = OK;
    const Ref<PackedScene> scene = ResourceLoader::load(path("level.tscn"), "", true, &err);
    ASSERT_EQ(err, OK);
    ASSERT_TRUE(scene.is_valid());
    GridMap *map = Object::cast_to<GridMap>(scene->instance());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->get_cell_item(-1, 0, 0), 0);
    EXPECT_EQ(map->get_cell_item(0, -1, 0), 7);
    EXPECT_EQ(map->get_cell_item_orientation(0, -1, 0), 3);
    EXPECT_EQ(map->get_cell_item(1, 2, 3), 5);
    EXPECT_EQ(map->get_cell_item_orientation(1, 2, 3), 10);
    EXPECT_EQ(map->get_cell_item(0, 0, -1), 2);
    EXPECT_EQ(map->get_used_cells().size(), 4);

    Ref<PackedScene> repacked;
    repacked.instance();
    ASSERT_EQ(repacked->pack(map), OK);
    // Saved under a second name, so the comparison cannot pass by reading the source file again.
    ASSERT_EQ(ResourceSaver::save(path("copy.tscn"), repacked), OK);
    // Equality also shows that a map with default settings stores nothing but its cells.
    EXPECT_EQ(read("copy.tscn"), source);
    memdelete(map);
    flush();
}

// -- Mesh list and baking -------------------------------------------------------------------------

TEST_F(GridMapTest, MeshListPairsEachCellTransformWithItsMesh) {
    GridMap *map = memnew(GridMap);
    EXPECT_EQ(map->get_meshes().size(), 0); // no library
    map->set_mesh_library(library);
    map->set_center_y(false);
    map->set_cell_scale(2);
    // The item's own transform applies inside the cell's, so this offset is turned and scaled
    // together with the cell.
    library->set_item_mesh_transform(1, Transform(Basis(), Vector3(0, 0, 1)));
    map->set_cell_item(1, 0, -2, 1, 1);
    map->set_cell_item(0, 0, 0, 5);  // no mesh
    map->set_cell_item(3, 0, 0, 42); // not in the library
    map->set_cell_item(2, 0, 0, 3);
    const Array meshes = map->get_meshes();
    // Two entries a cell, transform then mesh, for the two cells whose item has a mesh. The cells
    // with items 5 and 42 add nothing, not even an empty pair.
    ASSERT_EQ(meshes.size(), 4);
    // (2, 0, 0) first in key order: origin (5, 0, 1), unrotated, scaled by 2.
    EXPECT_EQ(Transform(meshes[0]), Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3(5, 0, 1)));
    EXPECT_EQ(Object::cast_to<Mesh>(meshes[1].operator Object *()), library->get_item_mesh(3).ptr());
    // (1, 0, -2): origin (3, 0, -3), a quarter turn about z times 2, then the item's (0, 0, 1).
    const Basis quarter_twice(0, -2, 0, 2, 0, 0, 0, 0, 2);
    // The scaled turn takes (0, 0, 1) to (0, 0, 2), so z ends at -3 + 2 = -1. The y stays 0
    // because centring on that axis is off.
    EXPECT_EQ(Transform(meshes[2]), Transform(quarter_twice, Vector3(3, 0, -1)));
    EXPECT_EQ(Object::cast_to<Mesh>(meshes[3].operator Object *()), library->get_item_mesh(1).ptr());
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, BakingMergesEachOctantIntoOneMeshThatReplacesTheMultimeshes) {
    GridMap *map = memnew(GridMap);
    map->make_baked_meshes(); // no library: nothing
    map->set_mesh_library(library);
    root()->add_child(map);
    map->make_baked_meshes(); // no cells: nothing baked
    EXPECT_EQ(map->get("baked_meshes").operator Array().size(), 0);

    map->set_cell_item(0, 0, 0, 1);
    map->set_cell_item(-1, 0, 0, 1); // the same octant: division cuts toward zero
    map->set_cell_item(2, 0, 0, 5);  // no mesh
    map->set_cell_item(8, 0, 0, 3);
    // Runs the update first, so the octants hold multimeshes for the bake to replace.
    flush();
    map->make_baked_meshes();
    const Array baked = map->get("baked_meshes");
    // With octants of 8 cells, x = 0, -1 and 2 share one octant and x = 8 starts the next, so four
    // cells give two meshes.
    ASSERT_EQ(baked.size(), 2);
    const Ref<Mesh> first(baked[0]);
    ASSERT_TRUE(first.is_valid());
    EXPECT_EQ(first->get_surface_count(), 1); // one material (none)
    // Cubes of size 2 at (1, 1, 1) and (-1, 1, 1).
    EXPECT_EQ(first->get_aabb(), AABB(Vector3(-2, 0, 0), Vector3(4, 2, 2)));
    // Cell 8 spans x from 16 to 18. The box is in the map's coordinates, not counted from the
    // octant's corner.
    EXPECT_EQ(Ref<Mesh>(baked[1])->get_aabb(), AABB(Vector3(16, 0, 0), Vector3(2, 2, 2)));

    const VisualServerScene::Instance *instance = server_instance(map->get_bake_mesh_instance(0));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->base, first->get_rid());
    EXPECT_EQ(instance->portal_mode, 3);
    EXPECT_EQ(instance->scenario, VisualComponents::scene->scenario_owner.get(root()->get_world()->get_scenario()));

    // The octants were rebuilt: collision stays, multimeshes go.
    flush();
    const Vector<GridMap::OctantInfo> octants = map->get_octants();
    ASSERT_EQ(octants.size(), 2);
    EXPECT_EQ(octants[0].multimeshes.size(), 0);
    // One shape from each of the two cubes and one from item 5, which has a shape but no mesh.
    EXPECT_EQ(physics_server->body_get_shape_count(octants[0].static_body), 3);

    List<PropertyInfo> list;
    map->get_property_list(&list);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        names.push_back(text(e->get().name));
    }
    const auto stored = std::find(names.begin(), names.end(), "baked_meshes");
    // Has to stop the test on a miss, since the next two lines read the neighbours of this
    // position.
    ASSERT_NE(stored, names.end());
    EXPECT_EQ(*(stored - 1), "navigation_layers");
    EXPECT_EQ(*(stored + 1), "data");

    map->make_baked_meshes(); // appends
    // The second bake adds its two meshes after the first two instead of replacing them.
    EXPECT_EQ(map->get("baked_meshes").operator Array().size(), 4);

    // Any cell edit drops them, and the multimeshes come back.
    const RID baked_instance = map->get_bake_mesh_instance(0);
    // Cell 9 lies in the second octant, yet the first octant's baked mesh goes too: baked meshes
    // are dropped as a whole, not by octant.
    map->set_cell_item(9, 0, 0, 1);
    EXPECT_EQ(map->get("baked_meshes").operator Array().size(), 0);
    EXPECT_EQ(server_instance(baked_instance), nullptr);
    flush();
    // Both cells with a mesh in this octant hold item 1, so they share one multimesh.
    EXPECT_EQ(map->get_octants()[0].multimeshes.size(), 1);
    memdelete(map);
    flush();
}

// Three items share two materials, so grouping by item would give three surfaces and grouping by
// material two.
TEST_F(GridMapTest, BakedSurfacesAreOnePerMaterialWithinAnOctant) {
    Ref<SpatialMaterial> stone, grass;
    stone.instance();
    grass.instance();
    Ref<CubeMesh> stone_cube, grass_cube;
    Ref<PrismMesh> stone_prism;
    stone_cube.instance();
    stone_cube->set_material(stone);
    stone_prism.instance();
    stone_prism->set_material(stone);
    grass_cube.instance();
    grass_cube->set_material(grass);
    Ref<MeshLibrary> lib;
    lib.instance();
    lib->create_item(0);
    lib->set_item_mesh(0, stone_cube);
    lib->create_item(1);
    lib->set_item_mesh(1, stone_prism);
    lib->create_item(2);
    lib->set_item_mesh(2, grass_cube);

    GridMap *map = memnew(GridMap);
    map->set_mesh_library(lib);
    map->set_cell_item(0, 0, 0, 0);
    map->set_cell_item(1, 0, 0, 1);
    map->set_cell_item(2, 0, 0, 2);
    // The map is in no world and nothing was flushed: baking works from the cells and the library
    // alone.
    map->make_baked_meshes();
    const Array baked = map->get("baked_meshes");
    ASSERT_EQ(baked.size(), 1);
    const Ref<Mesh> mesh(baked[0]);
    ASSERT_EQ(mesh->get_surface_count(), 2);
    // Ordered by the material's address.
    const bool stone_first = stone.ptr() < grass.ptr();
    // Addresses differ from run to run, so the expected order is worked out here instead of being
    // fixed.
    EXPECT_EQ(mesh->surface_get_material(0), stone_first ? Ref<Material>(stone) : Ref<Material>(grass));
    EXPECT_EQ(mesh->surface_get_material(1), stone_first ? Ref<Material>(grass) : Ref<Material>(stone));
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, BakeMeshesForLightBakingOnlyWhenTheMapTakesPart) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    map->set_cell_item(0, 0, 0, 1);
    map->set_cell_item(8, 0, 0, 1);
    // Taking part is off by default; the call then returns nothing and leaves no baked meshes
    // behind either.
    EXPECT_EQ(map->get_bake_meshes().size(), 0);
    EXPECT_EQ(map->get("baked_meshes").operator Array().size(), 0);

    map->set_use_in_baked_light(true);
    Array meshes;
    {
        ReportCounter reports; // this build has no lightmap unwrapper: one report an octant
        // The first call finds nothing baked and bakes both octants itself, hence the two reports.
        meshes = map->get_bake_meshes();
        EXPECT_EQ(reports.count(), 2);
    }
    ASSERT_EQ(meshes.size(), 4);
    const Array baked = map->get("baked_meshes");
    // Here the mesh comes first and its transform second, the reverse of get_meshes().
    EXPECT_EQ(meshes[0].operator Object *(), baked[0].operator Object *());
    // Identity, because the vertices already lie in the map's coordinates.
    EXPECT_EQ(Transform(meshes[1]), Transform());
    EXPECT_EQ(meshes[2].operator Object *(), baked[1].operator Object *());
    EXPECT_EQ(map->get_bake_meshes().size(), 4); // not baked again
    memdelete(map);
    flush();
}

TEST_F(GridMapTest, StoredBakedMeshesSkipWhatIsNotAMesh) {
    GridMap *map = memnew(GridMap);
    map->set_cell_item(0, 0, 0, 1);
    Array stored;
    (void)stored.push_back(Variant(library->get_item_mesh(1).ptr()));
    (void)stored.push_back(5);
    ReportCounter reports;
    // The int 5 is skipped with a report while the mesh beside it is kept, and the set as a whole
    // still counts as accepted.
    EXPECT_TRUE(set_stored(map, "baked_meshes", stored));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!bm.mesh.is_valid()\" is true. Continuing.");
    const Array baked = map->get("baked_meshes");
    ASSERT_EQ(baked.size(), 1);
    EXPECT_EQ(baked[0].operator Object *(), library->get_item_mesh(1).ptr());
    EXPECT_EQ(map->get_cell_item(0, 0, 0), 1); // the cells were rebuilt, not lost
    memdelete(map);
    flush();
}

// -- Script interface -----------------------------------------------------------------------------

TEST_F(GridMapTest, ScriptsCallWithTheBoundDefaults) {
    // Created by class name and driven by call() and set(), so a missing binding or a wrong
    // default fails here even if the C++ calls work.
    Object *object = ClassDB::instance("GridMap");
    ASSERT_NE(object, nullptr);
    GridMap *map = Object::cast_to<GridMap>(object);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ClassDB::get_integer_constant("GridMap", "INVALID_CELL_ITEM"), -1);
    MethodInfo signal;
    ASSERT_TRUE(ClassDB::get_signal("GridMap", "cell_size_changed", &signal));
    ASSERT_EQ(signal.arguments.size(), 1);
    EXPECT_EQ(text(signal.arguments.front()->get().name), "cell_size");
    EXPECT_EQ(signal.arguments.front()->get().type, Variant::VECTOR3);

    object->call("set_cell_item", 1, 2, 3, 4); // orientation 0
    EXPECT_EQ(int(object->call("get_cell_item", 1, 2, 3)), 4);
    EXPECT_EQ(int(object->call("get_cell_item_orientation", 1, 2, 3)), 0);
    // With the default size 2 and centring on, each axis is index * 2 + 1, so (1, 2, 3) gives (3,
    // 5, 7). The way back halves and floors: 3 / 2 gives 1.
    EXPECT_EQ(Vector3(object->call("map_to_world", 1, 2, 3)), Vector3(3, 5, 7));
    EXPECT_EQ(Vector3(object->call("world_to_map", Vector3(3, 5, 7))), Vector3(1, 2, 3));
    EXPECT_EQ(object->call("get_used_cells").operator Array().size(), 1);
    object->call("set_clip", true); // clip_above true, floor 0, axis X
    // No library is set, so this bakes nothing and only shows that the method can be called.
    object->call("make_baked_meshes");
    object->set("cell_octant_size", 4);
    EXPECT_EQ(map->get_octant_size(), 4);
    object->set("collision_layer", 3);
    // Layer value 3 has bits 0 and 1 set.
    EXPECT_TRUE(bool(object->call("get_collision_layer_bit", 1)));
    object->call("clear");
    EXPECT_EQ(map->get_used_cells().size(), 0);

    // Properties with their hints, in registration order after the groups.
    struct Row {
        const char *name;
        Variant::Type type;
        PropertyHint hint;
        const char *hint_string;
    };
    // The rows of type NIL are the groups; their hint string is the name prefix they collect. The
    // order matters, as the loop below walks both lists in step.
    const Row rows[] = {
        {"mesh_library", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "MeshLibrary"},
        {"physics_material", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "PhysicsMaterial"},
        {"use_in_baked_light", Variant::BOOL, PROPERTY_HINT_NONE, ""},
        {"Cell", Variant::NIL, PROPERTY_HINT_NONE, "cell_"},
        {"cell_size", Variant::VECTOR3, PROPERTY_HINT_NONE, ""},
        {"cell_octant_size", Variant::INT, PROPERTY_HINT_RANGE, "1,1024,1"},
        {"cell_center_x", Variant::BOOL, PROPERTY_HINT_NONE, ""},
        {"cell_center_y", Variant::BOOL, PROPERTY_HINT_NONE, ""},
        {"cell_center_z", Variant::BOOL, PROPERTY_HINT_NONE, ""},
        {"cell_scale", Variant::REAL, PROPERTY_HINT_NONE, ""},
        {"Collision", Variant::NIL, PROPERTY_HINT_NONE, "collision_"},
        {"collision_layer", Variant::INT, PROPERTY_HINT_LAYERS_3D_PHYSICS, ""},
        {"collision_mask", Variant::INT, PROPERTY_HINT_LAYERS_3D_PHYSICS, ""},
        {"bake_navigation", Variant::BOOL, PROPERTY_HINT_NONE, ""},
        {"navigation_layers", Variant::INT, PROPERTY_HINT_LAYERS_3D_NAVIGATION, ""},
    };
    List<PropertyInfo> list;
    // The last argument leaves out inherited properties, so the list starts with the map's own.
    ClassDB::get_property_list("GridMap", &list, true);
    const List<PropertyInfo>::Element *e = list.front();
    ASSERT_NE(e, nullptr);
    for (const Row &row : rows) {
        // Stops the test when the list is shorter than the table, before the null element is read.
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_EQ(text(e->get().name), row.name);
        EXPECT_EQ(e->get().type, row.type) << row.name;
        EXPECT_EQ(e->get().hint, row.hint) << row.name;
        EXPECT_EQ(text(e->get().hint_string), row.hint_string) << row.name;
        e = e->next();
    }
    // The list must end with the table, so a newly registered property fails here until it gets a
    // row.
    EXPECT_EQ(e, nullptr);
    memdelete(object);
    flush();
}

} // namespace
