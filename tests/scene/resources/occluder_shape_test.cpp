/*
 * Checks OccluderShapeSphere, which stores a sphere as a Plane with the centre in normal and the
 * radius in d. Changes go through the setters, the "spheres" property or recenter_shape(), and the
 * tests compare the shape's own list with the record the visual server keeps under its RID. Both
 * are expected to match after a change, with radii raised to a minimum of 0.1. Reading the record
 * requires VisualComponents::scene to be set up first.
 */
#include "scene/resources/occluder_shape.h"

#include <gtest/gtest.h>

#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The lookup gives a null pointer when the server has no record for the RID, which the first test
// uses to see that the record was freed.
const VisualServerScene::OccluderResource *server_record(const Ref<OccluderShape> &p_shape) {
    return VisualComponents::scene->occluder_resource_owner.get(p_shape->get_rid());
}

// set_spheres() replaces the sphere a new shape starts with, so an empty list makes a shape
// without spheres.
Ref<OccluderShapeSphere> make_spheres(std::initializer_list<Plane> p_spheres) {
    Ref<OccluderShapeSphere> shape;
    shape.instance();
    Vector<Plane> list;
    for (const Plane &p : p_spheres) {
        (void)list.push_back(p);
    }
    shape->set_spheres(list);
    return shape;
}

// The centres come out of transforms and the radii out of scaling, so both are compared with a
// tolerance.
void expect_spheres(const Vector<Plane> &p_actual, std::initializer_list<Plane> p_expected) {
    ASSERT_EQ(p_actual.size(), int(p_expected.size()));
    int i = 0;
    for (const Plane &e : p_expected) {
        EXPECT_TRUE(p_actual[i].normal.is_equal_approx(e.normal)) << i;
        EXPECT_FLOAT_EQ(p_actual[i].d, e.d) << i;
        i++;
    }
}

TEST(OccluderShapeSphereTest, NewShapeSendsOneUnitSphere) {
    Ref<OccluderShapeSphere> shape;
    shape.instance();
    const VisualServerScene::OccluderResource *record = server_record(shape);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 1);
    expect_spheres(record->spheres, {Plane(Vector3(), 1.0f)});
    expect_spheres(shape->get_spheres(), {Plane(Vector3(), 1.0f)});
    EXPECT_EQ(shape->get_base_extension(), "occ");
    EXPECT_EQ(shape->get_save_class(), "OccluderShapeSphere");

    // The RID is copied before unref(), because afterwards there is no shape left to ask for it.
    const RID rid = shape->get_rid();
    shape.unref();
    EXPECT_EQ(VisualComponents::scene->occluder_resource_owner.get(rid), nullptr); // freed with the shape
}

TEST(OccluderShapeSphereTest, RadiiStayAtLeastTheMinimum) {
    Ref<OccluderShapeSphere> shape = make_spheres({Plane(Vector3(1, 2, 3), 0.05f)});
    expect_spheres(shape->get_spheres(), {Plane(Vector3(1, 2, 3), 0.1f)});
    expect_spheres(server_record(shape)->spheres, {Plane(Vector3(1, 2, 3), 0.1f)});

    shape = make_spheres({Plane(Vector3(1, 0, 0), 1.0f), Plane(Vector3(2, 0, 0), 1.0f)});
    ReportCounter reports;
    // With two spheres the valid indices are 0 and 1, so 5, -1 and 2 are all outside.
    shape->set_sphere_radius(5, 2.0f);
    shape->set_sphere_radius(-1, 2.0f);
    shape->set_sphere_position(2, Vector3(9, 9, 9));
    EXPECT_EQ(reports.count(), 0); // ignored silently
    expect_spheres(shape->get_spheres(), {Plane(Vector3(1, 0, 0), 1.0f), Plane(Vector3(2, 0, 0), 1.0f)});

    // A negative radius is not refused but raised to the minimum, so sphere 0 ends with 0.1.
    shape->set_sphere_radius(0, -1.0f);
    shape->set_sphere_position(1, Vector3(7, 8, 9));
    shape->set_sphere_radius(1, 3.0f);
    expect_spheres(shape->get_spheres(), {Plane(Vector3(1, 0, 0), 0.1f), Plane(Vector3(7, 8, 9), 3.0f)});
    // The server holds the same list, so edits to a single sphere are sent on as well.
    expect_spheres(server_record(shape)->spheres, {Plane(Vector3(1, 0, 0), 0.1f), Plane(Vector3(7, 8, 9), 3.0f)});
}

