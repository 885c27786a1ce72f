#include "servers/arvr/mobile_vr_interface.h"

#include <gtest/gtest.h>

#include "core/math/math_defs.h"
#include "core/object/class_db.h"
#include "servers/arvr_server.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/test_utils/report_counter.h"

namespace {

void expect_basis_near(const Basis &p_actual, const Basis &p_expected) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(p_actual.elements[r][c], p_expected.elements[r][c], 1e-5) << r << "," << c;
        }
    }
}

void expect_vector_near(const Vector3 &p_actual, const Vector3 &p_expected) {
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(p_actual[i], p_expected[i], 1e-5) << i;
    }
}

Basis rows(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z) {
    Basis b;
    b.elements[0] = p_x;
    b.elements[1] = p_y;
    b.elements[2] = p_z;
    return b;
}

const Vector3 ZERO;

class MobileVRInterfaceTest : public ::testing::Test {
protected:
    ARVRServer *server = nullptr;
    Ref<MobileVRInterface> vr;

    void SetUp() override {
        server = memnew(ARVRServer);
        vr.instance();
    }
    void TearDown() override {
        vr->uninitialize();
        vr.unref();
        memdelete(server);
    }
};

TEST_F(MobileVRInterfaceTest, ANewInterfaceHasItsFixedAnswersAndDefaults) {
    EXPECT_EQ(vr->get_name(), StringName("Native mobile"));
    EXPECT_EQ(vr->get_capabilities(), 2);
    EXPECT_TRUE(vr->is_stereo());
    EXPECT_FALSE(vr->is_initialized());
    EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_UNKNOWN_TRACKING);

    // Through the bound properties, which also shows each one's accessors.
    const struct {
        const char *property;
        float value;
        const char *hint;
    } defaults[] = {
        {"eye_height", 1.85f, "0.0,3.0,0.1"},     {"iod", 6.0f, "4.0,10.0,0.1"},
        {"display_width", 14.5f, "5.0,25.0,0.1"}, {"display_to_lens", 4.0f, "5.0,25.0,0.1"},
        {"oversample", 1.5f, "1.0,2.0,0.1"},      {"k1", 0.215f, "0.1,10.0,0.0001"},
        {"k2", 0.215f, "0.1,10.0,0.0001"},
    };
    List<PropertyInfo> properties;
    ClassDB::get_property_list("MobileVRInterface", &properties, true);
    for (const auto &d : defaults) {
        EXPECT_FLOAT_EQ(float(vr->get(d.property)), d.value) << d.property;
        const PropertyInfo *info = nullptr;
        for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
            if (E->get().name == d.property) {
                info = &E->get();
            }
        }
        ASSERT_NE(info, nullptr) << d.property;
        EXPECT_EQ(info->type, Variant::REAL);
        EXPECT_EQ(info->hint, PROPERTY_HINT_RANGE);
        EXPECT_EQ(info->hint_string, d.hint);
    }
    vr->set("display_to_lens", 2.5); // below the hint's minimum: no range check
    EXPECT_FLOAT_EQ(vr->get_display_to_lens(), 2.5f);
}

TEST_F(MobileVRInterfaceTest, InitializeMakesItPrimaryOnceAndUninitializeGivesThatUp) {
    ASSERT_TRUE(vr->initialize());
    EXPECT_TRUE(vr->is_initialized());
    EXPECT_EQ(server->get_primary_interface().ptr(), vr.ptr());

    // A second initialize resets nothing: the turned orientation stays.
    vr->fuse_sensor_readings(0.5f, ZERO, Vector3(0, 0, 1), ZERO, ZERO);
    const Basis turned = vr->get_orientation();
    EXPECT_TRUE(vr->initialize());
    expect_basis_near(vr->get_orientation(), turned);

    vr->uninitialize();
    EXPECT_FALSE(vr->is_initialized());
    EXPECT_TRUE(server->get_primary_interface().is_null());
    // The tracking status keeps its last value.
    EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_NORMAL_TRACKING);
    // A new initialize starts from the identity again.
    ASSERT_TRUE(vr->initialize());
    expect_basis_near(vr->get_orientation(), Basis());
}

