/*
 * Turns surface 0 of a mesh into a Bullet soft body and keeps the two in step. set_soft_mesh
 * checks the arrays, merges vertices by position into nodes and builds the body; setup_soft_body
 * then applies the stored settings, pins and space to it. node_vertices is the shared link:
 * set_soft_transform reads rest positions through it, and update_visual_server spreads node
 * positions back over the mesh vertices. Setters store their value first and pass it on if a body
 * exists, so settings can be made before a mesh is given and survive a rebuild.
 */
#include "modules/bullet/soft_body_bullet.h"

#include <BulletSoftBody/btSoftBodyHelpers.h>

#include "core/templates/map.h"
#include "modules/bullet/space_bullet.h"
#include "scene/3d/soft_body.h"
#include "servers/visual_server.h"

SoftBodyBullet::SoftBodyBullet() :
        CollisionObjectBullet(TYPE_SOFT_BODY) {
    ray_pickable = false;
}

SoftBodyBullet::~SoftBodyBullet() {
    // Leaving the space also takes this object off the space's soft body list. destroy_soft_body
    // alone would take just the Bullet body out of the world and leave a dangling entry in that
    // list.
    if (space) {
        set_space(nullptr);
    }
    destroy_soft_body();
}

void SoftBodyBullet::set_space(SpaceBullet *p_space) {
    if (space == p_space) {
        return;
    }
    // The old space is left before the new one is joined: add_soft_body skips a body that still
    // has a broadphase handle, so the reverse order would keep it in the old world.
    if (space) {
        space->leave_soft_body(this);
    }
    // The space is kept even when it cannot simulate soft bodies (it reports so).
    space = p_space;
    if (space) {
        space->join_soft_body(this);
    }
}

void SoftBodyBullet::destroy_soft_body() {
    if (!bt_soft_body) {
        return;
    }
    // The body must be out of the world before it is deleted, or the world would keep a pointer to
    // freed memory. The space's list still holds this object, so setup_soft_body can add a rebuilt
    // body later.
    if (space) {
        space->remove_soft_body(this);
    }
    delete bt_soft_body;
    bt_soft_body = nullptr;
    bt_object = nullptr;
    material = nullptr;
}

PoolVector<Vector3> SoftBodyBullet::surface_vertices() const {
    // An empty array stands for no mesh, no surface or no vertex slot, so callers compare sizes
    // instead of testing the mesh themselves.
    if (soft_mesh.is_null() || soft_mesh->get_surface_count() < 1) {
        return PoolVector<Vector3>();
    }
    const Array arrays = soft_mesh->surface_get_arrays(0);
    if (arrays.size() <= VisualServer::ARRAY_VERTEX) {
        return PoolVector<Vector3>();
    }
    return arrays[VisualServer::ARRAY_VERTEX];
}

