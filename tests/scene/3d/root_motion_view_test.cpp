#include "scene/3d/root_motion_view.h"

#include <gtest/gtest.h>

#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Stands in for the server's storage while alive and records what is drawn through immediates.
class ImmediateRecorder : public RasterizerStorageDummy {
    RasterizerStorage *previous;

public:
    int clears = 0;
    int begins = 0;
    int ends = 0;
    int materials = 0;
    VisualServer::PrimitiveType primitive = VisualServer::PRIMITIVE_MAX;
    std::vector<Vector3> vertices; // since the last clear
    std::vector<Color> colors;     // the colour set before each vertex
    Color last_color;
    bool keep = true; // false: count the vertices only
    size_t vertex_count = 0;

    ImmediateRecorder() : previous(VisualComponents::storage) { VisualComponents::storage = this; }
    ~ImmediateRecorder() override { VisualComponents::storage = previous; }
    ImmediateRecorder(const ImmediateRecorder &) = delete;
    ImmediateRecorder &operator=(const ImmediateRecorder &) = delete;

    void immediate_clear(RID) override {
        clears++;
        vertices.clear();
        colors.clear();
        vertex_count = 0;
    }
    void immediate_begin(RID, VisualServer::PrimitiveType p_primitive, RID) override {
        begins++;
        primitive = p_primitive;
    }
    void immediate_color(RID, const Color &p_color) override { last_color = p_color; }
    void immediate_vertex(RID, const Vector3 &p_vertex) override {
        vertex_count++;
        if (keep) {
            vertices.push_back(p_vertex);
            colors.push_back(last_color);
        }
    }
    void immediate_end(RID) override { ends++; }
    void immediate_set_material(RID, RID) override { materials++; }
};

class RootMotionViewTest : public SceneTreeTest {
protected:
    ImmediateRecorder *recorder = nullptr;
    RootMotionView *view = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        recorder = new ImmediateRecorder;
        view = memnew(RootMotionView);
        view->set_name("View");
        root()->add_child(view);
    }
    void TearDown() override {
        SceneTreeTest::TearDown();
        delete recorder;
    }
    void process() { view->notification(Node::NOTIFICATION_INTERNAL_PROCESS); }
};

TEST_F(RootMotionViewTest, WithoutATreeTheGridIsDrawnOnceAndAfterEachSetter) {
    EXPECT_EQ(recorder->materials, 1);
    process();
    EXPECT_EQ(recorder->clears, 1);
    EXPECT_EQ(recorder->begins, 1);
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(recorder->primitive, VisualServer::PRIMITIVE_LINES);
    // radius 10, cell 1: 11 cells each side, 22 x 22 cells of two segments.
    ASSERT_EQ(recorder->vertices.size(), 22u * 22u * 4u);
    // The first cell's corner lies beyond the radius; cell (0, 0) starts at the centre.
    EXPECT_EQ(recorder->vertices[0], Vector3(-11, 0, -11));
    EXPECT_EQ(recorder->colors[0], Color(0.5, 0.5, 1.0, 0.0));
    const size_t centre = (11 * 22 + 11) * 4;
    EXPECT_EQ(recorder->vertices[centre + 0], Vector3(0, 0, 0));
    EXPECT_EQ(recorder->vertices[centre + 1], Vector3(1, 0, 0));
    EXPECT_EQ(recorder->vertices[centre + 2], Vector3(0, 0, 0));
    EXPECT_EQ(recorder->vertices[centre + 3], Vector3(0, 0, 1));
    EXPECT_EQ(recorder->colors[centre + 0], Color(0.5, 0.5, 1.0, 1.0));
    EXPECT_FLOAT_EQ(recorder->colors[centre + 1].a, 0.9f);
    EXPECT_FLOAT_EQ(recorder->colors[centre + 3].a, 0.9f);

    process(); // no motion, nothing pending
    EXPECT_EQ(recorder->clears, 1);

    view->set_zero_y(false); // shows with the next redraw only
    process();
    EXPECT_EQ(recorder->clears, 1);

    view->set_radius(5);
    process();
    EXPECT_EQ(recorder->clears, 2);
    EXPECT_EQ(recorder->vertices.size(), 12u * 12u * 4u);

    // A path to a node that is no tree draws nothing new either.
    view->set_animation_path(NodePath(".."));
    process();
    process();
    EXPECT_EQ(recorder->clears, 3);

    EXPECT_EQ(view->get_aabb(), AABB(Vector3(-5, 0, -5), Vector3(10, 0.001f, 10)));
}

