/*
 * Checks how style boxes resolve margins, report their drawing area and turn a rectangle into
 * canvas commands. Plain tests set properties and read them back, directly or by property name,
 * and capture error reports. Drawing tests use a fixture that makes a canvas item, draws the box
 * into it and reads the new command from the server's own item, so exact geometry can be compared.
 * Polygon meshes hold one or more rings in a row, each storing its points in pairs with the inner
 * layer at even and the outer at odd indices; the expected offsets rest on that.
 */
#include "scene/resources/style_box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/io/resource_format_binary.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A style that needs 3 pixels on every side, like a flat box with a 3-pixel border.
class BorderedStyle : public StyleBox {
    VXCLASS(BorderedStyle, StyleBox);

protected:
    // The fallback that get_margin() uses when the margin set for a side is negative.
    float get_style_margin(Margin) const override { return 3; }

public:
    void draw(RID, const Rect2 &) const override {}
};

TEST(StyleBoxTest, EmptyBoxHonoursOnlyExplicitMargins) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    EXPECT_EQ(box->get_minimum_size(), Size2(0, 0));
    EXPECT_EQ(box->get_offset(), Point2(0, 0));
    for (int side = 0; side < 4; side++) {
        // -1 marks a side with no margin of its own. The empty box has a style margin of 0, which
        // is why its minimum size above is 0 and not negative.
        EXPECT_EQ(box->get_default_margin(Margin(side)), -1);
    }
    box->set_default_margin(MARGIN_LEFT, 4);
    box->set_default_margin(MARGIN_TOP, 2);
    // Opposite sides add up: 4 + 0 across and 2 + 0 down. The offset takes just the left and top
    // margins.
    EXPECT_EQ(box->get_minimum_size(), Size2(4, 2));
    EXPECT_EQ(box->get_offset(), Point2(4, 2));
    // The point lies far outside the rect and still passes: the default mask test does not look at
    // the position.
    EXPECT_TRUE(box->test_mask(Point2(-100, -100), Rect2(0, 0, 1, 1)));
    EXPECT_EQ(box->get_draw_rect(Rect2(1, 2, 3, 4)), Rect2(1, 2, 3, 4));
}

TEST(StyleBoxTest, BinarySaverOffersTheStyleBoxExtensionFirst) {
    Ref<StyleBoxFlat> box;
    box.instance();
    EXPECT_EQ(box->get_base_extension(), "stylebox");
    ResourceFormatSaverBinary saver;
    List<String> extensions;
    saver.get_recognized_extensions(box, &extensions);
    ASSERT_EQ(extensions.size(), 2);
    EXPECT_EQ(extensions.front()->get(), "stylebox");
    EXPECT_EQ(extensions.back()->get(), "res");
}

TEST(StyleBoxTest, ZeroIsExplicitAndAnyNegativeMeansTheStyleMargin) {
    Ref<BorderedStyle> box(memnew(BorderedStyle));
    EXPECT_EQ(box->get_margin(MARGIN_LEFT), 3);
    box->set_default_margin(MARGIN_LEFT, 0);
    // Any value below 0 falls back to the style margin, not just -1, yet the getter must still
    // return the number as it was stored.
    box->set_default_margin(MARGIN_RIGHT, -0.5f);
    EXPECT_EQ(box->get_margin(MARGIN_LEFT), 0);
    EXPECT_EQ(box->get_margin(MARGIN_RIGHT), 3);
    EXPECT_EQ(box->get_default_margin(MARGIN_RIGHT), -0.5f);
    // Left 0 + right 3 = 3 across; top 3 + bottom 3 = 6 down.
    EXPECT_EQ(box->get_minimum_size(), Size2(3, 6));
}

