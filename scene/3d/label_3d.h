#ifndef VEXEL_LABEL_3D_H
#define VEXEL_LABEL_3D_H

// Label3D: a string of text shown in the 3D world. The text is laid out in lines with a font
// (the node's own, else a theme's) and every glyph becomes a textured quad in the node's XY
// plane; the quads go to the server as one mesh with one surface per font texture and draw
// priority. Changes coalesce into one deferred rebuild; the line layout is redone only when the
// text, upper-casing, wrapping, width or font changed.
//
// Main thread only.

#include "core/math/triangle_mesh.h"
#include "core/templates/hash_map.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/font.h"

class Label3D : public GeometryInstance {
    VXCLASS(Label3D, GeometryInstance);

public:
    enum DrawFlags : int { FLAG_SHADED, FLAG_DOUBLE_SIDED, FLAG_DISABLE_DEPTH_TEST, FLAG_FIXED_SIZE, FLAG_MAX };
    enum AlphaCutMode : int { ALPHA_CUT_DISABLED, ALPHA_CUT_DISCARD, ALPHA_CUT_OPAQUE_PREPASS };
    enum Align : int { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT, ALIGN_FILL };
    enum VAlign : int { VALIGN_TOP, VALIGN_CENTER, VALIGN_BOTTOM, VALIGN_FILL };

    // A laid-out word, a break (negative start) or a placeholder carrying trailing spaces.
    struct LayoutWord {
        int start = 0;
        int length = 0;
        int extent = 0; // font pixels, truncated
        int spaces = 0; // space widths drawn before the word
        LayoutWord *next = nullptr;
    };
    static constexpr int BREAK_NEWLINE = -1;
    static constexpr int BREAK_WRAP = -2;

    struct GlyphSurfaceKey {
        uint64_t texture_id = 0;
        int priority = 0;
        bool operator==(const GlyphSurfaceKey &p_other) const {
            return texture_id == p_other.texture_id && priority == p_other.priority;
        }
    };
    struct GlyphSurfaceKeyHasher {
        static uint32_t hash(const GlyphSurfaceKey &p_key) {
            const uint32_t h = uint32_t(177573) + uint32_t(p_key.texture_id);
            return h * 33u + uint32_t(p_key.priority);
        }
    };
    struct GlyphSurface {
        PoolVector<Vector3> vertices;
        PoolVector<Vector3> normals;
        PoolVector<real_t> tangents;
        PoolVector<Color> colors;
        PoolVector<Vector2> uvs;
        PoolVector<int> indices;
        int quad_count = 0;
        float depth_offset = 0;
        RID material; // owned by the node
    };

private:
    float pixel_size = 0.01f;
    bool flags[FLAG_MAX] = { false, true, false, false };
    AlphaCutMode alpha_cut = ALPHA_CUT_DISABLED;
    float alpha_scissor_threshold = 0.5f;
    AABB aabb;
    mutable Ref<TriangleMesh> cached_triangle_mesh;
    RID mesh; // owned
    HashMap<GlyphSurfaceKey, GlyphSurface, GlyphSurfaceKeyHasher> glyph_surfaces;
    bool words_dirty = true;
    LayoutWord *words = nullptr; // owned list, in text order
    int line_count = 0;
    Align horizontal_alignment = ALIGN_CENTER;
    VAlign vertical_alignment = VALIGN_CENTER;
    String text;
    String translated_text;
    bool uppercase = false;
    bool autowrap = false;
    float width = 500.0f;
    Ref<Font> font;
    mutable Ref<Font> fallback_font; // a theme's font while no font is assigned
    Color modulate = Color(1, 1, 1, 1);
    Vector2 offset;
    int outline_render_priority = -1;
    int render_priority = 0;
    Color outline_modulate = Color(0, 0, 0, 1);
    float line_spacing = 0.0f;
    SpatialMaterial::BillboardMode billboard_mode = SpatialMaterial::BILLBOARD_DISABLED;
    bool update_queued = false;

    void _clear_words();
    void _append_word(LayoutWord **r_last, int p_start, int p_length, int p_extent, int p_spaces);
    char32_t _char_at(int p_index) const; // 0 at and past the end
    void _free_glyph_surfaces();
    void _shape();
    float _add_glyph_quad(const Ref<Font> &p_font, char32_t p_char, char32_t p_next, const Vector2 &p_position,
                          const Color &p_color, int p_priority, bool p_outline);
    void _font_changed();
    void _im_update();

protected:
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    // The font in use: the assigned one, else the first theme font found for this class.
    Ref<Font> resolve_font() const;
    void rebuild_word_layout();

    void set_horizontal_alignment(Align p_alignment);
    Align get_horizontal_alignment() const { return horizontal_alignment; }
    void set_vertical_alignment(VAlign p_alignment);
    VAlign get_vertical_alignment() const { return vertical_alignment; }
    void set_modulate(const Color &p_color);
    Color get_modulate() const { return modulate; }
    void set_outline_modulate(const Color &p_color);
    Color get_outline_modulate() const { return outline_modulate; }
    void set_text(const String &p_string);
    String get_text() const { return text; }
    void set_uppercase(bool p_uppercase);
    bool is_uppercase() const { return uppercase; }
    void set_render_priority(int p_priority);
    int get_render_priority() const { return render_priority; }
    void set_outline_render_priority(int p_priority);
    int get_outline_render_priority() const { return outline_render_priority; }
    void set_font(const Ref<Font> &p_font);
    Ref<Font> get_font() const { return font; }
    void set_line_spacing(float p_spacing);
    float get_line_spacing() const { return line_spacing; }
    void set_autowrap(bool p_enable);
    bool get_autowrap() const { return autowrap; }
    void set_width(float p_width);
    float get_width() const { return width; }
    void set_pixel_size(float p_amount);
    float get_pixel_size() const { return pixel_size; }
    void set_offset(const Vector2 &p_offset);
    Vector2 get_offset() const { return offset; }
    void set_draw_flag(DrawFlags p_flag, bool p_enable);
    bool get_draw_flag(DrawFlags p_flag) const;
    void set_billboard_mode(SpatialMaterial::BillboardMode p_mode);
    SpatialMaterial::BillboardMode get_billboard_mode() const { return billboard_mode; }
    void set_alpha_cut_mode(AlphaCutMode p_mode);
    AlphaCutMode get_alpha_cut_mode() const { return alpha_cut; }
    void set_alpha_scissor_threshold(float p_threshold);
    float get_alpha_scissor_threshold() const { return alpha_scissor_threshold; }

    Ref<TriangleMesh> generate_triangle_mesh() const;
    void _queue_update();

    // Read access for tools and tests.
    const LayoutWord *get_words() const { return words; }
    int get_line_count() const { return line_count; }
    bool is_update_queued() const { return update_queued; }
    RID get_mesh() const { return mesh; }
    const GlyphSurface *get_glyph_surface(uint64_t p_texture_id, int p_priority) const {
        GlyphSurfaceKey key;
        key.texture_id = p_texture_id;
        key.priority = p_priority;
        return glyph_surfaces.getptr(key);
    }
    int get_glyph_surface_count() const { return glyph_surfaces.size(); }

    AABB get_aabb() const override { return aabb; }
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    Label3D();
    ~Label3D() override;
};

VARIANT_ENUM_CAST(Label3D::DrawFlags);
VARIANT_ENUM_CAST(Label3D::AlphaCutMode);
VARIANT_ENUM_CAST(Label3D::Align);
VARIANT_ENUM_CAST(Label3D::VAlign);

#endif // VEXEL_LABEL_3D_H
