/*
 * Checks the text label from its word list through its glyph geometry to the values its setters
 * accept. The layout test reads the word list straight after a rebuild it requests itself. The
 * geometry and update tests put the label in the scene tree and flush the message queue, because
 * setters there just queue one rebuild and the surfaces, the box and the picking mesh are current
 * after the flush. A small bitmap font with hand-picked advances makes the expected numbers
 * computable by hand.
 */
#include "scene/3d/label_3d.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/object/message_queue.h"
#include "scene/2d/canvas_item.h" // the sprite helpers read canvas items
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Height 10, ascent 8, one 64 x 64 texture; advances a 6, b 7, c 5 and space 4.
Ref<BitmapFont> small_font() {
    Ref<BitmapFont> font;
    font.instance();
    font->set_height(10);
    font->set_ascent(8);
    font->add_texture(blank_texture(64, 64));
    // After the character and the texture index come the rectangle in the texture, the offset from
    // the pen to the quad's corner and the advance. The advance decides where the next glyph
    // starts, so b begins at 6 although a is 5 wide.
    font->add_char('a', 0, Rect2(0, 0, 5, 8), Vector2(1, 2), 6);
    font->add_char('b', 0, Rect2(8, 0, 6, 9), Vector2(0, 0), 7);
    font->add_char('c', 0, Rect2(16, 0, 4, 6), Vector2(0, 3), 5);
    // The space has an empty rectangle, so it moves the pen without making a quad: in "ab c" the c
    // starts at 6 + 7 + 4 = 17.
    font->add_char(' ', 0, Rect2(), Vector2(), 4);
    return font;
}

// A comparable copy of one layout node. start is the index of the word's first character or one of
// the BREAK_ markers, extent the sum of the advances, and spaces the number of spaces counted
// before the word rather than in it. "ab c" gives (0,2,13,0) and (3,1,5,1).
struct Entry {
    int start, length, extent, spaces;
    bool operator==(const Entry &p_other) const {
        return start == p_other.start && length == p_other.length && extent == p_other.extent &&
               spaces == p_other.spaces;
    }
};

// Found by GoogleTest through the argument's namespace, so a failed comparison prints entries as
// readable tuples instead of raw bytes.
std::ostream &operator<<(std::ostream &p_out, const Entry &p_entry) {
    return p_out << "(" << p_entry.start << "," << p_entry.length << "," << p_entry.extent << ","
                 << p_entry.spaces << ")";
}

// Follows the label's linked list in order and copies the values, so the result does not depend on
// nodes that the next rebuild may replace. A null head gives an empty vector.
std::vector<Entry> entries_of(const Label3D *p_label) {
    std::vector<Entry> out;
    for (const Label3D::LayoutWord *w = p_label->get_words(); w; w = w->next) {
        out.push_back({w->start, w->length, w->extent, w->spaces});
    }
    return out;
}

void expect_near(const Vector3 &p_got, const Vector3 &p_expected, const std::string &p_what) {
    EXPECT_NEAR(p_got.x, p_expected.x, 1e-5) << p_what;
    EXPECT_NEAR(p_got.y, p_expected.y, 1e-5) << p_what;
    EXPECT_NEAR(p_got.z, p_expected.z, 1e-5) << p_what;
}

class Label3DTest : public SpriteTreeTest {};

TEST_F(Label3DTest, WordsBreaksAndSpacesAreLaidOutAsTheTextReads) {
    const Entry wrap = {Label3D::BREAK_WRAP, 0, 0, 0};
    struct Case {
        const char *text;
        bool autowrap;
        std::vector<Entry> entries;
        int lines;
    };
    // Each break marker starts a line, so the line count is the number of markers plus one. For
    // "abc" with wrapping, an empty word comes first, then four markers around three letters: five
    // lines.
    const Case cases[] = {
        {"a\nb", false, {{0, 1, 6, 0}, {Label3D::BREAK_NEWLINE, 0, 0, 0}, {2, 1, 7, 0}}, 2},
        {" a", false, {{0, 2, 10, 0}}, 1},               // a leading space is drawn with the word
        {"  a", false, {{0, 1, 4, 0}, {2, 1, 6, 1}}, 1}, // a second one ends that word
        {"a  ", false, {{0, 1, 6, 0}, {0, 0, 0, 2}}, 1}, // trailing spaces in a placeholder
        {"ab c", false, {{0, 2, 13, 0}, {3, 1, 5, 1}}, 1},
        // Every letter is wider than the wrap width of 1: each lands on a line of its own.
        {"abc", true, {{0, 0, 0, 0}, wrap, {0, 1, 6, 0}, wrap, {1, 1, 7, 0}, wrap, {2, 1, 5, 0}, wrap}, 5},
    };
    for (const Case &c : cases) {
        Label3D *label = memnew(Label3D);
        label->set_font(small_font());
        label->set_autowrap(c.autowrap);
        // The width matters just for the wrapping case: "ab c" is far wider than 1 and still stays
        // on one line.
        label->set_width(1);
        label->set_text(c.text);
        // The label is outside the tree here, so the test asks for the layout itself instead of
        // flushing a queued update.
        label->rebuild_word_layout();
        EXPECT_EQ(entries_of(label), c.entries) << c.text;
        EXPECT_EQ(label->get_line_count(), c.lines) << c.text;
        memdelete(label);
    }
}