TEST(StyleBoxTest, BadSidesAreReportedAndChangeNothing) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    ReportCounter reports;
    // 4 is the first index past the four sides and -1, used next, the last one before them, so
    // both ends of the range are tried.
    EXPECT_EQ(box->get_margin(Margin(4)), 0);
    box->set_default_margin(Margin(-1), 5);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index (int)p_margin = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.last().file, "scene/resources/style_box.cpp");
    EXPECT_EQ(box->get_minimum_size(), Size2(0, 0));
}

TEST(StyleBoxTest, EverySetEmitsChangedAndPropertiesAreIndexed) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    SignalLogger *logger = memnew(SignalLogger);
    event_log().clear();
    logger->watch(box.ptr(), "changed", "box");
    box->set_default_margin(MARGIN_TOP, 7);
    // Setting the same value again still sends the signal; the setter does not compare with the
    // old value.
    box->set_default_margin(MARGIN_TOP, 7);
    EXPECT_EQ(event_log().filtered("box").size(), 2u);
    // The suffix of the property name selects the side, so it must match the order of the Margin
    // enum. The integer 9 is converted to the float margin.
    box->set("content_margin_right", 9);
    EXPECT_EQ(box->get_default_margin(MARGIN_RIGHT), 9);
    EXPECT_EQ(box->get("content_margin_top"), Variant(7.0));
    memdelete(logger);

    EXPECT_FALSE(ClassDB::can_instance("StyleBox"));
    EXPECT_TRUE(box->is_class("StyleBox"));
    EXPECT_TRUE(box->is_class("Resource"));
}

} // namespace

