/*
 * Checks how a scrolling background places its layers. An offset comes from a camera through
 * _camera_moved or directly from set_scroll_offset. The background turns it into a final offset
 * using its base offset and scale, its limits and, if asked, a compensation for the zoom. A layer
 * then sits at (offset - screen offset) × motion scale + screen offset, the formula behind the
 * worked numbers in the tests. Scrolling takes effect inside the tree; outside it the offset is
 * just stored.
 */
#include "scene/2d/parallax_background.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "scene/2d/camera_2d.h"
#include "scene/2d/parallax_layer.h"
#include "scene/main/viewport.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

constexpr float EPS = 1e-3f;

// A layer that frees other layers as soon as it is moved.
class SiblingFreeingLayer : public ParallaxLayer {
    VXCLASS(SiblingFreeingLayer, ParallaxLayer);

protected:
    void _notification(int p_what) {
        // This notification arrives only if the test has called set_notify_local_transform(true)
        // on the layer.
        if (p_what != NOTIFICATION_LOCAL_TRANSFORM_CHANGED) {
            return;
        }
        std::vector<ParallaxLayer *> freed;
        // The list is emptied before anything is freed, so a further notification finds no victims
        // and cannot delete a layer twice.
        freed.swap(victims);
        for (ParallaxLayer *victim : freed) {
            memdelete(victim);
        }
    }

public:
    // The pointers are not cleared for the test: once this layer has moved, the layers listed here
    // are gone and must not be used.
    std::vector<ParallaxLayer *> victims;
};

Transform2D scaled_view(float p_scale, const Vector2 &p_origin) {
    return Transform2D(p_scale, 0, 0, p_scale, p_origin.x, p_origin.y);
}

// The root viewport shows 1024 × 600.
class ParallaxBackgroundTest : public SceneTreeTest {
protected:
    ParallaxBackground *background = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        // The class registry outlives a single test, so the class is registered only by the first
        // one that needs it.
        if (!ClassDB::class_exists("SiblingFreeingLayer")) {
            ClassDB::register_class<SiblingFreeingLayer>();
        }
        background = memnew(ParallaxBackground);
        root()->add_child(background);
    }

    // Adds a new layer, or the given one if a test needs a subclass. The background becomes its
    // parent and frees it.
    ParallaxLayer *layer(const Vector2 &p_motion_scale, ParallaxLayer *p_layer = nullptr) {
        ParallaxLayer *added = p_layer ? p_layer : memnew(ParallaxLayer);
        added->set_motion_scale(p_motion_scale);
        background->add_child(added);
        return added;
    }
    // Rebuilds the group name from the viewport's id, so it has to match the name the background
    // makes for itself.
    StringName root_camera_group() const { return "__cameras_" + itos(int64_t(root()->get_viewport_rid().get_id())); }
};

} // namespace

TEST_F(ParallaxBackgroundTest, ACameraThatMovesScrollsEachLayerByItsMotionScale) {
    ParallaxLayer *half = layer(Vector2(0.5, 0.5));
    ParallaxLayer *full = layer(Vector2(1, 1));
    ParallaxLayer *still = layer(Vector2(0, 0));

    // Centred on (512, 300): canvas origin (0, 0), screen offset (512, 300).
    Camera2D *camera = memnew(Camera2D);
    camera->set_position(Vector2(512, 300));
    root()->add_child(camera);
    camera->make_current();
    // Making the camera current scrolls the background at once; no frame has run yet.
    EXPECT_EQ(background->get_scroll_offset(), Vector2(0, 0));
    // (0 - 512) × 0.5 + 512 = 256; (0 - 300) × 0.5 + 300 = 150.
    EXPECT_NEAR(half->get_position().x, 256, EPS);
    EXPECT_NEAR(half->get_position().y, 150, EPS);

    camera->set_position(Vector2(612, 300)); // 100 px to the right: canvas origin (-100, 0)
    frame();
    EXPECT_NEAR(background->get_scroll_offset().x, -100, EPS);
    EXPECT_NEAR(half->get_position().x, 206, EPS); // (-100 - 512) × 0.5 + 512: half the move
    EXPECT_NEAR(half->get_position().y, 150, EPS);
    EXPECT_NEAR(full->get_position().x, -100, EPS); // the whole move
    EXPECT_NEAR(full->get_position().y, 0, EPS);
    EXPECT_NEAR(still->get_position().x, 512, EPS); // pinned to the screen offset
    EXPECT_NEAR(still->get_position().y, 300, EPS);
    EXPECT_EQ(half->get_scale(), Vector2(1, 1));
}

