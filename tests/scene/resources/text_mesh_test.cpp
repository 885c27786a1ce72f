/*
 * Checks TextMesh from glyph outline to finished arrays, mostly with a font whose outlines are
 * written by hand, so that positions, normals, UVs and indices can be compared with worked-out
 * numbers. text_mesh uses pixel size 1, which keeps outline units and mesh units equal.
 * _generate_glyph_mesh_data and get_cached_glyph give access to the contours and triangles of one
 * glyph, get_mesh_arrays to the whole text. The font counts its contour queries, which is how the
 * tests observe the glyph cache. The last test takes a real font and compares areas instead of
 * points.
 */
#include "scene/resources/text_mesh.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "scene/resources/dynamic_font.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A font whose outlines are given by the test: per character the points (x, y, tag) and the last
// point of each contour; every character advances 10.
class OutlineFont : public Font {
    VXCLASS(OutlineFont, Font);

public:
    struct Outline {
        std::vector<Vector3> points;
        std::vector<int> ends;
        bool orientation = true;
    };
    std::map<char32_t, Outline> outlines;
    // Mutable because get_char_contours is const. A count that stands still across a rebuild shows
    // that the glyph came from the mesh's cache.
    mutable int contour_queries = 0;

    float get_height() const override { return 12; }
    float get_ascent() const override { return 10; }
    float get_descent() const override { return 2; }
    Size2 get_char_size(char32_t, char32_t) const override { return Size2(10, 12); }
    bool is_distance_field_hint() const override { return false; }
    float draw_char(RID, const Point2 &, char32_t, char32_t, const Color &, bool) const override { return 10; }
    RID get_char_texture(char32_t, char32_t, bool) const override { return RID(); }
    Size2 get_char_texture_size(char32_t, char32_t, bool) const override { return Size2(); }
    Vector2 get_char_tx_offset(char32_t, char32_t, bool) const override { return Vector2(); }
    Size2 get_char_tx_size(char32_t, char32_t, bool) const override { return Size2(); }
    Rect2 get_char_tx_uv_rect(char32_t, char32_t, bool) const override { return Rect2(); }
    // The query is counted before the lookup, so a character without an outline counts too. Such a
    // character gives an empty dictionary; the others fill "points", "contours" and "orientation"
    // from their Outline.
    Dictionary get_char_contours(char32_t p_char, char32_t) const override {
        contour_queries++;
        Dictionary d;
        auto found = outlines.find(p_char);
        if (found == outlines.end()) {
            return d;
        }
        PoolVector3Array points;
        for (const Vector3 &p : found->second.points) {
            (void)points.push_back(p);
        }
        PoolIntArray ends;
        for (int e : found->second.ends) {
            (void)ends.push_back(e);
        }
        d["points"] = points;
        d["contours"] = ends;
        d["orientation"] = found->second.orientation;
        return d;
    }
};

// The tag travels as the z component of a point, so the enum values are needed as floats.
const float ON = Font::CONTOUR_CURVE_TAG_ON, CONIC = Font::CONTOUR_CURVE_TAG_OFF_CONIC,
            CUBIC = Font::CONTOUR_CURVE_TAG_OFF_CUBIC;

// A 10 x 10 square, counter-clockwise (positive signed area).
OutlineFont::Outline square() {
    // The 3 is an index, not a count: points 0 to 3 form one contour, closed by the edge from
    // point 3 back to point 0.
    return {{Vector3(0, 0, ON), Vector3(10, 0, ON), Vector3(10, 10, ON), Vector3(0, 10, ON)}, {3}, true};
}

Ref<OutlineFont> outline_font() {
    // Several tests call this helper in one process, so the class is registered just the first
    // time.
    if (!ClassDB::class_exists("OutlineFont")) {
        ClassDB::register_class<OutlineFont>();
    }
    Ref<OutlineFont> font;
    font.instance();
    font->outlines['A'] = square();
    return font;
}

Ref<TextMesh> text_mesh(const Ref<Font> &p_font, const char *p_text, float p_depth) {
    Ref<TextMesh> mesh;
    mesh.instance();
    mesh->set_font(p_font);
    mesh->set_pixel_size(1);
    mesh->set_depth(p_depth);
    mesh->set_text(p_text);
    return mesh;
}

// UVs come back from the server's packed form, a little rounded.
void expect_uv(const Vector2 &p_actual, const Vector2 &p_expected) {
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-3);
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-3);
}

std::vector<Vector2> points_of(const Vector<Vector2> &p_points) {
    return std::vector<Vector2>(p_points.ptr(), p_points.ptr() + p_points.size());
}

} // namespace

