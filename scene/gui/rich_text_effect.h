#ifndef VEXEL_RICH_TEXT_EFFECT_H
#define VEXEL_RICH_TEXT_EFFECT_H

// RichTextEffect: a custom text effect, written as a script on this resource (its
// `_process_custom_fx` is called per glyph). CharFXTransform: the record one glyph travels in to
// that call and back. Neither validates or notifies: the accessors read and write the fields.

#include "core/io/resource.h"
#include "core/math/color.h"
#include "core/math/vector2.h"
#include "core/variant/dictionary.h"

class RichTextEffect : public Resource {
    VXCLASS(RichTextEffect, Resource);
};

class CharFXTransform : public Reference {
    VXCLASS(CharFXTransform, Reference);

    uint64_t relative_index = 0; // within the glyph's text item
    uint64_t absolute_index = 0; // within the drawing pass's character count
    bool visibility = true;
    Vector2 offset;              // pixels
    Color color = Color(0, 0, 0, 1);
    char32_t character = 0;      // code point drawn
    float elapsed_time = 0;      // seconds of the effect item
    Dictionary environment;      // the effect's parameters; a fresh, unshared dictionary

protected:
    static void _bind_methods();

public:
    uint64_t get_relative_index() const { return relative_index; }
    void set_relative_index(uint64_t p_index) { relative_index = p_index; }
    uint64_t get_absolute_index() const { return absolute_index; }
    void set_absolute_index(uint64_t p_index) { absolute_index = p_index; }
    float get_elapsed_time() const { return elapsed_time; }
    void set_elapsed_time(float p_time) { elapsed_time = p_time; }
    bool is_visible() const { return visibility; }
    void set_visibility(bool p_visible) { visibility = p_visible; }
    Vector2 get_offset() const { return offset; }
    void set_offset(const Vector2 &p_offset) { offset = p_offset; }
    Color get_color() const { return color; }
    void set_color(const Color &p_color) { color = p_color; }
    Dictionary get_environment() const { return environment; }
    void set_environment(const Dictionary &p_environment) { environment = p_environment; }
    int get_character() const { return int(character); }
    void set_character(int p_character) { character = char32_t(p_character); }
};

#endif // VEXEL_RICH_TEXT_EFFECT_H
