/*
 * Keeps the result of a light bake and applies it to the scene. BakedLightmapData pairs a capture
 * object in the VisualServer with a list of users, each naming a node by path and its place in a
 * lightmap texture. BakedLightmap resolves those paths and hands the textures to the server when
 * it becomes ready or receives new data, and withdraws them on leaving the tree or before the data
 * is replaced. Its bake() settles a save path and gathers the meshes and lights to bake, then ends
 * with an error code.
 */
#include "scene/3d/baked_lightmap.h"

#include "core/io/dir_access.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"

namespace {

VisualServer *vs() {
    return VisualServer::get_singleton();
}

// The number compared with get_current_video_driver(). It decides two things below: the error
// about layered lightmaps and the hiding of the atlas settings.
constexpr int VIDEO_DRIVER_GLES2 = 1;

} // namespace

// -- BakedLightmapData ------------------------------------------------------------------------------

BakedLightmapData::BakedLightmapData() {
    // The capture exists from construction on, so the setters can forward to it without testing
    // for it.
    capture = vs()->lightmap_capture_create();
}

BakedLightmapData::~BakedLightmapData() {
    // This object owns the capture; a BakedLightmap only borrows its RID as the base of its
    // instance.
    vs()->free(capture);
}

// Like the other setters up to set_interior(), apart from set_octree(), this stores the value in a
// field and sends the same value to the server. A change to the field alone would not reach the
// rendering.
void BakedLightmapData::set_bounds(const AABB &p_bounds) {
    bounds = p_bounds;
    vs()->lightmap_capture_set_bounds(capture, p_bounds);
}

void BakedLightmapData::set_cell_space_transform(const Transform &p_xform) {
    cell_space_transform = p_xform;
    vs()->lightmap_capture_set_octree_cell_transform(capture, p_xform);
}

void BakedLightmapData::set_cell_subdiv(int p_cell_subdiv) {
    cell_subdiv = p_cell_subdiv;
    vs()->lightmap_capture_set_octree_cell_subdiv(capture, p_cell_subdiv);
}

// No field holds the octree. get_octree() asks the server for it, also when the resource is saved
// through the octree property.
void BakedLightmapData::set_octree(const PoolVector<uint8_t> &p_octree) {
    vs()->lightmap_capture_set_octree(capture, p_octree);
}

PoolVector<uint8_t> BakedLightmapData::get_octree() const {
    return vs()->lightmap_capture_get_octree(capture);
}

void BakedLightmapData::set_energy(float p_energy) {
    energy = p_energy;
    vs()->lightmap_capture_set_energy(capture, p_energy);
}

void BakedLightmapData::set_interior(bool p_interior) {
    interior = p_interior;
    vs()->lightmap_capture_set_interior(capture, p_interior);
}

// Slice -1 stands for a plain Texture; another value is a layer of a TextureLayered, of which the
// user covers p_lightmap_uv_rect. A negative p_instance means that the node at p_path is itself
// the visual instance to light; 0 or more picks one of several mesh instances that the node
// manages.
void BakedLightmapData::add_user(const NodePath &p_path, const Ref<Resource> &p_lightmap, int p_lightmap_slice,
                                 const Rect2 &p_lightmap_uv_rect, int p_instance) {
    ERR_FAIL_COND_MSG(p_lightmap.is_null(), "It's not a reference to a valid Texture object.");
    // The cast gives null for another class, so a texture whose kind does not fit the slice is
    // refused before a User is built. A TextureLayered with slice -1 fails here; a Texture with
    // slice 2 fails on the next line.
    ERR_FAIL_COND(p_lightmap_slice == -1 && !Object::cast_to<Texture>(p_lightmap.ptr()));
    ERR_FAIL_COND(p_lightmap_slice != -1 && !Object::cast_to<TextureLayered>(p_lightmap.ptr()));
    User user;
    user.path = p_path;
    // Just one of the two references gets set. The slice tells which, and get_user_lightmap() and
    // _get_user_data() choose by it, so slice and reference must stay in step.
    if (p_lightmap_slice == -1) {
        user.lightmap = Ref<Texture>(Object::cast_to<Texture>(p_lightmap.ptr()));
    } else {
        user.layered_lightmap = Ref<TextureLayered>(Object::cast_to<TextureLayered>(p_lightmap.ptr()));
    }
    user.lightmap_slice = p_lightmap_slice;
    user.lightmap_uv_rect = p_lightmap_uv_rect;
    user.instance_index = p_instance;
    ERR_FAIL_COND(users.push_back(user) != OK);
}

// This and the four getters below log an error for an index out of range and return a neutral
// value: an empty path, a null lightmap, -1 for slice or instance, or the full rectangle.
NodePath BakedLightmapData::get_user_path(int p_user) const {
    ERR_FAIL_INDEX_V(p_user, users.size(), NodePath());
    return users[p_user].path;
}

Ref<Resource> BakedLightmapData::get_user_lightmap(int p_user) const {
    ERR_FAIL_INDEX_V(p_user, users.size(), Ref<Resource>());
    const User &user = users[p_user];
    if (user.lightmap_slice == -1) {
        return user.lightmap;
    }
    return user.layered_lightmap;
}

int BakedLightmapData::get_user_lightmap_slice(int p_user) const {
    ERR_FAIL_INDEX_V(p_user, users.size(), -1);
    return users[p_user].lightmap_slice;
}