TEST(MobileVRInterfaceWithoutServer, InitializeAndEyeTransformsReportTheMissingServer) {
    Ref<MobileVRInterface> vr;
    vr.instance();
    ReportCounter reports;
    EXPECT_FALSE(vr->initialize());
    EXPECT_FALSE(vr->is_initialized());
    const Transform cam(Basis(), Vector3(1, 2, 3));
    EXPECT_EQ(vr->get_transform_for_eye(ARVRInterface::EYE_LEFT, cam), Transform());
    ASSERT_EQ(reports.count(), 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(reports.error(i), "Parameter \"arvr_server\" is null.");
    }
    EXPECT_EQ(reports.reports()[0].function, "initialize");
    EXPECT_EQ(reports.reports()[1].function, "get_transform_for_eye");
}

TEST_F(MobileVRInterfaceTest, SilentSensorsLeaveTheOrientationAndStatusAlone) {
    ASSERT_TRUE(vr->initialize());
    for (int i = 0; i < 3; i++) {
        vr->process(); // no Input in this test binary: every reading is zero
        vr->fuse_sensor_readings(0.016f, ZERO, ZERO, ZERO, ZERO);
    }
    expect_basis_near(vr->get_orientation(), Basis());
    EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_UNKNOWN_TRACKING);
}

// Gravity along +x with the head at the identity: the sensed down is 90 degrees from the world's
// down, and the correction turns about -z by that angle times min(10 dt, 1).
TEST_F(MobileVRInterfaceTest, DriftCorrectionTurnsTowardsDownWithoutPassingIt) {
    const float h = 0.70710678f;
    const struct {
        float delta_time;
        Basis expected;
    } cases[] = {
        {0.05f, rows(Vector3(h, h, 0), Vector3(-h, h, 0), Vector3(0, 0, 1))}, // half of the angle
        {0.1f, rows(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1))},  // all of it
        // A long frame (10 dt = 2) stops at down instead of turning 180 degrees to +x.
        {0.2f, rows(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1))},
    };
    for (const auto &c : cases) {
        vr->uninitialize();
        ASSERT_TRUE(vr->initialize());
        vr->fuse_sensor_readings(c.delta_time, ZERO, ZERO, Vector3(1, 0, 0), ZERO);
        expect_basis_near(vr->get_orientation(), c.expected);
        // No gravity/magnetometer fix ran: the drift correction leaves the status unknown.
        EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_UNKNOWN_TRACKING);
    }
    // Once aligned, a further step changes nothing (dot is exactly 1).
    vr->fuse_sensor_readings(0.2f, ZERO, ZERO, Vector3(1, 0, 0), ZERO);
    EXPECT_TRUE(vr->get_orientation().xform(Vector3(1, 0, 0)).is_equal_approx(Vector3(0, -1, 0)));
}

TEST_F(MobileVRInterfaceTest, TheGyroscopeIntegratesAndSwitchesTheMagnetometerFixOff) {
    ASSERT_TRUE(vr->initialize());
    // 1 rad/s about the head's z for half a second.
    vr->fuse_sensor_readings(0.5f, ZERO, Vector3(0, 0, 1), ZERO, ZERO);
    const float c = Math::cos(0.5f), s = Math::sin(0.5f);
    expect_basis_near(vr->get_orientation(), rows(Vector3(c, -s, 0), Vector3(s, c, 0), Vector3(0, 0, 1)));
    EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_NORMAL_TRACKING);

    // Gravity and a magnetometer now, the gyroscope still: only the drift correction runs, and it
    // takes the whole 0.5 rad back (10 dt = 1).
    vr->fuse_sensor_readings(0.1f, ZERO, ZERO, Vector3(0, -1, 0), Vector3(1, 0, 0));
    expect_basis_near(vr->get_orientation(), Basis());
}