namespace {

TEST(StyleBoxFlatTest, DefaultsClampsAndBorderMargins) {
    Ref<StyleBoxFlat> box;
    box.instance();
    EXPECT_EQ(box->get_bg_color(), Color(0.6f, 0.6f, 0.6f, 1));
    EXPECT_EQ(box->get_minimum_size(), Size2(0, 0));
    box->set_border_width_all(3);
    EXPECT_EQ(box->get_border_width(MARGIN_TOP), 3);
    EXPECT_EQ(box->get_margin(MARGIN_TOP), 3.0f);
    EXPECT_EQ(box->get_minimum_size(), Size2(6, 6));
    // An explicit 0 wins over the border width of 3, which would otherwise be the margin.
    box->set_default_margin(MARGIN_LEFT, 0);
    EXPECT_EQ(box->get_margin(MARGIN_LEFT), 0);

    // Detail is clamped to 1..20; the pairs try both limits, a value beyond each and one in
    // between.
    const struct {
        int in;
        int out;
    } details[] = {{0, 1}, {50, 20}, {20, 20}, {-3, 1}, {5, 5}};
    for (const auto &c : details) {
        box->set_corner_detail(c.in);
        EXPECT_EQ(box->get_corner_detail(), c.out) << c.in;
    }
    // The fade size is clamped to 0.01..10, so it can never become 0.
    box->set_aa_size(0);
    EXPECT_EQ(box->get_aa_size(), 0.01f);
    box->set_aa_size(12.5f);
    EXPECT_EQ(box->get_aa_size(), 10.0f);
    box->set_shadow_size(-4);
    // The shadow size, unlike the two settings above, is stored without a clamp, negative values
    // included.
    EXPECT_EQ(box->get_shadow_size(), -4);

    box->set_border_width(MARGIN_LEFT, 5);
    box->set_border_width(MARGIN_TOP, 2);
    box->set_border_width(MARGIN_RIGHT, 7);
    box->set_border_width(MARGIN_BOTTOM, 3);
    // The smallest of 5, 2, 7 and 3.
    EXPECT_EQ(box->get_border_width_min(), 2);
    // The order is top left, top right, bottom right, bottom left, so 3 lands at the bottom right
    // and 4 at the bottom left.
    box->set_corner_radius_individual(1, 2, 3, 4);
    EXPECT_EQ(box->get_corner_radius(CORNER_BOTTOM_RIGHT), 3);
    EXPECT_EQ(box->get("corner_radius_bottom_left"), Variant(4));

    ReportCounter reports;
    // A bad side or corner changes nothing in a setter and gives 0 from a getter, with one report
    // per call.
    box->set_border_width(Margin(4), 1);
    EXPECT_EQ(box->get_corner_radius(Corner(-1)), 0);
    EXPECT_EQ(box->get_expand_margin_size(Margin(9)), 0);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index (int)p_margin = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.error(1), "Index (int)p_corner = -1 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.last().function, "get_expand_margin_size");
    EXPECT_EQ(box->get_border_width(MARGIN_TOP), 2);
}

TEST(StyleBoxFlatTest, EveryIntegerWidthAndRadiusReadsBackUnchanged) {
    // A float holds neither 16777217 nor INT32_MAX: it rounds them, the top one past any int.
    Ref<StyleBoxFlat> box;
    box.instance();
    // The two negative values show that widths and radii are also stored without a lower limit;
    // fitting them is left to drawing.
    for (const int value : {16777217, INT32_MAX, INT32_MIN, -7}) {
        SCOPED_TRACE(value);
        box->set("border_width_left", value);
        box->set("corner_radius_top_right", value);
        EXPECT_EQ(box->get("border_width_left"), Variant(value));
        EXPECT_EQ(box->get("corner_radius_top_right"), Variant(value));
        // The setters for all four sides or corners must keep integers whole as well, so they are
        // tried apart from the property route.
        box->set_border_width_all(value);
        EXPECT_EQ(box->get_border_width_min(), value);
        box->set_corner_radius_all(value);
        EXPECT_EQ(box->get_corner_radius(CORNER_BOTTOM_LEFT), value);
    }
}

TEST(StyleBoxFlatTest, DrawRectHoldsExpandMarginsAndShadow) {
    Ref<StyleBoxFlat> box;
    box.instance();
    // The order is left, top, right, bottom: x = 10 - 1, y = 10 - 2, width = 20 + 1 + 3, height =
    // 20 + 2 + 4.
    box->set_expand_margin_individual(1, 2, 3, 4);
    EXPECT_EQ(box->get_draw_rect(Rect2(10, 10, 20, 20)), Rect2(9, 8, 24, 26));
    // The shadow starts from the grown rect, gains 2 on each side and then moves by the offset:
    // (9, 8, 24, 26) becomes (7, 6, 28, 30), then (12, 6, 28, 30).
    box->set_shadow_size(2);
    box->set_shadow_offset(Vector2(5, 0));
    // Grown rect (9, 8, 24, 26); shadow (12, 6, 28, 30); enclosing both: (9, 6) to (40, 36).
    EXPECT_EQ(box->get_draw_rect(Rect2(10, 10, 20, 20)), Rect2(9, 6, 31, 30));
}

// Draws a flat box into a canvas item of its own and hands back the one command it made (or none).
class FlatDrawTest : public ::testing::Test {
protected:
    // Owned by the fixture: made in SetUp and freed in TearDown, along with the commands drawn
    // into it.
    RID item;
    Ref<StyleBoxFlat> box;
    void SetUp() override {
        item = VisualServer::get_singleton()->canvas_item_create();
        box.instance();
    }
    void TearDown() override { VisualServer::get_singleton()->free(item); }
    int command_count() const { return VisualComponents::canvas->canvas_item_owner.get(item)->commands.size(); }
    // Commands pile up in the item, so a second draw in one test is told apart by the count taken
    // before it. The returned pointer belongs to the item and must not be used after TearDown.
    const RasterizerCanvas::Item::CommandPolygon *draw(const Rect2 &p_rect) {
        const int before = command_count();
        box->draw(item, p_rect);
        if (command_count() == before) {
            return nullptr;
        }
        EXPECT_EQ(command_count(), before + 1); // one command whatever the rings
        const RasterizerCanvas::Item::Command *c =
            VisualComponents::canvas->canvas_item_owner.get(item)->commands[command_count() - 1];
        EXPECT_EQ(c->type, RasterizerCanvas::Item::Command::TYPE_POLYGON);
        // The cast is valid only for a command of the polygon type, which is why the type is
        // checked first.
        return static_cast<const RasterizerCanvas::Item::CommandPolygon *>(c);
    }
    static std::vector<int> indices(const RasterizerCanvas::Item::CommandPolygon *p_mesh, int p_from, int p_count) {
        std::vector<int> out;
        for (int i = p_from; i < p_from + p_count; i++) {
            out.push_back(p_mesh->indices[i]);
        }
        return out;
    }
    // The bounds of the points p_from .. p_from + p_count - 1.
    static Rect2 bounds(const RasterizerCanvas::Item::CommandPolygon *p_mesh, int p_from, int p_count) {
        // Starting from the first point instead of an empty rect keeps the origin out of bounds
        // that do not contain it.
        Rect2 r(p_mesh->points[p_from], Size2());
        for (int i = p_from; i < p_from + p_count; i++) {
            r.expand_to(p_mesh->points[i]);
        }
        return r;
    }
};

TEST_F(FlatDrawTest, NewBoxIsOneSharpFilledRing) {
    const auto *mesh = draw(Rect2(0, 0, 100, 50));
    ASSERT_NE(mesh, nullptr);
    // Four corners, two steps per corner and two layers give 4 * 2 * 2 = 16 points.
    ASSERT_EQ(mesh->points.size(), 16);
    ASSERT_EQ(mesh->colors.size(), 16);
    ASSERT_EQ(mesh->uvs.size(), 16);
    // The ring takes three indices per point, 16 * 3 = 48, and the filled interior adds 8
    // triangles, or 24 indices.
    ASSERT_EQ(mesh->indices.size(), 48 + 24);
    const Vector2 corners[4] = {Vector2(0, 0), Vector2(100, 0), Vector2(100, 50), Vector2(0, 50)};
    const Vector2 uv_corners[4] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(mesh->points[i], corners[i / 4]) << i; // two steps of two layers per corner
        EXPECT_EQ(mesh->uvs[i], uv_corners[i / 4]) << i;
        EXPECT_EQ(mesh->colors[i], Color(0.6f, 0.6f, 0.6f, 1)) << i;
    }
    EXPECT_EQ(indices(mesh, 0, 6), (std::vector<int>{0, 2, 1, 1, 3, 2}));
    // The last triangle joins the end of the ring to its start, so indices wrap from 15 to 1 and
    // 0.
    EXPECT_EQ(indices(mesh, 45, 3), (std::vector<int>{15, 1, 0}));
    // The interior uses inner-layer points alone, hence even indices. The last two triangles
    // repeat index 6 and so cover no area.
    EXPECT_EQ(indices(mesh, 48, 24), (std::vector<int>{0, 12, 2, 0, 14, 12, 2, 10, 4, 2, 12, 10, 4, 8, 6, 4, 10, 8,
                                                        6, 6, 8, 6, 8, 6}));
    EXPECT_FALSE(mesh->antialiased);
    EXPECT_EQ(mesh->texture, RID());
}