Rect2 BakedLightmapData::get_user_lightmap_uv_rect(int p_user) const {
    ERR_FAIL_INDEX_V(p_user, users.size(), Rect2(0, 0, 1, 1));
    return users[p_user].lightmap_uv_rect;
}

int BakedLightmapData::get_user_instance(int p_user) const {
    ERR_FAIL_INDEX_V(p_user, users.size(), -1);
    return users[p_user].instance_index;
}

void BakedLightmapData::clear_users() {
    users.clear();
}

// Drops the users and replaces the capture with an empty one. The capture has a new RID
// afterwards, so one fetched earlier must not be used any more.
void BakedLightmapData::clear_data() {
    users.clear();
    if (capture.is_valid()) {
        vs()->free(capture);
    }
    capture = vs()->lightmap_capture_create();
}

// Reads the flat array that _get_user_data() writes, five entries per user: path, lightmap, slice,
// rectangle, instance. Users are appended through add_user(), which checks each of them, so a
// tuple it refuses is left out with an error while the valid ones are kept. An empty array is
// refused.
void BakedLightmapData::_set_user_data(const Array &p_data) {
    ERR_FAIL_COND(p_data.size() <= 0);

    // The older form: (path, lightmap, instance) triples.
    if (p_data.size() % 3 == 0) {
        // A length divisible by three proves nothing yet: 15 entries may be five triples or three
        // users of five entries. The types settle it, since in the five-entry form entry 3 is a
        // rectangle, where a second triple would have its path.
        bool triples = true;
        for (int i = 0; i < p_data.size(); i += 3) {
            const Variant &lightmap = p_data[i + 1];
            if (p_data[i].get_type() != Variant::NODE_PATH || lightmap.get_type() != Variant::OBJECT ||
                !Object::cast_to<Reference>(lightmap.operator Object *()) || p_data[i + 2].get_type() != Variant::INT) {
                triples = false;
                break;
            }
        }
        if (triples) {
            // Each old user becomes (path, lightmap, -1, full rectangle, instance). Three triples,
            // 9 entries, grow to 15, again a multiple of three, but the rectangle at entry 3 then
            // fails the type test. So the call below goes just one level deep and reaches the
            // five-entry loop.
            Array upgraded;
            for (int i = 0; i < p_data.size(); i += 3) {
                (void)upgraded.push_back(p_data[i]);
                (void)upgraded.push_back(p_data[i + 1]);
                (void)upgraded.push_back(-1);
                (void)upgraded.push_back(Rect2(0, 0, 1, 1));
                (void)upgraded.push_back(p_data[i + 2]);
            }
            _set_user_data(upgraded);
            return;
        }
    }

    // Tested before the loop, so an array of the wrong length adds no user at all.
    ERR_FAIL_COND((p_data.size() % 5) != 0);
    for (int i = 0; i < p_data.size(); i += 5) {
        const Ref<Resource> lightmap(p_data[i + 1]);
        add_user(p_data[i], lightmap, p_data[i + 2], p_data[i + 3], p_data[i + 4]);
    }
}

// The order of the five values per user is a storage format: _set_user_data() reads them by
// position, so a change here needs the same change there.
Array BakedLightmapData::_get_user_data() const {
    Array data;
    for (int i = 0; i < users.size(); i++) {
        const User &user = users[i];
        (void)data.push_back(user.path);
        // The slice tells which of the two references is set; the other one is null and would lose
        // the lightmap on saving.
        if (user.lightmap_slice == -1) {
            (void)data.push_back(Variant((Object *)user.lightmap.ptr()));
        } else {
            (void)data.push_back(Variant((Object *)user.layered_lightmap.ptr()));
        }
        (void)data.push_back(user.lightmap_slice);
        (void)data.push_back(user.lightmap_uv_rect);
        (void)data.push_back(user.instance_index);
    }
    return data;
}

void BakedLightmapData::_bind_methods() {
    // The user_data property below reaches these two by name, so they have to be bound although
    // they are not meant as public calls.
    ClassDB::bind_method("_set_user_data", &BakedLightmapData::_set_user_data);
    ClassDB::bind_method("_get_user_data", &BakedLightmapData::_get_user_data);
    ClassDB::bind_method("set_bounds", &BakedLightmapData::set_bounds);
    ClassDB::bind_method("get_bounds", &BakedLightmapData::get_bounds);
    ClassDB::bind_method("set_cell_space_transform", &BakedLightmapData::set_cell_space_transform);
    ClassDB::bind_method("get_cell_space_transform", &BakedLightmapData::get_cell_space_transform);
    ClassDB::bind_method("set_cell_subdiv", &BakedLightmapData::set_cell_subdiv);
    ClassDB::bind_method("get_cell_subdiv", &BakedLightmapData::get_cell_subdiv);
    ClassDB::bind_method("set_octree", &BakedLightmapData::set_octree);
    ClassDB::bind_method("get_octree", &BakedLightmapData::get_octree);
    ClassDB::bind_method("set_energy", &BakedLightmapData::set_energy);
    ClassDB::bind_method("get_energy", &BakedLightmapData::get_energy);
    ClassDB::bind_method("set_interior", &BakedLightmapData::set_interior);
    ClassDB::bind_method("is_interior", &BakedLightmapData::is_interior);
    ClassDB::bind_method("add_user", &BakedLightmapData::add_user);
    ClassDB::bind_method("get_user_count", &BakedLightmapData::get_user_count);
    ClassDB::bind_method("get_user_path", &BakedLightmapData::get_user_path);
    ClassDB::bind_method("get_user_lightmap", &BakedLightmapData::get_user_lightmap);
    ClassDB::bind_method("clear_users", &BakedLightmapData::clear_users);
    ClassDB::bind_method("clear_data", &BakedLightmapData::clear_data);

    const StringName cls = "BakedLightmapData";
    // Adds a property that is saved with the resource but not shown in the inspector. energy and
    // interior are added without this helper and so stay editable.
    const auto stored = [&](Variant::Type p_type, const char *p_name, const char *p_setter, const char *p_getter,
                            uint32_t p_usage = PROPERTY_USAGE_NOEDITOR) {
        ClassDB::add_property(cls, PropertyInfo(p_type, p_name, PROPERTY_HINT_NONE, "", p_usage), p_setter, p_getter);
    };
    stored(Variant::AABB, "bounds", "set_bounds", "get_bounds");
    stored(Variant::TRANSFORM, "cell_space_transform", "set_cell_space_transform", "get_cell_space_transform");
    stored(Variant::INT, "cell_subdiv", "set_cell_subdiv", "get_cell_subdiv");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0,16,0.01,or_greater"),
                          "set_energy", "get_energy");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "interior"), "set_interior", "is_interior");
    stored(Variant::POOL_BYTE_ARRAY, "octree", "set_octree", "get_octree");
    stored(Variant::ARRAY, "user_data", "_set_user_data", "_get_user_data",
           PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL);
}

