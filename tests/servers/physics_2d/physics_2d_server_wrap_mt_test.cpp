/*
 * Plays calls against the 2D physics server behind its threading wrapper and checks that what
 * comes back matches the plain software server. The wrapper is built with or without a thread of
 * its own, and its flag decides whether calls run on the main thread or pass through a queue to
 * the server thread. Bodies, shapes and spaces are set up first, then frames run in the order
 * sync, flush, end sync, step, and states are read between sync() and end_sync(). A recording
 * subclass shows on which thread circles are made and what finish() frees, in order.
 */
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/config/project_settings.h"
#include "core/variant/dictionary.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef Physics2DServer P;

// Records which thread made each circle shape and the ids of the objects freed (an RID of a freed
// object must not be read again).
class RecordingServer : public Physics2DServerSW {
public:
    // Filled on whichever thread runs the creation. The test reads it from the main thread only
    // after a wrapper call that had to wait for its RID has returned.
    std::vector<Thread::ID> circle_threads;
    // Kept in call order, so the test can tell by index which pool was emptied first.
    std::vector<uint32_t> freed;
    RID circle_shape_create() override {
        circle_threads.push_back(Thread::get_caller_id());
        return Physics2DServerSW::circle_shape_create();
    }
    void free(RID p_rid) override {
        freed.push_back(p_rid.get_id());
        Physics2DServerSW::free(p_rid);
    }
};

// Builds new project settings for each test and deletes them afterwards, so a value set by one
// test does not carry over to the next. Tests that need further settings add them before building
// the wrapper.
class Physics2DServerWrapMTTest : public testing::Test {
protected:
    ProjectSettings *settings = nullptr;
    void SetUp() override {
        settings = memnew(ProjectSettings);
        settings->set_setting("physics/2d/thread_model", 2);
    }
    void TearDown() override { memdelete(settings); }
};

// The step comes last, so its results are picked up by the sync() of the following frame. That is
// why a caller that wants the final state has to call sync() once more after its last frame.
void frame(P *p_server) {
    p_server->sync();
    p_server->flush_queries();
    p_server->end_sync();
    p_server->step(1.0f / 60.0f);
}

// A floor, a stack of three boxes, a ball dropped onto them and a box thrown at them; 90 frames.
std::vector<Vector2> run_fixed_scene(P *p_server) {
    // init() and finish() are both called in here, so the caller only creates and deletes the
    // server. The same call sequence runs whichever server is passed in, which makes the results
    // comparable.
    p_server->init();
    const RID space = p_server->space_create();
    p_server->space_set_active(space, true);
    // The body enters the space last, when its mode, shape and transform are already set, so it
    // never sits in the space at the origin by accident.
    auto add = [&](P::BodyMode p_mode, RID p_shape, const Vector2 &p_at) {
        const RID b = p_server->body_create();
        p_server->body_set_mode(b, p_mode);
        p_server->body_add_shape(b, p_shape);
        p_server->body_set_state(b, P::BODY_STATE_TRANSFORM, Transform2D(0, p_at));
        p_server->body_set_space(b, space);
        return b;
    };
    const RID ground = p_server->rectangle_shape_create();
    // Rectangle data are half extents: this floor is 100 wide and 2 high, and with its centre at y
    // = -1 its top lies at y = 0.
    p_server->shape_set_data(ground, Vector2(50, 1));
    const RID box = p_server->rectangle_shape_create();
    p_server->shape_set_data(box, Vector2(1, 1));
    const RID ball = p_server->circle_shape_create();
    p_server->shape_set_data(ball, 0.75f);
    add(P::BODY_MODE_STATIC, ground, Vector2(0, -1));
    std::vector<RID> moving;
    for (int i = 0; i < 3; i++) {
        // The boxes are 2 high and their centres 2.05 apart, so they start with gaps of 0.05:
        // centres at y = 1, 3.05 and 5.1. The lowest just touches the floor. The shift of 0.1 per
        // box makes the stack lean.
        moving.push_back(add(P::BODY_MODE_RIGID, box, Vector2(0.1f * i, 1 + 2.05f * i)));
    }
    moving.push_back(add(P::BODY_MODE_RIGID, ball, Vector2(0.4f, 9)));
    // Its right side starts at x = -7 and the stack's left side is at x = -1, so it has 6 units to
    // cover.
    const RID thrown = add(P::BODY_MODE_RIGID, box, Vector2(-8, 2));
    p_server->body_set_state(thrown, P::BODY_STATE_LINEAR_VELOCITY, Vector2(6, 1));
    // Added last, so it is element 4 of the result, which the caller checks on its own.
    moving.push_back(thrown);
    for (int i = 0; i < 90; i++) {
        frame(p_server);
    }
    // Makes the outcome of the last step readable; the transforms are fetched before end_sync()
    // closes this window.
    p_server->sync();
    std::vector<Vector2> positions;
    for (const RID &b : moving) {
        positions.push_back(Transform2D(p_server->body_get_state(b, P::BODY_STATE_TRANSFORM)).get_origin());
    }
    p_server->end_sync();
    p_server->finish();
    return positions;
}

