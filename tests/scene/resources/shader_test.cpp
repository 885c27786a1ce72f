/*
 * Checks how a shader's mode is worked out from its source, how the resource keeps that source,
 * and how it travels to and from text files. The in-memory tests go through set_code and read the
 * result back by getter, property and signal log. The file tests write a shader through the saver,
 * read it again through the loader, and also call both format classes directly to see their own
 * error codes and the files and types they accept.
 */
#include "scene/resources/shader.h"

#include <gtest/gtest.h>

#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Blank space and closed comments may stand before the declaration, but another statement ends the
// search: with render_mode first, the later canvas_item is not seen and the mode is spatial. An
// unknown type such as sky and a comment that never closes also end up spatial.
TEST(ShaderTest, TheModeFollowsTheFirstDeclaration) {
    struct Case {
        const char *code;
        Shader::Mode mode;
    };
    const Case cases[] = {
        {"shader_type canvas_item;", Shader::MODE_CANVAS_ITEM},
        {"shader_type particles;", Shader::MODE_PARTICLES},
        {"shader_type spatial;", Shader::MODE_SPATIAL},
        {"shader_type sky;", Shader::MODE_SPATIAL},
        {"// a line\n/* a block */\n\n  \tshader_type canvas_item;", Shader::MODE_CANVAS_ITEM},
        {"/* never closed shader_type canvas_item;", Shader::MODE_SPATIAL},
        {"shader_type\ncanvas_item;", Shader::MODE_CANVAS_ITEM},
        {"render_mode unshaded;\nshader_type canvas_item;", Shader::MODE_SPATIAL},
        {"", Shader::MODE_SPATIAL},
    };
    for (const Case &c : cases) {
        Ref<Shader> shader;
        shader.instance();
        shader->set_code(c.code);
        EXPECT_EQ(shader->get_mode(), c.mode) << c.code;
    }
    EXPECT_EQ(Shader::detect_shader_type("// only a comment"), "");
    // Spaces around the name are not part of it: the two before and the one after are dropped.
    EXPECT_EQ(Shader::detect_shader_type("shader_type  particles ;"), "particles");
}

// The code lives in the resource: a server that keeps none (the headless one) still gives back
// what was set, so a save does not write empty code.
TEST(ShaderTest, TheCodeIsKeptByTheResource) {
    Ref<Shader> shader(Object::cast_to<Shader>(ClassDB::instance("Shader")));
    ASSERT_TRUE(shader.is_valid());
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(shader.ptr(), "changed", "changed");
    // Cleared after the logger connects, so the single event expected below can come only from
    // set_code.
    event_log().clear();
    shader->set_code("shader_type spatial;\nuniform float roughness;\n");
    EXPECT_EQ(shader->get_code(), "shader_type spatial;\nuniform float roughness;\n");
    EXPECT_EQ(String(shader->get("code")), shader->get_code());
    EXPECT_EQ(event_log().events.size(), 1u);
    memdelete(logger);

    shader->set_custom_defines("#define A");
    EXPECT_EQ(shader->get_custom_defines(), "#define A");
    EXPECT_FALSE(shader->has_param("roughness")); // the headless server lists no uniforms
    EXPECT_EQ(shader->map_param_name("shader_param/roughness"), StringName());
}

class ShaderFilesTest : public ResourceFilesTest {};

TEST_F(ShaderFilesTest, TextFilesLoadAndSaveTheBareCode) {
    // The non-ASCII letters make the round trip depend on UTF-8 in both directions, not just on
    // plain bytes.
    const String code = "shader_type canvas_item;\n// ünïcode\nvoid fragment() {}\n";
    Ref<Shader> shader;
    shader.instance();
    shader->set_code(code);
    const String file = path("a.shader");
    ASSERT_EQ(ResourceSaver::save(file, shader), OK);
    EXPECT_EQ(String::utf8(text_of(file).c_str()), code);

    // Starts as a failure, so OK below proves that the load wrote the result.
    Error err = FAILED;
    Ref<Shader> loaded(ResourceLoader::load(file, "", true, &err));
    EXPECT_EQ(err, OK);
    ASSERT_TRUE(loaded.is_valid());
    EXPECT_EQ(loaded->get_code(), code);
    EXPECT_EQ(loaded->get_mode(), Shader::MODE_CANVAS_ITEM);

    // A file of zero bytes is still a valid shader: it loads with OK and the spatial mode.
    const String empty = write_bytes("empty.vxshader", {});
    Ref<Shader> blank(ResourceLoader::load(empty, "", true, &err));
    EXPECT_EQ(err, OK);
    ASSERT_TRUE(blank.is_valid());
    EXPECT_EQ(blank->get_code(), "");
    EXPECT_EQ(blank->get_mode(), Shader::MODE_SPATIAL);
}

// An unreadable file is a failed load, not an empty shader reported as OK.
TEST_F(ShaderFilesTest, AnUnreadableFileFailsToLoad) {
    Ref<ResourceFormatLoaderShader> loader;
    loader.instance();
    // Starts as OK, the opposite of the expected result, so a loader that leaves it untouched
    // fails the test.
    Error err = OK;
    ReportCounter reports;
    Ref<Resource> res = loader->load(path("missing.shader"), "", &err);
    EXPECT_TRUE(res.is_null());
    EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
    EXPECT_GE(reports.count(), 1);
}

TEST_F(ShaderFilesTest, TheSaverTakesPlainShadersOnly) {
    Ref<ResourceFormatSaverShader> saver;
    saver.instance();
    Ref<Shader> shader;
    shader.instance();
    EXPECT_TRUE(saver->recognize(shader));
    EXPECT_FALSE(saver->recognize(Ref<Resource>(memnew(Resource))));
    List<String> extensions;
    saver->get_recognized_extensions(shader, &extensions);
    ASSERT_EQ(extensions.size(), 2);
    EXPECT_EQ(extensions.front()->get(), "vxshader");

    ReportCounter reports;
    EXPECT_EQ(saver->save(path("x.shader"), Ref<Resource>(memnew(Resource))), ERR_INVALID_PARAMETER);
    // A plain Resource becomes a null shader reference inside save, and the check on that
    // reference gives the error.
    EXPECT_EQ(reports.error(0), "Condition \"shader.is_null()\" is true. Returned: ERR_INVALID_PARAMETER");
    // A folder that does not exist: the error comes back and nothing is left behind.
    EXPECT_NE(saver->save(String((dir + "/no/such/folder/x.shader").c_str()), shader), OK);

    Ref<ResourceFormatLoaderShader> loader;
    loader.instance();
    // The extension matches whatever its case.
    EXPECT_EQ(loader->get_resource_type("res://a.VXSHADER"), "Shader");
    EXPECT_EQ(loader->get_resource_type("res://a.tres"), "");
    EXPECT_TRUE(loader->handles_type("Shader"));
    EXPECT_FALSE(loader->handles_type("ShaderMaterial"));
}

} // namespace