TEST(TextMeshTest, DefaultsAndClampedSetters) {
    Ref<TextMesh> mesh;
    mesh.instance();
    EXPECT_EQ(mesh->get_horizontal_alignment(), TextMesh::ALIGN_CENTER);
    EXPECT_FLOAT_EQ(mesh->get_depth(), 0.05f);
    EXPECT_FLOAT_EQ(mesh->get_pixel_size(), 0.01f);
    EXPECT_FLOAT_EQ(mesh->get_curve_step(), 0.5f);
    EXPECT_FALSE(mesh->is_uppercase());
    EXPECT_TRUE(mesh->get_font().is_null());
    EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);

    // Out-of-range numbers are pulled to the nearest limit without being refused: depth stops at
    // 0, pixel size at 0.0001 and curve step at 10. The alignment below is treated differently: it
    // is reported and the old value stays.
    mesh->set_depth(-1);
    EXPECT_EQ(mesh->get_depth(), 0);
    mesh->set_pixel_size(0);
    EXPECT_FLOAT_EQ(mesh->get_pixel_size(), 0.0001f);
    mesh->set_curve_step(50);
    EXPECT_EQ(mesh->get_curve_step(), 10);
    ReportCounter reports;
    mesh->set_horizontal_alignment(TextMesh::Align(3));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index (int)p_alignment = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(mesh->get_horizontal_alignment(), TextMesh::ALIGN_CENTER);
}

TEST(TextMeshTest, SquareGlyphIsTwoTrianglesOfTheSmallerDiagonal) {
    const Ref<OutlineFont> font = outline_font();
    const Ref<TextMesh> mesh = text_mesh(font, "A", 0);
    mesh->_generate_glyph_mesh_data('A', font, 'A', 0);
    const TextMesh::GlyphGeometry *glyph = mesh->get_cached_glyph('A');
    ASSERT_NE(glyph, nullptr);
    ASSERT_EQ(glyph->contours.size(), 1);
    EXPECT_EQ(glyph->contours[0].size(), 4);
    EXPECT_TRUE(glyph->contours[0][2].sharp);
    ASSERT_EQ(glyph->contours_info.size(), 1);
    EXPECT_TRUE(glyph->contours_info[0].ccw);
    // The perimeter of the closed contour, four edges of 10, the closing one included. The wall
    // UVs divide by this length.
    EXPECT_FLOAT_EQ(glyph->contours_info[0].length, 40);
    EXPECT_EQ(glyph->min_p, Vector2(0, 0));
    EXPECT_EQ(glyph->max_p, Vector2(10, 10));
    // The square is cut along the diagonal from p1 to p3, giving (p0, p1, p3) and (p1, p2, p3).
    // Both triangles keep the counter-clockwise order of the contour.
    EXPECT_EQ(points_of(glyph->triangles), (std::vector<Vector2>{Vector2(0, 0), Vector2(10, 0), Vector2(0, 10),
                                                                 Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)}));
}

// The single glyph advances 10, so the line is 10 wide: centring shifts it by -10 / 2 = -5 and
// right alignment by -10. The UV expectations are the same for the three shifts.
TEST(TextMeshTest, FlatMeshAlignmentMovesPositionsNotUVs) {
    const Ref<OutlineFont> font = outline_font();
    struct Case {
        TextMesh::Align align;
        float shift;
    } cases[] = {{TextMesh::ALIGN_LEFT, 0}, {TextMesh::ALIGN_CENTER, -5}, {TextMesh::ALIGN_RIGHT, -10}};
    for (const Case &c : cases) {
        const Ref<TextMesh> mesh = text_mesh(font, "A", 0);
        mesh->set_horizontal_alignment(c.align);
        const Array arrays = mesh->get_mesh_arrays();
        const PoolVector3Array vertices = arrays[Mesh::ARRAY_VERTEX];
        const PoolVector3Array normals = arrays[Mesh::ARRAY_NORMAL];
        const PoolVector2Array uvs = arrays[Mesh::ARRAY_TEX_UV];
        const PoolIntArray indices = arrays[Mesh::ARRAY_INDEX];
        ASSERT_EQ(vertices.size(), 6);
        ASSERT_EQ(indices.size(), 6);
        // The first triangle (p0, p1, p3): y flipped, z 0 without depth.
        EXPECT_EQ(vertices[0], Vector3(c.shift, 0, 0));
        EXPECT_EQ(vertices[1], Vector3(c.shift + 10, 0, 0));
        EXPECT_EQ(vertices[2], Vector3(c.shift, -10, 0));
        EXPECT_EQ(normals[2], Vector3(0, 0, 1));
        expect_uv(uvs[1], Vector2(1, 0));
        expect_uv(uvs[2], Vector2(0, 1));
        EXPECT_EQ(indices[5], 5);
    }
}