// Gravity straight down and the field along +x: the sensed basis is a quarter turn about y, and
// one step blends a tenth of the way there.
TEST_F(MobileVRInterfaceTest, GravityAndMagnetometerBlendATenthTowardsTheSensedBasis) {
    ASSERT_TRUE(vr->initialize());
    vr->fuse_sensor_readings(0.016f, ZERO, ZERO, Vector3(0, -9.8f, 0), Vector3(1, 0, 0));
    const float angle = float(Math_PI) / 20.0f;
    const float c = Math::cos(angle), s = Math::sin(angle);
    expect_basis_near(vr->get_orientation(), rows(Vector3(c, 0, s), Vector3(0, 1, 0), Vector3(-s, 0, c)));
    EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_NORMAL_TRACKING);
}

TEST_F(MobileVRInterfaceTest, TheFirstStepKeepsRawReadingsLaterOnesQuantiseAndLowPass) {
    ASSERT_TRUE(vr->initialize());
    vr->fuse_sensor_readings(0.016f, Vector3(0.5f, -0.3f, 0), ZERO, Vector3(0, -1, 0), Vector3(0.2f, 0, 0));
    expect_vector_near(vr->get_smoothed_accelerometer(), Vector3(0.5f, -0.3f, 0));
    expect_vector_near(vr->get_smoothed_magnetometer(), Vector3(0.2f, 0, 0));

    // Accelerometer to 0.01 (floor), then 20% back to the last; magnetometer to 0.001, then 30%.
    vr->fuse_sensor_readings(0.016f, Vector3(1.237f, -0.005f, 0.999f), ZERO, Vector3(0, -1, 0),
                             Vector3(0.4567f, 0, 0));
    expect_vector_near(vr->get_smoothed_accelerometer(), Vector3(1.084f, -0.068f, 0.792f));
    expect_vector_near(vr->get_smoothed_magnetometer(), Vector3(0.3792f, 0, 0));
}

TEST_F(MobileVRInterfaceTest, AStillAccelerometerStandsInForMissingGravity) {
    ASSERT_TRUE(vr->initialize());
    // The same quarter-turn case as the drift correction's, with gravity read as zero.
    vr->fuse_sensor_readings(0.1f, Vector3(1, 0, 0), ZERO, ZERO, ZERO);
    expect_basis_near(vr->get_orientation(), rows(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1)));
}

TEST(MobileVRInterfaceMagnetometer, ReadingsAreCalibratedPerAxisAgainstTheirRange) {
    // x: centre 2, half width 2; y: centre 2, half width 4; z: an empty range keeps the reading.
    expect_vector_near(MobileVRInterface::rescale_magnetometer(Vector3(3, -1, 5), Vector3(0, -2, 1), Vector3(4, 6, 1)),
                       Vector3(0.5f, -0.75f, 5));
    // Before the first refresh the range is all zero: the reading as it is.
    expect_vector_near(MobileVRInterface::rescale_magnetometer(Vector3(0.3f, -0.2f, 0.1f), ZERO, ZERO),
                       Vector3(0.3f, -0.2f, 0.1f));
}

TEST_F(MobileVRInterfaceTest, TheCalibrationRangeIsTakenFromTheReadingsOnEveryTwentySecondOne) {
    ASSERT_TRUE(vr->initialize());
    for (int i = 0; i < 20; i++) {
        vr->fuse_sensor_readings(0.016f, ZERO, ZERO, ZERO, Vector3(0, 0, 1));
    }
    expect_vector_near(vr->get_smoothed_magnetometer(), Vector3(0, 0, 1));
    // The 21st still goes uncalibrated: 4 smoothed 30% back towards 0.
    vr->fuse_sensor_readings(0.016f, ZERO, ZERO, ZERO, Vector3(4, 0, 1));
    expect_vector_near(vr->get_smoothed_magnetometer(), Vector3(2.8f, 0, 1));
    // The 22nd is calibrated against x in [0, 4]: 3 becomes 0.5, then 30% back towards 2.8. The
    // axes whose readings never varied stay as read.
    vr->fuse_sensor_readings(0.016f, ZERO, ZERO, ZERO, Vector3(3, 0, 1));
    expect_vector_near(vr->get_smoothed_magnetometer(), Vector3(1.19f, 0, 1));
}