TEST_F(FlatDrawTest, NothingToDrawOrAnEmptyRectAddsNothing) {
    box->set_draw_center(false);
    // With no centre, border or shadow there is no ring at all, and the box must not add an empty
    // command.
    EXPECT_EQ(draw(Rect2(0, 0, 100, 50)), nullptr);
    box->set_draw_center(true);
    box->set_shadow_size(4);
    // A rect of width 0 draws nothing even though the centre and a shadow are switched on.
    EXPECT_EQ(draw(Rect2(10, 10, 0, 50)), nullptr);
    box->set_expand_margin_size(MARGIN_LEFT, 2);
    box->set_expand_margin_size(MARGIN_RIGHT, 2);
    box->set_shadow_size(0);
    // The expand margins count before the rect is judged empty: 0 + 2 + 2 = 4 wide, starting at 10
    // - 2 = 8.
    const auto *mesh = draw(Rect2(10, 10, 0, 50));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(bounds(mesh, 0, mesh->points.size()), Rect2(8, 10, 4, 50));
}

TEST_F(FlatDrawTest, RoundedCornersAddAnAntiAliasedFade) {
    box->set_corner_radius_all(10);
    const auto *mesh = draw(Rect2(0, 0, 100, 50));
    ASSERT_NE(mesh, nullptr);
    // The filled centre and the fade ring, 8 x (8 + 1) points each.
    ASSERT_EQ(mesh->points.size(), 144);
    // The filled centre has 72 * 3 = 216 ring indices plus 108 for its interior; the fade is a
    // bare ring of 216.
    EXPECT_EQ(mesh->indices.size(), (216 + 108) + 216);
    EXPECT_EQ(bounds(mesh, 0, 72), Rect2(0, 0, 100, 50));
    const Rect2 fade = bounds(mesh, 72, 72);
    // The fade reaches 0.625, the default size, beyond each side: 100 + 2 * 0.625 = 101.25.
    EXPECT_NEAR(fade.position.x, -0.625f, 1e-4f);
    EXPECT_NEAR(fade.size.x, 101.25f, 1e-4f);
    EXPECT_EQ(mesh->colors[72], Color(0.6f, 0.6f, 0.6f, 1)); // inner layer
    EXPECT_EQ(mesh->colors[73], Color(0.6f, 0.6f, 0.6f, 0)); // outer layer fades out
    // UVs span the style rect grown by the fade.
    EXPECT_NEAR(mesh->uvs[73].x, 0, 1e-5f);
}