TEST(OccluderShapeSphereTest, ScriptsAndFilesSeeAnArrayOfPlanes) {
    Ref<OccluderShapeSphere> shape;
    shape.instance();
    Array list;
    (void)list.push_back(Plane(Vector3(1, 1, 1), 2.0f));
    (void)list.push_back("not a plane");
    shape->set("spheres", list);
    // The string is not dropped: it keeps its place as a sphere at the origin with the minimum
    // radius of 0.1.
    expect_spheres(shape->get_spheres(), {Plane(Vector3(1, 1, 1), 2.0f), Plane(Vector3(), 0.1f)});
    const Array back = shape->get("spheres");
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(Plane(back[0]), Plane(Vector3(1, 1, 1), 2.0f));

    List<PropertyInfo> props;
    shape->get_property_list(&props);
    bool found = false;
    for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
        if (E->get().name == "spheres") {
            found = true;
            EXPECT_EQ(E->get().type, Variant::ARRAY);
            EXPECT_EQ(E->get().hint_string, "9:");
            EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(ClassDB::get_parent_class("OccluderShapeSphere"), StringName("OccluderShape"));
    EXPECT_EQ(ClassDB::get_parent_class("OccluderShape"), StringName("Resource"));
    // The base class is registered but cannot be created by name; only the concrete shape can.
    EXPECT_FALSE(ClassDB::can_instance("OccluderShape"));
    EXPECT_TRUE(ClassDB::can_instance("OccluderShapeSphere"));
    List<String> extensions;
    ClassDB::get_extensions_for_type("OccluderShapeSphere", &extensions);
    EXPECT_NE(extensions.find("occ"), nullptr);
}

TEST(OccluderShapeSphereTest, RecenterMovesTheOriginToTheBoundsCentre) {
    Ref<OccluderShapeSphere> shape = make_spheres({Plane(Vector3(2, 0, 0), 1.0f), Plane(Vector3(4, 0, 0), 1.0f)});
    // The spheres reach from x = 1 to 3 and from 3 to 5, so the bounds are 1 to 5 with centre 3.
    // The centres then become 2 - 3 = -1 and 4 - 3 = 1.
    Transform t = shape->recenter_shape(Transform(), Transform(), 0.0f);
    EXPECT_EQ(t.basis, Basis());
    EXPECT_TRUE(t.origin.is_equal_approx(Vector3(3, 0, 0)));
    expect_spheres(shape->get_spheres(), {Plane(Vector3(-1, 0, 0), 1.0f), Plane(Vector3(1, 0, 0), 1.0f)});
    expect_spheres(server_record(shape)->spheres, {Plane(Vector3(-1, 0, 0), 1.0f), Plane(Vector3(1, 0, 0), 1.0f)});

    // Snapping rounds each component to the nearest multiple of the step.
    struct Case {
        float x;
        float snapped;
    };
    // With a step of 0.5, 0.74 is 1.48 steps and goes down to 0.5, while 0.75 is exactly 1.5 steps
    // and goes up to 1.0. The sphere keeps the remainder, 0.24 or -0.25, so its place in the world
    // does not change.
    for (const Case &c : {Case{0.74f, 0.5f}, Case{0.75f, 1.0f}}) {
        shape = make_spheres({Plane(Vector3(c.x, 0, 0), 1.0f)});
        t = shape->recenter_shape(Transform(), Transform(), 0.5f);
        EXPECT_FLOAT_EQ(t.origin.x, c.snapped) << c.x;
        EXPECT_FLOAT_EQ(t.origin.y, 0.0f);
        EXPECT_FLOAT_EQ(shape->get_spheres()[0].normal.x, c.x - c.snapped) << c.x;
    }

    // A global scale of 2 moves the centres and doubles every radius.
    shape = make_spheres({Plane(Vector3(1, 0, 0), 1.0f), Plane(Vector3(-1, 0, 0), 0.5f)});
    Transform scaled;
    scaled.basis.scale(Vector3(2, 2, 2));
    scaled.origin = Vector3(0, 10, 0);
    t = shape->recenter_shape(scaled, Transform(), 0.0f);
    // World spheres: (2, 10, 0) r 2 and (-2, 10, 0) r 1; bounds x from -3 to 4, centre x 0.5.
    EXPECT_TRUE(t.origin.is_equal_approx(Vector3(0.5f, 10, 0)));
    // The new centres are 2 - 0.5 = 1.5 and -2 - 0.5 = -2.5, and y becomes 10 - 10 = 0. The scale
    // now sits in the radii, 1 to 2 and 0.5 to 1.
    expect_spheres(shape->get_spheres(), {Plane(Vector3(1.5f, 0, 0), 2.0f), Plane(Vector3(-2.5f, 0, 0), 1.0f)});
}

// Without spheres there are no bounds to centre on, so the identity comes back even though the
// given transform is moved to (5, 5, 5) and a snap is set.
TEST(OccluderShapeSphereTest, RecenterOfNoSpheresIsTheIdentity) {
    Ref<OccluderShapeSphere> shape = make_spheres({});
    Transform moved;
    moved.origin = Vector3(5, 5, 5);
    EXPECT_EQ(shape->recenter_shape(moved, Transform(), 0.5f), Transform());
    EXPECT_TRUE(shape->get_spheres().empty());
    EXPECT_TRUE(server_record(shape)->spheres.empty());
}

} // namespace