TEST_F(MobileVRInterfaceTest, EyesSitAtTheEyeHeightHalfTheIodApart) {
    const Transform cam(Basis(Vector3(0, 1, 0), float(Math_PI) / 2), Vector3(1, 2, 3));
    // Uninitialised: the camera transform as given.
    EXPECT_EQ(vr->get_transform_for_eye(ARVRInterface::EYE_LEFT, cam), cam);

    ASSERT_TRUE(vr->initialize());
    // The quarter turn about y maps the eye offset (x, 1.85, 0) to (0, 1.85, -x).
    const struct {
        ARVRInterface::Eyes eye;
        float world_scale;
        Vector3 origin;
    } cases[] = {
        {ARVRInterface::EYE_MONO, 1, Vector3(1, 3.85f, 3)},
        {ARVRInterface::EYE_LEFT, 1, Vector3(1, 3.85f, 3.03f)},
        {ARVRInterface::EYE_RIGHT, 1, Vector3(1, 3.85f, 2.97f)},
        {ARVRInterface::EYE_LEFT, 2, Vector3(1, 5.7f, 3.06f)},
    };
    for (const auto &c : cases) {
        server->set_world_scale(c.world_scale);
        const Transform eye = vr->get_transform_for_eye(c.eye, cam);
        expect_vector_near(eye.origin, c.origin);
        expect_basis_near(eye.basis, cam.basis);
    }
}

TEST_F(MobileVRInterfaceTest, EyeProjectionsAreMirroredOffAxisFrusta) {
    // Defaults at unit distance: inner 0.75 and outer 1.0625 widened by (1.8125 * 0.5 * 0.5), the
    // vertical 0.90625 * 1.5; all times z_near 0.5.
    CameraMatrix left_expected, right_expected, mono_expected;
    left_expected.set_frustum(-0.7578125f, 0.6015625f, -0.6796875f, 0.6796875f, 0.5f, 100.0f);
    right_expected.set_frustum(-0.6015625f, 0.7578125f, -0.6796875f, 0.6796875f, 0.5f, 100.0f);
    mono_expected.set_perspective(60, 1, 0.5f, 100.0f);
    const CameraMatrix left = vr->get_projection_for_eye(ARVRInterface::EYE_LEFT, 1, 0.5f, 100.0f);
    const CameraMatrix right = vr->get_projection_for_eye(ARVRInterface::EYE_RIGHT, 1, 0.5f, 100.0f);
    const CameraMatrix mono = vr->get_projection_for_eye(ARVRInterface::EYE_MONO, 1, 0.5f, 100.0f);
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_NEAR(left.matrix[c][r], left_expected.matrix[c][r], 1e-5) << c << "," << r;
            EXPECT_NEAR(right.matrix[c][r], right_expected.matrix[c][r], 1e-5) << c << "," << r;
            EXPECT_NEAR(mono.matrix[c][r], mono_expected.matrix[c][r], 1e-5) << c << "," << r;
        }
    }
    // The left eye sees further left: (r + l) / (r - l) = -0.15625 / 1.359375.
    EXPECT_NEAR(left.matrix[2][0], -0.1149425f, 1e-6);
    EXPECT_NEAR(right.matrix[2][0], 0.1149425f, 1e-6);

    // A wider aspect shortens only the vertical extent.
    const CameraMatrix wide = vr->get_projection_for_eye(ARVRInterface::EYE_LEFT, 2, 0.5f, 100.0f);
    EXPECT_NEAR(wide.matrix[0][0], left.matrix[0][0], 1e-6);
    EXPECT_NEAR(wide.matrix[1][1], 2 * left.matrix[1][1], 1e-5);

    // Empty bounds: refused by the matrix, the identity comes back.
    ReportCounter reports;
    const CameraMatrix flat = vr->get_projection_for_eye(ARVRInterface::EYE_RIGHT, 1, 5.0f, 5.0f);
    EXPECT_EQ(reports.count(), 1);
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(flat.matrix[c][r], c == r ? 1.0f : 0.0f);
        }
    }
}