TEST_F(Label3DTest, GlyphQuadsOfAShortTextWithABitmapFont) {
    Label3D *label = memnew(Label3D);
    const Ref<BitmapFont> font = small_font();
    label->set_font(font);
    label->set_text("ab c");
    // Left and top alignment put the text's corner at the local origin, which lets the expected
    // quads be read off the font metrics directly.
    label->set_horizontal_alignment(Label3D::ALIGN_LEFT);
    label->set_vertical_alignment(Label3D::VALIGN_TOP);
    label->set_pixel_size(0.1f);
    label->set_modulate(Color(1, 0, 0, 1));
    root()->add_child(label);
    // Runs the rebuild that the setters queued; the surfaces are read after it.
    MessageQueue::get_singleton()->flush();

    ASSERT_EQ(label->get_glyph_surface_count(), 1);
    // Glyphs on the same texture share a surface, so the texture of a is enough to find the quads
    // of b and c too.
    const Label3D::GlyphSurface *surface =
        label->get_glyph_surface(font->get_char_texture('a', 0, false).get_id(), 0);
    // An assertion that ends the test, since the lines below dereference the pointer.
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->quad_count, 3);
    // Baseline at y = -8 (the ascent below the top). a: origin (0, -8), offset (1, 2), size 5 x 8;
    // b: origin (6, -8), size 6 x 9; c after one space: origin (17, -8), offset (0, 3), size 4 x 6.
    const Vector3 expected[12] = {
        Vector3(0.1f, -1.0f, 0), Vector3(0.6f, -1.0f, 0), Vector3(0.6f, -1.8f, 0), Vector3(0.1f, -1.8f, 0),
        Vector3(0.6f, -0.8f, 0), Vector3(1.2f, -0.8f, 0), Vector3(1.2f, -1.7f, 0), Vector3(0.6f, -1.7f, 0),
        Vector3(1.7f, -1.1f, 0), Vector3(2.1f, -1.1f, 0), Vector3(2.1f, -1.7f, 0), Vector3(1.7f, -1.7f, 0),
    };
    // Three quads of four corners, listed from the top left clockwise; the space adds none. For a,
    // the top is -8 - 2 = -10 pixels, times 0.1 is -1.0.
    ASSERT_EQ(surface->vertices.size(), 12);
    for (int i = 0; i < 12; i++) {
        expect_near(surface->vertices[i], expected[i], "vertex " + std::to_string(i));
        EXPECT_EQ(surface->colors[i], Color(1, 0, 0, 1));
        EXPECT_EQ(surface->normals[i], Vector3(0, 0, 1));
    }
    EXPECT_EQ(surface->uvs[0], Vector2(0, 0));
    EXPECT_EQ(surface->uvs[2], Vector2(5.0f / 64, 8.0f / 64));
    EXPECT_EQ(surface->uvs[4], Vector2(8.0f / 64, 0));
    ASSERT_EQ(surface->indices.size(), 18);
    // The second quad starts at vertex 4, so the pattern 0 1 2, 0 2 3 is shifted by 4.
    const int second_quad[6] = {4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(surface->indices[6 + i], second_quad[i]);
    }
    // Four tangent components for each of the 12 vertices.
    EXPECT_EQ(surface->tangents.size(), 48);
    // The box encloses the quads and not the advances: x runs from 0.1 to 2.1 and y from -1.8 to
    // -0.8.
    expect_near(label->get_aabb().position, Vector3(0.1f, -1.8f, 0), "box position");
    expect_near(label->get_aabb().size, Vector3(2.0f, 1.0f, 0), "box size");
    EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(label->get_mesh()), 1);

    // Centred both ways the picking rectangle spans the widest line (13 + 5 + one space of 4).
    label->set_horizontal_alignment(Label3D::ALIGN_CENTER);
    label->set_vertical_alignment(Label3D::VALIGN_CENTER);
    MessageQueue::get_singleton()->flush();
    const Ref<TriangleMesh> mesh = label->generate_triangle_mesh();
    ASSERT_TRUE(mesh.is_valid());
    // A second request returns the same object, so the picking mesh is kept between calls.
    EXPECT_EQ(label->generate_triangle_mesh(), mesh);
    const PoolVector<Vector3> points = mesh->get_vertices();
    // Grown from the first point, because starting at an empty box would force the origin into the
    // result.
    AABB box(points[0], Vector3());
    for (int i = 1; i < points.size(); i++) {
        box.expand_to(points[i]);
    }
    // 22 pixels of width and a line height of 10, times 0.1 and centred, give -1.1 to 1.1 and -0.5
    // to 0.5.
    expect_near(box.position, Vector3(-1.1f, -0.5f, 0), "picking position");
    expect_near(box.size, Vector3(2.2f, 1.0f, 0), "picking size");
}