void SoftBodyBullet::set_soft_mesh(const Ref<Mesh> &p_mesh) {
    // The old body goes before the new mesh is checked, so a mesh that fails a check below still
    // replaces soft_mesh and the previous body is not brought back.
    destroy_soft_body();
    if (p_mesh != soft_mesh) {
        soft_mesh = p_mesh;
    }
    if (soft_mesh.is_null()) {
        return;
    }
    // Everything is checked before anything is built: a bad mesh leaves no Bullet body.
    ERR_FAIL_COND_MSG(soft_mesh->get_surface_count() < 1, "The soft body's mesh has no surface.");
    ERR_FAIL_COND(!(soft_mesh->surface_get_format(0) & VisualServer::ARRAY_FORMAT_INDEX));
    const Array arrays = soft_mesh->surface_get_arrays(0);
    ERR_FAIL_COND(arrays.size() <= VisualServer::ARRAY_INDEX);
    const PoolVector<Vector3> vertices = arrays[VisualServer::ARRAY_VERTEX];
    const PoolVector<int> indices = arrays[VisualServer::ARRAY_INDEX];
    const int vertex_count = vertices.size();
    const int index_count = indices.size();
    ERR_FAIL_COND_MSG(vertex_count < 1, "The soft body's mesh has no vertices.");
    ERR_FAIL_COND_MSG(index_count < 3, "The soft body's mesh has no whole triangle.");
    PoolVector<int>::Read index = indices.read();
    // node_of_vertex is read with these values further down, so an index outside 0 to vertex_count
    // - 1 has to stop the build here.
    for (int i = 0; i < index_count; i++) {
        ERR_FAIL_INDEX_MSG(index[i], vertex_count, "The soft body's mesh indexes a vertex it does not have.");
    }

    // One node per position: vertices at the same place (seams) move together.
    PoolVector<Vector3>::Read vertex = vertices.read();
    node_vertices.clear();
    Vector<int> node_of_vertex;
    ERR_FAIL_COND(node_of_vertex.resize(vertex_count) != OK);
    Map<Vector3, int> node_at;
    // Vertices at places P, Q, P give node_vertices {{0, 2}, {1}} and node_of_vertex {0, 1, 0}:
    // the third vertex finds the entry of the first and adds itself there instead of making a
    // node.
    for (int v = 0; v < vertex_count; v++) {
        Map<Vector3, int>::Element *e = node_at.find(vertex[v]);
        if (!e) {
            e = node_at.insert(vertex[v], node_vertices.size());
            node_vertices.push_back(Vector<int>());
        }
        node_vertices.write[e->get()].push_back(v);
        node_of_vertex.write[v] = e->get();
    }
    const int node_count = node_vertices.size();
    Vector<btScalar> positions;
    ERR_FAIL_COND(positions.resize(node_count * 3) != OK);
    for (int n = 0; n < node_count; n++) {
        // The first vertex listed can stand for the node, as the merged ones share a position.
        // Node n fills slots 3n to 3n + 2, so node 2 fills 6, 7 and 8.
        const Vector3 &p = vertex[node_vertices[n][0]];
        positions.write[n * 3 + 0] = p.x;
        positions.write[n * 3 + 1] = p.y;
        positions.write[n * 3 + 2] = p.z;
    }
    // Corners reversed: Bullet's faces wind the other way.
    const int triangle_count = index_count / 3;
    Vector<int> triangles;
    ERR_FAIL_COND(triangles.resize(triangle_count * 3) != OK);
    // Seven indices give two triangles, and the seventh is dropped. Corners on nodes 4, 5, 6 are
    // stored as 6, 5, 4.
    for (int t = 0; t < triangle_count; t++) {
        triangles.write[t * 3 + 0] = node_of_vertex[index[t * 3 + 2]];
        triangles.write[t * 3 + 1] = node_of_vertex[index[t * 3 + 1]];
        triangles.write[t * 3 + 2] = node_of_vertex[index[t * 3 + 0]];
    }
    btSoftBodyWorldInfo building_info;
    // Bullet makes its nodes in the order of positions, which is what matches its node n to
    // node_vertices[n]. The new body lies at the mesh's own coordinates; the stored transform is
    // not applied here.
    bt_soft_body = btSoftBodyHelpers::CreateFromTriMesh(building_info, positions.ptr(), triangles.ptr(),
                                                        triangle_count, false);
    source_vertex_count = vertex_count;
    setup_soft_body();
}