TEST_F(FlatDrawTest, RadiiAndBordersAreFittedToTheBox) {
    // The two left radii share a height of 50 but ask for 200 together, so both shrink by 50 /
    // 200: 100 becomes 25.
    box->set_corner_radius(CORNER_TOP_LEFT, 100);
    box->set_corner_radius(CORNER_BOTTOM_LEFT, 100);
    // Without the fade there is a single ring of 72 points, so the indices below refer to the
    // filled box itself.
    box->set_anti_aliased(false);
    const auto *mesh = draw(Rect2(0, 0, 100, 50));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->points.size(), 72);
    // Left arcs of radius 25 (fitted to the height together), right corners sharp.
    EXPECT_NEAR(mesh->points[0].x, 0, 1e-4f);
    EXPECT_NEAR(mesh->points[0].y, 25, 1e-4f);
    // With two layers per step, the ninth and last step of the first arc is at index 8 * 2 = 16;
    // the next corner begins at 18.
    EXPECT_NEAR(mesh->points[16].x, 25, 1e-4f);
    EXPECT_NEAR(mesh->points[16].y, 0, 1e-4f);
    EXPECT_EQ(mesh->points[18], Vector2(100, 0));

    Ref<StyleBoxFlat> bordered;
    bordered.instance();
    bordered->set_border_width(MARGIN_TOP, 30);
    bordered->set_border_width(MARGIN_BOTTOM, 30);
    // draw() works on the fixture's box, so the new style has to take its place.
    box = bordered;
    // Borders of 30 + 30 exceed the height of 40 and are scaled by 40 / 60 to 20 each, which makes
    // them meet in the middle.
    mesh = draw(Rect2(0, 0, 100, 40));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->points.size(), 32); // the border ring, then the centre
    EXPECT_EQ(mesh->points[0], Vector2(0, 20)); // inner: the fill rect has height 0
    EXPECT_EQ(mesh->points[1], Vector2(0, 0));
    EXPECT_EQ(mesh->points[4], Vector2(100, 20));
    EXPECT_EQ(mesh->points[9], Vector2(100, 40));
    EXPECT_EQ(mesh->points[16], Vector2(0, 20));
    EXPECT_EQ(mesh->colors[0], Color(0.8f, 0.8f, 0.8f, 1));
}

