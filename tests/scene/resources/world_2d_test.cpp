/*
 * Exercises the 2D world's index that tells notifiers when a viewport starts or stops seeing them.
 * The fixture builds a fresh world for each test, and the tests feed viewport and notifier
 * rectangles straight into its index. Adding or moving a rectangle only records it;
 * `_update_visibility()` then runs the pass that changes what `is_on_screen()` returns. The last
 * test connects an object to the notifiers' signals so that the index is changed while such a pass
 * is running.
 */
#include "scene/resources/world_2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/config/project_settings.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Cell = World2DNotifierIndex::CellCoord;

Cell cell(int p_x, int p_y) {
    Cell c;
    c.x = p_x;
    c.y = p_y;
    return c;
}

// Acts from inside a notifier's signal: removes another notifier, or a viewport, from the index.
class IndexMeddler : public Object {
    VXCLASS(IndexMeddler, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("on_entered", &IndexMeddler::on_entered); }

public:
    World2DNotifierIndex *index = nullptr;
    VisibilityNotifier2D *remove_notifier = nullptr;
    Viewport *remove_viewport = nullptr;
    // Can run more than once in a pass, so each removal first asks whether the target is still
    // indexed. Without that check a second call would remove an unknown notifier, which the index
    // reports as an error. The argument is unused; the connections bind an empty Variant to fill
    // it.
    void on_entered(Object *) {
        event_log().add("entered");
        if (remove_notifier && index->has_notifier(remove_notifier)) {
            index->_notifier_remove(remove_notifier);
        }
        if (remove_viewport && index->has_viewport(remove_viewport)) {
            index->_remove_viewport(remove_viewport);
        }
    }
};

class World2DTest : public ::testing::Test {
protected:
    Ref<World2D> world;
    // Borrowed from `world`, so it must not be used once TearDown has dropped the reference.
    World2DNotifierIndex *index = nullptr;
    Vector<Object *> owned;

    void SetUp() override {
        // SetUp runs before each test but the class registry outlives them, so registration
        // happens only the first time. Registering also binds `on_entered`, which lets signals
        // connect to it by name.
        if (!ClassDB::class_exists("IndexMeddler")) {
            ClassDB::register_class<IndexMeddler>();
        }
        world.instance();
        index = world->get_notifier_index();
        event_log().clear();
    }
    void TearDown() override {
        world.unref(); // before the notifiers and viewports it points to
        for (int i = 0; i < owned.size(); i++) {
            memdelete(owned[i]);
        }
    }
    // The object stays alive until TearDown even if a test takes it out of the index, so its state
    // can still be checked afterwards. Tests must not delete it themselves.
    template <class T> T *make() {
        T *object = memnew(T);
        owned.push_back(object);
        return object;
    }
};

TEST_F(World2DTest, WorldOwnsItsServerObjectsAndDefinesItsSettings) {
    Ref<World2D> other;
    other.instance();
    EXPECT_TRUE(world->get_space().is_valid());
    EXPECT_NE(world->get_space(), other->get_space());
    EXPECT_NE(world->get_canvas(), other->get_canvas());
    EXPECT_NE(world->get_notifier_index(), other->get_notifier_index());
    Physics2DServer *ps = Physics2DServer::get_singleton();
    // The space's own RID is passed where an area is expected, to read the space's default
    // gravity. The cast drops the fraction, so any value from 98 up to but not including 99
    // passes.
    EXPECT_EQ(int(ps->area_get_param(world->get_space(), Physics2DServer::AREA_PARAM_GRAVITY)), 98);
    EXPECT_TRUE(ProjectSettings::get_singleton()->has_setting("world/2d/cell_size"));
    EXPECT_EQ(index->get_cell_size(), 100);
    EXPECT_NE(world->get_direct_space_state(), nullptr);
}

TEST_F(World2DTest, CellRangesIncludeTheirEndAndTruncateTowardZero) {
    VisibilityNotifier2D *a = make<VisibilityNotifier2D>();
    VisibilityNotifier2D *b = make<VisibilityNotifier2D>();
    // With a cell size of 100, the edges 0 and 100 divide to cells 0 and 1 on each axis, giving 2
    // x 2 cells.
    index->_notifier_add(a, Rect2(0, 0, 100, 100)); // four cells: the range includes its end
    EXPECT_EQ(index->get_cell_count(), 4);
    EXPECT_EQ(index->cell_notifier_count(cell(1, 1), a), 1);
    // -50 / 100 and -40 / 100 both truncate to 0, so b shares the existing cell (0, 0) and the
    // total stays at 4. Rounding down would have made a new cell at (-1, -1).
    index->_notifier_add(b, Rect2(-50, -50, 10, 10)); // cell 0 spans -100 .. 100
    EXPECT_EQ(index->get_cell_count(), 4);
    EXPECT_EQ(index->cell_notifier_count(cell(0, 0), b), 1);
    // The edges 10 and 110 still divide to cells 0 and 1.
    index->_notifier_update(a, Rect2(10, 10, 100, 100)); // same cells: kept, counts back to 1
    EXPECT_EQ(index->cell_notifier_count(cell(0, 0), a), 1);
    index->_notifier_remove(a);
    index->_notifier_remove(b);
    // A cell goes away with its last notifier, so removing both leaves none.
    EXPECT_EQ(index->get_cell_count(), 0);

    ReportCounter reports;
    index->_notifier_remove(a);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!E\" is true.");
}

