/*
 * Turns a string into textured quads on one server mesh. Setters store a value, mark the word
 * layout stale when the change affects it, and queue one deferred _im_update. That calls _shape,
 * which finds a font, has rebuild_word_layout split the text into a linked list of words and line
 * breaks if needed, and places the words line by line. _add_glyph_quad collects the quads in one
 * surface for each texture and priority, and _shape finally sends these to the mesh.
 * generate_triangle_mesh reads the same list, but makes just one rectangle around the text.
 */
#include "scene/3d/label_3d.h"

#include <cmath>

#include "core/object/class_db.h"
#include "core/string/core_string_names.h"
#include "core/string/ucaps.h"
#include "scene/resources/theme.h"

namespace {

// Characters that may break a line anywhere (ideographs, syllables and their punctuation).
bool is_separable(char32_t p_char) {
    // Each pair holds the first and last code point, both included. U+4E2D falls in the first
    // range; a Latin letter falls in none, so Latin words break at spaces or when they are too
    // long for a line.
    static const char32_t ranges[][2] = {
        {0x2E08, 0x9FFF},   {0xAC00, 0xD7FF},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
        {0xFF65, 0xFFDC},   {0x20000, 0x2FA1F}, {0x30000, 0x3134F},
    };
    for (const auto &range : ranges) {
        if (p_char >= range[0] && p_char <= range[1]) {
            return true;
        }
    }
    return false;
}

} // namespace

// The mesh stays the base for the node's whole life; _shape clears and refills it in place.
Label3D::Label3D() {
    mesh = VisualServer::get_singleton()->mesh_create();
    set_base(mesh);
}

Label3D::~Label3D() {
    _clear_words();
    VisualServer::get_singleton()->free(mesh);
    _free_glyph_surfaces();
}

void Label3D::_clear_words() {
    while (words) {
        // The link is read before its word is deleted. The loop leaves words null, which is the
        // state an append with a null tail expects.
        LayoutWord *next = words->next;
        memdelete(words);
        words = next;
    }
}

// Adds an entry behind the caller's tail pointer and moves that pointer on. A null tail makes the
// entry the new head, so the old list has to be cleared first or it would be lost. p_spaces counts
// the spaces in front of the word, and a negative p_start marks a line break instead of a word.
void Label3D::_append_word(LayoutWord **r_last, int p_start, int p_length, int p_extent, int p_spaces) {
    LayoutWord *word = memnew(LayoutWord);
    word->start = p_start;
    word->length = p_length;
    word->extent = p_extent;
    word->spaces = p_spaces;
    if (*r_last) {
        (*r_last)->next = word;
    } else {
        words = word;
    }
    *r_last = word;
}

// Gives 0 outside the text, so callers can ask for the character after the last one without a
// check of their own.
char32_t Label3D::_char_at(int p_index) const {
    return p_index >= 0 && p_index < translated_text.length() ? char32_t(translated_text[p_index]) : 0;
}

// Releases the server materials along with the quads collected for them. Materials take their
// settings when they are created, so _shape discards them all before each rebuild.
void Label3D::_free_glyph_surfaces() {
    for (const GlyphSurfaceKey *key = glyph_surfaces.next(nullptr); key; key = glyph_surfaces.next(key)) {
        VisualServer::get_singleton()->free(glyph_surfaces[*key].material);
    }
    glyph_surfaces.clear();
}

// Finds the font to use: the node's own one first, then the project theme, then the default theme.
// A theme font is remembered in fallback_font and watched for changes, which is why this const
// method needs a non-const self. The result is null when none of these has a font.
Ref<Font> Label3D::resolve_font() const {
    Label3D *self = const_cast<Label3D *>(this);
    // The old subscription is dropped before a new search, so repeated calls do not pile up
    // connections on the same font. The node's own font is connected in set_font instead.
    if (fallback_font.is_valid()) {
        fallback_font->disconnect(CoreStringNames::get_singleton()->changed, self, "_font_changed");
        fallback_font.unref();
    }
    if (font.is_valid()) {
        return font;
    }
    // Takes over a theme's item as the fallback. An item that is not a valid font is neither
    // remembered nor connected, and the caller gets null.
    auto take = [&](const Variant &p_item) {
        Ref<Font> found(p_item);
        if (found.is_valid()) {
            fallback_font = found;
            (void)found->connect(CoreStringNames::get_singleton()->changed, self, "_font_changed");
        }
        return found;
    };
    const Ref<Theme> themes[2] = { Theme::get_project_default(), Theme::get_default() };
    for (int t = 0; t < 2; t++) {
        if (themes[t].is_null()) {
            continue;
        }
        // The types come in the order the theme lists them for this class, and the first one with
        // a font item wins. The project theme is searched through all its types before the default
        // theme is looked at.
        List<StringName> types;
        themes[t]->get_type_dependencies(get_class_name(), StringName(), &types);
        for (const List<StringName>::Element *e = types.front(); e; e = e->next()) {
            if (themes[t]->has_theme_item(Theme::DATA_TYPE_FONT, "font", e->get())) {
                return take(themes[t]->get_theme_item(Theme::DATA_TYPE_FONT, "font", e->get()));
            }
        }
        // The default theme is the last resort, so it is asked once more without a has_theme_item
        // test; a project theme without a match just lets the loop go on.
        if (t == 1) {
            return take(themes[t]->get_theme_item(Theme::DATA_TYPE_FONT, "font", StringName()));
        }
    }
    return Ref<Font>();
}