// -- BakedLightmap ----------------------------------------------------------------------------------

BakedLightmap::BakedLightmap() {
    // Keeps scaling out of this node's transform, so that extents alone sets the size of the baked
    // box.
    set_disable_scale(true);
}

BakedLightmap::~BakedLightmap() {
    light_data.unref();
    environment_custom_sky.unref();
}

// Accepts 0 to 16, both included. This setter and the next three refuse a value out of range with
// an error and keep the old one, whereas set_default_texels_per_unit() and set_capture_cell_size()
// clamp it silently.
void BakedLightmap::set_bounces(int p_bounces) {
    ERR_FAIL_COND(p_bounces < 0 || p_bounces > 16);
    bounces = p_bounces;
}

void BakedLightmap::set_bounce_indirect_energy(float p_indirect_energy) {
    ERR_FAIL_COND(p_indirect_energy < 0.0);
    bounce_indirect_energy = p_indirect_energy;
}

// The lower limit equals the start and the step of the inspector's range for bias, so zero cannot
// be set.
void BakedLightmap::set_bias(float p_bias) {
    ERR_FAIL_COND(p_bias < 0.00001f);
    bias = p_bias;
}

void BakedLightmap::set_max_atlas_size(int p_size) {
    ERR_FAIL_COND(p_size < 2048);
    max_atlas_size = p_size;
}

void BakedLightmap::set_default_texels_per_unit(float p_texels) {
    default_texels_per_unit = MAX(0.0f, p_texels);
}

// The inspector's range starts at 0.25, but a script may go down to 0.1. The floor keeps the cell
// size above zero.
void BakedLightmap::set_capture_cell_size(float p_size) {
    capture_cell_size = MAX(0.1f, p_size);
}

// The extents are half sizes around the node's origin: extents of (10, 5, 10) give a box from
// (-10, -5, -10) with size (20, 10, 20).
AABB BakedLightmap::get_aabb() const {
    return AABB(-extents, extents * 2);
}

// The node has a volume but no geometry of its own, so the list is empty whatever the flags.
PoolVector<Face3> BakedLightmap::get_faces(uint32_t) const {
    return PoolVector<Face3>();
}

// Finds what a user refers to, in one of two ways. With a negative instance index it returns the
// node itself, or null if that is no VisualInstance, and leaves r_instance alone. Otherwise it
// returns null and puts the RID into r_instance. A null result is therefore an error only in the
// first case, and callers must look at the index to tell.
VisualInstance *BakedLightmap::_user_target(int p_user, RID &r_instance) const {
    Node *node = get_node(light_data->get_user_path(p_user));
    const int index = light_data->get_user_instance(p_user);
    if (index < 0) {
        return Object::cast_to<VisualInstance>(node);
    }
    // Called by name, so a node of any class can take part as long as it has this method. A
    // missing node gives an empty RID, which the callers skip.
    r_instance = node ? RID(node->call("get_bake_mesh_instance", index)) : RID();
    return nullptr;
}

// Resolves each user to a server instance and gives it its texture, slice and rectangle. A user
// that cannot be resolved is passed over and the rest still get theirs. The paths are relative to
// this node, so it has to be inside the tree.
void BakedLightmap::_assign_lightmaps() {
    ERR_FAIL_COND(!light_data.is_valid());
    bool atlas_on_gles2 = false;
    for (int i = 0; i < light_data->get_user_count(); i++) {
        const Ref<Resource> lightmap = light_data->get_user_lightmap(i);
        ERR_CONTINUE(!lightmap.is_valid());
        ERR_CONTINUE(!Object::cast_to<Texture>(lightmap.ptr()) && !Object::cast_to<TextureLayered>(lightmap.ptr()));
        RID instance;
        VisualInstance *vi = _user_target(i, instance);
        // Only here does a null vi mean failure; for a managed mesh the RID has already been
        // filled in by _user_target().
        if (light_data->get_user_instance(i) < 0) {
            ERR_CONTINUE(!vi);
            instance = vi->get_instance();
        }
        // Skipped without an error, unlike a missing node above: a managing node may have no
        // instance for this index.
        if (!instance.is_valid()) {
            continue;
        }
        const int slice = light_data->get_user_lightmap_slice(i);
        // The flag is raised once and the message printed after the loop, so a scene with hundreds
        // of atlas users gives one error and not hundreds.
        if (!atlas_on_gles2 && slice != -1 && OS::get_singleton() &&
            OS::get_singleton()->get_current_video_driver() == VIDEO_DRIVER_GLES2) {
            atlas_on_gles2 = true;
        }
        // The second argument is this node's own instance, whose base is the capture, so the
        // server can link the lit mesh with the lightmap it belongs to.
        vs()->instance_set_use_lightmap(instance, get_instance(), lightmap->get_rid(), slice,
                                        light_data->get_user_lightmap_uv_rect(i));
    }
    if (atlas_on_gles2) {
        ERR_PRINT("GLES2 doesn't support layered textures, so lightmap atlassing is not supported. Please re-bake "
                  "the lightmap or switch to GLES3.");
    }
}

