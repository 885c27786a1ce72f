/*
 * Checks the side of the 2D physics server that scripts see: bound constants and class names, the
 * query parameter object, and queries answered as dictionaries and arrays. The script tests go
 * through Object::call with Variants, so the binding's argument conversions and defaults are
 * tested along with the queries. The last test stands apart from the fixture and builds its own
 * settings and threaded server, to check that queries are answered only between sync and end_sync.
 */
#include "servers/physics_2d_server.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/servers/physics_2d/physics_2d_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

using P = Physics2DServer;

// Adds to the shared fixture the class registration and a helper that calls a bound method by
// name.
class Physics2DServerInterfaceTest : public Physics2DFixture {
protected:
    // Runs once before the first test of the suite, so names, constants and bound methods are in
    // ClassDB before a test looks one up. The classes registered as virtual cannot be made by
    // name, the other two can.
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<Physics2DServerSW>();
        ClassDB::register_virtual_class<Physics2DDirectSpaceState>();
        ClassDB::register_virtual_class<Physics2DDirectBodyState>();
        ClassDB::register_class<Physics2DShapeQueryParameters>();
        ClassDB::register_class<Physics2DTestMotionResult>();
    }

    // Calls a bound method the way a script does. The argument pointers refer to the elements of
    // the caller's initializer list, which lives until the calling expression ends, so nothing is
    // copied.
    Variant call(Object *p_object, const StringName &p_method, std::initializer_list<Variant> p_args) {
        std::vector<const Variant *> args;
        for (const Variant &v : p_args) {
            args.push_back(&v);
        }
        Variant::CallError ce;
        const Variant result = p_object->call(p_method, args.data(), (int)args.size(), ce);
        // A wrong name, argument count or argument type shows up here under the method's name;
        // otherwise the caller would only see an unexpected result.
        EXPECT_EQ(ce.error, Variant::CallError::CALL_OK) << String(p_method).utf8().get_data();
        return result;
    }
};

TEST_F(Physics2DServerInterfaceTest, ConstantsAndClassIdentity) {
    bool found = false;
    EXPECT_EQ(ClassDB::get_integer_constant("Physics2DServer", "BODY_PARAM_MAX", &found), 7);
    EXPECT_TRUE(found);
    EXPECT_EQ(ClassDB::get_integer_constant("Physics2DServer", "SHAPE_CUSTOM"), 8);
    EXPECT_EQ(ClassDB::get_integer_constant("Physics2DServer", "AREA_BODY_REMOVED"), 1);
    EXPECT_EQ(ClassDB::get_integer_constant("Physics2DServer", "INFO_ISLAND_COUNT"), 2);
    ClassDB::get_integer_constant("Physics2DServer", "PIN_JOINT_SOFTNESS", &found);
    // The flag was true from the first lookup, so this also proves that a failed lookup resets it.
    EXPECT_FALSE(found);
    // The class name is that of the concrete server, while is_class also accepts its base.
    EXPECT_EQ(ps->get_class(), "Physics2DServerSW");
    EXPECT_TRUE(ps->is_class("Physics2DServer"));
    EXPECT_EQ(Physics2DServer::get_singleton(), ps);
}