TEST_F(FlatDrawTest, BorderBlendFadesIntoTheBackgroundOrToTransparent) {
    box->set_border_width_all(2);
    box->set_border_blend(true);
    box->set_bg_color(Color(0, 0, 1));
    box->set_border_color(Color(1, 0, 0));
    const auto *mesh = draw(Rect2(0, 0, 20, 20));
    ASSERT_NE(mesh, nullptr);
    // Colours run between the layers: the inner point takes the background and the outer one the
    // border colour.
    EXPECT_EQ(mesh->colors[0], Color(0, 0, 1)); // inner edge of the border
    EXPECT_EQ(mesh->colors[1], Color(1, 0, 0));
    box->set_draw_center(false);
    mesh = draw(Rect2(0, 0, 20, 20));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->points.size(), 16); // the border ring alone
    // With no centre to blend into, the inner edge keeps the border's red and drops its alpha to
    // 0.
    EXPECT_EQ(mesh->colors[0], Color(1, 0, 0, 0));
}

TEST_F(FlatDrawTest, SkewTurnsAntiAliasingOnOnlyBeyondTheTolerance) {
    box->set_skew(Vector2(0.000001f, 0));
    ASSERT_NE(draw(Rect2(0, 0, 10, 10)), nullptr);
    // Still one ring of 16 points: a skew this small counts as zero and brings no fade.
    EXPECT_EQ(draw(Rect2(0, 0, 10, 10))->points.size(), 16);
    box->set_skew(Vector2(0.5f, 0));
    const auto *mesh = draw(Rect2(0, 0, 10, 10));
    ASSERT_NE(mesh, nullptr);
    // The real skew adds a fade ring of 16 to the centre's 16, even though the corners are sharp.
    EXPECT_EQ(mesh->points.size(), 32);
    // x moves against y about the centre (5, 5): the top-left corner goes right by 2.5.
    EXPECT_EQ(mesh->points[0], Vector2(2.5f, 0));
}

TEST_F(FlatDrawTest, OneSidedBorderInsetsTheOutlineOnItsSideOnly) {
    // The rounded corners bring in the anti-aliasing, whose rings this test measures.
    box->set_corner_radius_all(4);
    box->set_aa_size(1);
    box->set_border_width(MARGIN_LEFT, 2);
    const auto *mesh = draw(Rect2(0, 0, 100, 50));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->points.size(), 5 * 72);
    // Arc points come from trigonometry, so the bounds are compared with a tolerance and not
    // exactly.
    auto near_rect = [](const Rect2 &a, const Rect2 &b) {
        return std::abs(a.position.x - b.position.x) < 1e-3f && std::abs(a.position.y - b.position.y) < 1e-3f &&
               std::abs(a.size.x - b.size.x) < 1e-3f && std::abs(a.size.y - b.size.y) < 1e-3f;
    };
    // Centre, centre fade, border, border inner edge, border outer fade.
    EXPECT_TRUE(near_rect(bounds(mesh, 0, 72), Rect2(2, 0, 98, 50)));
    // The centre's fade grows by 1 on the three sides without a border; on the left it stays at 2,
    // where the border takes over.
    EXPECT_TRUE(near_rect(bounds(mesh, 72, 72), Rect2(2, -1, 99, 52)));
    EXPECT_TRUE(near_rect(bounds(mesh, 144, 72), Rect2(0, 0, 100, 50)));
    // The fade at the border's inner side moves its left edge from 2 to 1, into the border.
    EXPECT_TRUE(near_rect(bounds(mesh, 216, 72), Rect2(1, 0, 99, 50)));
    // The outer fade grows on the left alone, by 1, because no other side has a border.
    EXPECT_TRUE(near_rect(bounds(mesh, 288, 72), Rect2(-1, 0, 101, 50)));
    // 288 begins the fifth ring, so 289 is its first outer point, where the border colour has
    // faded to alpha 0.
    EXPECT_EQ(mesh->colors[289], Color(0.8f, 0.8f, 0.8f, 0));
}