// Splits the text in one pass into words and line breaks, measuring as it goes. A word entry holds
// its start and length in translated_text, its width and the number of spaces before it. Without
// wrapping, "ab cd" gives the entry (start 0, length 2, spaces 0) and then (start 3, length 2,
// spaces 1). _shape and generate_triangle_mesh rely on line_count being one more than the number
// of break entries.
void Label3D::rebuild_word_layout() {
    const Ref<Font> current = resolve_font();
    if (current.is_null()) {
        // Nothing to measure with: the layout stays stale for the next rebuild to report.
        return;
    }
    _clear_words();
    const int max_width = autowrap ? int(width) : 0; // only the wrap test reads it
    const float space_width = current->get_char_size(' ', 0).width;
    const int length = translated_text.length();

    // Empty text counts as one line but leaves the list empty, which the readers of the list test
    // for separately.
    line_count = 1;
    float line_width = 0;
    float word_width = 0;
    int word_pos = 0;
    int spaces = 0;
    LayoutWord *last = nullptr;
    bool previous_separable = false;

    // The loop takes one step past the end and sees a space there, so the last word is closed by
    // the same branch as the others.
    for (int i = 0; i <= length; i++) {
        const bool at_end = i == length;
        char32_t c = at_end ? char32_t(' ') : _char_at(i);
        if (uppercase) {
            // The upper-case form is measured because that form is drawn. The entries still index
            // the unchanged text, so _shape has to convert the characters again.
            c = _find_upper(c);
        }
        const bool separable = is_separable(c);
        bool counts_separable = separable;
        float char_width = 0;
        bool newline = false;

        // Any character up to 32 ends a word, but only a real space adds width: a tab closes the
        // word and takes no room.
        if (c <= 32) {
            if (word_width > 0) {
                _append_word(&last, word_pos, i - word_pos, int(word_width), spaces);
                spaces = 0;
                word_width = 0;
            } else if ((at_end || c == '\n') && last && spaces != 0) {
                _append_word(&last, 0, 0, 0, spaces);
                spaces = 0;
                word_width = 0;
            }
            newline = c == '\n';
            if (!at_end && _char_at(i) == ' ') {
                // With two leading spaces, as in "  a", the first becomes a word of its own and
                // the second is counted as one space before "a".
                if (line_width == 0) {
                    // At the start of a line a space begins the first word and is drawn.
                    if (word_width == 0) {
                        word_pos = i;
                    }
                    word_width += space_width;
                    line_width += space_width;
                } else if (line_width > 0 || !last || last->start != BREAK_WRAP) {
                    spaces++;
                    line_width += space_width;
                } else {
                    spaces = 0;
                }
            }
        } else {
            // A change between the two kinds of character also ends a word, so Latin text next to
            // an ideograph can be wrapped there without a space. A run of one kind stays a single
            // word until the wrap test cuts it.
            if (i > 0 && separable != previous_separable && word_width > 0) {
                _append_word(&last, word_pos, i - word_pos, int(word_width), spaces);
                spaces = 0;
                word_pos = i;
                word_width = 0;
            }
            if (word_width == 0) {
                word_pos = i;
            }
            // The width of this character is kept apart because a cut below has to take it off the
            // finished piece again.
            char_width = current->get_char_size(c, _char_at(i + 1)).width;
            word_width += char_width;
            line_width += char_width;
            // Only counts_separable is changed, so previous_separable still records the
            // character's real kind for the next step.
            if (autowrap && word_width > float(max_width)) {
                counts_separable = true; // a word longer than a line is cut
            }
        }

        // A full line is broken if it already holds a finished word, or if the current word may be
        // cut. Otherwise the word is still the first on its line and goes on growing. Reaching the
        // width exactly is enough to wrap. A newline breaks in any case, with or without autowrap.
        if ((autowrap && line_width >= float(max_width) && ((last && last->start >= 0) || counts_separable)) ||
            newline) {
            // Cuts the word before the current character, which then starts the next line. With a
            // width of 100 and letters of 30, the fourth letter brings the word to 120: the first
            // three are stored with extent 90, and the new word starts at 30.
            if (counts_separable && word_width > 0) {
                _append_word(&last, word_pos, i - word_pos, int(word_width - char_width), spaces);
                word_width = char_width;
                word_pos = i;
            }
            _append_word(&last, newline ? BREAK_NEWLINE : BREAK_WRAP, 0, 0, 0);
            line_count++;
            // The word still being measured moves to the new line with its width so far. With a
            // width of 100 and 10 for each character, "abcdefg hij" breaks at "i": the break goes
            // in before "hij", and the new line starts at 20 for "hi". Clearing the spaces drops
            // the gap at the wrap.
            line_width = word_width;
            spaces = 0;
        }
        previous_separable = separable;
    }
    // Reached only after a complete pass, so readers may use the list whenever the flag is false.
    words_dirty = false;
}