// Records the lens operations instead of drawing.
class LensRecorder : public Rasterizer {
public:
    struct Call {
        bool screen_current = false;
        RID render_target;
        Rect2 rect;
        float k1 = 0, k2 = 0, oversample = 0;
        Vector2 eye_center;
    };
    Vector<Call> calls;

    RasterizerStorage *get_storage() override { return nullptr; }
    RasterizerCanvas *get_canvas() override { return nullptr; }
    RasterizerScene *get_scene() override { return nullptr; }
    void start_up() override {}
    void frame_begin(double) override {}
    void frame_end(bool) override {}
    void shut_down() override {}
    void set_boot_image(const Color &, bool, bool) override {}
    void make_screen_current() override {
        Call c;
        c.screen_current = true;
        (void)calls.push_back(c);
    }
    void output_lens_distorted(RID p_render_target, const Rect2 &p_screen_rect, float p_k1, float p_k2,
                               const Vector2 &p_eye_center, float p_oversample) override {
        Call c;
        c.render_target = p_render_target;
        c.rect = p_screen_rect;
        c.k1 = p_k1;
        c.k2 = p_k2;
        c.eye_center = p_eye_center;
        c.oversample = p_oversample;
        (void)calls.push_back(c);
    }
};

struct TargetRecord : public RID_Data {};

TEST_F(MobileVRInterfaceTest, CommitsDrawEachEyeIntoItsHalfAroundItsLensCentre) {
    LensRecorder recorder;
    Rasterizer *previous = VisualComponents::rasterizer;
    VisualComponents::rasterizer = &recorder;
    RID_Owner<TargetRecord> owner;
    TargetRecord record;
    const RID target = owner.make_rid(&record);

    const Rect2 screen(0, 0, 1920, 1080);
    vr->commit_for_eye(ARVRInterface::EYE_LEFT, target, screen);
    vr->commit_for_eye(ARVRInterface::EYE_RIGHT, target, screen);
    {
        ReportCounter reports;
        vr->commit_for_eye(ARVRInterface::EYE_LEFT, RID(), screen);
        vr->commit_for_eye(ARVRInterface::EYE_LEFT, target, Rect2());
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"!p_render_target.is_valid()\" is true.");
        EXPECT_EQ(reports.error(1), "Condition \"p_screen_rect == Rect2()\" is true.");
    }
    VisualComponents::rasterizer = previous;

    ASSERT_EQ(recorder.calls.size(), 4); // the refused commits sent nothing
    // (6/2 - 14.5/4) / (14.5/2) for the right eye, its negation for the left.
    const float offset = -0.0862069f;
    const struct {
        Rect2 rect;
        float eye_center_x;
    } expected[] = {{Rect2(0, 0, 960, 1080), -offset}, {Rect2(960, 0, 960, 1080), offset}};
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(recorder.calls[2 * i].screen_current);
        const LensRecorder::Call &out = recorder.calls[2 * i + 1];
        EXPECT_FALSE(out.screen_current);
        EXPECT_EQ(out.render_target, target);
        EXPECT_EQ(out.rect, expected[i].rect);
        EXPECT_NEAR(out.eye_center.x, expected[i].eye_center_x, 1e-6);
        EXPECT_EQ(out.eye_center.y, 0.0f);
        EXPECT_FLOAT_EQ(out.k1, 0.215f);
        EXPECT_FLOAT_EQ(out.k2, 0.215f);
        EXPECT_FLOAT_EQ(out.oversample, 1.5f);
    }
}

TEST_F(MobileVRInterfaceTest, RegistrationAddsOneUninitialisedInstanceToTheServer) {
    register_mobile_vr_types();
    EXPECT_TRUE(ClassDB::can_instance("MobileVRInterface"));
    EXPECT_EQ(ClassDB::get_parent_class("MobileVRInterface"), StringName("ARVRInterface"));
    ASSERT_EQ(server->get_interface_count(), 1);
    const Ref<ARVRInterface> found = server->find_interface("Native mobile");
    ASSERT_TRUE(found.is_valid());
    EXPECT_FALSE(found->is_initialized());
    EXPECT_TRUE(server->get_primary_interface().is_null());
    server->remove_interface(found);
}

} // namespace