TEST_F(Physics2DServerInterfaceTest, ShapeQueryParametersDefaultsAndExclusionOrder) {
    Ref<Physics2DShapeQueryParameters> q;
    q.instance();
    EXPECT_EQ(q->get_shape_rid(), RID());
    // 2147483647 has the low 31 bits set, the largest value a signed 32-bit integer holds.
    EXPECT_EQ(q->get_collision_layer(), 2147483647u);
    EXPECT_TRUE(q->is_collide_with_bodies_enabled());
    EXPECT_FALSE(q->is_collide_with_areas_enabled());
    const RID a = ps->circle_shape_create();
    const RID b = ps->circle_shape_create();
    Vector<RID> list;
    list.push_back(b);
    list.push_back(a);
    list.push_back(b);
    // Given as b, a, b, the list comes back as a, b: the duplicate is dropped and the order is
    // that of the RIDs, not of insertion.
    q->set_exclude(list);
    const Vector<RID> back = q->get_exclude();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], a);
    EXPECT_EQ(back[1], b);
    ReportCounter reports;
    q->set_shape(Ref<Resource>());
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(Physics2DServerInterfaceTest, ScriptQueriesReturnDictionariesAndSizeTheirBuffersSafely) {
    body(P::BODY_MODE_STATIC, box_shape(Vector2(50, 5)), Vector2(0, -5));
    ps->sync();
    Physics2DDirectSpaceState *state = ps->space_get_direct_state(space);
    ASSERT_NE(state, nullptr);

    Dictionary hit = call(state, "intersect_ray", {Vector2(0, 10), Vector2(0, -10)});
    ASSERT_EQ(hit.size(), 7);
    EXPECT_EQ(Vector2(hit["position"]), Vector2(0, 0));
    EXPECT_EQ(Vector2(hit["normal"]), Vector2(0, 1));
    // This ray stops at y = 5, above the floor's top at 0; a miss is an empty dictionary.
    EXPECT_TRUE(Dictionary(call(state, "intersect_ray", {Vector2(0, 10), Vector2(0, 5)})).empty());

    // A script may ask for any maximum: the buffers hold what a query can return.
    const Array points = call(state, "intersect_point", {Vector2(0, -1), 0x7FFFFFFF});
    EXPECT_EQ(points.size(), 1);

    Ref<Physics2DShapeQueryParameters> q;
    q.instance();
    q->set_shape_rid(circle_shape(1));
    // A circle of radius 1 at y = 0.9 sinks 0.1 into the floor, which gives the -0.1 and 0
    // expected below.
    q->set_transform(Transform2D(0, Vector2(0, 0.9)));
    ReportCounter reports;
    // 1 << 30 pairs would need 2^31 points, one more than an int can count, so the maximum has to
    // be cut before it is doubled. The cut is not reported as an error.
    const Array pairs = call(state, "collide_shape", {Variant(q.ptr()), 1 << 30});
    EXPECT_EQ(reports.count(), 0);
    ASSERT_EQ(pairs.size(), 2); // one pair: the query shape's point, then the floor's
    EXPECT_NEAR(Vector2(pairs[0]).y, -0.1, 1e-5);
    EXPECT_NEAR(Vector2(pairs[1]).y, 0, 1e-5);
    EXPECT_EQ(Array(call(state, "collide_shape", {Variant(q.ptr()), 0})).size(), 0);

    const Array cast = call(state, "cast_motion", {Variant(q.ptr())});
    ASSERT_EQ(cast.size(), 2);
    const Dictionary rest = call(state, "get_rest_info", {Variant(q.ptr())});
    EXPECT_EQ(rest.size(), 7);
    // The rest information does not include the collider object.
    EXPECT_FALSE(rest.has("collider"));

    // A new counter, so that only the null query is counted.
    ReportCounter invalid;
    EXPECT_TRUE(Array(call(state, "intersect_shape", {Variant()})).empty());
    EXPECT_EQ(invalid.count(), 1);
    ps->end_sync();
}

TEST_F(Physics2DServerInterfaceTest, ScriptMotionTestTakesItsDefaults) {
    body(P::BODY_MODE_STATIC, box_shape(Vector2(50, 5)), Vector2(0, -5));
    const RID mover = body(P::BODY_MODE_KINEMATIC, box_shape(Vector2(1, 1)), Vector2(0, 5));
    // Only four arguments are passed; the others come from the defaults bound with the method. The
    // second call below spells out all eight.
    EXPECT_TRUE(bool(call(ps, "body_test_motion", {mover, Transform2D(0, Vector2(0, 5)), Vector2(0, -10), true})));
    Ref<Physics2DTestMotionResult> result;
    result.instance();
    Array exclude;
    // The mover is listed twice to show that a duplicate does no harm; the floor is not excluded
    // and is still hit.
    ASSERT_EQ(exclude.push_back(mover), OK);
    ASSERT_EQ(exclude.push_back(mover), OK);
    EXPECT_TRUE(bool(call(ps, "body_test_motion",
                          {mover, Transform2D(0, Vector2(0, 5)), Vector2(0, -10), true, 0.08, Variant(result.ptr()), true, exclude})));
    EXPECT_NEAR(result->get_collision_normal().y, 1, 1e-4);
    EXPECT_EQ(result->get_collider(), nullptr); // no instance id attached
}

TEST(Physics2DServerThreadedTest, QueriesRefuseOutsideTheSyncWindow) {
    ProjectSettings *settings = memnew(ProjectSettings);
    // Set before the server is made, because the refusals below depend on the threaded model.
    GLOBAL_DEF("physics/2d/thread_model", 2);
    Physics2DServerSW *ps = memnew(Physics2DServerSW);
    ps->init();
    const RID space = ps->space_create();
    ps->space_set_active(space, true);

    ReportCounter reports;
    // No sync has opened the window yet, so the state is refused with one report.
    EXPECT_EQ(ps->space_get_direct_state(space), nullptr);
    EXPECT_EQ(reports.count(), 1);
    ps->sync();
    Physics2DDirectSpaceState *state = ps->space_get_direct_state(space);
    ASSERT_NE(state, nullptr);
    Physics2DDirectSpaceState::RayResult hit;
    EXPECT_FALSE(state->intersect_ray(Vector2(0, 10), Vector2(0, -10), hit));
    // A ray through an empty space is a plain miss, not an error, so the count stays at 1.
    EXPECT_EQ(reports.count(), 1);
    ps->end_sync();
    // A state kept from the window is refused once it closes.
    EXPECT_FALSE(state->intersect_ray(Vector2(0, 10), Vector2(0, -10), hit));
    EXPECT_EQ(reports.count(), 2);

    // The server is finished and freed while its settings still exist.
    ps->finish();
    memdelete(ps);
    memdelete(settings);
}

} // namespace
