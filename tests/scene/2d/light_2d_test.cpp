/*
 * Checks a Light2D node mainly against the record the canvas renderer keeps for it, so that a
 * value has to reach the server side and not just the node's own field. A test changes the node,
 * finds the record through the node's light RID and compares fields there. The record exists as
 * soon as the node does, while its canvas link, enabled flag and transform also depend on the
 * node's place in the tree. Setter results are read at once, but transform changes are read after
 * frame(). Nodes put into the tree are taken out again before they are deleted.
 */
#include "scene/2d/light_2d.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class Light2DTest : public SpriteTreeTest {
protected:
    // Looks the RID up in the renderer's owner table and returns a pointer to the stored record,
    // not a copy, so a pointer taken once shows later changes. A freed RID gives null.
    static RasterizerCanvas::Light *server_light(const Light2D *p_light) {
        return VisualComponents::canvas->canvas_light_owner.get(p_light->get_light_rid());
    }
};

TEST_F(Light2DTest, ANewLightOwnsAServerLightWithTheSameDefaultsAndNoCanvas) {
    Light2D *light = Object::cast_to<Light2D>(ClassDB::instance("Light2D"));
    ASSERT_NE(light, nullptr);
    const RasterizerCanvas::Light *record = server_light(light);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->canvas.is_valid());
    EXPECT_TRUE(record->enabled);
    EXPECT_EQ(record->z_min, light->get_z_range_min());
    EXPECT_EQ(record->z_max, light->get_z_range_max());
    EXPECT_EQ(record->shadow_buffer_size, light->get_shadow_buffer_size());
    EXPECT_EQ(record->item_cull_mask, light->get_item_cull_mask());

    Light2D *other = memnew(Light2D);
    EXPECT_NE(other->get_light_rid(), light->get_light_rid());
    // The RID is copied out first because the node can't be asked for it after the delete.
    const RID rid = light->get_light_rid();
    memdelete(light);
    EXPECT_EQ(VisualComponents::canvas->canvas_light_owner.get(rid), nullptr); // freed with the node
    memdelete(other);
}

TEST_F(Light2DTest, SettersStoreAndSendTheirValue) {
    Light2D *light = memnew(Light2D);
    // Neighbouring settings get different values, so one sent to the wrong field would show. The
    // fractions, such as 2.5 and 0.5, are exact in binary, which lets the checks below compare
    // with EXPECT_EQ.
    light->set_color(Color(1, 0.5, 0, 1));
    light->set_height(12);
    light->set_energy(3);
    light->set_z_range_min(-5);
    light->set_z_range_max(7);
    light->set_layer_range_min(-2);
    light->set_layer_range_max(4);
    light->set_item_cull_mask(6);
    light->set_item_shadow_cull_mask(9);
    light->set_mode(Light2D::MODE_MIX);
    light->set_shadow_enabled(true);
    light->set_shadow_gradient_length(2.5);
    light->set_shadow_filter(Light2D::SHADOW_FILTER_PCF9);
    light->set_shadow_color(Color(0, 0, 1, 0.5));
    light->set_shadow_smooth(1.5);
    light->set_texture_offset(Vector2(3, 4));
    light->set_texture_scale(2);

    const RasterizerCanvas::Light *record = server_light(light);
    EXPECT_EQ(record->color, Color(1, 0.5, 0, 1));
    EXPECT_EQ(record->height, 12.0f);
    EXPECT_EQ(record->energy, 3.0f);
    EXPECT_EQ(record->z_min, -5);
    EXPECT_EQ(record->z_max, 7);
    EXPECT_EQ(record->layer_min, -2);
    EXPECT_EQ(record->layer_max, 4);
    EXPECT_EQ(record->item_cull_mask, 6);
    EXPECT_EQ(record->item_shadow_cull_mask, 9);
    EXPECT_EQ(record->mode, VisualServer::CANVAS_LIGHT_MODE_MIX);
    // Enabling shadows is seen by the buffer the server allocates for them, not by a flag.
    EXPECT_TRUE(record->shadow_buffer.is_valid());
    EXPECT_EQ(record->shadow_gradient_length, 2.5f);
    EXPECT_EQ(record->shadow_filter, VisualServer::CANVAS_LIGHT_FILTER_PCF9);
    EXPECT_EQ(record->shadow_color, Color(0, 0, 1, 0.5));
    EXPECT_EQ(record->shadow_smooth, 1.5f);
    EXPECT_EQ(record->texture_offset, Vector2(3, 4));
    EXPECT_EQ(record->scale, 2.0f);

    // The same values by property name, as a scene file sets them.
    light->set("range_z_min", -9);
    light->set("shadow_filter_smooth", 4.0);
    light->set("range_item_cull_mask", 3);
    EXPECT_EQ(light->get_z_range_min(), -9);
    EXPECT_EQ(record->z_min, -9);
    EXPECT_EQ(record->z_max, 7); // both ends go together
    EXPECT_EQ(record->shadow_smooth, 4.0f);
    EXPECT_EQ(record->item_cull_mask, 3);
    memdelete(light);
}

TEST_F(Light2DTest, TheNodeKeepsWhatTheServerRefusesOrRounds) {
    Light2D *light = memnew(Light2D);
    // The count runs on through the whole test: 1 for the refused 16, nothing for the rounded 100,
    // 1 more for the refused -1, which makes 2.
    ReportCounter reports;
    light->set_shadow_buffer_size(16);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(light->get_shadow_buffer_size(), 16);
    // A refused size leaves the server's 2048 in place although the node now reads back 16.
    EXPECT_EQ(server_light(light)->shadow_buffer_size, 2048);
    light->set_shadow_buffer_size(100);
    EXPECT_EQ(light->get_shadow_buffer_size(), 100);
    // 100 is rounded up to the next power of two, 128, and the node keeps the 100.
    EXPECT_EQ(server_light(light)->shadow_buffer_size, 128);
    light->set_shadow_gradient_length(-1);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(light->get_shadow_gradient_length(), -1.0f);
    EXPECT_EQ(server_light(light)->shadow_gradient_length, 0.0f);
    memdelete(light);
}