TEST_F(ParallaxBackgroundTest, TheCameraTransformGivesTheScrollOffsetAndZoomFactor) {
    EXPECT_EQ(background->get_layer(), -100);
    background->_camera_moved(scaled_view(2, Vector2(100, 50)), Vector2());
    // The zoom factor is the mean of the two axis scales, here 0.5 × 2 + 0.5 × 2 = 2.
    EXPECT_FLOAT_EQ(background->get_scroll_scale(), 2.0f);
    EXPECT_EQ(background->get_scroll_offset(), Vector2(100, 50));
    // A mirrored x axis: 0.5 × 1 + 0.5 × (-1) × 1.
    background->_camera_moved(Transform2D(-1, 0, 0, 1, 0, 0), Vector2());
    EXPECT_FLOAT_EQ(background->get_scroll_scale(), 0.0f);

    // Base offset and scale: (10 + 100 × 0.5, 20 + 100 × 2).
    background->set_scroll_base_offset(Vector2(10, 20));
    background->set_scroll_base_scale(Vector2(0.5, 2));
    background->set_scroll_offset(Vector2(100, 100));
    EXPECT_EQ(background->get_final_offset(), Vector2(60, 220));
}

TEST_F(ParallaxBackgroundTest, LimitsKeepTheViewInsideOnLimitedAxesOnly) {
    ParallaxLayer *follower = layer(Vector2(1, 1));
    background->set_limit_begin(Vector2(0, 0));
    background->set_limit_end(Vector2(3000, 0)); // y: begin == end, not limited
    // The view's left edge lies at minus the offset, so a scroll of -1000 shows x from 1000 to
    // 2024. The limits are compared with these edges, not with the offset itself.
    struct Case {
        Vector2 scroll;
        Vector2 final_offset;
    };
    const Case cases[] = {
        {Vector2(100, 77), Vector2(0, 77)},          // the view's left edge at -100: held at 0
        {Vector2(-1000, -5), Vector2(-1000, -5)},    // 1000 to 2024: inside
        {Vector2(-2500, 0), Vector2(-1976, 0)},      // right edge 3524: held at -(3000 - 1024)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scroll.x);
        background->set_scroll_offset(c.scroll);
        // Limits act on the final offset and on the layers placed from it, while the scroll offset
        // keeps the given value for the next calculation.
        EXPECT_EQ(background->get_final_offset(), c.final_offset);
        EXPECT_EQ(follower->get_position(), c.final_offset);
        EXPECT_EQ(background->get_scroll_offset(), c.scroll); // kept as given
    }
}

TEST_F(ParallaxBackgroundTest, IgnoringTheCameraZoomCompensatesTheOffsetAndKeepsScaleOne) {
    ParallaxLayer *follower = layer(Vector2(1, 1));
    background->set_ignore_camera_zoom(true);
    EXPECT_EQ(follower->get_position(), Vector2()); // stored only
    background->_camera_moved(scaled_view(2, Vector2(100, 100)), Vector2(320, 180));
    // ((100 + 320) / 2, (100 + 180) / 2).
    EXPECT_NEAR(follower->get_position().x, 210, EPS);
    EXPECT_NEAR(follower->get_position().y, 140, EPS);
    EXPECT_EQ(follower->get_scale(), Vector2(1, 1));

    // A motion setter places the layer the same way: (210 - 320) × 0.5 + 320, (140 - 180) × 0.5 + 180.
    follower->set_motion_scale(Vector2(0.5, 0.5));
    EXPECT_NEAR(follower->get_position().x, 265, EPS);
    EXPECT_NEAR(follower->get_position().y, 160, EPS);
    EXPECT_EQ(follower->get_scale(), Vector2(1, 1));

    // Switching the flag moves no layer by itself, so the motion setter on the next line is what
    // places the layer with the zoom applied again.
    background->set_ignore_camera_zoom(false);
    follower->set_motion_scale(Vector2(1, 1));
    EXPECT_NEAR(follower->get_position().x, 100, EPS); // (100 - 320) × 1 + 320
    EXPECT_EQ(follower->get_scale(), Vector2(2, 2));
}