void SoftBodyBullet::setup_soft_body() {
    attach_bt_object(bt_soft_body);
    bt_soft_body->m_worldInfo = nullptr; // the building one is gone; a space gives its own
    bt_soft_body->getCollisionShape()->setMargin(0.01f);
    bt_soft_body->setCollisionFlags(bt_soft_body->getCollisionFlags() &
                                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
    if (space) {
        space->add_soft_body(this);
    }
    // The body gets a further material that the stiffness setters can reach later through the
    // material pointer. The bending constraints, which join nodes two links apart, are made with
    // it.
    material = bt_soft_body->appendMaterial();
    bt_soft_body->generateBendingConstraints(2, material);
    material->m_kLST = linear_stiffness;
    material->m_kAST = area_angular_stiffness;
    material->m_kVST = volume_stiffness;
    btSoftBody::Config &config = bt_soft_body->m_cfg;
    config.viterations = simulation_precision;
    config.piterations = simulation_precision;
    config.diterations = simulation_precision;
    config.citerations = simulation_precision;
    config.kDP = damping_coefficient;
    config.kDG = drag_coefficient;
    config.kPR = pressure_coefficient;
    config.kMT = pose_matching_coefficient;
    bt_soft_body->setTotalMass(total_mass);
    btSoftBodyHelpers::ReoptimizeLinkOrder(bt_soft_body);
    bt_soft_body->updateBounds();
    // Pins made before the body existed, or kept from an earlier one, take effect here: mass 0
    // means an inverse mass of 0, which holds a node in place. An index the new body lacks is
    // reported and skipped but stays listed, so a later mesh with more nodes can still use it.
    for (int i = pinned_nodes.size() - 1; i >= 0; i--) {
        const int node_index = pinned_nodes[i];
        ERR_CONTINUE(0 > node_index || bt_soft_body->m_nodes.size() <= node_index);
        bt_soft_body->setMass(node_index, 0);
    }
}

void SoftBodyBullet::update_visual_server(SoftBodyVisualServerHandler *p_sink) {
    if (!bt_soft_body) {
        return;
    }
    ERR_FAIL_NULL(p_sink);
    // The stored vertex indices come from the mesh the body was built from: a sink over fewer
    // vertices cannot take them, and Bullet may keep fewer nodes than positions (a position no
    // triangle uses has no node).
    ERR_FAIL_COND_MSG(source_vertex_count > p_sink->get_vertex_count(),
                      "The soft body's mesh changed since it was built; set the mesh again.");
    const int node_count = MIN(node_vertices.size(), bt_soft_body->m_nodes.size());
    for (int n = 0; n < node_count; n++) {
        const btSoftBody::Node &node = bt_soft_body->m_nodes[n];
        const Vector3 position = from_bt(node.m_x);
        const Vector3 normal = from_bt(node.m_n);
        const Vector<int> &vertices = node_vertices[n];
        // With node_vertices {{0, 2}, {1}}, node 0 writes vertices 0 and 2 alike, so a seam stays
        // closed when drawn.
        for (int i = 0; i < vertices.size(); i++) {
            p_sink->set_vertex(vertices[i], position);
            p_sink->set_normal(vertices[i], normal);
        }
    }
    btVector3 mn, mx;
    bt_soft_body->getAabb(mn, mx);
    // Bullet gives two corners, while AABB takes a corner and a size: (-1, 0, 0) and (1, 2, 0)
    // become position (-1, 0, 0) and size (2, 2, 0).
    p_sink->set_aabb(AABB(from_bt(mn), from_bt(mx - mn)));
}

void SoftBodyBullet::set_soft_transform(const Transform &p_transform) {
    transform = p_transform;
    if (soft_mesh.is_valid()) {
        if (!bt_soft_body) {
            return;
        }
        PoolVector<Vector3> vertices = surface_vertices();
        if (vertices.size() != source_vertex_count) {
            // The stored indices no longer fit the surface: build again from what it holds now.
            ERR_PRINT("The soft body's mesh changed since it was built; it is built again.");
            set_soft_mesh(soft_mesh);
            if (!bt_soft_body) {
                return;
            }
            vertices = surface_vertices();
        }
        PoolVector<Vector3>::Read r = vertices.read();
        const int node_count = MIN(node_vertices.size(), bt_soft_body->m_nodes.size());
        // The nodes go back to rest first because transform() below moves them from wherever they
        // are; without this, repeated calls would add up. Velocity and force are cleared and m_q
        // is set to m_x, so no earlier motion carries over.
        for (int n = node_count - 1; n >= 0; n--) {
            btSoftBody::Node &node = bt_soft_body->m_nodes[n];
            node.m_x = to_bt(r[node_vertices[n][0]]);
            node.m_q = node.m_x;
            node.m_v = btVector3(0, 0, 0);
            node.m_f = btVector3(0, 0, 0);
        }
    }
    if (bt_soft_body) {
        bt_soft_body->transform(to_bt(p_transform));
    }
}

void SoftBodyBullet::set_simulation_precision(int p_iterations) {
    simulation_precision = p_iterations;
    if (bt_soft_body) {
        bt_soft_body->m_cfg.viterations = p_iterations;
        bt_soft_body->m_cfg.piterations = p_iterations;
        bt_soft_body->m_cfg.diterations = p_iterations;
        bt_soft_body->m_cfg.citerations = p_iterations;
    }
}

void SoftBodyBullet::set_total_mass(float p_mass) {
    // A mass of -3, 0 or NaN fails the comparison and is stored as 1.
    total_mass = p_mass > 0 ? p_mass : 1.0f;
    if (bt_soft_body) {
        bt_soft_body->setTotalMass(total_mass);
    }
}

// material is set whenever a built body is in place, so testing the body is enough here and in the
// two setters that follow.
void SoftBodyBullet::set_linear_stiffness(float p_value) {
    linear_stiffness = p_value;
    if (bt_soft_body) {
        material->m_kLST = p_value;
    }
}

void SoftBodyBullet::set_area_angular_stiffness(float p_value) {
    area_angular_stiffness = p_value;
    if (bt_soft_body) {
        material->m_kAST = p_value;
    }
}

void SoftBodyBullet::set_volume_stiffness(float p_value) {
    volume_stiffness = p_value;
    if (bt_soft_body) {
        material->m_kVST = p_value;
    }
}

void SoftBodyBullet::set_pressure_coefficient(float p_value) {
    pressure_coefficient = p_value;
    if (bt_soft_body) {
        bt_soft_body->m_cfg.kPR = p_value;
    }
}

void SoftBodyBullet::set_pose_matching_coefficient(float p_value) {
    pose_matching_coefficient = p_value;
    if (bt_soft_body) {
        bt_soft_body->m_cfg.kMT = p_value;
    }
}

void SoftBodyBullet::set_damping_coefficient(float p_value) {
    damping_coefficient = p_value;
    if (bt_soft_body) {
        bt_soft_body->m_cfg.kDP = p_value;
    }
}

void SoftBodyBullet::set_drag_coefficient(float p_value) {
    drag_coefficient = p_value;
    if (bt_soft_body) {
        bt_soft_body->m_cfg.kDG = p_value;
    }
}

Vector3 SoftBodyBullet::get_node_position(int p_node_index) const {
    if (!bt_soft_body) {
        return Vector3();
    }
    ERR_FAIL_INDEX_V(p_node_index, bt_soft_body->m_nodes.size(), Vector3());
    return from_bt(bt_soft_body->m_nodes[p_node_index].m_x);
}

void SoftBodyBullet::set_node_position(int p_node_index, const Vector3 &p_position) {
    if (!bt_soft_body) {
        return;
    }
    ERR_FAIL_INDEX(p_node_index, bt_soft_body->m_nodes.size());
    btSoftBody::Node &node = bt_soft_body->m_nodes[p_node_index];
    // m_q is Bullet's previous position of the node, so it has to take the old m_x before that is
    // overwritten.
    node.m_q = node.m_x;
    node.m_x = to_bt(p_position);
}

Vector3 SoftBodyBullet::get_vertex_offset(int p_vertex_index) const {
    // The index names a mesh vertex, not a node, and the answer is its rest position without
    // transform or deformation. An index out of range gives (0, 0, 0) without a report.
    const PoolVector<Vector3> vertices = surface_vertices();
    if (p_vertex_index < 0 || p_vertex_index >= vertices.size()) {
        return Vector3();
    }
    return vertices[p_vertex_index];
}

void SoftBodyBullet::set_node_mass(int p_node_index, btScalar p_mass) {
    if (!bt_soft_body) {
        return;
    }
    ERR_FAIL_INDEX(p_node_index, bt_soft_body->m_nodes.size());
    bt_soft_body->setMass(p_node_index, p_mass);
}

btScalar SoftBodyBullet::get_node_mass(int p_node_index) const {
    ERR_FAIL_INDEX_V(p_node_index, bt_soft_body->m_nodes.size(), 1);
    return bt_soft_body->getMass(p_node_index);
}

void SoftBodyBullet::reset_all_node_mass() {
    // Listed nodes get mass 1 before the list is dropped. Entries that do not fit the body are
    // passed over silently, and without a body just the list is cleared.
    if (bt_soft_body) {
        for (int i = pinned_nodes.size() - 1; i >= 0; i--) {
            const int node_index = pinned_nodes[i];
            if (node_index >= 0 && node_index < bt_soft_body->m_nodes.size()) {
                bt_soft_body->setMass(node_index, 1);
            }
        }
    }
    pinned_nodes.clear();
}

// A node outside the built body, reported under the caller's name.
#define NODE_OUT_OF_RANGE(m_index)                                                                           \
    (bt_soft_body && (m_index < 0 || m_index >= bt_soft_body->m_nodes.size()) &&                             \
     (_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, bt_soft_body->m_nodes.size(),        \
                             "p_node_index", "bt_soft_body->m_nodes.size()"),                                \
      true))