// The counterpart of _assign_lightmaps(), with the same walk over the users. It reads light_data,
// so it must run while that still refers to the data whose lightmaps were assigned.
void BakedLightmap::_clear_lightmaps() {
    ERR_FAIL_COND(!light_data.is_valid());
    for (int i = 0; i < light_data->get_user_count(); i++) {
        RID instance;
        VisualInstance *vi = _user_target(i, instance);
        if (light_data->get_user_instance(i) < 0) {
            ERR_CONTINUE(!vi);
            instance = vi->get_instance();
        }
        if (!instance.is_valid()) {
            continue;
        }
        // An empty RID with slice -1 and the full rectangle means no lightmap.
        vs()->instance_set_use_lightmap(instance, get_instance(), RID(), -1, Rect2(0, 0, 1, 1));
    }
}

// The order matters: the old users are released while light_data still lists them, then the base
// is cleared, and only then is the reference replaced. Replacing it first would leave the old
// meshes with their lightmaps. Null is accepted and leaves the node without data.
void BakedLightmap::set_light_data(const Ref<BakedLightmapData> &p_data) {
    if (light_data.is_valid()) {
        if (is_inside_tree()) {
            _clear_lightmaps();
        }
        set_base(RID());
    }
    light_data = p_data;
    if (light_data.is_valid()) {
        set_base(light_data->get_rid());
        // Outside the tree the user paths cannot be resolved; NOTIFICATION_READY makes up for it
        // later.
        if (is_inside_tree()) {
            _assign_lightmaps();
        }
    }
}

void BakedLightmap::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_READY:
        // On becoming ready, the nodes below this one are ready too, so user paths leading to them
        // can be resolved. Data set before the node entered the tree is applied here for the first
        // time.
        if (light_data.is_valid()) {
            _assign_lightmaps();
        }
        request_ready(); // so the users get their lightmaps again each time the node re-enters
        break;
    // Undoes the assignment, so the meshes that stay in the tree do not keep pointing to this
    // node's instance.
    case NOTIFICATION_EXIT_TREE:
        if (light_data.is_valid()) {
            _clear_lightmaps();
        }
        break;
    default:
        break;
    }
}

// Checks come before work: a place to search, then a save path, then its folder. Each has its own
// error code, and found_meshes and found_lights are left untouched unless all three pass.
BakedLightmap::BakeError BakedLightmap::bake(Node *p_from_node, const String &p_data_save_path) {
    // Without a start node the search begins at the parent, which covers the siblings of this node
    // as well. A given start node makes the parent unnecessary.
    if (!p_from_node && !get_parent()) {
        return BAKE_ERROR_NO_ROOT;
    }
    String save_path = p_data_save_path;
    // The path is chosen in this order: the parameter, the file of the current light data, then
    // image_path.
    if (save_path.empty() && light_data.is_valid()) {
        const String own = light_data->get_path();
        if (own.begins_with("res://") && own.find("::") == -1) {
            save_path = own;
        }
    }
    if (save_path.empty()) {
        if (image_path.empty()) {
            return BAKE_ERROR_NO_SAVE_PATH;
        }
        WARN_PRINT("Using the deprecated property \"image_path\" as a save path, consider providing a better save "
                   "path via the \"data_save_path\" parameter");
        save_path = image_path.plus_file("BakedLightmap.lmbake");
    }
    {
        // The folder must exist already: it is opened to prove that, and it is not created here.
        const String folder = save_path.get_base_dir();
        DirAccessRef dir = DirAccess::create_for_path(folder);
        if (!dir || dir->change_dir(folder) != OK) {
            ERR_FAIL_V_MSG(BAKE_ERROR_NO_SAVE_PATH, "Invalid save path '" + save_path + "'.");
        }
    }
    // The search only appends, so without this a second bake would list the finds of the first
    // again.
    found_meshes.clear();
    found_lights.clear();
    _find_meshes_and_lights(p_from_node ? p_from_node : get_parent(), found_meshes, found_lights);
    // No lightmapper is built in.
    return BAKE_ERROR_NO_LIGHTMAPPER;
}