TEST(TextMeshTest, DepthAddsBackFacesAndWalls) {
    // A depth of 0.5 is split evenly around z 0, which puts the front at 0.25 and the back at
    // -0.25.
    const Ref<TextMesh> mesh = text_mesh(outline_font(), "A", 0.5f);
    mesh->set_horizontal_alignment(TextMesh::ALIGN_LEFT);
    const Array arrays = mesh->get_mesh_arrays();
    const PoolVector3Array vertices = arrays[Mesh::ARRAY_VERTEX];
    const PoolVector3Array normals = arrays[Mesh::ARRAY_NORMAL];
    const PoolVector2Array uvs = arrays[Mesh::ARRAY_TEX_UV];
    const PoolIntArray indices = arrays[Mesh::ARRAY_INDEX];
    // Two triangles and four wall segments: 2 x 6 + 4 x 4 vertices, 2 x 6 + 6 x 4 indices.
    ASSERT_EQ(vertices.size(), 28);
    ASSERT_EQ(indices.size(), 36);
    EXPECT_EQ(vertices[0], Vector3(0, 0, 0.25f));
    expect_uv(uvs[2], Vector2(0, 0.4f)); // p3 at the front: v 1 x 0.4
    // The back face: the same triangle reversed, at -depth / 2.
    EXPECT_EQ(vertices[3], Vector3(0, -10, -0.25f));
    // Front and back alternate: vertices 0 to 2 are the first front triangle and 3 to 5 its
    // reversed copy, so the walls begin at 2 x 6 = 12.
    EXPECT_EQ(normals[3], Vector3(0, 0, -1));
    // The corner p3 has v 0.4 on the front but 0.8 on the back, as the two faces do not share
    // their part of the texture.
    expect_uv(uvs[3], Vector2(0, 0.8f));
    // The first wall quad runs from p0 to p1 along +x, an outer contour.
    EXPECT_EQ(vertices[12], Vector3(0, 0, -0.25f));
    EXPECT_EQ(vertices[15], Vector3(10, 0, 0.25f));
    // On a counter-clockwise contour the outside of an edge along +x lies towards lower y. The
    // mesh flips y, which turns that direction into +y.
    EXPECT_EQ(normals[12], Vector3(0, 1, 0));
    // The edge is 10 of the contour's 40, so u goes from 0 to 0.25 along it, while v goes from 0.8
    // to 0.9 across the depth.
    expect_uv(uvs[13], Vector2(0.25f, 0.8f));
    expect_uv(uvs[14], Vector2(0, 0.9f));
    // A wall quad has four vertices of its own and two triangles that meet in the edge from 13 to
    // 14.
    EXPECT_EQ((std::vector<int>{indices[12], indices[13], indices[14], indices[15], indices[16], indices[17]}),
              (std::vector<int>{12, 13, 14, 13, 15, 14}));
}

// A mesh with nothing to show still has a surface: one vertex at the origin, used by three
// indices, which makes a triangle without area. The empty string and a space, for which this font
// has no outline, both end there, with or without depth.
TEST(TextMeshTest, EmptyTextAndOutlinelessGlyphsGiveOneDegenerateTriangle) {
    for (const char *text : {"", " "}) {
        for (float depth : {0.0f, 0.05f}) {
            const Ref<TextMesh> mesh = text_mesh(outline_font(), text, depth);
            const Array arrays = mesh->get_mesh_arrays();
            const PoolVector3Array vertices = arrays[Mesh::ARRAY_VERTEX];
            const PoolIntArray indices = arrays[Mesh::ARRAY_INDEX];
            ASSERT_EQ(vertices.size(), 1) << '"' << text << '"' << depth;
            EXPECT_EQ(vertices[0], Vector3());
            EXPECT_EQ(indices.size(), 3);
        }
    }
}

TEST(TextMeshTest, ArcsAreSampledAndBadSequencesStopTheGlyph) {
    const Ref<OutlineFont> font = outline_font();
    // A conic arc over a chord of 10 with a step of 10: one sample, at t = 0.5.
    font->outlines['B'] = {{Vector3(0, 0, ON), Vector3(5, -8, ON), Vector3(10, 0, ON), Vector3(5, 10, CONIC)}, {3}, true};
    // A conic control after a cubic one.
    font->outlines['C'] = {{Vector3(0, 0, ON), Vector3(5, 5, CUBIC), Vector3(6, 6, CONIC), Vector3(10, 0, ON)}, {3}, true};
    const Ref<TextMesh> mesh = text_mesh(font, "", 0);
    mesh->set_curve_step(10);
    mesh->_generate_glyph_mesh_data('B', font, 'B', 0);
    const TextMesh::GlyphGeometry *b = mesh->get_cached_glyph('B');
    ASSERT_EQ(b->contours.size(), 1);
    ASSERT_EQ(b->contours[0].size(), 4);
    // The arc wraps from (10, 0) over the control point (5, 10) to (0, 0). At t = 0.5 that gives x
    // = 0.25 x 10 + 0.5 x 5 = 5 and y = 0.5 x 10 = 5. The control point itself does not enter the
    // contour.
    EXPECT_EQ(b->contours[0][3].point, Vector2(5, 5));
    EXPECT_FALSE(b->contours[0][3].sharp);
    EXPECT_TRUE(b->contours_info[0].ccw);
    EXPECT_EQ(b->triangles.size(), 6);

    ReportCounter reports;
    mesh->_generate_glyph_mesh_data('C', font, 'C', 0);
    ASSERT_GE(reports.count(), 1);
    // 0:2 names contour 0 and point 2, where the conic tag follows the cubic one of point 1.
    EXPECT_EQ(reports.reports()[0].message, "Invalid cubic arc point sequence at 0:2");
    const TextMesh::GlyphGeometry *c = mesh->get_cached_glyph('C');
    // A refused outline still leaves an entry, without contours or triangles, so that a later
    // request finds an answer.
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->contours.empty());
    EXPECT_TRUE(c->triangles.empty());
    // Asked again after the error: the entry answers, the font is not asked.
    const int queries = font->contour_queries;
    mesh->_generate_glyph_mesh_data('C', font, 'C', 0);
    EXPECT_EQ(font->contour_queries, queries);
}