TEST_F(Label3DTest, ChangesCoalesceAndEqualValuesQueueNothing) {
    Label3D *label = memnew(Label3D);
    label->set_font(small_font());
    root()->add_child(label);
    // Clears the update queued by the font and by entering the tree, so the flag starts out false.
    MessageQueue::get_singleton()->flush();
    EXPECT_FALSE(label->is_update_queued());

    label->set_modulate(Color(1, 1, 1, 1)); // unchanged
    label->set_width(500);
    label->set_vertical_alignment(Label3D::VALIGN_CENTER);
    EXPECT_FALSE(label->is_update_queued());

    // Three real changes in a row leave one pending state, which a single flush clears.
    label->set_modulate(Color(0, 1, 0, 1));
    label->set_offset(Vector2(3, 0));
    label->set_width(40);
    EXPECT_TRUE(label->is_update_queued());
    MessageQueue::get_singleton()->flush();
    EXPECT_FALSE(label->is_update_queued());
    label->set_text(""); // the same text still queues
    EXPECT_TRUE(label->is_update_queued());
    MessageQueue::get_singleton()->flush();
    // Empty text: no surface, an empty box and no picking mesh.
    EXPECT_EQ(label->get_glyph_surface_count(), 0);
    EXPECT_EQ(label->get_aabb(), AABB());
    EXPECT_TRUE(label->generate_triangle_mesh().is_null());
}

TEST_F(Label3DTest, SettersRefuseOutOfRangeValues) {
    Label3D *label = memnew(Label3D);
    root()->add_child(label);
    ReportCounter reports;
    // The last valid alignment and both ends of the priority range have to pass without a report.
    label->set_vertical_alignment(Label3D::VALIGN_FILL);
    label->set_render_priority(127);
    label->set_render_priority(-128);
    EXPECT_EQ(reports.count(), 0);
    // Seven refused setters follow, and the getter for FLAG_MAX makes the eighth report, so index
    // 7 below belongs to the getter.
    label->set_vertical_alignment(Label3D::VAlign(4));
    label->set_horizontal_alignment(Label3D::Align(-1));
    label->set_render_priority(128);
    label->set_outline_render_priority(-129);
    label->set_billboard_mode(SpatialMaterial::BILLBOARD_PARTICLES);
    label->set_alpha_cut_mode(Label3D::AlphaCutMode(3));
    label->set_draw_flag(Label3D::FLAG_MAX, true);
    EXPECT_FALSE(label->get_draw_flag(Label3D::FLAG_MAX));
    ASSERT_EQ(reports.count(), 8);
    EXPECT_EQ(reports.error(0), "Index (int)p_alignment = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.error(2), "Condition \"p_priority < VisualServer::MATERIAL_RENDER_PRIORITY_MIN || p_priority > "
                                "VisualServer::MATERIAL_RENDER_PRIORITY_MAX\" is true.");
    EXPECT_EQ(reports.error(4), "Index p_mode = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.error(7), "Index p_flag = 4 is out of bounds (FLAG_MAX = 4).");
    // The refused calls left the last accepted values in place; the outline priority was not set
    // successfully and still has its initial -1.
    EXPECT_EQ(label->get_vertical_alignment(), Label3D::VALIGN_FILL);
    EXPECT_EQ(label->get_render_priority(), -128);
    EXPECT_EQ(label->get_outline_render_priority(), -1);

    // The inherited material properties are stored but kept out of the editor.
    List<PropertyInfo> properties;
    label->get_property_list(&properties);
    int hidden = 0;
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        if (e->get().name == "material_override" || e->get().name == "material_overlay") {
            EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
            hidden++;
        }
    }
    // Guards against the loop passing because it found neither property.
    EXPECT_EQ(hidden, 2);
}

} // namespace
