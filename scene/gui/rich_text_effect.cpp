/*
 * Publishes the accessors of CharFXTransform to scripts, first as methods and then as properties
 * over the same pairs. The rich text label fills one such record before it calls an effect script
 * for a glyph, and afterwards reads back offset, colour, character and visibility. Index and time
 * are written again before the next call, so a script's changes to them do not last.
 * RichTextEffect itself binds nothing here.
 */
#include "scene/gui/rich_text_effect.h"

#include "core/object/class_db.h"

void CharFXTransform::_bind_methods() {
    ClassDB::bind_method("get_relative_index", &CharFXTransform::get_relative_index);
    ClassDB::bind_method("set_relative_index", &CharFXTransform::set_relative_index);
    ClassDB::bind_method("get_absolute_index", &CharFXTransform::get_absolute_index);
    ClassDB::bind_method("set_absolute_index", &CharFXTransform::set_absolute_index);
    ClassDB::bind_method("get_elapsed_time", &CharFXTransform::get_elapsed_time);
    ClassDB::bind_method("set_elapsed_time", &CharFXTransform::set_elapsed_time);
    ClassDB::bind_method("is_visible", &CharFXTransform::is_visible);
    ClassDB::bind_method("set_visibility", &CharFXTransform::set_visibility);
    ClassDB::bind_method("get_offset", &CharFXTransform::get_offset);
    ClassDB::bind_method("set_offset", &CharFXTransform::set_offset);
    ClassDB::bind_method("get_color", &CharFXTransform::get_color);
    ClassDB::bind_method("set_color", &CharFXTransform::set_color);
    ClassDB::bind_method("get_environment", &CharFXTransform::get_environment);
    ClassDB::bind_method("set_environment", &CharFXTransform::set_environment);
    ClassDB::bind_method("get_character", &CharFXTransform::get_character);
    ClassDB::bind_method("set_character", &CharFXTransform::set_character);

    // Two property names differ from their accessors: "visible" goes through set_visibility and
    // is_visible, and "env" through the environment pair. Scripts use these strings, so renaming
    // one breaks the effects that read it.
    const StringName fx = "CharFXTransform";
    ClassDB::add_property(fx, PropertyInfo(Variant::INT, "relative_index"), "set_relative_index", "get_relative_index");
    ClassDB::add_property(fx, PropertyInfo(Variant::INT, "absolute_index"), "set_absolute_index", "get_absolute_index");
    ClassDB::add_property(fx, PropertyInfo(Variant::REAL, "elapsed_time"), "set_elapsed_time", "get_elapsed_time");
    ClassDB::add_property(fx, PropertyInfo(Variant::BOOL, "visible"), "set_visibility", "is_visible");
    ClassDB::add_property(fx, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    ClassDB::add_property(fx, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
    ClassDB::add_property(fx, PropertyInfo(Variant::DICTIONARY, "env"), "set_environment", "get_environment");
    ClassDB::add_property(fx, PropertyInfo(Variant::INT, "character"), "set_character", "get_character");
}
