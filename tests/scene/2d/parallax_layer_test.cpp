/*
 * Checks how a parallax layer turns its background's scroll and zoom into its own position, scale
 * and mirror spacing. The fixture puts a background under the tree root; a test adds a layer,
 * drives the background through set_scroll_offset or _camera_moved, then reads the layer back, or
 * the spacing the visual server holds. The placement a layer had before joining must survive its
 * stay, and a layer under another kind of parent must stay where it was put.
 */
#include "scene/2d/parallax_layer.h"

#include <gtest/gtest.h>

#include "scene/2d/parallax_background.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"

namespace {

constexpr float EPS = 1e-3f;

class ParallaxLayerTest : public SceneTreeTest {
protected:
    ParallaxBackground *background = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        background = memnew(ParallaxBackground);
        root()->add_child(background);
    }

    // The mirroring spacing the visual server holds for the layer in the background's canvas.
    Point2 sent_mirroring(const ParallaxLayer *p_layer) const {
        VisualServerCanvas::Canvas *canvas = VisualComponents::canvas->canvas_owner.get(background->get_canvas());
        VisualServerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(p_layer->get_canvas_item());
        // The spacing sits in the canvas's entry for the child, not in the item itself, so the
        // item has to be found among the canvas's children first.
        const int index = canvas->find_item(item);
        EXPECT_NE(index, -1);
        // EXPECT_NE records a failure but does not return, so the index still has to be guarded
        // before it is used.
        return index == -1 ? Point2() : canvas->child_items[index].mirror;
    }
};

} // namespace

TEST_F(ParallaxLayerTest, MirroringWrapsThePositionIntoOneInterval) {
    ParallaxLayer *tiled = memnew(ParallaxLayer);
    background->add_child(tiled);
    tiled->set_mirroring(Vector2(512, 0));
    EXPECT_EQ(sent_mirroring(tiled), Point2(512, 0));
    struct Case {
        float scroll_x;
        float wrapped_x; // in (-512, 0]
    };
    // The wrap takes off whole multiples of 512: 700 - 1024 = -324, 1100 - 1536 = -436, -600 + 512
    // = -88. The open end at -512 is why 512 gives 0.
    const Case cases[] = {{700, -324}, {-100, -100}, {0, 0}, {512, 0}, {1100, -436}, {-600, -88}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scroll_x);
        background->set_scroll_offset(Vector2(c.scroll_x, 33));
        EXPECT_NEAR(tiled->get_position().x, c.wrapped_x, EPS);
        EXPECT_NEAR(tiled->get_position().y, 33, EPS); // no mirroring on y
    }

    // Zoomed twice: the interval and the spacing sent double, 700 - 1024.
    background->_camera_moved(Transform2D(2, 0, 0, 2, 700, 0), Vector2());
    EXPECT_NEAR(tiled->get_position().x, -324, EPS);
    EXPECT_EQ(tiled->get_scale(), Vector2(2, 2));
    EXPECT_EQ(sent_mirroring(tiled), Point2(1024, 0));

    tiled->set_mirroring(Vector2(-10, 20)); // a negative spacing means none
    EXPECT_EQ(tiled->get_mirroring(), Vector2(0, 20));
    // The zoom of 2 from the camera move still applies, so the stored 20 is sent as 40.
    EXPECT_EQ(sent_mirroring(tiled), Point2(0, 40));
}

TEST_F(ParallaxLayerTest, TheAuthoredPlacementIsScaledAndComesBackOnLeaving) {
    ParallaxLayer *placed = memnew(ParallaxLayer);
    placed->set_position(Vector2(5, 7));
    placed->set_scale(Vector2(2, 2));
    placed->set_motion_offset(Vector2(1, 0));
    background->add_child(placed);
    EXPECT_EQ(placed->get_position(), Vector2(5, 7)); // until the next scroll change

    // Zoom 2, origin (100, 0): x = 100 + 1 × 2 + 5 × 2, y = 0 + 7 × 2; scale 2 × 2.
    background->_camera_moved(Transform2D(2, 0, 0, 2, 100, 0), Vector2());
    EXPECT_NEAR(placed->get_position().x, 112, EPS);
    EXPECT_NEAR(placed->get_position().y, 14, EPS);
    EXPECT_EQ(placed->get_scale(), Vector2(4, 4));
    placed->set_motion_offset(Vector2(3, 0)); // re-placed at once: 100 + 6 + 10
    EXPECT_NEAR(placed->get_position().x, 116, EPS);

    background->remove_child(placed);
    EXPECT_EQ(placed->get_position(), Vector2(5, 7));
    EXPECT_EQ(placed->get_scale(), Vector2(2, 2));
    // Once removed, the layer has no parent to free it, so the test does.
    memdelete(placed);
}

TEST_F(ParallaxLayerTest, OutsideABackgroundALayerOnlyStoresAndWarns) {
    Node2D *plain_parent = memnew(Node2D);
    root()->add_child(plain_parent);
    ParallaxLayer *stray = memnew(ParallaxLayer);
    stray->set_position(Vector2(3, 4));
    plain_parent->add_child(stray);
    stray->set_motion_scale(Vector2(0.5, 0.5));
    stray->set_motion_offset(Vector2(10, 10));
    stray->set_mirroring(Vector2(64, 64));
    EXPECT_EQ(stray->get_motion_scale(), Vector2(0.5, 0.5));
    EXPECT_EQ(stray->get_motion_offset(), Vector2(10, 10));
    // The motion offset of 10 is stored but does not reach the position, as no background supplies
    // a scroll.
    EXPECT_EQ(stray->get_position(), Vector2(3, 4));
    EXPECT_FALSE(stray->get_configuration_warning().empty());

    ParallaxLayer *inside = memnew(ParallaxLayer);
    background->add_child(inside);
    EXPECT_TRUE(inside->get_configuration_warning().empty());
}