// The direct run gives the reference and the wrapper must match it exactly, not within a
// tolerance, since the same calls in the same order should give the same floats. The range check
// on the thrown box guards against a scene in which nothing moves, where the comparison would
// prove nothing.
TEST_F(Physics2DServerWrapMTTest, AFixedSceneEndsInTheSamePlacesWithOrWithoutTheWrapper) {
    Physics2DServerSW *direct = memnew(Physics2DServerSW);
    const std::vector<Vector2> expected = run_fixed_scene(direct);
    memdelete(direct);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_LT(expected[4].x, -1.0f); // the thrown box moved but stopped short of the stack
    EXPECT_GT(expected[4].x, -7.0f);

    for (bool own_thread : {false, true}) {
        Physics2DServerWrapMT *wrapper = memnew(Physics2DServerWrapMT(memnew(Physics2DServerSW), own_thread));
        const std::vector<Vector2> positions = run_fixed_scene(wrapper);
        memdelete(wrapper);
        ASSERT_EQ(positions.size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(positions[i], expected[i]) << "body " << i << (own_thread ? " with a thread" : " without");
        }
    }
}

// Ids grow in order of creation, so comparing them tells when an object was made. Counting only
// the pooled objects, the circles are 1 to 3, the spaces 4 to 6 and the second batch of circles 7
// to 9. Handed out are 1, 2, 3, 4 and 7, so finish() frees 8, 9, 5 and 6.
TEST_F(Physics2DServerWrapMTTest, CreatesOffTheServerThreadComeFromPoolsFilledThere) {
    settings->set_setting("memory/limits/multithreaded_server/rid_pool_prealloc", 3);
    RecordingServer *server = memnew(RecordingServer);
    Physics2DServerWrapMT *wrapper = memnew(Physics2DServerWrapMT(server, true));
    wrapper->init();
    // The main thread is not the server thread here: the first circle makes three over there.
    const RID c1 = wrapper->circle_shape_create();
    ASSERT_EQ(server->circle_threads.size(), 3u);
    for (Thread::ID id : server->circle_threads) {
        EXPECT_NE(id, Thread::get_caller_id());
    }
    const RID space = wrapper->space_create();
    const RID c2 = wrapper->circle_shape_create();
    const RID c3 = wrapper->circle_shape_create();
    EXPECT_EQ(server->circle_threads.size(), 3u); // taken from the pool, made before the space
    EXPECT_LT(c1, c2);
    EXPECT_LT(c2, c3);
    EXPECT_LT(c3, space);
    // The pool ran empty with c3, so this call makes another three and the count goes from 3 to 6.
    // These are younger than the spaces, hence the larger id.
    const RID c4 = wrapper->circle_shape_create();
    EXPECT_EQ(server->circle_threads.size(), 6u);
    EXPECT_GT(c4, space);
    EXPECT_EQ(wrapper->shape_get_type(c4), P::SHAPE_CIRCLE);

    // Copied as plain numbers so that no RID has to be read once finish() has run.
    const uint32_t c4_id = c4.get_id();
    const uint32_t space_id = space.get_id();
    wrapper->finish();
    // Two circles and two spaces were made and never handed out; the circles' pool comes first.
    ASSERT_EQ(server->freed.size(), 4u);
    EXPECT_GT(server->freed[0], c4_id);
    EXPECT_GT(server->freed[1], server->freed[0]);
    // Between the id of the space handed out and that of c4, so it can only come from the batch of
    // spaces.
    EXPECT_GT(server->freed[2], space_id);
    EXPECT_LT(server->freed[2], c4_id);
    EXPECT_GT(server->freed[3], server->freed[2]);
    EXPECT_LT(server->freed[3], c4_id);
    // Deleted last, because the checks above still read the server that was handed to the wrapper.
    memdelete(wrapper);
}