void SoftBodyBullet::pin_node(int p_node_index) {
    // Without a body the index cannot be checked, so it is listed as given and setup_soft_body
    // checks it later. The search keeps an index from being listed twice.
    if (!NODE_OUT_OF_RANGE(p_node_index) && pinned_nodes.find(p_node_index) < 0) {
        pinned_nodes.push_back(p_node_index);
    }
    set_node_mass(p_node_index, 0); // reports a bad node once more, and changes nothing
}

void SoftBodyBullet::unpin_node(int p_node_index) {
    if (!NODE_OUT_OF_RANGE(p_node_index)) {
        const int at = pinned_nodes.find(p_node_index);
        if (at >= 0) {
            pinned_nodes.remove(at);
        }
    }
    // Mass 1 is set whether or not the node was listed. Without a body this call does nothing, and
    // the change to the list is the whole effect.
    set_node_mass(p_node_index, 1);
}

bool SoftBodyBullet::is_node_pinned(int p_node_index) const {
    // With a body, the node's inverse mass decides, so a node counts as pinned by its mass and not
    // by the list. The list answers while there is no body.
    if (bt_soft_body) {
        ERR_FAIL_INDEX_V(p_node_index, bt_soft_body->m_nodes.size(), false);
        return bt_soft_body->m_nodes[p_node_index].m_im <= 0;
    }
    return pinned_nodes.find(p_node_index) >= 0;
}