// Appends one glyph to the surface for its texture and priority, creating surface and material on
// first use, and grows the label's box. p_position is the pen position on the baseline in font
// pixels. The result is how far the caller must move the pen. _shape must have emptied the
// surfaces first, since quads are only ever added here.
float Label3D::_add_glyph_quad(const Ref<Font> &p_font, char32_t p_char, char32_t p_next, const Vector2 &p_position,
                               const Color &p_color, int p_priority, bool p_outline) {
    VisualServer *vs = VisualServer::get_singleton();
    const RID texture = p_font->get_char_texture(p_char, p_next, p_outline);
    const Vector2 glyph_offset = p_font->get_char_tx_offset(p_char, p_next, p_outline);
    const Size2 glyph_size = p_font->get_char_tx_size(p_char, p_next, p_outline);
    const Rect2 uv_rect = p_font->get_char_tx_uv_rect(p_char, p_next, p_outline);
    const Size2 texture_size = p_font->get_char_texture_size(p_char, p_next, p_outline);

    // Glyphs with the same texture and priority share a surface, and with it one material. Outline
    // and face therefore share one too when both values agree. A glyph without a texture is filed
    // under id 0.
    GlyphSurfaceKey key;
    key.texture_id = texture.is_valid() ? texture.get_id() : 0;
    key.priority = p_priority;
    GlyphSurface *surface = glyph_surfaces.getptr(key);
    if (!surface) {
        GlyphSurface created;
        created.material = vs->material_create();
        // Just the shader is taken from the shared material below, so the values it reads are set
        // here by hand.
        vs->material_set_param(created.material, "albedo", Color(1, 1, 1, 1));
        vs->material_set_param(created.material, "specular", 0.5);
        vs->material_set_param(created.material, "metallic", 0.0);
        vs->material_set_param(created.material, "roughness", 1.0);
        vs->material_set_param(created.material, "uv1_offset", Vector3(0, 0, 0));
        vs->material_set_param(created.material, "uv1_scale", Vector3(1, 1, 1));
        vs->material_set_param(created.material, "uv2_offset", Vector3(0, 0, 0));
        vs->material_set_param(created.material, "uv2_scale", Vector3(1, 1, 1));
        vs->material_set_param(created.material, "alpha_scissor_threshold", alpha_scissor_threshold);
        // The draw flags, the alpha cut, the billboard mode and the font's distance field hint
        // pick the shader. Changing one of them thus needs new materials, which the queued rebuild
        // brings.
        const RID shared = SpatialMaterial::get_2d_material_rid(
            flags[FLAG_SHADED], true, flags[FLAG_DOUBLE_SIDED], alpha_cut == ALPHA_CUT_DISCARD,
            alpha_cut == ALPHA_CUT_OPAQUE_PREPASS, billboard_mode == SpatialMaterial::BILLBOARD_ENABLED,
            billboard_mode == SpatialMaterial::BILLBOARD_FIXED_Y, flags[FLAG_DISABLE_DEPTH_TEST],
            flags[FLAG_FIXED_SIZE], p_font->is_distance_field_hint());
        vs->material_set_shader(created.material, vs->material_get_shader(shared));
        vs->material_set_param(created.material, "texture_albedo", texture);
        if (alpha_cut == ALPHA_CUT_DISABLED) {
            vs->material_set_render_priority(created.material, p_priority);
            created.depth_offset = 0;
        } else {
            // Without render priorities the surfaces are ordered by depth instead.
            created.depth_offset = float(p_priority);
        }
        // The map holds its own copy, so the pointer is fetched from the map; quads written to the
        // local variable would be lost.
        glyph_surfaces[key] = created;
        surface = glyph_surfaces.getptr(key);
    }

    // The new quad goes behind those already there. For the third one q is 2 and b is 8: it fills
    // vertices 8 to 11, tangent values 32 to 47 and indices 12 to 17.
    const int q = surface->quad_count;
    const int b = 4 * q;
    (void)surface->vertices.resize(4 * (q + 1));
    (void)surface->normals.resize(4 * (q + 1));
    (void)surface->colors.resize(4 * (q + 1));
    (void)surface->uvs.resize(4 * (q + 1));
    (void)surface->tangents.resize(16 * (q + 1));

    // The font counts y downward and the label counts it upward, so the vertical offset and the
    // height are subtracted.
    const float left = p_position.x + glyph_offset.x;
    const float right = left + glyph_size.x;
    const float top = p_position.y - glyph_offset.y;
    const float bottom = top - glyph_size.y;
    // The depth offset is scaled by pixel_size with the rest: priority 1 at a pixel size of 0.01
    // puts the quad at z = 0.01.
    const float z = surface->depth_offset;
    // Clockwise from the top left as seen from +Z. The texture coordinates and indices below
    // depend on this order.
    const Vector3 corners[4] = { Vector3(left, top, z) * pixel_size, Vector3(right, top, z) * pixel_size,
                                 Vector3(right, bottom, z) * pixel_size, Vector3(left, bottom, z) * pixel_size };
    {
        PoolVector<Vector3>::Write vertices = surface->vertices.write();
        PoolVector<Vector3>::Write normals = surface->normals.write();
        PoolVector<real_t>::Write tangents = surface->tangents.write();
        PoolVector<Color>::Write colors = surface->colors.write();
        PoolVector<Vector2>::Write uvs = surface->uvs.write();
        for (int k = 0; k < 4; k++) {
            vertices.ptr()[b + k] = corners[k];
            normals.ptr()[b + k] = Vector3(0, 0, 1);
            // A tangent takes four numbers, the direction +X and a sign, while the other arrays
            // hold one element for each vertex.
            real_t *tangent = tangents.ptr() + 4 * (b + k);
            tangent[0] = 1;
            tangent[1] = 0;
            tangent[2] = 0;
            tangent[3] = 1;
            colors.ptr()[b + k] = p_color;
            uvs.ptr()[b + k] = Vector2();
            // A default box stands for no corner yet, the state _shape sets before it places
            // glyphs. The first corner replaces it, so the origin is not drawn into the box.
            if (aabb == AABB()) {
                aabb = AABB(corners[k], Vector3());
            } else {
                aabb.expand_to(corners[k]);
            }
        }
        // The rectangle is in texels and is divided by the texture size: x = 32 in a texture 256
        // wide gives 0.125. Without a texture there is no size to divide by, and the zero
        // coordinates stay.
        if (texture.is_valid()) {
            const Rect2 &r = uv_rect;
            const Size2 &t = texture_size;
            uvs.ptr()[b] = Vector2(r.position.x / t.x, r.position.y / t.y);
            uvs.ptr()[b + 1] = Vector2((r.position.x + r.size.x) / t.x, r.position.y / t.y);
            uvs.ptr()[b + 2] = Vector2((r.position.x + r.size.x) / t.x, (r.position.y + r.size.y) / t.y);
            uvs.ptr()[b + 3] = Vector2(r.position.x / t.x, (r.position.y + r.size.y) / t.y);
        }
    }
    (void)surface->indices.resize(6 * (q + 1));
    {
        PoolVector<int>::Write indices = surface->indices.write();
        int *index = indices.ptr() + 6 * q;
        // Both triangles use the diagonal from the first to the third corner. The values start at
        // b because a surface numbers its vertices across all its quads.
        index[0] = b;
        index[1] = b + 1;
        index[2] = b + 2;
        index[3] = b;
        index[4] = b + 2;
        index[5] = b + 3;
    }
    surface->quad_count++;
    // The advance does not depend on p_outline, so an outline pass and a face pass from the same
    // start stay in line.
    return p_font->get_char_size(p_char, p_next).width;
}

