// Class identity checks of engine classes: is_class answers for the class's own name and each of its
// ancestors' names, compared exactly, and for nothing else; the font loaders each handle one type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "scene/3d/root_motion_view.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/font.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"

namespace {

TEST(ClassIdentityTest, EachClassAnswersForItsChainAndNothingElse) {
    struct Case {
        const char *type;
        std::vector<const char *> chain; // nearest first, ending with "Object"
        std::vector<const char *> others;
    };
    const Case cases[] = {
            {"RootMotionView", {"RootMotionView", "VisualInstance", "CullInstance", "Spatial", "Node", "Object"},
             {"GeometryInstance", "Node2D", "rootmotionview"}},
            {"AudioStreamPlayer", {"AudioStreamPlayer", "Node", "Object"}, {"Spatial", "AudioStreamPlayer2D"}},
            {"Animation", {"Animation", "Resource", "Reference", "Object"}, {"Node", "AnimationPlayer"}},
            {"CylinderShape", {"CylinderShape", "Shape", "Resource", "Reference", "Object"}, {"Shape2D", "CapsuleShape"}},
            {"HeightMapShape", {"HeightMapShape", "Shape", "Resource", "Reference", "Object"}, {"Shape2D"}},
            {"LineShape2D", {"LineShape2D", "Shape2D", "Resource", "Reference", "Object"}, {"Shape", "SegmentShape2D"}},
            {"BitmapFont", {"BitmapFont", "Font", "Resource", "Reference", "Object"}, {"font", "DynamicFont"}},
            {"DynamicFont", {"DynamicFont", "Font", "Resource", "Reference", "Object"}, {"BitmapFont", "DynamicFontData"}},
            {"DynamicFontData", {"DynamicFontData", "Resource", "Reference", "Object"}, {"Font", "DynamicFont"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // RootMotionView is registered disabled (an editor aid), so it is made directly.
        Object *object = std::string(c.type) == "RootMotionView" ? memnew(RootMotionView) : ClassDB::instance(c.type);
        ASSERT_NE(object, nullptr);
        for (const char *name : c.chain) {
            EXPECT_TRUE(object->is_class(name)) << name;
        }
        for (const char *name : c.others) {
            EXPECT_FALSE(object->is_class(name)) << name;
        }
        EXPECT_FALSE(object->is_class(""));
        if (!Object::cast_to<Reference>(object)) {
            memdelete(object);
        } else {
            Ref<Reference> release(Object::cast_to<Reference>(object));
        }
    }

    // Made by the dynamic font for each size, outside the resource chain.
    Ref<DynamicFontAtSize> at_size(memnew(DynamicFontAtSize));
    EXPECT_TRUE(at_size->is_class("DynamicFontAtSize"));
    EXPECT_TRUE(at_size->is_class("Reference"));
    EXPECT_TRUE(at_size->is_class("Object"));
    EXPECT_FALSE(at_size->is_class("Resource"));
    EXPECT_FALSE(at_size->is_class("Font"));
}

TEST(ClassIdentityTest, EachFontLoaderHandlesExactlyItsOwnType) {
    Ref<ResourceFormatLoaderDynamicFont> dynamic(memnew(ResourceFormatLoaderDynamicFont));
    Ref<ResourceFormatLoaderBMFont> bitmap(memnew(ResourceFormatLoaderBMFont));
    struct Case {
        const ResourceFormatLoader *loader;
        const char *type;
        bool handled;
    };
    const Case cases[] = {
            {dynamic.ptr(), "DynamicFontData", true}, {dynamic.ptr(), "DynamicFont", false},
            {dynamic.ptr(), "Font", false},           {dynamic.ptr(), "Resource", false},
            {bitmap.ptr(), "BitmapFont", true},       {bitmap.ptr(), "Font", false},
            {bitmap.ptr(), "bitmapfont", false},      {bitmap.ptr(), "", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.loader->handles_type(c.type), c.handled) << c.type;
    }
}

// A multimesh holds one count of its mesh and gives it back when it goes.
TEST(ClassIdentityTest, AMultiMeshReleasesItsMeshOnTeardown) {
    Ref<ArrayMesh> mesh(memnew(ArrayMesh));
    {
        Ref<MultiMesh> multimesh(memnew(MultiMesh));
        multimesh->set_mesh(mesh);
        EXPECT_EQ(mesh->get_reference_count(), 2);
    }
    EXPECT_EQ(mesh->get_reference_count(), 1);
}

} // namespace