namespace {

// Whether a mesh can be lit: every triangle surface carries the second UV set and normals, and
// there is at least one.
bool has_lightmap_surfaces(const Ref<Mesh> &p_mesh) {
    bool any = false;
    for (int i = 0; i < p_mesh->get_surface_count(); i++) {
        if (p_mesh->surface_get_primitive_type(i) != Mesh::PRIMITIVE_TRIANGLES) {
            // Surfaces of lines or points neither qualify nor rule out a mesh. One with a line
            // surface and a good triangle surface passes; one with lines alone fails, as the flag
            // stays false.
            continue;
        }
        const uint32_t format = p_mesh->surface_get_format(i);
        // A single triangle surface without either array rules out the whole mesh, even if earlier
        // ones were good.
        if (!(format & Mesh::ARRAY_FORMAT_TEX_UV2) || !(format & Mesh::ARRAY_FORMAT_NORMAL)) {
            return false;
        }
        any = true;
    }
    return any;
}

} // namespace

// Appends what a bake needs from the tree under p_from, with transforms relative to this node.
// Meshes come from MeshInstance nodes and from other Spatial nodes that offer them through
// get_bake_meshes(), and must touch the box. Lights are taken wherever they stand, since one
// outside the box can still shine into it.
void BakedLightmap::_find_meshes_and_lights(Node *p_from, Vector<FoundMesh> &r_meshes,
                                            Vector<FoundLight> &r_lights) const {
    ERR_FAIL_NULL(p_from);
    // Brings global transforms into this node's space, the space in which get_aabb() gives the
    // box.
    const Transform to_local = get_global_transform().affine_inverse();
    const AABB bounds = get_aabb();
    // Depth first, children in order, with a stack of our own: a scene may nest deeper than the
    // thread's stack would take.
    LocalVector<Node *> pending;
    pending.push_back(p_from);
    while (pending.size()) {
        Node *node = pending[pending.size() - 1];
        pending.resize(pending.size() - 1);
        // Pushed in reverse because the last one in is the first one out. For children A and B, B
        // goes in before A, so A and its whole subtree are visited before B. Pushing them before
        // the node is examined lets each "continue" below skip the node without losing its
        // children.
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            Node *child = node->get_child(i);
            // A child without an owner is left out together with everything under it; such nodes
            // are usually created at run time and not saved with the scene. The start node itself
            // is not tested.
            if (child->get_owner()) {
                pending.push_back(child);
            }
        }

        MeshInstance *mesh_instance = Object::cast_to<MeshInstance>(node);
        if (mesh_instance) {
            const Ref<Mesh> mesh = mesh_instance->get_mesh();
            // The null test on the mesh has to stand before has_lightmap_surfaces(), which uses
            // the mesh without checking it.
            if (!mesh_instance->get_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT) ||
                !mesh_instance->is_visible_in_tree() || mesh.is_null() || !has_lightmap_surfaces(mesh)) {
                continue;
            }
            const Transform xform = to_local * mesh_instance->get_global_transform();
            // The transformed bounding box is again aligned to the axes, so a rotated mesh may be
            // taken when only its enlarged box reaches into the volume. The test errs on the side
            // of including.
            if (!xform.xform(mesh->get_aabb()).intersects(bounds)) {
                continue;
            }
            FoundMesh found;
            found.transform = xform;
            found.node_path = get_path_to(mesh_instance);
            found.mesh = mesh;
            // The setting is a power of two: 0, 1, 2 and 3 give factors of 1, 2, 4 and 8.
            found.lightmap_scale = 1 << int(mesh_instance->get_lightmap_scale());
            found.casts_shadows =
                mesh_instance->get_cast_shadows_setting() != GeometryInstance::SHADOW_CASTING_SETTING_OFF;
            found.bakes_lightmap = mesh_instance->get_generate_lightmap();
            const Ref<Material> override_material = mesh_instance->get_material_override();
            // One entry per surface, also for those that are not triangles, so that an index into
            // the list is the mesh's surface index. A material override replaces the material of
            // each surface.
            for (int i = 0; i < mesh->get_surface_count(); i++) {
                found.surface_materials.push_back(override_material.is_valid() ? override_material
                                                                               : mesh_instance->get_surface_material(i));
            }
            r_meshes.push_back(found);
            continue;
        }

        Spatial *spatial = Object::cast_to<Spatial>(node);
        // A node without a transform has nothing to bake, but its children are already on the
        // stack.
        if (!spatial) {
            continue;
        }
        const Transform xform = to_local * spatial->get_global_transform();
        if (Light *light = Object::cast_to<Light>(node)) {
            if (light->get_bake_mode() != Light::BAKE_DISABLED) {
                FoundLight found;
                found.light = light;
                found.transform = xform;
                r_lights.push_back(found);
            }
            // A light is done with here even when its baking is disabled; it is not asked for
            // meshes.
            continue;
        }
        // Lets a node that manages many meshes take part without this code knowing its class. The
        // result is a flat array of pairs, a mesh and its transform relative to the node.
        if (!spatial->has_method("get_bake_meshes")) {
            continue;
        }
        const Array pairs = spatial->call("get_bake_meshes");
        // An odd length cannot be split into pairs, so the whole array is ignored.
        if (pairs.empty() || pairs.size() % 2 != 0) {
            continue;
        }
        // Null when the node is no GeometryInstance. There are then no settings to ask, and its
        // meshes count as casting shadows and receiving a lightmap, with no override material.
        GeometryInstance *geometry = Object::cast_to<GeometryInstance>(spatial);
        for (int i = 0; i < pairs.size(); i += 2) {
            const Ref<Mesh> mesh(pairs[i]);
            if (mesh.is_null()) {
                continue;
            }
            // Applied from right to left: from the mesh to the node, then from the node to the
            // lightmap's space.
            const Transform mesh_xform = xform * Transform(pairs[i + 1]);
            if (!mesh_xform.xform(mesh->get_aabb()).intersects(bounds)) {
                continue;
            }
            FoundMesh found;
            found.transform = mesh_xform;
            found.node_path = get_path_to(spatial);
            // The place among all pairs, counting the skipped ones. If the pair at entries 0 and 1
            // lies outside the box, the one at entries 2 and 3 still gets index 1. It tells apart
            // meshes that share one node_path.
            found.pair_index = i / 2;
            found.mesh = mesh;
            found.casts_shadows =
                !geometry || geometry->get_cast_shadows_setting() != GeometryInstance::SHADOW_CASTING_SETTING_OFF;
            found.bakes_lightmap = !geometry || geometry->get_generate_lightmap();
            const Ref<Material> override_material = geometry ? geometry->get_material_override() : Ref<Material>();
            // The pairs carry no materials, so each entry is the override or a null reference. The
            // list still has one entry per surface, as for a MeshInstance.
            for (int s = 0; s < mesh->get_surface_count(); s++) {
                found.surface_materials.push_back(override_material);
            }
            r_meshes.push_back(found);
        }
    }
}