// Rebuilds the whole mesh: clears the old surfaces, settles font and layout, places the glyphs of
// each line, then uploads the collected surfaces. Positions are in font pixels until
// _add_glyph_quad scales them. The clearing comes first, so every early return leaves an empty
// label and not an outdated one.
void Label3D::_shape() {
    VisualServer *vs = VisualServer::get_singleton();
    // The surfaces go before the materials they were drawn with.
    vs->mesh_clear(mesh);
    aabb = AABB();
    _free_glyph_surfaces();

    const Ref<Font> current = resolve_font();
    ERR_FAIL_COND(current.is_null());
    if (words_dirty) {
        rebuild_word_layout();
    }
    const float line_height = current->get_height() + line_spacing;
    const float space_width = current->get_char_size(' ', 0).width;
    // v is the top edge of the text block. The spacing after the last line is left out: 3 lines of
    // height 20 with spacing 4 give 3 * 24 - 4 = 68, so centred text starts at 34. Other
    // alignments keep the top at 0.
    float v = 0;
    if (vertical_alignment == VALIGN_CENTER) {
        v = (line_count * line_height - line_spacing) * 0.5f;
    } else if (vertical_alignment == VALIGN_BOTTOM) {
        v = line_count * line_height - line_spacing;
    }
    if (!words) {
        return;
    }

    // Applied to single characters while drawing, since the stored text keeps its case.
    auto upper = [&](char32_t p_char) { return uppercase ? char32_t(_find_upper(p_char)) : p_char; };
    const LayoutWord *entry = words;
    for (int line = 0; line < line_count && entry; line++) {
        // A break where a line should start means that line has no words. The loop still counts
        // it, so the following text moves down by one line.
        if (entry->start < 0) {
            entry = entry->next; // an empty line
            continue;
        }
        // The line is measured up to its break entry before anything is placed, because its start
        // position depends on its full width.
        const LayoutWord *line_end = entry;
        float taken = 0;
        int space_total = 0;
        for (; line_end && line_end->start >= 0; line_end = line_end->next) {
            taken += line_end->extent;
            space_total += line_end->spaces;
        }
        // A line that ends in a break, wrapped or typed, may be stretched; the last line has none
        // and keeps its natural width.
        const bool can_fill = line_end != nullptr;
        float x = 0;
        // x is where the line starts relative to the node's origin. With words of 80 in total and
        // two spaces of 10, centring starts at -50 and right alignment at -100. Filled text starts
        // at half the width to the left, and left alignment keeps 0.
        switch (horizontal_alignment) {
            case ALIGN_CENTER:
                x = -(taken + space_total * space_width) * 0.5f;
                break;
            case ALIGN_RIGHT:
                x = -(taken + space_total * space_width);
                break;
            case ALIGN_FILL:
                x = -width * 0.5f;
                break;
            default:
                break;
        }
        // Glyphs are placed on the baseline, which lies one ascent below the top of the line.
        const float y = v - (line * line_height + current->get_ascent());
        for (const LayoutWord *word = entry; word != line_end; word = word->next) {
            ERR_FAIL_COND_MSG(word->start < 0, "BUG");
            if (word->spaces != 0) {
                x += word->spaces * space_width;
                // Spreads what is left of the width over the gaps. With a width of 100, words of
                // 70 and two single spaces of 5, 20 remain, so each gap grows by 10.
                if (can_fill && horizontal_alignment == ALIGN_FILL && space_total != 0) {
                    x += (width - (taken + space_total * space_width)) / space_total;
                }
            }
            if (current->has_outline()) {
                // The outline moves its own copy of the pen, so the face of the word starts from
                // the same place afterwards.
                float xo = x;
                for (int j = 0; j < word->length; j++) {
                    const int at = word->start + j;
                    xo += _add_glyph_quad(current, upper(_char_at(at)), upper(_char_at(at + 1)),
                                          Vector2(xo + offset.x, y + offset.y), outline_modulate,
                                          outline_render_priority, true);
                }
            }
            for (int j = 0; j < word->length; j++) {
                const int at = word->start + j;
                x += _add_glyph_quad(current, upper(_char_at(at)), upper(_char_at(at + 1)),
                                     Vector2(x + offset.x, y + offset.y), modulate, render_priority, false);
            }
        }
        // Steps over the break entry to the first word of the next line; without a break the text
        // is finished and the null ends the loop.
        entry = line_end ? line_end->next : nullptr;
    }

    // The mesh was cleared, so its surfaces are numbered from 0 in the order they are added.
    // Counting along in the same loop gives each surface the material its glyphs were collected
    // for.
    int surface_index = 0;
    for (const GlyphSurfaceKey *key = glyph_surfaces.next(nullptr); key; key = glyph_surfaces.next(key)) {
        const GlyphSurface &surface = glyph_surfaces[*key];
        Array arrays;
        (void)arrays.resize(VisualServer::ARRAY_MAX);
        arrays[VisualServer::ARRAY_VERTEX] = surface.vertices;
        arrays[VisualServer::ARRAY_NORMAL] = surface.normals;
        arrays[VisualServer::ARRAY_TANGENT] = surface.tangents;
        arrays[VisualServer::ARRAY_COLOR] = surface.colors;
        arrays[VisualServer::ARRAY_TEX_UV] = surface.uvs;
        arrays[VisualServer::ARRAY_INDEX] = surface.indices;
        vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, arrays, Array(),
                                         VisualServer::ARRAY_COMPRESS_DEFAULT);
        vs->instance_set_surface_material(get_instance(), surface_index, surface.material);
        surface_index++;
    }
}