// Cells each side for radius / cell size + 1, bounded; a cell size of 0 would divide by zero.
TEST_F(RootMotionViewTest, CellSizeAndCellCountAreBounded) {
    struct Case {
        float radius;
        float cell_size;
        float stored_cell_size;
        int half_cells;
        int warnings;
    };
    const Case cases[] = {
        {10, 1, 1, 11, 0},
        {10, 0.5f, 0.5f, 21, 0},
        {0, 1, 1, 1, 0},
        {-1, 1, 1, 0, 0},
        {1e9f, 1, 1, RootMotionView::MAX_HALF_CELLS, 0},
        {10, 0, RootMotionView::MIN_CELL_SIZE, RootMotionView::MAX_HALF_CELLS, 1},
        {10, -2, RootMotionView::MIN_CELL_SIZE, RootMotionView::MAX_HALF_CELLS, 1},
        {0.05f, NAN, RootMotionView::MIN_CELL_SIZE, 6, 1},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        view->set_radius(c.radius);
        view->set_cell_size(c.cell_size);
        EXPECT_EQ(reports.count(), c.warnings) << c.radius << " " << c.cell_size;
        EXPECT_EQ(view->get_cell_size(), c.stored_cell_size) << c.radius << " " << c.cell_size;
        EXPECT_EQ(view->get_half_cell_count(), c.half_cells) << c.radius << " " << c.cell_size;
    }

    // A redraw at the bound stays finite and the wrap stays a number.
    recorder->keep = false;
    view->set_radius(10);
    view->set_cell_size(0);
    process();
    EXPECT_EQ(recorder->vertex_count, size_t(512) * 512 * 4);
    EXPECT_EQ(view->get_grid_transform(), Transform());
}

// A tree whose root motion moves (1.5, 1, -0.5) per second, in steps of 0.5 s.
class RootMotionTreeTest : public RootMotionViewTest {
protected:
    AnimationTree *anim_tree = nullptr;

    void SetUp() override {
        RootMotionViewTest::SetUp();
        Spatial *mover = memnew(Spatial);
        mover->set_name("Mover");
        root()->add_child(mover);
        AnimationPlayer *player = memnew(AnimationPlayer);
        player->set_name("Player");
        root()->add_child(player);
        Ref<Animation> walk(memnew(Animation));
        walk->set_length(1);
        walk->set_loop(true);
        const int track = walk->add_track(Animation::TYPE_TRANSFORM);
        walk->track_set_path(track, NodePath("Mover"));
        (void)walk->transform_track_insert_key(track, 0, Vector3(), Quat(), Vector3(1, 1, 1));
        (void)walk->transform_track_insert_key(track, 1, Vector3(1.5f, 1, -0.5f), Quat(), Vector3(1, 1, 1));
        ASSERT_EQ(player->add_animation("walk", walk), OK);
        anim_tree = memnew(AnimationTree);
        anim_tree->set_name("Tree");
        root()->add_child(anim_tree);
        anim_tree->set_animation_player(NodePath("../Player"));
        Ref<AnimationNodeAnimation> clip(memnew(AnimationNodeAnimation));
        clip->set_animation("walk");
        anim_tree->set_tree_root(clip);
        anim_tree->set_root_motion_track(NodePath("Mover"));
        anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
        anim_tree->set_active(true);
        anim_tree->advance(0);
        view->set_animation_path(NodePath("../Tree"));
    }
};

TEST_F(RootMotionTreeTest, MotionAccumulatesAndWrapsIntoOneCell) {
    struct Case {
        bool zero_y;
        Vector3 after_first;
        Vector3 after_second;
    };
    const Case cases[] = {
        {true, Vector3(0.75f, 0, 0.75f), Vector3(0.5f, 0, 0.5f)},
        {false, Vector3(0.75f, 0.5f, 0.75f), Vector3(0.5f, 1.0f, 0.5f)},
    };
    for (const Case &c : cases) {
        // Back to the start: the accumulated motion lives as long as the view, and the tree keeps
        // its last step's motion until the next step.
        anim_tree->advance(0);
        memdelete(view);
        view = memnew(RootMotionView);
        view->set_zero_y(c.zero_y);
        view->set_animation_path(NodePath("../Tree"));
        root()->add_child(view);
        process(); // no motion: only the pending redraw
        EXPECT_EQ(view->get_grid_transform(), Transform());
        const int clears = recorder->clears;

        anim_tree->advance(0.5f);
        process();
        EXPECT_TRUE(view->get_grid_transform().origin.is_equal_approx(c.after_first)) << c.zero_y;
        anim_tree->advance(0.5f);
        process();
        const Vector3 origin = view->get_grid_transform().origin;
        EXPECT_TRUE(origin.is_equal_approx(c.after_second)) << c.zero_y;
        EXPECT_EQ(recorder->clears, clears + 2);
        // Grid points are drawn through the inverse: the centre moves against the motion.
        EXPECT_TRUE(recorder->vertices[(11 * 22 + 11) * 4].is_equal_approx(-origin)) << c.zero_y;

        // An inactive tree has no motion to show.
        anim_tree->set_active(false);
        process();
        EXPECT_EQ(recorder->clears, clears + 2);
        anim_tree->set_active(true);
    }
}

TEST_F(RootMotionTreeTest, TheViewStepsWithTheTree) {
    EXPECT_TRUE(view->is_processing_internal());
    anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_PHYSICS);
    process();
    EXPECT_FALSE(view->is_processing_internal());
    EXPECT_TRUE(view->is_physics_processing_internal());

    anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
    view->notification(Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
    EXPECT_TRUE(view->is_physics_processing_internal());

    anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_IDLE);
    view->notification(Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
    EXPECT_TRUE(view->is_processing_internal());
    EXPECT_FALSE(view->is_physics_processing_internal());

    // Without a root-motion track the tree is not followed.
    anim_tree->set_root_motion_track(NodePath());
    anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_PHYSICS);
    process();
    EXPECT_TRUE(view->is_processing_internal());
}

} // namespace
