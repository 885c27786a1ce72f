#ifndef VEXEL_TESTS_MODULES_CSG_CSG_TEST_UTILS_H
#define VEXEL_TESTS_MODULES_CSG_CSG_TEST_UTILS_H

// Helpers of the CSG tests: measuring brushes (enclosed volume, bounds) and a box brush built
// the way the box node builds it.

#include <gtest/gtest.h>

#include <cmath>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/csg/csg.h"
#include "modules/csg/register_types.h"
#include "scene/3d/path.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"

// What CSG needs around it, made once per suite where the binary has none: settings, the
// message queue (deferred rebuilds), the headless visual server (materials and meshes), the
// built-in 3D physics server (collision bodies) and the scene's names; the CSG classes
// registered. Each test of a fixture deriving from it gets a fresh scene tree.
class CSGServersTest : public ::testing::Test {
    static inline ProjectSettings *own_settings = nullptr;
    static inline MessageQueue *own_queue = nullptr;
    static inline VisualServerRaster *own_visual = nullptr;
    static inline PhysicsServerSW *own_physics = nullptr;
    static inline bool own_names = false;
    static inline bool own_material_shaders = false;

protected:
    SceneTree *tree = nullptr;

    static void SetUpTestSuite() {
        if (!ProjectSettings::get_singleton()) {
            own_settings = memnew(ProjectSettings);
        }
        if (!MessageQueue::get_singleton()) {
            own_queue = memnew(MessageQueue);
        }
        if (!VisualServer::get_singleton()) {
            RasterizerDummy::make_current();
            own_visual = memnew(VisualServerRaster);
            own_visual->init();
        }
        if (!PhysicsServer::get_singleton()) {
            own_physics = memnew(PhysicsServerSW);
            own_physics->init();
        }
        if (!SceneStringNames::get_singleton()) {
            SceneStringNames::create();
            own_names = true;
        }
        // The scene start-up makes the material shaders' parameter names; materials the tests
        // make set their parameters through them from the constructor on.
        if (own_names) { // no scene start-up ran, so neither did its shader set-up
            SpatialMaterial::init_shaders();
            own_material_shaders = true;
        }
        register_csg_types();
        ClassDB::register_class<Path>();
    }
    static void TearDownTestSuite() {
        if (own_material_shaders) {
            SpatialMaterial::finish_shaders();
            own_material_shaders = false;
        }
        if (own_names) {
            SceneStringNames::free();
            own_names = false;
        }
        if (own_physics) {
            own_physics->finish();
            memdelete(own_physics);
            own_physics = nullptr;
        }
        if (own_visual) {
            own_visual->finish();
            memdelete(own_visual);
            own_visual = nullptr;
        }
        if (own_queue) {
            memdelete(own_queue);
            own_queue = nullptr;
        }
        if (own_settings) {
            memdelete(own_settings);
            own_settings = nullptr;
        }
    }

    void SetUp() override {
        tree = memnew(SceneTree);
        tree->init();
    }
    void TearDown() override {
        tree->finish();
        memdelete(tree);
        MessageQueue::get_singleton()->flush();
    }

    // Runs the deferred calls, as the frame loop does once per frame.
    static void flush() { MessageQueue::get_singleton()->flush(); }
};

// The volume a closed brush encloses. Outward faces run clockwise seen from outside (the normal
// is (c0 - c2) x (c0 - c1)), so each face adds minus its signed tetrahedron to the origin.
inline double brush_volume(const CSGBrush &p_brush) {
    double volume = 0;
    for (int i = 0; i < p_brush.faces.size(); i++) {
        const CSGBrush::Face &f = p_brush.faces[i];
        const Vector3 &a = f.vertices[0];
        const Vector3 &b = f.vertices[f.invert ? 2 : 1];
        const Vector3 &c = f.vertices[f.invert ? 1 : 2];
        volume -= double(a.dot(b.cross(c))) / 6.0;
    }
    return volume;
}

inline AABB brush_bounds(const CSGBrush &p_brush) {
    AABB box;
    for (int i = 0; i < p_brush.faces.size(); i++) {
        for (int j = 0; j < 3; j++) {
            if (i == 0 && j == 0) {
                box = AABB(p_brush.faces[0].vertices[0], Vector3());
            } else {
                box.expand_to(p_brush.faces[i].vertices[j]);
            }
        }
    }
    return box;
}

// An axis-aligned box of half extents p_half around p_center: 12 faces, two per side, outward.
inline CSGBrush make_box_brush(const Vector3 &p_half, const Vector3 &p_center = Vector3()) {
    PoolVector<Vector3> vertices;
    for (int i = 0; i < 6; i++) {
        Vector3 p[4];
        for (int j = 0; j < 4; j++) {
            const float b = float(1 - 2 * ((j >> 1) & 1));
            const float triple[3] = {1, b, b * float(1 - 2 * (j & 1))};
            for (int k = 0; k < 3; k++) {
                if (i < 3) {
                    p[j][(i + k) % 3] = triple[k];
                } else {
                    p[3 - j][(i + k) % 3] = -triple[k];
                }
            }
        }
        const int order[6] = {0, 1, 2, 2, 3, 0};
        for (int o : order) {
            (void)vertices.push_back(p[o] * p_half + p_center);
        }
    }
    CSGBrush brush;
    brush.build_from_faces(vertices, PoolVector<Vector2>(), PoolVector<bool>(), Vector<Ref<Material>>(),
                           PoolVector<bool>());
    return brush;
}

inline bool aabb_near(const AABB &p_a, const AABB &p_b, float p_tolerance = 1e-4f) {
    for (int i = 0; i < 3; i++) {
        if (std::fabs(p_a.position[i] - p_b.position[i]) > p_tolerance ||
            std::fabs(p_a.size[i] - p_b.size[i]) > p_tolerance) {
            return false;
        }
    }
    return true;
}

#endif // VEXEL_TESTS_MODULES_CSG_CSG_TEST_UTILS_H