// Many setter calls in a row lead to a single rebuild: the first one defers _im_update and the
// others see the flag and return.
void Label3D::_queue_update() {
    if (update_queued) {
        return;
    }
    update_queued = true;
    call_deferred("_im_update");
}

void Label3D::_im_update() {
    _shape();
    // The cached rectangle was computed from the same settings, so it is dropped with the old
    // mesh. The flag is reset even when _shape gives up for lack of a font, so later changes can
    // queue again.
    cached_triangle_mesh.unref();
    update_queued = false;
}

// Receives the changed signal of the node's own font or of the theme fallback. Glyph widths may
// differ now, so the words are measured again.
void Label3D::_font_changed() {
    words_dirty = true;
    _queue_update();
}

void Label3D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // A queued update will build the mesh anyway. Without one, for example when no setter
            // was called, it is built at once on entering the tree.
            if (!update_queued) {
                _im_update();
            }
        } break;
        case NOTIFICATION_TRANSLATION_CHANGED: {
            const String translated = String(tr(text));
            // A language in which the text reads the same costs no rebuild.
            if (translated == translated_text) {
                return;
            }
            translated_text = translated;
            rebuild_word_layout();
            _queue_update();
        } break;
    }
}

void Label3D::_validate_property(PropertyInfo &r_property) const {
    // _shape gives each surface its own material, so these two inherited properties are kept out
    // of the editor.
    if (r_property.name == "material_override" || r_property.name == "material_overlay") {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
}

// Gives no triangles, whatever the flags; generate_triangle_mesh is where the label's shape can be
// had.
PoolVector<Face3> Label3D::get_faces(uint32_t p_usage_flags) const {
    (void)p_usage_flags;
    return PoolVector<Face3>();
}

// Makes one flat rectangle from the widest line and the height of all lines, not from single
// glyphs. The result is cached until _im_update drops it. It is null without a font, without words
// or when the rectangle would have no area. Callers may come before the deferred update has run,
// so a stale layout is rebuilt here first.
Ref<TriangleMesh> Label3D::generate_triangle_mesh() const {
    if (cached_triangle_mesh.is_valid()) {
        return cached_triangle_mesh;
    }
    const Ref<Font> current = resolve_font();
    if (current.is_null()) {
        return Ref<TriangleMesh>();
    }
    if (words_dirty) {
        const_cast<Label3D *>(this)->rebuild_word_layout();
    }
    const float line_height = current->get_height() + line_spacing;
    const float space_width = current->get_char_size(' ', 0).width;
    const float total_height = line_count * line_height;
    float v = 0;
    if (vertical_alignment == VALIGN_CENTER) {
        v = (total_height - line_spacing) * 0.5f;
    } else if (vertical_alignment == VALIGN_BOTTOM) {
        v = total_height - line_spacing;
    }
    if (!words) {
        return Ref<TriangleMesh>();
    }
    float widest = 0;
    float line_width = 0;
    int line = 0;
    for (const LayoutWord *word = words; word && line < line_count; word = word->next) {
        // A break closes the line: its width competes for the maximum and the sum starts again.
        // The last line has no break, so it is compared after the loop.
        if (word->start < 0) {
            widest = MAX(widest, line_width);
            line_width = 0;
            line++;
            continue;
        }
        line_width += word->extent + word->spaces * space_width;
    }
    widest = MAX(widest, line_width);
    float x = 0;
    if (horizontal_alignment == ALIGN_CENTER) {
        x = -widest * 0.5f;
    } else if (horizontal_alignment == ALIGN_RIGHT) {
        x = -widest;
    }
    if (total_height == 0 || widest == 0) {
        return Ref<TriangleMesh>();
    }
    // Offset and size are in font pixels and scaled together: a widest line of 200, centred at a
    // pixel size of 0.01 without offset, reaches from -1 to 1.
    const float x0 = (x + offset.x) * pixel_size;
    const float x1 = (widest + x + offset.x) * pixel_size;
    const float y0 = (v + offset.y - total_height) * pixel_size;
    const float y1 = (v + offset.y) * pixel_size;
    PoolVector<Vector3> faces;
    (void)faces.resize(6);
    {
        PoolVector<Vector3>::Write w = faces.write();
        // Two triangles over the rectangle, both in the plane z = 0.
        w.ptr()[0] = Vector3(x0, y0, 0);
        w.ptr()[1] = Vector3(x1, y0, 0);
        w.ptr()[2] = Vector3(x1, y1, 0);
        w.ptr()[3] = Vector3(x0, y0, 0);
        w.ptr()[4] = Vector3(x1, y1, 0);
        w.ptr()[5] = Vector3(x0, y1, 0);
    }
    Ref<TriangleMesh> triangle_mesh;
    triangle_mesh.instance();
    triangle_mesh->create(faces);
    cached_triangle_mesh = triangle_mesh;
    return triangle_mesh;
}

// -- Settings -------------------------------------------------------------------------------------------

void Label3D::set_horizontal_alignment(Align p_alignment) {
    ERR_FAIL_INDEX((int)p_alignment, 4);
    if (horizontal_alignment == p_alignment) {
        return;
    }
    // Alignment moves finished words but does not change them, so the layout stays valid. Setters
    // for the text, its case, the font, wrapping and the width mark it stale as well.
    horizontal_alignment = p_alignment;
    _queue_update();
}

void Label3D::set_vertical_alignment(VAlign p_alignment) {
    // Four values are accepted although the editor offers three; _shape treats the fourth like top
    // alignment.
    ERR_FAIL_INDEX((int)p_alignment, 4);
    if (vertical_alignment == p_alignment) {
        return;
    }
    vertical_alignment = p_alignment;
    _queue_update();
}

void Label3D::set_modulate(const Color &p_color) {
    if (modulate == p_color) {
        return;
    }
    // The colour is written into the vertices, so even a change of tint needs a new mesh.
    modulate = p_color;
    _queue_update();
}

void Label3D::set_outline_modulate(const Color &p_color) {
    if (outline_modulate == p_color) {
        return;
    }
    outline_modulate = p_color;
    _queue_update();
}

// Translates at once and keeps both strings: the source text for later languages, the translation
// for layout and drawing. An unchanged text is not filtered out and queues an update too.
void Label3D::set_text(const String &p_string) {
    text = p_string;
    translated_text = String(tr(text));
    words_dirty = true;
    _queue_update();
}

void Label3D::set_uppercase(bool p_uppercase) {
    if (uppercase == p_uppercase) {
        return;
    }
    uppercase = p_uppercase;
    words_dirty = true;
    _queue_update();
}

void Label3D::set_render_priority(int p_priority) {
    ERR_FAIL_COND(p_priority < VisualServer::MATERIAL_RENDER_PRIORITY_MIN ||
                  p_priority > VisualServer::MATERIAL_RENDER_PRIORITY_MAX);
    if (render_priority == p_priority) {
        return;
    }
    render_priority = p_priority;
    _queue_update();
}

void Label3D::set_outline_render_priority(int p_priority) {
    ERR_FAIL_COND(p_priority < VisualServer::MATERIAL_RENDER_PRIORITY_MIN ||
                  p_priority > VisualServer::MATERIAL_RENDER_PRIORITY_MAX);
    if (outline_render_priority == p_priority) {
        return;
    }
    outline_render_priority = p_priority;
    _queue_update();
}

void Label3D::set_font(const Ref<Font> &p_font) {
    if (p_font == font) {
        return;
    }
    // The old font is disconnected before the new one is stored, or its changes would go on
    // rebuilding this label. A null font is allowed and makes resolve_font turn to the themes.
    if (font.is_valid()) {
        font->disconnect(CoreStringNames::get_singleton()->changed, this, "_font_changed");
    }
    font = p_font;
    if (font.is_valid()) {
        (void)font->connect(CoreStringNames::get_singleton()->changed, this, "_font_changed");
    }
    words_dirty = true;
    _queue_update();
}

void Label3D::set_line_spacing(float p_spacing) {
    if (line_spacing == p_spacing) {
        return;
    }
    // Spacing only shifts lines vertically, so no word has to be measured again.
    line_spacing = p_spacing;
    _queue_update();
}

void Label3D::set_autowrap(bool p_enable) {
    if (autowrap == p_enable) {
        return;
    }
    autowrap = p_enable;
    words_dirty = true;
    _queue_update();
}

void Label3D::set_width(float p_width) {
    if (width == p_width) {
        return;
    }
    // Wrapping uses the width for the layout, and filled alignment uses it again in _shape.
    width = p_width;
    words_dirty = true;
    _queue_update();
}

void Label3D::set_pixel_size(float p_amount) {
    if (pixel_size == p_amount) {
        return;
    }
    pixel_size = p_amount;
    _queue_update();
}

void Label3D::set_offset(const Vector2 &p_offset) {
    if (offset == p_offset) {
        return;
    }
    // The offset is added before scaling, so it counts in font pixels: 50 at a pixel size of 0.01
    // moves the text by 0.5 units.
    offset = p_offset;
    _queue_update();
}

void Label3D::set_draw_flag(DrawFlags p_flag, bool p_enable) {
    ERR_FAIL_INDEX(p_flag, FLAG_MAX);
    if (flags[p_flag] == p_enable) {
        return;
    }
    // Flags take effect through the shader chosen for new materials, so the surfaces have to be
    // built again.
    flags[p_flag] = p_enable;
    _queue_update();
}

bool Label3D::get_draw_flag(DrawFlags p_flag) const {
    ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
    return flags[p_flag];
}

void Label3D::set_billboard_mode(SpatialMaterial::BillboardMode p_mode) {
    ERR_FAIL_INDEX(p_mode, 3);
    if (billboard_mode == p_mode) {
        return;
    }
    billboard_mode = p_mode;
    _queue_update();
}

void Label3D::set_alpha_cut_mode(AlphaCutMode p_mode) {
    ERR_FAIL_INDEX(p_mode, 3);
    if (alpha_cut == p_mode) {
        return;
    }
    alpha_cut = p_mode;
    _queue_update();
}

void Label3D::set_alpha_scissor_threshold(float p_threshold) {
    if (alpha_scissor_threshold == p_threshold) {
        return;
    }
    // The value is stored unclamped; the range of 0 to 1 in the property hint applies to the
    // editor. It reaches the materials when the rebuild creates them.
    alpha_scissor_threshold = p_threshold;
    _queue_update();
}

void Label3D::_bind_methods() {
    ClassDB::bind_method("set_horizontal_alignment", &Label3D::set_horizontal_alignment);
    ClassDB::bind_method("get_horizontal_alignment", &Label3D::get_horizontal_alignment);
    ClassDB::bind_method("set_vertical_alignment", &Label3D::set_vertical_alignment);
    ClassDB::bind_method("get_vertical_alignment", &Label3D::get_vertical_alignment);
    ClassDB::bind_method("set_modulate", &Label3D::set_modulate);
    ClassDB::bind_method("get_modulate", &Label3D::get_modulate);
    ClassDB::bind_method("set_outline_modulate", &Label3D::set_outline_modulate);
    ClassDB::bind_method("get_outline_modulate", &Label3D::get_outline_modulate);
    ClassDB::bind_method("set_text", &Label3D::set_text);
    ClassDB::bind_method("get_text", &Label3D::get_text);
    ClassDB::bind_method("set_uppercase", &Label3D::set_uppercase);
    ClassDB::bind_method("is_uppercase", &Label3D::is_uppercase);
    ClassDB::bind_method("set_render_priority", &Label3D::set_render_priority);
    ClassDB::bind_method("get_render_priority", &Label3D::get_render_priority);
    ClassDB::bind_method("set_outline_render_priority", &Label3D::set_outline_render_priority);
    ClassDB::bind_method("get_outline_render_priority", &Label3D::get_outline_render_priority);
    ClassDB::bind_method("set_font", &Label3D::set_font);
    ClassDB::bind_method("get_font", &Label3D::get_font);
    ClassDB::bind_method("set_line_spacing", &Label3D::set_line_spacing);
    ClassDB::bind_method("get_line_spacing", &Label3D::get_line_spacing);
    ClassDB::bind_method("set_autowrap", &Label3D::set_autowrap);
    ClassDB::bind_method("get_autowrap", &Label3D::get_autowrap);
    ClassDB::bind_method("set_width", &Label3D::set_width);
    ClassDB::bind_method("get_width", &Label3D::get_width);
    ClassDB::bind_method("set_pixel_size", &Label3D::set_pixel_size);
    ClassDB::bind_method("get_pixel_size", &Label3D::get_pixel_size);
    ClassDB::bind_method("set_offset", &Label3D::set_offset);
    ClassDB::bind_method("get_offset", &Label3D::get_offset);
    ClassDB::bind_method("set_draw_flag", &Label3D::set_draw_flag);
    ClassDB::bind_method("get_draw_flag", &Label3D::get_draw_flag);
    ClassDB::bind_method("set_billboard_mode", &Label3D::set_billboard_mode);
    ClassDB::bind_method("get_billboard_mode", &Label3D::get_billboard_mode);
    ClassDB::bind_method("set_alpha_cut_mode", &Label3D::set_alpha_cut_mode);
    ClassDB::bind_method("get_alpha_cut_mode", &Label3D::get_alpha_cut_mode);
    ClassDB::bind_method("set_alpha_scissor_threshold", &Label3D::set_alpha_scissor_threshold);
    ClassDB::bind_method("get_alpha_scissor_threshold", &Label3D::get_alpha_scissor_threshold);
    ClassDB::bind_method("generate_triangle_mesh", &Label3D::generate_triangle_mesh);
    ClassDB::bind_method("_queue_update", &Label3D::_queue_update);
    // These two are called by name, the first from the font's changed signal and the second from
    // call_deferred, so they must stay bound under exactly these names.
    ClassDB::bind_method("_font_changed", &Label3D::_font_changed);
    ClassDB::bind_method("_im_update", &Label3D::_im_update);

    const StringName cls = "Label3D";
    // Builds the hint from the limits that the priority setters check, so editor and setters
    // agree.
    const String priority_range = itos(VisualServer::MATERIAL_RENDER_PRIORITY_MIN) + "," +
                                  itos(VisualServer::MATERIAL_RENDER_PRIORITY_MAX) + ",1";
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pixel_size", PROPERTY_HINT_RANGE, "0.0001,128,0.0001"),
                          "set_pixel_size", "get_pixel_size");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    ClassDB::add_property_group(cls, "Flags", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "billboard", PROPERTY_HINT_ENUM, "Disabled,Enabled,Y-Billboard"),
                          "set_billboard_mode", "get_billboard_mode");
    // The order must follow DrawFlags, because the position in this array is the flag passed to
    // the shared setter and getter.
    static const char *const flag_names[FLAG_MAX] = { "shaded", "double_sided", "no_depth_test", "fixed_size" };
    for (int i = 0; i < FLAG_MAX; i++) {
        ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, flag_names[i]), "set_draw_flag", "get_draw_flag", i);
    }
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "alpha_cut", PROPERTY_HINT_ENUM, "Disabled,Discard,Opaque Pre-Pass"),
                          "set_alpha_cut_mode", "get_alpha_cut_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "alpha_scissor_threshold", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_alpha_scissor_threshold", "get_alpha_scissor_threshold");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "render_priority", PROPERTY_HINT_RANGE, priority_range),
                          "set_render_priority", "get_render_priority");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "outline_render_priority", PROPERTY_HINT_RANGE, priority_range),
                          "set_outline_render_priority", "get_outline_render_priority");
    ClassDB::add_property_group(cls, "Text", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "outline_modulate"), "set_outline_modulate",
                          "get_outline_modulate");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT), "set_text",
                          "get_text");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "font", PROPERTY_HINT_RESOURCE_TYPE, "Font"), "set_font",
                          "get_font");
    // The hint lists its names by enumeration value, so a new alignment has to be added at the
    // same place in both.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "horizontal_alignment", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"),
                          "set_horizontal_alignment", "get_horizontal_alignment");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "vertical_alignment", PROPERTY_HINT_ENUM, "Top,Center,Bottom"),
                          "set_vertical_alignment", "get_vertical_alignment");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "uppercase"), "set_uppercase", "is_uppercase");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "line_spacing"), "set_line_spacing", "get_line_spacing");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autowrap"), "set_autowrap", "get_autowrap");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "width"), "set_width", "get_width");

    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_SHADED", FLAG_SHADED);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_DOUBLE_SIDED", FLAG_DOUBLE_SIDED);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_DISABLE_DEPTH_TEST", FLAG_DISABLE_DEPTH_TEST);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_FIXED_SIZE", FLAG_FIXED_SIZE);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MAX", FLAG_MAX);
    ClassDB::bind_integer_constant(cls, StringName(), "ALPHA_CUT_DISABLED", ALPHA_CUT_DISABLED);
    ClassDB::bind_integer_constant(cls, StringName(), "ALPHA_CUT_DISCARD", ALPHA_CUT_DISCARD);
    ClassDB::bind_integer_constant(cls, StringName(), "ALPHA_CUT_OPAQUE_PREPASS", ALPHA_CUT_OPAQUE_PREPASS);
    ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_LEFT", ALIGN_LEFT);
    ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_RIGHT", ALIGN_RIGHT);
    ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_FILL", ALIGN_FILL);
    ClassDB::bind_integer_constant(cls, StringName(), "VALIGN_TOP", VALIGN_TOP);
    ClassDB::bind_integer_constant(cls, StringName(), "VALIGN_CENTER", VALIGN_CENTER);
    ClassDB::bind_integer_constant(cls, StringName(), "VALIGN_BOTTOM", VALIGN_BOTTOM);
    ClassDB::bind_integer_constant(cls, StringName(), "VALIGN_FILL", VALIGN_FILL);
}