TEST_F(World2DTest, PassEntersThenExitsPerViewport) {
    Viewport *vp = make<Viewport>();
    VisibilityNotifier2D *n = make<VisibilityNotifier2D>();
    index->_add_viewport(vp, Rect2());
    index->_update_viewport(vp, Rect2(0, 0, 1024, 600));
    // Lands in cell (5, 3), inside the view's cells 0..10 by 0..6, yet nothing changes until the
    // pass runs.
    index->_notifier_add(n, Rect2(500, 300, 20, 20));
    EXPECT_FALSE(n->is_on_screen());
    index->_update_visibility();
    EXPECT_TRUE(n->is_on_screen());
    EXPECT_TRUE(index->sees(vp, n));
    const uint64_t pass = index->get_pass();
    index->_update_visibility(); // nothing changed: no pass at all
    EXPECT_EQ(index->get_pass(), pass);

    // 5000 / 100 is column 50, well past the view's last column, 10.
    index->_notifier_update(n, Rect2(5000, 300, 20, 20)); // moved away: told at the next pass
    EXPECT_TRUE(n->is_on_screen());
    index->_update_visibility();
    EXPECT_FALSE(n->is_on_screen());
    // Brings the notifier back into view, so that removing the viewport has an exit to deliver.
    index->_notifier_update(n, Rect2(10, 10, 5, 5));
    index->_update_visibility();
    index->_remove_viewport(vp); // removal tells the notifier at once
    EXPECT_FALSE(n->is_on_screen());
    index->_notifier_remove(n);
}

TEST_F(World2DTest, BadCellSizesAndRectanglesCannotBreakTheIndex) {
    index->set_cell_size(0); // would divide by zero
    EXPECT_EQ(index->get_cell_size(), 1);
    index->set_cell_size(-5);
    EXPECT_EQ(index->get_cell_size(), 1);
    // Restores the size that the cell figures below depend on.
    index->set_cell_size(100);

    VisibilityNotifier2D *huge = make<VisibilityNotifier2D>();
    VisibilityNotifier2D *bad = make<VisibilityNotifier2D>();
    index->_notifier_add(huge, Rect2(-1e9, -1e9, 2e9, 2e9)); // 4e14 cells: none are made
    EXPECT_EQ(index->get_cell_count(), 0);
    ReportCounter reports;
    // A NaN or infinite rectangle is reported and refused, one report for each call, and the
    // notifier is left out of the index.
    index->_notifier_add(bad, Rect2(NAN, 0, 10, 10));
    index->_notifier_add(bad, Rect2(0, 0, INFINITY, 10));
    EXPECT_EQ(reports.count(), 2);
    EXPECT_FALSE(index->has_notifier(bad));

    // A view one cell wide and a billion tall: the pass walks the existing cells, not the view.
    Viewport *vp = make<Viewport>();
    index->_add_viewport(vp, Rect2());
    // Covers column 0 and rows -5000000 to 5000000, about ten million cells if the view itself
    // were walked.
    index->_update_viewport(vp, Rect2(0, -5e8, 10, 1e9));
    index->_update_visibility();
    EXPECT_TRUE(huge->is_on_screen()); // the kept-aside rectangle is still seen
    index->_notifier_update(huge, Rect2(3e9, 3e9, 10, 10)); // beyond the 32-bit range: saturated
    index->_update_visibility();
    EXPECT_FALSE(huge->is_on_screen());
    index->_remove_viewport(vp);
    index->_notifier_remove(huge);
}

TEST_F(World2DTest, HandlersMayRemoveNotifiersAndViewportsDuringAPass) {
    Viewport *vp = make<Viewport>();
    Viewport *second = make<Viewport>();
    VisibilityNotifier2D *a = make<VisibilityNotifier2D>();
    VisibilityNotifier2D *b = make<VisibilityNotifier2D>();
    IndexMeddler *meddler = make<IndexMeddler>();
    meddler->index = index;
    index->_add_viewport(vp, Rect2(0, 0, 1000, 1000));
    index->_add_viewport(second, Rect2(0, 0, 1000, 1000));
    // Both notifiers fall in cell (0, 0), within both viewports, so one pass reaches the two of
    // them.
    index->_notifier_add(a, Rect2(10, 10, 5, 5));
    index->_notifier_add(b, Rect2(20, 20, 5, 5));
    // Whichever enters first removes the other notifier and both viewports.
    meddler->remove_notifier = nullptr;
    (void)a->connect("screen_entered", meddler, "on_entered", varray(Variant()));
    (void)b->connect("screen_entered", meddler, "on_entered", varray(Variant()));
    meddler->remove_viewport = second;
    index->_update_visibility();
    // One viewport was removed from inside the pass; the other still saw both.
    EXPECT_TRUE(index->has_viewport(vp));
    EXPECT_FALSE(index->has_viewport(second));
    EXPECT_TRUE(index->sees(vp, a) || index->sees(vp, b));

    meddler->remove_viewport = nullptr;
    meddler->remove_notifier = b;
    // With `second` already gone, dropping `vp` takes both notifiers off screen. Adding it again
    // makes the next pass emit `screen_entered` once more.
    index->_remove_viewport(vp);
    index->_add_viewport(vp, Rect2(0, 0, 1000, 1000));
    event_log().clear();
    index->_update_visibility(); // a's entry removes b before b's turn: b is not called
    EXPECT_FALSE(index->has_notifier(b));
    EXPECT_FALSE(b->is_on_screen());
    // Only a is left to remove: b went during the pass, and removing it again would be reported as
    // an error.
    index->_remove_viewport(vp);
    index->_notifier_remove(a);
}

} // namespace