// The wrapper has no thread of its own here, so the main thread is the one these queries accept.
// Five of them are called from another thread and must each give a failure value and one report;
// afterwards two are repeated on the main thread and succeed.
TEST_F(Physics2DServerWrapMTTest, MainThreadQueriesRefuseOtherThreads) {
    Physics2DServerWrapMT *wrapper = memnew(Physics2DServerWrapMT(memnew(Physics2DServerSW), false));
    wrapper->init();
    const RID space = wrapper->space_create();
    const RID body = wrapper->body_create();
    const RID circle = wrapper->circle_shape_create();
    wrapper->shape_set_data(circle, 1.0f);
    wrapper->sync();

    // Must exist before the other thread starts and must count on all threads, since the reports
    // are raised over there.
    ReportCounter reports(ReportCounter::ALL_THREADS);
    struct {
        // The flag, the contact list and the contact count start at values a refusal does not
        // return, so a missing result shows. The plain count is an output argument that a refusal
        // must leave at -1.
        bool collided = true;
        int count = -1;
        Vector<Vector2> contacts;
        int contact_count = -1;
        Physics2DDirectSpaceState *space_state = nullptr;
        Physics2DDirectBodyState *body_state = nullptr;
    } seen;
    seen.contacts.push_back(Vector2());
    // Only collects results; the expectations run on the main thread after join(), which also
    // makes the writes to seen visible without a lock.
    std::thread other([&]() {
        Vector2 points[4];
        seen.collided = wrapper->shape_collide(circle, Transform2D(), Vector2(), circle, Transform2D(), Vector2(),
                                               points, 2, seen.count);
        seen.space_state = wrapper->space_get_direct_state(space);
        seen.contacts = wrapper->space_get_contacts(space);
        seen.contact_count = wrapper->space_get_contact_count(space);
        seen.body_state = wrapper->body_get_direct_state(body);
    });
    other.join();
    EXPECT_FALSE(seen.collided);
    EXPECT_EQ(seen.count, -1);
    EXPECT_EQ(seen.space_state, nullptr);
    EXPECT_EQ(seen.contacts.size(), 0);
    EXPECT_EQ(seen.contact_count, 0);
    EXPECT_EQ(seen.body_state, nullptr);
    // Both tables follow the order of the calls in the thread above.
    const char *returned[] = {"false", "nullptr", "Vector<Vector2>()", "0", "nullptr"};
    const char *functions[] = {"shape_collide", "space_get_direct_state", "space_get_contacts",
                               "space_get_contact_count", "body_get_direct_state"};
    ASSERT_EQ(reports.count(), 5);
    for (int i = 0; i < 5; i++) {
        // The message quotes the condition and the return value as written in the wrapper's
        // source, so rewording either there means changing this text too.
        EXPECT_EQ(reports.error(i),
                  std::string("Condition \"main_thread != Thread::get_caller_id()\" is true. Returned: ") + returned[i]);
        EXPECT_EQ(reports.reports()[i].function, functions[i]);
        EXPECT_EQ(reports.reports()[i].file, "servers/physics_2d/physics_2d_server_wrap_mt.cpp");
    }

    // On the main thread they reach the wrapped server.
    Vector2 points[4];
    int count = -1;
    // Two circles of radius 1 with centres 1 apart overlap, which gives a single contact.
    EXPECT_TRUE(wrapper->shape_collide(circle, Transform2D(), Vector2(), circle, Transform2D(0, Vector2(1, 0)),
                                       Vector2(), points, 2, count));
    EXPECT_EQ(count, 1);
    EXPECT_NE(wrapper->space_get_direct_state(space), nullptr);
    // Still five: the calls from the main thread added no report.
    EXPECT_EQ(reports.count(), 5);
    wrapper->end_sync();
    wrapper->finish();
    memdelete(wrapper);
}