TEST_F(FlatDrawTest, ShadowRingsComeFirst) {
    box->set_shadow_size(3);
    box->set_shadow_offset(Vector2(1, 2));
    const auto *mesh = draw(Rect2(0, 0, 10, 10));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->points.size(), 48); // shadow fade, shadow centre, box centre
    // The box grown by 3 is (-3, -3, 16, 16), and the offset (1, 2) moves it to (-2, -1).
    EXPECT_EQ(bounds(mesh, 0, 16), Rect2(-2, -1, 16, 16));
    // The shadow fades from its full colour at the inner layer to alpha 0 at the outer one.
    EXPECT_EQ(mesh->colors[0], Color(0, 0, 0, 0.6f));
    EXPECT_EQ(mesh->colors[1], Color(0, 0, 0, 0));
    EXPECT_EQ(bounds(mesh, 16, 16), Rect2(1, 2, 10, 10));
    EXPECT_EQ(bounds(mesh, 32, 16), Rect2(0, 0, 10, 10));
    // The shadow's fade is a bare ring of 48 indices; the two filled centres take 48 + 24 each.
    EXPECT_EQ(mesh->indices.size(), 48 + (48 + 24) + (48 + 24));
}

TEST(StyleBoxTextureTest, TextureSetsTheRegionAndMarginsAreTheStyleMargins) {
    Ref<StyleBoxTexture> box;
    box.instance();
    EXPECT_EQ(box->get_center_size(), Size2(0, 0));
    box->set_margin_size(MARGIN_LEFT, 5);
    box->set_margin_size(MARGIN_TOP, 2);
    EXPECT_EQ(box->get_minimum_size(), Size2(5, 2));

    Ref<Image> image;
    image.instance();
    image->create(16, 8, false, Image::FORMAT_RGBA8);
    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image, 0);
    SignalLogger *logger = memnew(SignalLogger);
    event_log().clear();
    logger->watch(box.ptr(), "texture_changed", "texture");
    // A region set beforehand shows that giving the box a texture replaces it with the whole 16 x
    // 8 image.
    box->set_region_rect(Rect2(1, 1, 2, 2));
    box->set_texture(texture);
    EXPECT_EQ(box->get_region_rect(), Rect2(0, 0, 16, 8));
    box->set_texture(texture);
    // Setting the same texture again sends no second signal, in contrast to the margins.
    EXPECT_EQ(event_log().filtered("texture").size(), 1u);
    // The region less the margins: 16 - 5 = 11 and 8 - 2 = 6.
    EXPECT_EQ(box->get_center_size(), Size2(11, 6));
    memdelete(logger);
}

// Draws a line box into a canvas item of its own and hands back the rectangle command it made.
class LineDrawTest : public ::testing::Test {
protected:
    RID item;
    Ref<StyleBoxLine> line;
    void SetUp() override {
        item = VisualServer::get_singleton()->canvas_item_create();
        line.instance();
    }
    void TearDown() override { VisualServer::get_singleton()->free(item); }
    // The rectangle and colour of the one command the draw adds.
    std::pair<Rect2, Color> draw(const Rect2 &p_rect) {
        // A reference to the item's live list, so its size below already includes what the draw
        // has added.
        auto &commands = VisualComponents::canvas->canvas_item_owner.get(item)->commands;
        const int before = commands.size();
        line->draw(item, p_rect);
        EXPECT_EQ(commands.size(), before + 1);
        const RasterizerCanvas::Item::Command *c = commands[commands.size() - 1];
        EXPECT_EQ(c->type, RasterizerCanvas::Item::Command::TYPE_RECT);
        const auto *rect = static_cast<const RasterizerCanvas::Item::CommandRect *>(c);
        return {rect->rect, rect->modulate};
    }
};

