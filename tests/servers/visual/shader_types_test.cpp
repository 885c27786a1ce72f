/*
 * Checks the tables that describe the shader language for each shader mode: the functions that
 * exist, the type and constness of their built-ins, the render modes, and which functions are
 * entry points or allow discard. The fixture borrows the live singleton when there is one and
 * otherwise creates an instance for the length of a test. Rows of hand-written expectations are
 * looked up in the maps from get_functions, while two of the tests also walk whole maps and count,
 * so that an added or dropped entry shows up even if no row names it.
 */
#include "servers/visual/shader_types.h"

#include <gtest/gtest.h>

#include "servers/visual_server.h"

namespace {

class ShaderTypesTest : public testing::Test {
protected:
    // Null whenever the singleton already existed, which is how TearDown knows that there is
    // nothing of its own to delete.
    ShaderTypes *own = nullptr; // when the server classes were not registered
    ShaderTypes *types = nullptr;
    void SetUp() override {
        types = ShaderTypes::get_singleton();
        if (!types) {
            // Constructing the object is expected to publish it as the singleton too: the first
            // test compares get_singleton() with types.
            own = memnew(ShaderTypes);
            types = own;
        }
    }
    void TearDown() override {
        if (own) {
            memdelete(own);
        }
    }
    // Looks up the function first and the name second, and returns null if either is absent. The
    // result points into the map entry, not at a copy.
    const ShaderTypes::BuiltIn *built_in(int p_mode, const char *p_function, const char *p_name) {
        const Map<StringName, ShaderTypes::FunctionInfo> &functions = types->get_functions(p_mode);
        const Map<StringName, ShaderTypes::FunctionInfo>::Element *f = functions.find(p_function);
        if (!f) {
            return nullptr;
        }
        const Map<StringName, ShaderTypes::BuiltIn>::Element *b = f->get().built_ins.find(p_name);
        return b ? &b->get() : nullptr;
    }
};

TEST_F(ShaderTypesTest, EveryModeHasItsFunctionsBuiltInsAndRenderModes) {
    EXPECT_EQ(ShaderTypes::get_singleton(), types);
    const struct {
        int mode;
        // Summed over all functions of the mode, so a name offered by two functions, such as
        // VERTEX in the spatial vertex and fragment functions, counts twice. The rows come to 91,
        // 45 and 14.
        int built_ins;
        int modes;
        const char *first_mode;
        const char *last_mode;
    } cases[] = {
        {VisualServer::SHADER_SPATIAL, 1 + 24 + 44 + 22, 32, "blend_mix", "async_hidden"},
        {VisualServer::SHADER_CANVAS_ITEM, 1 + 13 + 15 + 16, 9, "skip_vertex_transform", "light_only"},
        {VisualServer::SHADER_PARTICLES, 1 + 13, 3, "disable_force", "keep_data"},
    };
    int total_built_ins = 0;
    int total_modes = 0;
    for (const auto &c : cases) {
        int count = 0;
        const Map<StringName, ShaderTypes::FunctionInfo> &functions = types->get_functions(c.mode);
        for (const Map<StringName, ShaderTypes::FunctionInfo>::Element *e = functions.front(); e; e = e->next()) {
            count += e->get().built_ins.size();
        }
        EXPECT_EQ(count, c.built_ins) << c.mode;
        const Vector<StringName> &modes = types->get_modes(c.mode);
        // Must stop the test on a mismatch, because the next lines index the list and an empty one
        // would be read at -1.
        ASSERT_EQ(modes.size(), c.modes) << c.mode;
        EXPECT_EQ(modes[0], StringName(c.first_mode));
        EXPECT_EQ(modes[modes.size() - 1], StringName(c.last_mode));
        total_built_ins += count;
        total_modes += modes.size();
    }
    // 91 + 45 + 14 built-ins, and 32 + 9 + 3 render modes below. Changing a row above means
    // changing these totals as well.
    EXPECT_EQ(total_built_ins, 150);
    EXPECT_EQ(total_modes, 44);
    EXPECT_TRUE(types->get_modes(7).empty()); // no such mode
    EXPECT_EQ(types->get_types().size(), 3);
    EXPECT_TRUE(types->get_types().has("canvas_item"));
}

TEST_F(ShaderTypesTest, BuiltInsCarryTheirTypeAndAccess) {
    const struct {
        int mode;
        const char *function;
        const char *name;
        int type;
        bool constant;
    } cases[] = {
        {VisualServer::SHADER_SPATIAL, "vertex", "VERTEX", ShaderTypes::TYPE_VEC3, false},
        {VisualServer::SHADER_SPATIAL, "fragment", "VERTEX", ShaderTypes::TYPE_VEC3, true},
        {VisualServer::SHADER_CANVAS_ITEM, "vertex", "VERTEX", ShaderTypes::TYPE_VEC2, false},
        {VisualServer::SHADER_SPATIAL, "fragment", "SCREEN_TEXTURE", ShaderTypes::TYPE_SAMPLER2D, false},
        {VisualServer::SHADER_CANVAS_ITEM, "fragment", "SCREEN_TEXTURE", ShaderTypes::TYPE_SAMPLER2D, true},
        {VisualServer::SHADER_PARTICLES, "vertex", "NUMBER", ShaderTypes::TYPE_UINT, true},
        {VisualServer::SHADER_PARTICLES, "vertex", "RANDOM_SEED", ShaderTypes::TYPE_UINT, true},
        {VisualServer::SHADER_PARTICLES, "global", "TIME", ShaderTypes::TYPE_FLOAT, true},
        {VisualServer::SHADER_SPATIAL, "light", "DIFFUSE_LIGHT", ShaderTypes::TYPE_VEC3, false},
        {VisualServer::SHADER_SPATIAL, "vertex", "OUTPUT_IS_SRGB", ShaderTypes::TYPE_BOOL, true},
        {VisualServer::SHADER_SPATIAL, "vertex", "WORLD_MATRIX", ShaderTypes::TYPE_MAT4, false},
        {VisualServer::SHADER_CANVAS_ITEM, "vertex", "INSTANCE_ID", ShaderTypes::TYPE_INT, true},
    };
    for (const auto &c : cases) {
        const ShaderTypes::BuiltIn *b = built_in(c.mode, c.function, c.name);
        // Ends the test on a missing entry, since b is dereferenced right after.
        ASSERT_NE(b, nullptr) << c.function << " " << c.name;
        EXPECT_EQ(b->type, c.type) << c.function << " " << c.name;
        EXPECT_EQ(b->constant, c.constant) << c.function << " " << c.name;
    }
    // The name exists in the other two modes, so this shows that a lookup does not fall through to
    // another mode's table.
    EXPECT_EQ(built_in(VisualServer::SHADER_PARTICLES, "vertex", "VERTEX"), nullptr);

    // Only NUMBER and RANDOM_SEED are unsigned.
    int unsigned_count = 0;
    // Walks the modes by number, so a mode numbered 3 or higher is not counted until this bound is
    // raised.
    for (int mode = 0; mode < 3; mode++) {
        const Map<StringName, ShaderTypes::FunctionInfo> &functions = types->get_functions(mode);
        for (const Map<StringName, ShaderTypes::FunctionInfo>::Element *f = functions.front(); f; f = f->next()) {
            for (const Map<StringName, ShaderTypes::BuiltIn>::Element *b = f->get().built_ins.front(); b;
                 b = b->next()) {
                // The comparison adds 1 for a match and 0 otherwise.
                unsigned_count += b->get().type == ShaderTypes::TYPE_UINT;
            }
        }
    }
    EXPECT_EQ(unsigned_count, 2);
}

TEST_F(ShaderTypesTest, EntryPointsAndDiscard) {
    const struct {
        int mode;
        const char *function;
        bool entry;
        // Separate from being an entry point: the vertex rows are entry points that do not allow
        // discard.
        bool discard;
    } cases[] = {
        {VisualServer::SHADER_SPATIAL, "global", false, false},
        {VisualServer::SHADER_SPATIAL, "vertex", true, false},
        {VisualServer::SHADER_SPATIAL, "fragment", true, true},
        {VisualServer::SHADER_CANVAS_ITEM, "light", true, true},
        {VisualServer::SHADER_PARTICLES, "vertex", true, false},
        {VisualServer::SHADER_PARTICLES, "global", false, false},
    };
    for (const auto &c : cases) {
        const Map<StringName, ShaderTypes::FunctionInfo>::Element *f = types->get_functions(c.mode).find(c.function);
        ASSERT_NE(f, nullptr) << c.function;
        EXPECT_EQ(f->get().is_entry_point, c.entry) << c.mode << " " << c.function;
        EXPECT_EQ(f->get().allows_discard, c.discard) << c.mode << " " << c.function;
    }
}

} // namespace