// Output arguments must be filled by the time a queued call returns, so the answers are compared
// with those of the wrapped server asked directly.
TEST_F(Physics2DServerWrapMTTest, QueriesOffTheServerThreadFillTheCallersVariables) {
    Physics2DServerSW *server = memnew(Physics2DServerSW);
    Physics2DServerWrapMT *wrapper = memnew(Physics2DServerWrapMT(server, true));
    wrapper->init();
    const RID space = wrapper->space_create();
    wrapper->space_set_active(space, true);
    const RID box = wrapper->rectangle_shape_create();
    wrapper->shape_set_data(box, Vector2(1, 1));
    const RID ray = wrapper->ray_shape_create();
    Dictionary ray_data;
    ray_data["length"] = 1.0f;
    wrapper->shape_set_data(ray, ray_data);
    const RID ground = wrapper->body_create();
    wrapper->body_set_mode(ground, P::BODY_MODE_STATIC);
    wrapper->body_add_shape(ground, box, Transform2D(), false);
    // The ground covers y = 2 to 4.
    wrapper->body_set_state(ground, P::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, 3)));
    wrapper->body_set_space(ground, space);
    const RID feeler = wrapper->body_create();
    wrapper->body_set_mode(feeler, P::BODY_MODE_KINEMATIC);
    wrapper->body_add_shape(feeler, ray, Transform2D(), false);
    wrapper->body_set_space(feeler, space);
    frame(wrapper);
    wrapper->sync();

    // The main thread is off the server thread: both go through the queue.
    Vector2 points[8];
    int count = -1;
    // The box at y = 4.5 covers 3.5 to 5.5 and so overlaps the ground by 0.5. Contacts are pairs
    // of points, so a limit of 4 needs the 8 elements of the array.
    EXPECT_TRUE(wrapper->body_collide_shape(ground, 0, box, Transform2D(0, Vector2(0, 4.5f)), Vector2(), points, 4,
                                            count));
    // A start value that cannot be mistaken for the expected push of (0, -0.5) if the call leaves
    // it alone.
    Vector2 recover(7, 7);
    P::SeparationResult separation[2];
    // The ray has length 1 and starts at y = 1.5, so its tip is at 2.5, past the ground's lower
    // side at y = 2.
    const int separated = wrapper->body_test_ray_separation(feeler, Transform2D(0, Vector2(0, 1.5f)), true, recover,
                                                            separation, 2, 0.08f);

    // The same queries asked of the wrapped server itself, on this thread while the server thread
    // waits for commands.
    Vector2 direct_points[8];
    int direct_count = -1;
    EXPECT_TRUE(server->body_collide_shape(ground, 0, box, Transform2D(0, Vector2(0, 4.5f)), Vector2(),
                                           direct_points, 4, direct_count));
    Vector2 direct_recover(7, 7);
    P::SeparationResult direct_separation[2];
    const int direct_separated = server->body_test_ray_separation(
            feeler, Transform2D(0, Vector2(0, 1.5f)), true, direct_recover, direct_separation, 2, 0.08f);
    // The server is shut down before the comparisons, which need only local variables.
    wrapper->end_sync();
    wrapper->finish();
    // Face to face boxes meet in two contacts.
    EXPECT_EQ(direct_count, 2);
    EXPECT_EQ(count, direct_count);
    for (int i = 0; i < 2 * direct_count; i++) {
        EXPECT_EQ(points[i], direct_points[i]) << i;
    }
    // The ray reaches 0.5 into the ground's underside: it is pushed back by that much.
    EXPECT_EQ(direct_separated, 1);
    EXPECT_EQ(separated, direct_separated);
    // Approximate against the worked-out value because of rounding, but exact between the two
    // routes below.
    EXPECT_TRUE(direct_recover.is_equal_approx(Vector2(0, -0.5f)));
    EXPECT_EQ(recover, direct_recover);
    memdelete(wrapper);
}

} // namespace
