// The input-event forms of the Variant text reader and writer.
#include <gtest/gtest.h>

#include <string>

#include "core/os/input_event.h"
#include "core/variant/variant_parser.h"

namespace {

using VP = VariantParser;

// The message is kept as a std::string so that a failed check can print it and EXPECT_EQ can
// compare it with a plain literal.
struct Outcome {
    Error error = OK;
    Variant value;
    std::string message;
};

// Reads one value from the start of the text. The line number is only needed to make the call and
// is dropped.
Outcome parse_text(const String &p_text) {
    VP::StreamString stream(p_text);
    Outcome out;
    String message;
    int line = 1;
    out.error = VP::parse(&stream, out.value, message, line);
    out.message = message.utf8().get_data();
    return out;
}

// Modifier letters come as one identifier in either case: "CS" sets control and shift, "cm" sets
// control and meta. A key is given by name or by number, and an unknown name still yields a valid
// event, with scancode 0.
TEST(VariantParserInputEventTest, OlderFormBuildsEvents) {
    Outcome out = parse_text("InputEvent( KEY, Escape, CS )");
    ASSERT_EQ(out.error, OK) << out.message;
    Ref<InputEventKey> key = Ref<InputEventKey>(out.value);
    ASSERT_TRUE(key.is_valid());
    EXPECT_EQ(key->get_scancode(), (uint32_t)KEY_ESCAPE);
    EXPECT_TRUE(key->get_control());
    EXPECT_TRUE(key->get_shift());
    EXPECT_FALSE(key->get_alt());

    out = parse_text("InputEvent( KEY, escape )"); // names compare exactly
    key = Ref<InputEventKey>(out.value);
    ASSERT_TRUE(key.is_valid());
    EXPECT_EQ(key->get_scancode(), 0u);

    out = parse_text("InputEvent( KEY, 65, cm )");
    key = Ref<InputEventKey>(out.value);
    ASSERT_TRUE(key.is_valid());
    EXPECT_EQ(key->get_scancode(), 65u);
    EXPECT_TRUE(key->get_control());
    EXPECT_TRUE(key->get_metakey());

    out = parse_text("InputEvent( MBUTTON, 2 )");
    Ref<InputEventMouseButton> mouse = Ref<InputEventMouseButton>(out.value);
    ASSERT_TRUE(mouse.is_valid());
    EXPECT_EQ(mouse->get_button_index(), 2);

    out = parse_text("InputEvent( JBUTTON, 11 )");
    Ref<InputEventJoypadButton> pad = Ref<InputEventJoypadButton>(out.value);
    ASSERT_TRUE(pad.is_valid());
    EXPECT_EQ(pad->get_button_index(), 11);

    out = parse_text("InputEvent( JAXIS, 3, -1 )");
    Ref<InputEventJoypadMotion> motion = Ref<InputEventJoypadMotion>(out.value);
    ASSERT_TRUE(motion.is_valid());
    EXPECT_EQ(motion->get_axis(), 3);
    EXPECT_EQ(motion->get_axis_value(), -1.0f);

    // NONE is an object value that holds null, not an empty value, so the type is checked as well
    // as the pointer.
    out = parse_text("InputEvent( NONE )");
    ASSERT_EQ(out.error, OK);
    EXPECT_EQ(out.value.get_type(), Variant::OBJECT);
    EXPECT_EQ((Object *)out.value, nullptr);
}

// Every case breaks the form at one point, and the message shows how far the reader got. In "C, S"
// the modifiers are already complete after C, so the comma is met where ')' is due.
TEST(VariantParserInputEventTest, MalformedFormsAreParseErrors) {
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"InputEvent KEY", "Expected '('"},
        {"InputEvent( 3 )", "Expected identifier"},
        {"InputEvent( TOUCH )", "Invalid input event type."},
        {"InputEvent( NONE, 1 )", "Expected ')'"},
        {"InputEvent( KEY Escape )", "Expected ','"},
        {"InputEvent( KEY, \"Escape\" )", "Expected string or integer for keycode"},
        {"InputEvent( KEY, Escape, 3 )", "Expected identifier with modifier flas"},
        {"InputEvent( KEY, Escape, C, S )", "Expected ')'"},
        {"InputEvent( KEY, Escape ]", "Expected ')' or modifier flags."},
        {"InputEvent( MBUTTON, x )", "Expected button index"},
        {"InputEvent( JBUTTON, 1, 2 )", "Expected ')'"},
        {"InputEvent( JAXIS, x )", "Expected axis index"},
        {"InputEvent( JAXIS, 1 )", "Expected ',' after axis index"},
        {"InputEvent( JAXIS, 1, x )", "Expected axis sign"},
        {"InputEvent( JAXIS, 1, 1, 1 )", "Expected ')' for jaxis"},
    };
    for (const auto &c : cases) {
        const Outcome out = parse_text(c.text);
        EXPECT_EQ(out.error, ERR_PARSE_ERROR) << c.text;
        EXPECT_EQ(out.message, c.message) << c.text;
    }
}

// The writer uses the general Object( ... ) form with named properties, not the InputEvent( ... )
// form, so this round trip covers the other way an event can be read.
TEST(VariantParserInputEventTest, EventsAreWrittenAsObjectsAndReadBack) {
    Ref<InputEventKey> key;
    key.instance();
    key->set_scancode(KEY_TAB);
    key->set_shift(true);
    // A negative device checks that the sign survives the text.
    key->set_device(-1);
    String written;
    ASSERT_EQ(VariantWriter::write_to_string(Variant(key.ptr()), written), OK);
    EXPECT_TRUE(written.begins_with("Object(InputEventKey,")) << written.utf8().get_data();

    const Outcome out = parse_text(written);
    ASSERT_EQ(out.error, OK) << out.message;
    Ref<InputEventKey> read = Ref<InputEventKey>(out.value);
    ASSERT_TRUE(read.is_valid());
    EXPECT_EQ(read->get_scancode(), (uint32_t)KEY_TAB);
    EXPECT_TRUE(read->get_shift());
    EXPECT_EQ(read->get_device(), -1);
    // The original must also accept the copy as the same shortcut, which ties the scancode and the
    // modifier together.
    EXPECT_TRUE(key->shortcut_match(read));
}

} // namespace