TEST_F(Light2DTest, EnabledOnlyInTheTreeWhileVisibleAndNotEditorOnly) {
    Light2D *light = memnew(Light2D);
    light->set_enabled(false); // outside the tree: stored only
    EXPECT_TRUE(server_light(light)->enabled);

    // Entering the tree sends the canvas and also the false stored earlier, which turns off a
    // server light that was still enabled.
    root()->add_child(light);
    EXPECT_EQ(server_light(light)->canvas, light->get_canvas());
    EXPECT_FALSE(server_light(light)->enabled);
    light->set_enabled(true);
    EXPECT_TRUE(server_light(light)->enabled);

    // Hiding leaves the node's own enabled setting true, so show() alone brings the light back.
    light->hide();
    EXPECT_FALSE(server_light(light)->enabled);
    light->show();
    EXPECT_TRUE(server_light(light)->enabled);

    light->set_editor_only(true); // never shines in this runtime
    EXPECT_FALSE(server_light(light)->enabled);
    // The setter must weigh editor_only as well; passing its argument straight on would light the
    // server record here.
    light->set_enabled(true);
    EXPECT_FALSE(server_light(light)->enabled);
    light->set_editor_only(false);
    EXPECT_TRUE(server_light(light)->enabled);

    root()->remove_child(light);
    EXPECT_FALSE(server_light(light)->canvas.is_valid());
    memdelete(light);
}

TEST_F(Light2DTest, TheServerLightFollowsTheGlobalTransform) {
    Node2D *parent = memnew(Node2D);
    Light2D *light = memnew(Light2D);
    parent->add_child(light);
    root()->add_child(parent);
    parent->set_position(Vector2(10, 0));
    light->set_position(Vector2(0, 5));
    // The tree delivers the pending transform change during the frame, so the record is read only
    // after it.
    frame();
    EXPECT_EQ(server_light(light)->transform.get_origin(), Vector2(10, 5));
    parent->set_rotation(Math_PI / 2);
    frame();
    // A quarter turn takes the local (0, 5) to (-5, 0), and adding the parent's (10, 0) gives (5,
    // 0). The comparison is approximate because the cosine of a rounded Math_PI / 2 isn't exactly
    // 0.
    EXPECT_TRUE(server_light(light)->transform.get_origin().is_equal_approx(Vector2(5, 0)));
    root()->remove_child(parent);
    // Deleting the parent deletes its child too, so the light needs no memdelete of its own.
    memdelete(parent);
}

TEST_F(Light2DTest, TheOwnRectangleIsTheScaledTextureAroundTheOffset) {
    Light2D *light = memnew(Light2D);
    EXPECT_EQ(light->get_own_rect(), Rect2());
    light->set_texture(blank_texture(64, 32));
    light->set_texture_scale(2);
    light->set_texture_offset(Vector2(10, 0));
    // 64x32 scaled by 2 is 128x64. Centred on the offset (10, 0), it starts at 10 - 64 = -54 and 0
    // - 32 = -32.
    EXPECT_EQ(light->get_own_rect(), Rect2(-54, -32, 128, 64));

    light->set_texture_scale(0); // kept just above 0, so the rectangle is tiny but not empty
    EXPECT_EQ(light->get_texture_scale(), 0.00001f);
    EXPECT_GT(light->get_own_rect().size.x, 0.0f);
    memdelete(light);
}

TEST_F(Light2DTest, SettingTheHeldTextureSendsItAgain) {
    Light2D *light = memnew(Light2D);
    Ref<ImageTexture> texture = blank_texture(8, 8);
    light->set_texture(texture);
    EXPECT_EQ(server_light(light)->texture, texture->get_rid());
    // Clears the texture at the server only, so the node still holds it. A setter that returned
    // early for an equal texture would leave the server without one.
    VisualServer::get_singleton()->canvas_light_set_texture(light->get_light_rid(), RID());
    light->set_texture(texture);
    EXPECT_EQ(server_light(light)->texture, texture->get_rid());
    light->set_texture(Ref<Texture>());
    EXPECT_FALSE(server_light(light)->texture.is_valid());
    memdelete(light);
}

TEST_F(Light2DTest, PropertiesFollowTheNode2DListUnderTheirCategoryAndGroups) {
    Light2D *light = memnew(Light2D);
    List<PropertyInfo> list;
    light->get_property_list(&list);
    std::vector<std::string> names;
    bool seen = false;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        if (e->get().name == "Light2D" && e->get().usage == PROPERTY_USAGE_CATEGORY) {
            seen = true;
            continue;
        }
        // Collects the first 11 names after the category entry, so properties added behind
        // range_z_min don't disturb the test. Group headings such as "Range" are entries of the
        // list and count too.
        if (seen && names.size() < 11) {
            names.push_back(text(e->get().name));
        }
    }
    ASSERT_TRUE(seen);
    const std::vector<std::string> expected = {"enabled", "editor_only", "texture", "offset", "texture_scale",
                                               "color",   "energy",      "mode",    "Range",  "range_height",
                                               "range_z_min"};
    EXPECT_EQ(names, expected);
    // Stays empty if the name isn't found, and then the hint check below fails.
    PropertyInfo z_min;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        if (e->get().name == "range_z_min") {
            z_min = e->get();
        }
    }
    EXPECT_EQ(text(z_min.hint_string), "-4096,4096,1");
    memdelete(light);
}

} // namespace