TEST(TextMeshTest, TheCacheLastsUntilTheFontOrScaleChanges) {
    const Ref<OutlineFont> font = outline_font();
    const Ref<TextMesh> mesh = text_mesh(font, "AA", 0);
    (void)mesh->get_mesh_arrays();
    const int queries = font->contour_queries;
    EXPECT_EQ(queries, 1); // one distinct character
    mesh->set_text("AAA");
    EXPECT_EQ(font->contour_queries, queries);
    mesh->set_pixel_size(2);
    // No arrays are requested between the setter and this check, so the setter itself has to bring
    // about the rebuild. The new scale makes the cached glyph useless, hence one more query.
    EXPECT_EQ(font->contour_queries, queries + 1);
    mesh->set_uppercase(true);
    mesh->set_text("aaa");
    const PoolVector3Array lower = mesh->get_mesh_arrays()[Mesh::ARRAY_VERTEX];
    mesh->set_text("AAA");
    const PoolVector3Array upper = mesh->get_mesh_arrays()[Mesh::ARRAY_VERTEX];
    // Three glyphs of two triangles make 3 x 6 = 18 vertices. This font has no outline for 'a', so
    // the count also shows that the text was turned to upper case first.
    EXPECT_EQ(lower.size(), 18);
    EXPECT_EQ(lower.size(), upper.size());
}

class TextMeshFontTest : public ResourceFilesTest {};

TEST_F(TextMeshFontTest, RealGlyphsWithHolesFillTheirArea) {
    Ref<DynamicFontData> data;
    data.instance();
    // The font is read from the host at this fixed path; there is no skip for a machine that lacks
    // it.
    data->set_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    Ref<DynamicFont> font;
    font.instance();
    font->set_font_data(data);
    font->set_size(32);
    const Ref<TextMesh> mesh = text_mesh(font, "", 0);
    for (char32_t c : {U'o', U'A', U'B', U'8', U'%'}) {
        ReportCounter reports;
        mesh->_generate_glyph_mesh_data(c, font, c, 0);
        const TextMesh::GlyphGeometry *glyph = mesh->get_cached_glyph(c);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(reports.count(), 0) << uint32_t(c);
        ASSERT_FALSE(glyph->triangles.empty()) << uint32_t(c);
        // The triangles cover the outer contours less the holes.
        double outline_area = 0;
        for (int r = 0; r < glyph->contours.size(); r++) {
            const Vector<TextMesh::OutlinePoint> &contour = glyph->contours[r];
            for (int k = 0; k < contour.size(); k++) {
                const Vector2 &a = contour[k].point, &b = contour[(k + 1) % contour.size()].point;
                // Shoelace formula over the closed contour. Holes wind against the outer contours,
                // so their areas carry the opposite sign and are subtracted without having to be
                // told apart.
                outline_area += (a.x * b.y - a.y * b.x) / 2;
            }
        }
        double triangle_area = 0;
        for (int t = 0; t + 2 < glyph->triangles.size(); t += 3) {
            const Vector2 &a = glyph->triangles[t], &b = glyph->triangles[t + 1], &d = glyph->triangles[t + 2];
            // Magnitudes are summed here, so an overlapping or surplus triangle enlarges the total
            // and cannot be cancelled by one of opposite winding.
            triangle_area += std::abs((b - a).cross(d - a)) / 2;
        }
        // The sign of the outline total depends on the font's winding, so its magnitude is
        // compared. The tolerance of a thousandth leaves room for float rounding.
        EXPECT_NEAR(triangle_area, std::abs(outline_area), std::abs(outline_area) * 1e-3) << uint32_t(c);
    }
}
