#ifndef VEXEL_TEXT_MESH_H
#define VEXEL_TEXT_MESH_H

// TextMesh: one line of text as a generated mesh. Each character's outline (Font::get_char_contours)
// is flattened into polylines, split into outer boundaries and holes by winding, and filled with
// triangles; the front face, and with depth a back face and side walls, make the one surface.
// Glyphs are computed once per character until the font, the pixel size or the curve step change.
// Without a font of its own it borrows the "font" item of the project theme or the default theme.

#include "core/templates/hash_map.h"
#include "scene/resources/font.h"
#include "scene/resources/primitive_meshes.h"

class TextMesh : public PrimitiveMesh {
    VXCLASS(TextMesh, PrimitiveMesh);

public:
    enum Align : int {
        ALIGN_LEFT,
        ALIGN_CENTER,
        ALIGN_RIGHT,
    };

    struct OutlinePoint {
        Vector2 point; // outline position x pixel_size
        bool sharp = false; // an on-curve point of the outline, not a sample of an arc
    };

    struct ContourMetrics {
        float length = 0; // perimeter of the closed polyline
        bool ccw = false; // positive signed area: an outer boundary
    };

    struct GlyphGeometry {
        Vector<Vector2> triangles; // three points per triangle
        Vector<Vector<OutlinePoint>> contours;
        Vector<ContourMetrics> contours_info; // one per contour, unless the walk stopped early
        Vector2 min_p = Vector2(INFINITY, INFINITY);
        Vector2 max_p = Vector2(-INFINITY, -INFINITY);
    };

private:
    mutable HashMap<uint32_t, GlyphGeometry> glyph_cache;
    String text;
    String translated_text;
    Ref<Font> font;
    Align horizontal_alignment = ALIGN_CENTER;
    bool uppercase = false;
    float depth = 0.05f;
    float pixel_size = 0.01f;
    float curve_step = 0.5f;
    mutable bool cache_dirty = true;

    Ref<Font> _get_font_or_default() const;

protected:
    static void _bind_methods();
    void _notification(int p_what);
    void _create_mesh_array(Array &p_arr) const override;

public:
    // Fills the cache entry of p_key (left empty or partial when the outline cannot be used).
    void _generate_glyph_mesh_data(uint32_t p_key, const Ref<Font> &p_font, char32_t p_char, char32_t p_next) const;
    const GlyphGeometry *get_cached_glyph(uint32_t p_key) const { return glyph_cache.getptr(p_key); }
    int get_cached_glyph_count() const { return glyph_cache.size(); }

    void set_horizontal_alignment(Align p_alignment);
    Align get_horizontal_alignment() const { return horizontal_alignment; }
    void set_text(const String &p_string);
    String get_text() const { return text; }
    void set_font(const Ref<Font> &p_font);
    Ref<Font> get_font() const { return font; }
    void set_depth(float p_depth);
    float get_depth() const { return depth; }
    void set_pixel_size(float p_amount);
    float get_pixel_size() const { return pixel_size; }
    void set_curve_step(float p_step);
    float get_curve_step() const { return curve_step; }
    void set_uppercase(bool p_uppercase);
    bool is_uppercase() const { return uppercase; }
    void _font_changed();

    TextMesh();
    ~TextMesh() override;
};

VARIANT_ENUM_CAST(TextMesh::Align);

#endif // VEXEL_TEXT_MESH_H