// Growths are pixel sizes: infinite or NaN ones are refused; a huge one draws at the ends of the
// int range.
TEST_F(LineDrawTest, GrowthsThatAreNotFiniteAreRefusedAndHugeOnesHeldInTheIntRange) {
    {
        ReportCounter reports;
        line->set_grow_begin(INFINITY);
        line->set_grow_end(NAN);
        EXPECT_EQ(reports.count(), 2);
    }
    // A refused growth leaves the earlier value, here the default of 1, in place.
    EXPECT_EQ(line->get_grow_begin(), 1.0f);
    EXPECT_EQ(line->get_grow_end(), 1.0f);
    // Huge but finite, so it is accepted and stored; the limit applies when the line is drawn.
    line->set_grow_begin(1e30f);
    // A float cannot hold 2147483647, the highest int, so the width reads as 2147483648.
    EXPECT_EQ(draw(Rect2(0, 0, 100, 10)).first, Rect2(-2147483648.0f, 0, 2147483648.0f, 1));
}

TEST_F(LineDrawTest, ALineRunsAlongTheTopOrLeftEdgeOnWholeUnits) {
    EXPECT_EQ(line->get_color(), Color(0, 0, 0, 1));
    EXPECT_EQ(line->get_thickness(), 1);
    EXPECT_EQ(line->get_grow_begin(), 1.0f);
    EXPECT_EQ(line->get_grow_end(), 1.0f);
    EXPECT_FALSE(line->is_vertical());

    const auto horizontal = draw(Rect2(10.7f, 20.2f, 100.9f, 30));
    // Growth is applied before the fraction is cut: 10.7 - 1 = 9.7 gives 9, and 100.9 + 1 + 1 =
    // 102.9 gives 102.
    EXPECT_EQ(horizontal.first, Rect2(9, 20, 102, 1));
    EXPECT_EQ(horizontal.second, Color(0, 0, 0, 1));
    line->set_vertical(true);
    // A vertical line swaps the axes: growth now acts on y, 20.2 - 1 = 19.2 giving 19, with a
    // height of 30 + 2.
    EXPECT_EQ(draw(Rect2(10.7f, 20.2f, 100.9f, 30)).first, Rect2(10, 19, 1, 32));

    line->set_vertical(false);
    line->set_grow_begin(2.5f);
    EXPECT_EQ(draw(Rect2(10, 0, 10, 10)).first.position.x, 7.0f); // 10 - 2.5 = 7.5, truncated
    line->set_grow_begin(-5);
    line->set_grow_end(-5);
    // Negative growth shortens the line: it starts at 0 + 5 and is 100 - 5 - 5 = 90 long.
    EXPECT_EQ(draw(Rect2(0, 0, 100, 10)).first, Rect2(5, 0, 90, 1));
    line->set_thickness(-2); // stored as given
    EXPECT_EQ(draw(Rect2(0, 0, 100, 10)).first.size.y, -2.0f);
    // The drawn area is the rect itself, whatever the grow amounts.
    EXPECT_EQ(line->get_draw_rect(Rect2(0, 0, 100, 10)), Rect2(0, 0, 100, 10));
}

TEST_F(LineDrawTest, TheMarginsSplitTheThicknessAcrossTheLine) {
    EXPECT_EQ(line->get_minimum_size(), Size2(0, 1));
    line->set_vertical(true);
    EXPECT_EQ(line->get_minimum_size(), Size2(1, 0));
    line->set_vertical(false);
    line->set_thickness(3);
    // Half the thickness goes to each side across the line, 1.5 + 1.5 = 3, and nothing along it.
    EXPECT_EQ(line->get_minimum_size(), Size2(0, 3));
    Object *made = ClassDB::instance("StyleBoxLine");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ClassDB::get_parent_class("StyleBoxLine"), StringName("StyleBox"));
    // The object was created as a raw pointer; this Ref takes it over and releases it when the
    // test ends.
    Ref<StyleBoxLine> named(Object::cast_to<StyleBoxLine>(made));
    EXPECT_TRUE(named->test_mask(Point2(), Rect2()));
}

} // namespace