TEST_F(ParallaxBackgroundTest, AZeroZoomFactorLeavesLayersFinite) {
    // A camera mirrored on one axis gives a zoom factor of 0, which neither the compensation
    // nor the mirroring wrap can divide by.
    ParallaxLayer *mirrored = layer(Vector2(1, 1));
    // Mirroring applies to x alone; a y of 0 means no wrapping on that axis.
    mirrored->set_mirroring(Vector2(512, 0));
    for (bool ignore_zoom : {false, true}) {
        SCOPED_TRACE(ignore_zoom);
        background->set_ignore_camera_zoom(ignore_zoom);
        // The axis scales 1 and -1 cancel out, 0.5 × 1 - 0.5 × 1 = 0, which gives the zoom factor
        // of 0 tested here.
        background->_camera_moved(Transform2D(-1, 0, 0, 1, 50, 0), Vector2(10, 0));
        // (50 - 10) × 1 + 10 = 50: left unwrapped at zoom 0; with the zoom ignored (offset
        // uncompensated, zoom 1) wrapped into (-512, 0].
        EXPECT_NEAR(mirrored->get_position().x, ignore_zoom ? 50 - 512 : 50, EPS);
        EXPECT_TRUE(std::isfinite(mirrored->get_position().y));
        EXPECT_TRUE(std::isfinite(mirrored->get_scale().x));
    }
}

TEST_F(ParallaxBackgroundTest, JoinsTheCameraGroupOfItsViewportAndLeavesItByName) {
    const StringName group = root_camera_group();
    EXPECT_TRUE(background->is_in_group(group));
    EXPECT_EQ(background->get_camera_group(), group);

    Viewport *other = memnew(Viewport);
    root()->add_child(other);
    background->set_custom_viewport(other); // the canvas moves; the group stays until exit
    // If the viewport had stayed the same, the group check after the removal would prove nothing.
    ASSERT_NE(background->get_viewport_rid(), root()->get_viewport_rid());
    root()->remove_child(background);
    // The name recorded on entering is used for leaving. A name built from the current viewport
    // would miss the group that was joined.
    EXPECT_FALSE(background->is_in_group(group));

    // Outside the tree a move is stored and scrolls nothing.
    ParallaxLayer *follower = memnew(ParallaxLayer);
    background->add_child(follower);
    background->_camera_moved(scaled_view(1, Vector2(40, 0)), Vector2());
    EXPECT_EQ(background->get_scroll_offset(), Vector2(40, 0));
    EXPECT_EQ(follower->get_position(), Vector2());
    // The background was taken off root(), so the test frees it, and its layer with it. The member
    // is then cleared so that no dangling pointer remains.
    memdelete(background);
    background = nullptr;
}

TEST_F(ParallaxBackgroundTest, LayersFreedByAnotherLayerDuringAScrollAreSkipped) {
    ParallaxLayer *before = layer(Vector2(1, 1));
    SiblingFreeingLayer *freer = memnew(SiblingFreeingLayer);
    freer->set_notify_local_transform(true);
    layer(Vector2(1, 1), freer);
    ParallaxLayer *after = layer(Vector2(1, 1));
    ParallaxLayer *last = layer(Vector2(1, 1));
    // Set once the four layers have been added, so the placing done while adding them frees
    // nothing. The child order is before, freer, after, last.
    freer->victims = {before, after}; // one already placed, one still to come
    ReportCounter reports;
    // The scroll places before, then freer, whose notification deletes before and after while the
    // background is still going through its layers.
    background->set_scroll_offset(Vector2(30, 0));
    EXPECT_EQ(reports.count(), 0);
    // Four layers were added and two freed, so freer and last remain.
    ASSERT_EQ(background->get_child_count(), 2);
    EXPECT_EQ(freer->get_position(), Vector2(30, 0));
    EXPECT_EQ(last->get_position(), Vector2(30, 0)); // not skipped by the shifted indices
}