// Changes both arguments: r_base_path gets its extension, so the caller learns the final name, and
// the image is modified in place pixel by pixel. Both happen whether or not the file is written in
// the end.
Error BakedLightmap::save_lightmap_image(String &r_base_path, const Ref<Image> &p_image, bool p_use_srgb) {
    ERR_FAIL_COND_V(p_image.is_null(), ERR_INVALID_PARAMETER);
    r_base_path += use_hdr ? ".exr" : ".png";
    // Only the HDR grey case reduces the channels by hand. The other grey case leaves that to the
    // conversion to L8 below.
    const bool grey_hdr = use_hdr && !use_color;
    // The standard sRGB curve, straight near black and a power above. An input of 0.5 gives about
    // 0.735, and the two parts meet near 0.04 at the threshold.
    const auto to_srgb = [](float p_c) {
        return p_c < 0.0031308f ? p_c * 12.92f : 1.055f * Math::pow(p_c, 1.0f / 2.4f) - 0.055f;
    };
    p_image->lock();
    for (int y = 0; y < p_image->get_height(); y++) {
        for (int x = 0; x < p_image->get_width(); x++) {
            Color c = p_image->get_pixel(x, y);
            // The minimum light is a floor for each channel, not an addition. It is applied to the
            // linear values, before the reduction to grey and the sRGB curve, so it is encoded
            // like the rest.
            c.r = MAX(c.r, environment_min_light.r);
            c.g = MAX(c.g, environment_min_light.g);
            c.b = MAX(c.b, environment_min_light.b);
            if (grey_hdr) {
                // The brightest channel goes into red because FORMAT_RH keeps red alone. A pixel
                // of (0.2, 0.7, 0.4) becomes 0.7.
                c = Color(MAX(c.r, MAX(c.g, c.b)), 0, 0, 1);
            }
            if (p_use_srgb) {
                c = Color(to_srgb(c.r), to_srgb(c.g), to_srgb(c.b), c.a);
            }
            p_image->set_pixel(x, y, c);
        }
    }
    p_image->unlock();
    // With colour the image keeps the format it came in.
    if (!use_color) {
        p_image->convert(use_hdr ? Image::FORMAT_RH : Image::FORMAT_L8);
    }
    if (use_hdr) {
        return ERR_UNAVAILABLE; // no EXR writer in this build
    }
    return p_image->save_png(r_base_path);
}

// Adjusts the properties by name to the current settings. Usage 0 takes a property out of both the
// inspector and the saved scene. The tests rely on the prefixes given in _bind_methods(), so a
// renamed property needs a change here too.
void BakedLightmap::_validate_property(PropertyInfo &r_property) const {
    const String name = r_property.name;
    // The prefix covers the sky and its rotation.
    if (name.begins_with("environment_custom_sky") && environment_mode != ENVIRONMENT_MODE_CUSTOM_SKY) {
        r_property.usage = 0;
    }
    if (name == "environment_custom_color" && environment_mode != ENVIRONMENT_MODE_CUSTOM_COLOR) {
        r_property.usage = 0;
    }
    // The energy serves two modes, so it goes only when neither of them is chosen.
    if (name == "environment_custom_energy" && environment_mode != ENVIRONMENT_MODE_CUSTOM_SKY &&
        environment_mode != ENVIRONMENT_MODE_CUSTOM_COLOR) {
        r_property.usage = 0;
    }
    // Hidden but still stored, unlike the other cases, so the atlas settings survive editing under
    // GLES2.
    if (name.begins_with("atlas") && OS::get_singleton() &&
        OS::get_singleton()->get_current_video_driver() == VIDEO_DRIVER_GLES2) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
    // The switch itself is exempt; otherwise capture could not be turned on again from the
    // inspector.
    if (name.begins_with("capture") && name != "capture_enabled" && !capture_enabled) {
        r_property.usage = 0;
    }
}

