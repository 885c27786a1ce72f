/*
 * Checks that the two classes behind custom text effects can be created by name through ClassDB
 * with their expected parents and defaults, and that transforms share no environment.
 */
#include "scene/gui/rich_text_effect.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"

namespace {

TEST(RichTextEffectTest, ByNameBothStartInTheirDefaultState) {
    // A wrong type casts to null, so the validity ASSERT must stop the test before the reference
    // is used.
    Ref<RichTextEffect> effect(Object::cast_to<RichTextEffect>(ClassDB::instance("RichTextEffect")));
    ASSERT_TRUE(effect.is_valid());
    EXPECT_EQ(effect->get_class(), "RichTextEffect");
    EXPECT_EQ(ClassDB::get_parent_class("RichTextEffect"), "Resource");

    Ref<CharFXTransform> fx(Object::cast_to<CharFXTransform>(ClassDB::instance("CharFXTransform")));
    ASSERT_TRUE(fx.is_valid());
    EXPECT_EQ(ClassDB::get_parent_class("CharFXTransform"), "Reference");
    // Reading through get() exercises the bound property names along with the values.
    EXPECT_EQ(fx->get("relative_index"), Variant(0));
    EXPECT_EQ(fx->get("absolute_index"), Variant(0));
    EXPECT_EQ(fx->get("visible"), Variant(true));
    EXPECT_EQ(fx->get("offset"), Variant(Vector2(0, 0)));
    EXPECT_EQ(fx->get("color"), Variant(Color(0, 0, 0, 1)));
    EXPECT_EQ(fx->get("character"), Variant(0));
    EXPECT_EQ(fx->get("elapsed_time"), Variant(0.0));
    EXPECT_TRUE(Dictionary(fx->get("env")).empty());
}

TEST(RichTextEffectTest, EachTransformHasItsOwnEnvironment) {
    Ref<CharFXTransform> first;
    first.instance();
    // Both exist before the write, so a dictionary shared between them would show the key here
    // too.
    Ref<CharFXTransform> second;
    second.instance();
    first->get_environment()["speed"] = 2; // a Dictionary is shared by reference, so this is the held one
    EXPECT_EQ(first->get_environment().size(), 1);
    EXPECT_TRUE(second->get_environment().empty());

    // The low 32 bits of 2^40 are all zero, so a cut to 32 bits would read back 0.
    first->set("absolute_index", int64_t(1) << 40); // 64-bit indices travel whole
    EXPECT_EQ(first->get_absolute_index(), uint64_t(1) << 40);
}

} // namespace