void BakedLightmap::_bind_methods() {
    ClassDB::bind_method("set_light_data", &BakedLightmap::set_light_data);
    ClassDB::bind_method("get_light_data", &BakedLightmap::get_light_data);
    ClassDB::bind_method("set_bake_quality", &BakedLightmap::set_bake_quality);
    ClassDB::bind_method("get_bake_quality", &BakedLightmap::get_bake_quality);
    ClassDB::bind_method("set_bounces", &BakedLightmap::set_bounces);
    ClassDB::bind_method("get_bounces", &BakedLightmap::get_bounces);
    ClassDB::bind_method("set_bounce_indirect_energy", &BakedLightmap::set_bounce_indirect_energy);
    ClassDB::bind_method("get_bounce_indirect_energy", &BakedLightmap::get_bounce_indirect_energy);
    ClassDB::bind_method("set_bias", &BakedLightmap::set_bias);
    ClassDB::bind_method("get_bias", &BakedLightmap::get_bias);
    ClassDB::bind_method("set_environment_mode", &BakedLightmap::set_environment_mode);
    ClassDB::bind_method("get_environment_mode", &BakedLightmap::get_environment_mode);
    ClassDB::bind_method("set_environment_custom_sky", &BakedLightmap::set_environment_custom_sky);
    ClassDB::bind_method("get_environment_custom_sky", &BakedLightmap::get_environment_custom_sky);
    ClassDB::bind_method("set_environment_custom_sky_rotation_degrees",
                         &BakedLightmap::set_environment_custom_sky_rotation_degrees);
    ClassDB::bind_method("get_environment_custom_sky_rotation_degrees",
                         &BakedLightmap::get_environment_custom_sky_rotation_degrees);
    ClassDB::bind_method("set_environment_custom_color", &BakedLightmap::set_environment_custom_color);
    ClassDB::bind_method("get_environment_custom_color", &BakedLightmap::get_environment_custom_color);
    ClassDB::bind_method("set_environment_custom_energy", &BakedLightmap::set_environment_custom_energy);
    ClassDB::bind_method("get_environment_custom_energy", &BakedLightmap::get_environment_custom_energy);
    ClassDB::bind_method("set_environment_min_light", &BakedLightmap::set_environment_min_light);
    ClassDB::bind_method("get_environment_min_light", &BakedLightmap::get_environment_min_light);
    ClassDB::bind_method("set_use_denoiser", &BakedLightmap::set_use_denoiser);
    ClassDB::bind_method("is_using_denoiser", &BakedLightmap::is_using_denoiser);
    ClassDB::bind_method("set_use_hdr", &BakedLightmap::set_use_hdr);
    ClassDB::bind_method("is_using_hdr", &BakedLightmap::is_using_hdr);
    ClassDB::bind_method("set_use_color", &BakedLightmap::set_use_color);
    ClassDB::bind_method("is_using_color", &BakedLightmap::is_using_color);
    ClassDB::bind_method("set_generate_atlas", &BakedLightmap::set_generate_atlas);
    ClassDB::bind_method("is_generate_atlas_enabled", &BakedLightmap::is_generate_atlas_enabled);
    ClassDB::bind_method("set_max_atlas_size", &BakedLightmap::set_max_atlas_size);
    ClassDB::bind_method("get_max_atlas_size", &BakedLightmap::get_max_atlas_size);
    ClassDB::bind_method("set_capture_quality", &BakedLightmap::set_capture_quality);
    ClassDB::bind_method("get_capture_quality", &BakedLightmap::get_capture_quality);
    ClassDB::bind_method("set_extents", &BakedLightmap::set_extents);
    ClassDB::bind_method("get_extents", &BakedLightmap::get_extents);
    ClassDB::bind_method("set_default_texels_per_unit", &BakedLightmap::set_default_texels_per_unit);
    ClassDB::bind_method("get_default_texels_per_unit", &BakedLightmap::get_default_texels_per_unit);
    ClassDB::bind_method("set_capture_propagation", &BakedLightmap::set_capture_propagation);
    ClassDB::bind_method("get_capture_propagation", &BakedLightmap::get_capture_propagation);
    ClassDB::bind_method("set_capture_enabled", &BakedLightmap::set_capture_enabled);
    ClassDB::bind_method("get_capture_enabled", &BakedLightmap::get_capture_enabled);
    ClassDB::bind_method("set_capture_cell_size", &BakedLightmap::set_capture_cell_size);
    ClassDB::bind_method("get_capture_cell_size", &BakedLightmap::get_capture_cell_size);
    ClassDB::bind_method("set_image_path", &BakedLightmap::set_image_path);
    ClassDB::bind_method("get_image_path", &BakedLightmap::get_image_path);
    // The defaults let a script call bake() bare: it then searches from the parent and works out
    // the save path itself.
    ClassDB::bind_method("bake", &BakedLightmap::bake, Variant(), "");

    const StringName cls = "BakedLightmap";
    // The setter and getter are given by name and have to match the names bound above.
    const auto prop = [&](const PropertyInfo &p_info, const char *p_setter, const char *p_getter) {
        ClassDB::add_property(cls, p_info, p_setter, p_getter);
    };
    prop(PropertyInfo(Variant::VECTOR3, "extents"), "set_extents", "get_extents");
    ClassDB::add_property_group(cls, "Tweaks", "");
    prop(PropertyInfo(Variant::INT, "quality", PROPERTY_HINT_ENUM, "Low,Medium,High,Ultra"), "set_bake_quality",
         "get_bake_quality");
    prop(PropertyInfo(Variant::INT, "bounces", PROPERTY_HINT_RANGE, "0,16,1"), "set_bounces", "get_bounces");
    prop(PropertyInfo(Variant::REAL, "bounce_indirect_energy", PROPERTY_HINT_RANGE, "0,16,0.01"),
         "set_bounce_indirect_energy", "get_bounce_indirect_energy");
    prop(PropertyInfo(Variant::BOOL, "use_denoiser"), "set_use_denoiser", "is_using_denoiser");
    prop(PropertyInfo(Variant::BOOL, "use_hdr"), "set_use_hdr", "is_using_hdr");
    prop(PropertyInfo(Variant::BOOL, "use_color"), "set_use_color", "is_using_color");
    prop(PropertyInfo(Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0.00001,0.1,0.00001,or_greater"), "set_bias",
         "get_bias");
    prop(PropertyInfo(Variant::REAL, "default_texels_per_unit", PROPERTY_HINT_RANGE, "0.0,64.0,0.01,or_greater"),
         "set_default_texels_per_unit", "get_default_texels_per_unit");
    // The inspector leaves the prefix off within the group, and _validate_property() finds the
    // atlas settings by it.
    ClassDB::add_property_group(cls, "Atlas", "atlas_");
    prop(PropertyInfo(Variant::BOOL, "atlas_generate"), "set_generate_atlas", "is_generate_atlas_enabled");
    prop(PropertyInfo(Variant::INT, "atlas_max_size"), "set_max_atlas_size", "get_max_atlas_size");
    ClassDB::add_property_group(cls, "Environment", "environment_");
    // The names stand for the values 0 to 3 by position, so their order has to follow the enum, as
    // in MODES below. The same holds for the two quality lists.
    prop(PropertyInfo(Variant::INT, "environment_mode", PROPERTY_HINT_ENUM, "Disabled,Scene,Custom Sky,Custom Color"),
         "set_environment_mode", "get_environment_mode");
    prop(PropertyInfo(Variant::OBJECT, "environment_custom_sky", PROPERTY_HINT_RESOURCE_TYPE, "Sky"),
         "set_environment_custom_sky", "get_environment_custom_sky");
    prop(PropertyInfo(Variant::VECTOR3, "environment_custom_sky_rotation_degrees"),
         "set_environment_custom_sky_rotation_degrees", "get_environment_custom_sky_rotation_degrees");
    prop(PropertyInfo(Variant::COLOR, "environment_custom_color", PROPERTY_HINT_COLOR_NO_ALPHA),
         "set_environment_custom_color", "get_environment_custom_color");
    prop(PropertyInfo(Variant::REAL, "environment_custom_energy", PROPERTY_HINT_RANGE, "0,64,0.01"),
         "set_environment_custom_energy", "get_environment_custom_energy");
    prop(PropertyInfo(Variant::COLOR, "environment_min_light", PROPERTY_HINT_COLOR_NO_ALPHA),
         "set_environment_min_light", "get_environment_min_light");
    ClassDB::add_property_group(cls, "Capture", "capture_");
    prop(PropertyInfo(Variant::BOOL, "capture_enabled"), "set_capture_enabled", "get_capture_enabled");
    prop(PropertyInfo(Variant::REAL, "capture_cell_size", PROPERTY_HINT_RANGE, "0.25,2.0,0.05,or_greater"),
         "set_capture_cell_size", "get_capture_cell_size");
    prop(PropertyInfo(Variant::INT, "capture_quality", PROPERTY_HINT_ENUM, "Low,Medium,High"), "set_capture_quality",
         "get_capture_quality");
    prop(PropertyInfo(Variant::REAL, "capture_propagation", PROPERTY_HINT_RANGE, "0,1,0.01"),
         "set_capture_propagation", "get_capture_propagation");
    ClassDB::add_property_group(cls, "Data", "");
    // Usage 0: the deprecated path is neither shown nor saved, yet scripts can still set it, and
    // bake() falls back on it.
    prop(PropertyInfo(Variant::STRING, "image_path", PROPERTY_HINT_DIR, "", 0), "set_image_path", "get_image_path");
    prop(PropertyInfo(Variant::OBJECT, "light_data", PROPERTY_HINT_RESOURCE_TYPE, "BakedLightmapData"),
         "set_light_data", "get_light_data");

    // In this table and the two below, the index is the value of the constant. An entry added or
    // moved in an enum needs the same change here, and a new one also a higher loop limit.
    static const char *const QUALITY[] = {"BAKE_QUALITY_LOW", "BAKE_QUALITY_MEDIUM", "BAKE_QUALITY_HIGH",
                                          "BAKE_QUALITY_ULTRA"};
    for (int i = 0; i < 4; i++) {
        ClassDB::bind_integer_constant(cls, "BakeQuality", QUALITY[i], i);
    }
    static const char *const ERRORS[] = {"BAKE_ERROR_OK",          "BAKE_ERROR_NO_SAVE_PATH",
                                         "BAKE_ERROR_NO_MESHES",    "BAKE_ERROR_CANT_CREATE_IMAGE",
                                         "BAKE_ERROR_LIGHTMAP_SIZE", "BAKE_ERROR_INVALID_MESH",
                                         "BAKE_ERROR_USER_ABORTED", "BAKE_ERROR_NO_LIGHTMAPPER",
                                         "BAKE_ERROR_NO_ROOT"};
    for (int i = 0; i < 9; i++) {
        ClassDB::bind_integer_constant(cls, "BakeError", ERRORS[i], i);
    }
    static const char *const MODES[] = {"ENVIRONMENT_MODE_DISABLED", "ENVIRONMENT_MODE_SCENE",
                                        "ENVIRONMENT_MODE_CUSTOM_SKY", "ENVIRONMENT_MODE_CUSTOM_COLOR"};
    for (int i = 0; i < 4; i++) {
        ClassDB::bind_integer_constant(cls, "EnvironmentMode", MODES[i], i);
    }
}
