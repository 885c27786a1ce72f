/*
 * Runs one physics space on a Bullet world: it builds the world, keeps the lists of what is in it,
 * steps the simulation, and answers motion tests and space queries. create_empty_world must
 * succeed before the methods that use world are called. A step hands out area events, prepares the
 * bodies, steps Bullet, then finds area overlaps and contacts and lastly runs the force callbacks.
 * Motion tests and queries gather hits through Bullet callbacks that map an object back to its
 * owner. The closest-point tests share one simplex solver and one penetration solver, so they must
 * run one at a time.
 */
#include "modules/bullet/space_bullet.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>

#include <cstdlib>

#include "core/error/error_macros.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/collision_dispatch_bullet.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/joint_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/soft_body_bullet.h"

namespace {

// The cast is unchecked: a user pointer in this world must be null or a CollisionObjectBullet. The
// filters below test for null before they use the result.
CollisionObjectBullet *owner_of(const btCollisionObject *p_object) {
    return static_cast<CollisionObjectBullet *>(p_object->getUserPointer());
}

// The engine's filter in place of Bullet's groups: layers against masks, and exceptions.
struct LayerFilter : public btOverlapFilterCallback {
    // An exception is stored on one object, so both sides are asked and either can refuse. A pair
    // refused here gets no broadphase pair and so never reaches the narrow phase.
    bool needBroadphaseCollision(btBroadphaseProxy *p_a, btBroadphaseProxy *p_b) const override {
        const CollisionObjectBullet *a = owner_of(static_cast<btCollisionObject *>(p_a->m_clientObject));
        const CollisionObjectBullet *b = owner_of(static_cast<btCollisionObject *>(p_b->m_clientObject));
        if (!a || !b || !a->test_collision_mask(b)) {
            return false;
        }
        return !a->has_collision_exception(b->get_self()) && !b->has_collision_exception(a->get_self());
    }
};

// Keeps the deepest contact a closest-point algorithm reports.
struct DeepestContact : public btManifoldResult {
    btVector3 normal = btVector3(0, 0, 0);
    btVector3 point = btVector3(0, 0, 0);
    // Starting at 0 means that a point must lie below 0, in real penetration, to be kept. Of
    // depths -0.01, -0.05 and -0.02 the second stays, as the third is not deeper. A touch at
    // exactly 0 is dropped.
    btScalar penetration_distance = 0;
    int other_shape_index = 0;

    DeepestContact(const btCollisionObjectWrapper *p_a, const btCollisionObjectWrapper *p_b) :
            btManifoldResult(p_a, p_b) {}

    // The base method is not called, so the points go into these fields and not into a manifold.
    void addContactPoint(const btVector3 &p_normal_on_b, const btVector3 &p_point_on_b, btScalar p_depth) override {
        if (p_depth >= penetration_distance) {
            return;
        }
        penetration_distance = p_depth;
        // The algorithm may have run with the two objects exchanged, and then Bullet's B is the
        // query's own side. The point is moved along the normal to A's surface and the normal is
        // turned round, so callers get a point on the other object and a normal away from it. With
        // normal (0, 1, 0), point (0, 0, 0) and depth -0.1 the result is point (0, -0.1, 0) and
        // normal (0, -1, 0).
        const bool swapped = m_manifoldPtr && m_manifoldPtr->getBody0() != m_body0Wrap->getCollisionObject();
        if (swapped) {
            other_shape_index = m_index0;
            point = p_point_on_b + p_normal_on_b * p_depth;
            normal = -p_normal_on_b;
        } else {
            other_shape_index = m_index1;
            point = p_point_on_b;
            normal = p_normal_on_b;
        }
    }
};

} // namespace

// A replacement must return memory that free() accepts, because the destructor releases the world
// with it.
void *(*SpaceBullet::allocate_world)(size_t) = &malloc;

bool SpaceBullet::create_empty_world(bool p_soft) {
    // The world lives in memory of its own, so that a world that cannot be made is reported
    // instead of ending the process.
    const size_t size = p_soft ? sizeof(btSoftRigidDynamicsWorld) : sizeof(btDiscreteDynamicsWorld);
    // This is the one step that makes the method return false, and it comes first, so a failure
    // leaves nothing half built and world unassigned.
    void *world_mem = allocate_world(size);
    ERR_FAIL_COND_V_MSG(!world_mem, false, "Out of memory.");
    if (p_soft) {
        configuration = new VexelSoftCollisionConfiguration;
    } else {
        configuration = new VexelCollisionConfiguration;
    }
    // The order follows the dependencies: the dispatcher takes the configuration, and the world
    // takes all four parts. The world does not own them, so the destructor deletes them after the
    // world.
    dispatcher = new VexelCollisionDispatcher(configuration);
    broadphase = new btDbvtBroadphase;
    solver = new btSequentialImpulseConstraintSolver;
    if (p_soft) {
        world = new (world_mem) btSoftRigidDynamicsWorld(dispatcher, broadphase, solver, configuration);
        // add_soft_body points soft bodies at this record, so they share its air, gravity,
        // broadphase and dispatcher. A water density of 0 leaves them without a water medium. The
        // sparse distance field needs Initialize before a soft body collides through it.
        soft_body_world_info = new btSoftBodyWorldInfo;
        soft_body_world_info->air_density = 1.2f;
        soft_body_world_info->water_density = 0;
        soft_body_world_info->water_offset = 0;
        soft_body_world_info->water_normal = btVector3(0, 0, 0);
        soft_body_world_info->m_maxDisplacement = 1000;
        soft_body_world_info->m_broadphase = broadphase;
        soft_body_world_info->m_dispatcher = dispatcher;
        soft_body_world_info->m_sparsesdf.Initialize();
    } else {
        world = new (world_mem) btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration);
    }
    // The pair cache keeps plain pointers to both callbacks, and the space owns them. The ghost
    // callback is what fills the overlap list of a ghost object; without it detect_area_overlaps
    // would find nothing.
    filter = new LayerFilter;
    world->getPairCache()->setOverlapFilterCallback(filter);
    ghost_pairs = new btGhostPairCallback;
    world->getPairCache()->setInternalGhostPairCallback(ghost_pairs);
    install_contact_callbacks();
    // This has to come after soft_body_world_info is made, or the soft bodies' gravity would stay
    // unset until a gravity parameter changes.
    update_gravity();
    return true;
}

// These helpers do not need a world, so they exist even when create_empty_world fails, and the
// destructor frees them in either case.
SpaceBullet::SpaceBullet() {
    direct_state = memnew(BulletPhysicsDirectSpaceState(this));
    simplex_solver = new btVoronoiSimplexSolver;
    penetration_solver = new btGjkEpaPenetrationDepthSolver;
}

SpaceBullet::~SpaceBullet() {
    // Joints are broken while the world they act in still exists, and the callbacks are detached
    // before they are deleted below. The world was made by placement new, so it takes an explicit
    // destructor call followed by free; the virtual destructor also covers the soft world.
    if (world) {
        break_joints();
        world->getPairCache()->setInternalGhostPairCallback(nullptr);
        world->getPairCache()->setOverlapFilterCallback(nullptr);
        world->~btDiscreteDynamicsWorld();
        free(world);
    }
    memdelete(direct_state);
    delete penetration_solver;
    delete simplex_solver;
    delete soft_body_world_info;
    delete ghost_pairs;
    delete filter;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete configuration;
}

void SpaceBullet::set_debug_contacts(int p_max_contacts) {
    // A negative count is reported and leaves the buffer as it was. A count above
    // MAX_DEBUG_CONTACTS is cut to that limit without a report.
    ERR_FAIL_COND(p_max_contacts < 0);
    ERR_FAIL_COND(debug_contacts.resize(MIN(p_max_contacts, MAX_DEBUG_CONTACTS)) != OK);
}

void SpaceBullet::update_gravity() {
    // Rigid bodies take their gravity from the engine before each step, areas included.
    world->setGravity(btVector3(0, 0, 0));
    // Soft bodies read their gravity from the world info during the step, so the space's own
    // gravity has to be written there.
    if (soft_body_world_info) {
        soft_body_world_info->m_gravity = to_bt(get_gravity());
    }
}

void SpaceBullet::add_bt_object(CollisionObjectBullet *p_object) {
    btCollisionObject *o = p_object->get_bt_object();
    // A broadphase handle means the object is already in a world, so adding twice does nothing.
    // Rigid bodies need addRigidBody, which also enters them in the lists Bullet uses to move
    // them. The default collision groups do not matter here, because LayerFilter takes their
    // place.
    if (!o || o->getBroadphaseHandle()) {
        return;
    }
    if (p_object->get_type() == CollisionObjectBullet::TYPE_RIGID_BODY) {
        world->addRigidBody(static_cast<btRigidBody *>(o));
    } else {
        world->addCollisionObject(o);
    }
}

void SpaceBullet::remove_bt_object(CollisionObjectBullet *p_object) {
    btCollisionObject *o = p_object->get_bt_object();
    // The counterpart of add_bt_object: an object without a handle is not in the world, so
    // removing twice does nothing. The object itself is not deleted.
    if (!o || !o->getBroadphaseHandle()) {
        return;
    }
    if (p_object->get_type() == CollisionObjectBullet::TYPE_RIGID_BODY) {
        world->removeRigidBody(static_cast<btRigidBody *>(o));
    } else {
        world->removeCollisionObject(o);
    }
}

void SpaceBullet::refilter(CollisionObjectBullet *p_object) {
    // Bullet filters pairs only when it first finds them: a pair found under the old filter
    // stays until the object re-enters the broad phase.
    btCollisionObject *o = p_object->get_bt_object();
    if (o && o->getBroadphaseHandle()) {
        remove_bt_object(p_object);
        add_bt_object(p_object);
        // The activation is forced so that a sleeping object, static and kinematic ones included,
        // takes part in the pairs found under the new filter.
        o->activate(true);
    }
}

// This just lists the body for pre_step, contact collection and force callbacks. Entering it in
// the Bullet world is the work of add_bt_object.
void SpaceBullet::add_rigid_body(RigidBodyBullet *p_body) { bodies.push_back(p_body); }

void SpaceBullet::remove_rigid_body_constraints(RigidBodyBullet *p_body) {
    // A body without joints passes silently. Otherwise there is one report, however many joints
    // are then broken, starting from the last.
    if (p_body->get_joints().empty()) {
        return;
    }
    ERR_PRINT("A body connected to joints was removed.");
    // Breaking a joint takes it off the body's list.
    while (p_body->get_joints().size()) {
        p_body->get_joints()[p_body->get_joints().size() - 1]->break_joint();
    }
}

void SpaceBullet::join_soft_body(SoftBodyBullet *p_body) {
    // The body is listed even when the world is not a soft one; add_soft_body then reports it and
    // leaves the world alone.
    soft_bodies.push_back(p_body);
    add_soft_body(p_body);
}

void SpaceBullet::leave_soft_body(SoftBodyBullet *p_body) {
    // The Bullet body goes out of the world first, then the entry goes. A rebuild calls
    // remove_soft_body by itself, so that the entry stays.
    remove_soft_body(p_body);
    soft_bodies.erase(p_body);
}

void SpaceBullet::add_soft_body(SoftBodyBullet *p_body) {
    if (!is_soft_world()) {
        ERR_PRINT("This soft body can't be added to non soft world");
        return;
    }
    btSoftBody *soft = p_body->get_bt_soft_body();
    // Both join_soft_body and a rebuild in setup_soft_body come here. There may be no body yet,
    // when the mesh is still missing, or one that is already in the world; neither is an error.
    if (!soft || soft->getBroadphaseHandle()) {
        return;
    }
    // The world info must be in place before the body can be simulated, since its step reads
    // gravity and the dispatcher through this pointer.
    soft->m_worldInfo = soft_body_world_info;
    get_soft_world()->addSoftBody(soft, int(p_body->get_collision_layer()), int(p_body->get_collision_mask()));
}

void SpaceBullet::remove_soft_body(SoftBodyBullet *p_body) {
    btSoftBody *soft = p_body->get_bt_soft_body();
    if (!is_soft_world() || !soft || !soft->getBroadphaseHandle()) {
        return;
    }
    get_soft_world()->removeSoftBody(soft);
    // The world info belongs to this space and may be deleted before the body is, so the body must
    // not keep the pointer.
    soft->m_worldInfo = nullptr;
}

void SpaceBullet::break_joints() {
    // The loop relies on break_joint taking the joint off this list. Working from the end means
    // that no index shifts under the loop, and the length is read afresh on each turn.
    while (joints.size()) {
        joints[joints.size() - 1]->break_joint();
    }
}

void SpaceBullet::add_area(AreaBullet *p_area) {
    areas.push_back(p_area);
    add_bt_object(p_area);
}

void SpaceBullet::remove_area(AreaBullet *p_area) {
    remove_bt_object(p_area);
    areas.erase(p_area);
    // The entry in the snapshot is set to null instead of being removed, because
    // dispatch_area_events may be walking that list and its indices must stay valid.
    for (int i = 0; i < dispatching_areas.size(); i++) {
        if (dispatching_areas[i] == p_area) {
            dispatching_areas.write[i] = nullptr;
        }
    }
}

void SpaceBullet::remove_rigid_body(RigidBodyBullet *p_body) {
    // Just the lists change here; the Bullet side is remove_bt_object's work. Entries in the
    // callback snapshot become null so that step can skip a body that left during a callback.
    bodies.erase(p_body);
    for (int i = 0; i < dispatching.size(); i++) {
        if (dispatching[i] == p_body) {
            dispatching.write[i] = nullptr;
        }
    }
}

void SpaceBullet::set_param(PhysicsServer::SpaceParameter p_param, float p_value) {
    if (p_param == PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION) {
        contact_max_allowed_penetration = p_value;
    }
    // The other parameters belong to the built-in solver; Bullet has its own.
}

float SpaceBullet::get_param(PhysicsServer::SpaceParameter p_param) const {
    return p_param == PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION ? contact_max_allowed_penetration : 0.0f;
}

void SpaceBullet::set_area_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
    // A change of gravity is passed on at once through update_gravity, while damping is just
    // stored here. Other parameters change nothing, and get_area_param returns an empty Variant
    // for them.
    switch (p_param) {
        case PhysicsServer::AREA_PARAM_GRAVITY:
            gravity_magnitude = p_value;
            update_gravity();
            break;
        case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
            gravity_direction = p_value;
            update_gravity();
            break;
        case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
            linear_damp = p_value;
            break;
        case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
            angular_damp = p_value;
            break;
        default:
            break; // point gravity and priority mean nothing for a whole space
    }
}

Variant SpaceBullet::get_area_param(PhysicsServer::AreaParameter p_param) const {
    switch (p_param) {
        case PhysicsServer::AREA_PARAM_GRAVITY:
            return gravity_magnitude;
        case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
            return gravity_direction;
        case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
            return linear_damp;
        case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
            return angular_damp;
        default:
            return Variant();
    }
}

void SpaceBullet::set_solver_iterations(int p_iterations) {
    world->getSolverInfo().m_numIterations = p_iterations;
}

int SpaceBullet::get_solver_iterations() const {
    return world->getSolverInfo().m_numIterations;
}

namespace {

// What one body records of a manifold's first point. Bullet's normal points from the second
// object to the first.
RigidBodyBullet::Contact contact_record(RigidBodyBullet *p_self, RigidBodyBullet *p_other, const btManifoldPoint &p_point,
                                        bool p_self_first, int p_self_shape, int p_other_shape) {
    // The flag says whether p_self is the manifold's first object, so the two calls made for one
    // point pick opposite ends of it.
    const btVector3 on_self = p_self_first ? p_point.getPositionWorldOnA() : p_point.getPositionWorldOnB();
    const btVector3 on_other = p_self_first ? p_point.getPositionWorldOnB() : p_point.getPositionWorldOnA();
    RigidBodyBullet::Contact c;
    // This is the offset from the body's origin in world axes; the body's rotation is not taken
    // out.
    c.local_position = from_bt(on_self - p_self->get_bt_object()->getWorldTransform().getOrigin());
    c.local_normal = from_bt(p_self_first ? p_point.m_normalWorldOnB : -p_point.m_normalWorldOnB);
    // The same magnitude for both: along each body's own normal, it pushes the bodies apart.
    c.impulse = p_point.getAppliedImpulse();
    c.local_shape = p_self_shape;
    c.collider = p_other->get_self();
    c.collider_position = from_bt(on_other);
    c.collider_id = p_other->get_instance_id();
    c.collider_shape = p_other_shape;
    const btRigidBody *ob = p_other->get_bt_body();
    // Bullet wants the offset from the body's centre and adds the spin to the linear velocity. A
    // body at rest that turns at (0, 0, 2) gives (0, 2, 0) at offset (1, 0, 0).
    c.collider_velocity_at_position = from_bt(ob->getVelocityInLocalPoint(on_other - ob->getWorldTransform().getOrigin()));
    return c;
}

// The shape entry a contact point names: only a compound child (part -1) of a body with several
// shapes tells one; anything else is the body's shape 0.
int contact_shape(const RigidBodyBullet *p_body, int p_part, int p_index) {
    return p_body->get_shape_count() > 1 && p_part == -1 ? p_body->get_shape_index_of_child(p_index) : 0;
}

} // namespace

void SpaceBullet::collect_contacts() {
    // Every body starts its pass before the first contact is added, because the loop below asks
    // both sides of a pair what they recorded in the pass before.
    for (int i = 0; i < bodies.size(); i++) {
        bodies[i]->begin_contact_pass();
    }
    // One contact per touching pair, from the first point of its manifold. A pair whose point
    // drifts just outside (a resting body's point hovers around zero) stays reported while
    // either body recorded the other in the pass before. A ray's touching hit has a distance of
    // exactly 0 and counts as touching.
    const int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; m++) {
        const btPersistentManifold *manifold = dispatcher->getManifoldByIndexInternal(m);
        CollisionObjectBullet *oa = owner_of(manifold->getBody0());
        CollisionObjectBullet *ob = owner_of(manifold->getBody1());
        if (!oa || !ob || oa->get_type() != CollisionObjectBullet::TYPE_RIGID_BODY ||
            ob->get_type() != CollisionObjectBullet::TYPE_RIGID_BODY) {
            continue;
        }
        RigidBodyBullet *a = static_cast<RigidBodyBullet *>(oa);
        RigidBodyBullet *b = static_cast<RigidBodyBullet *>(ob);
        // The pair is skipped when neither side takes contacts; one willing side is enough to go
        // on.
        if ((!a->can_add_contact() && !b->can_add_contact()) || manifold->getNumContacts() == 0) {
            continue;
        }
        const btManifoldPoint &pt = manifold->getContactPoint(0);
        // A point 0.003 apart is kept if either body recorded the other last time, and dropped for
        // a pair that was not in contact. A point at 0 or below needs no history.
        if (!(pt.getDistance() <= 0 || a->was_in_contact_with(b->get_self()) || b->was_in_contact_with(a->get_self()))) {
            continue;
        }
        const int shape_a = contact_shape(a, pt.m_partId0, pt.m_index0);
        const int shape_b = contact_shape(b, pt.m_partId1, pt.m_index1);
        // Both bodies get a record of the same point, each from its own side, so the shapes and
        // the first-object flag are exchanged in the second call.
        a->add_contact(contact_record(a, b, pt, true, shape_a, shape_b));
        b->add_contact(contact_record(b, a, pt, false, shape_b, shape_a));
    }
}

void SpaceBullet::dispatch_area_events() {
    // Monitors run scene code: walk a snapshot, and stop an area's walk once it leaves.
    dispatching_areas = areas;
    for (int i = 0; i < dispatching_areas.size(); i++) {
        AreaBullet *area = dispatching_areas[i];
        if (area) {
            // The check reads the slot again instead of trusting the pointer, since remove_area
            // sets the slot to null when an event handler takes the area out. dispatch_events can
            // then stop in the middle of its list.
            area->dispatch_events([this, i, area]() { return dispatching_areas[i] == area; });
        }
    }
    dispatching_areas.clear();
}

bool SpaceBullet::shapes_overlap(const btCollisionShape *p_a, const btTransform &p_xform_a,
                                 const btCollisionObject *p_object_a, int p_index_a, const btCollisionShape *p_b,
                                 const btTransform &p_xform_b, const btCollisionObject *p_object_b, int p_index_b) {
    if (p_b->isConvex()) {
        // Just p_b was tested, so p_a must be convex already; detect_area_overlaps skips the
        // area's other shapes for that reason.
        const btConvexShape *a = static_cast<const btConvexShape *>(p_a);
        const btConvexShape *b = static_cast<const btConvexShape *>(p_b);
        btGjkPairDetector gjk(a, b, a->getShapeType(), b->getShapeType(), a->getMargin(), b->getMargin(), simplex_solver,
                              penetration_solver);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA = p_xform_a;
        input.m_transformB = p_xform_b;
        // The square root of 1e18 is 1e9, so in practice no distance is too large for the detector
        // to report.
        input.m_maximumDistanceSquared = 1e18f;
        btPointCollector collector;
        gjk.getClosestPoints(input, collector, nullptr);
        return collector.m_hasResult && collector.m_distance <= 0; // touching counts
    }
    // A concave shape cannot go through GJK as a whole, so the dispatcher picks the algorithm for
    // the pair. The wrappers carry the transforms and the child indices.
    btCollisionObjectWrapper wa(nullptr, p_a, p_object_a, p_xform_a, -1, p_index_a);
    btCollisionObjectWrapper wb(nullptr, p_b, p_object_b, p_xform_b, -1, p_index_b);
    btCollisionAlgorithm *algorithm = dispatcher->findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!algorithm) {
        return false;
    }
    DeepestContact contact(&wa, &wb);
    algorithm->processCollision(&wa, &wb, world->getDispatchInfo(), &contact);
    // findAlgorithm builds the object in the dispatcher's own memory, so it is destroyed by hand
    // and handed back rather than deleted.
    algorithm->~btCollisionAlgorithm();
    dispatcher->freeCollisionAlgorithm(algorithm);
    // DeepestContact keeps nothing at a depth of 0, so shapes that merely touch do not count on
    // this path, unlike on the convex one.
    return contact.penetration_distance < 0;
}

void SpaceBullet::detect_area_overlaps() {
    for (int a = 0; a < areas.size(); a++) {
        AreaBullet *area = areas[a];
        if (!area->is_monitoring()) {
            continue;
        }
        btGhostObject *ghost = static_cast<btGhostObject *>(area->get_bt_object());
        const btTransform &area_xform = ghost->getWorldTransform();
        // Existing overlaps are marked stale, record_overlap renews those still found, and
        // expire_stale_overlaps ends the rest. An area that does not monitor is skipped before the
        // marking, so this pass leaves its records alone.
        area->mark_overlaps_stale();
        // The ghost's list comes from the broad phase and holds objects whose bounding boxes meet,
        // so the shapes themselves still have to be tested below.
        const btAlignedObjectArray<btCollisionObject *> found = ghost->getOverlappingPairs();
        for (int o = 0; o < found.size(); o++) {
            CollisionObjectBullet *other = owner_of(found[o]);
            if (!other || other == area) {
                continue;
            }
            if (other->get_type() == CollisionObjectBullet::TYPE_AREA && !static_cast<AreaBullet *>(other)->is_monitorable()) {
                continue;
            }
            const btTransform &other_xform = found[o]->getWorldTransform();
            for (int i = 0; i < area->get_child_count(); i++) {
                const btCollisionShape *own = area->get_child_shape(i);
                // shapes_overlap casts its first shape to a convex one without checking, so a
                // concave shape of the area has to stop here.
                if (!own->isConvex()) {
                    continue;
                }
                const btTransform own_xform = area_xform * area->get_child_transform(i);
                for (int j = 0; j < other->get_child_count(); j++) {
                    // The search does not stop at the first hit: an overlap is recorded for each
                    // pair of shapes that meets. An area with 2 shapes inside a body with 3 can
                    // record up to 6.
                    if (shapes_overlap(own, own_xform, ghost, i, other->get_child_shape(j),
                                       other_xform * other->get_child_transform(j), found[o], j)) {
                        area->record_overlap(other, other->get_shape_index_of_child(j), area->get_shape_index_of_child(i));
                    }
                }
            }
        }
        area->expire_stale_overlaps();
    }
}

void SpaceBullet::step(float p_step) {
    delta_time = p_step;
    // Events go out before Bullet runs, while the overlaps are found after it. What this step
    // finds is therefore passed on by a later dispatch.
    dispatch_area_events();
    for (int i = 0; i < bodies.size(); i++) {
        bodies[i]->pre_step(p_step);
    }
    stepping = true;
    // One fixed step of exactly the frame's length: no sub-stepping, no interpolation.
    world->stepSimulation(p_step, 0, p_step);
    stepping = false;
    // Both passes read the positions Bullet has just produced. They come before the callbacks, so
    // scene code that moves or frees a body cannot disturb them, and a callback can see this
    // step's contacts.
    detect_area_overlaps();
    collect_contacts();

    // Scene code runs here, after Bullet's step, on a snapshot: a body freed or moved to another
    // space by a callback is dropped from the snapshot instead of being reached through it.
    dispatching.clear();
    // Bodies without a callback are left out of the snapshot, and membership is decided before the
    // first callback runs.
    for (int i = 0; i < bodies.size(); i++) {
        if (bodies[i]->has_force_integration_callback()) {
            dispatching.push_back(bodies[i]);
        }
    }
    for (int i = 0; i < dispatching.size(); i++) {
        if (dispatching[i]) {
            dispatching[i]->call_force_integration();
        }
    }
    dispatching.clear();
}

// -- Motion test and penetration recovery -----------------------------------------------------------

namespace {

// Overlap is worked off in parts. For one flat contact of depth 1, passes at 0.4 take 0.4, 0.24,
// 0.144 and 0.0864, together 0.8704, and leave about 0.13. Full steps could overshoot when several
// contacts push the same way.
const int RECOVERY_PASSES = 4;
const btScalar RECOVERY_SCALE = 0.4f;

Vector3 velocity_at(const btCollisionObject *p_object, const btVector3 &p_point) {
    const btRigidBody *rb = btRigidBody::upcast(p_object);
    // Objects that are not rigid bodies have no velocity to give, so they read as zero. For a
    // rigid body p_point is a world position and the spin is included.
    if (!rb) {
        return Vector3();
    }
    return from_bt(rb->getVelocityInLocalPoint(p_point - rb->getWorldTransform().getOrigin()));
}

bool refuses_each_other(const CollisionObjectBullet *p_a, const CollisionObjectBullet *p_b) {
    return p_a->has_collision_exception(p_b->get_self()) || p_b->has_collision_exception(p_a->get_self());
}

struct KinematicSweep : public btCollisionWorld::ClosestConvexResultCallback {
    RigidBodyBullet *self_body;
    const Set<RID> *exclude;
    bool infinite_inertia;

    KinematicSweep(const btVector3 &p_from, const btVector3 &p_to, RigidBodyBullet *p_body, bool p_infinite_inertia,
                   const Set<RID> *p_exclude) :
            btCollisionWorld::ClosestConvexResultCallback(p_from, p_to),
            self_body(p_body),
            exclude(p_exclude),
            infinite_inertia(p_infinite_inertia) {}

    // This replaces Bullet's group test for the sweep. The body itself, areas, exceptions from
    // either side and the caller's excluded objects are passed through.
    bool needsCollision(btBroadphaseProxy *p_proxy) const override {
        const btCollisionObject *bo = static_cast<btCollisionObject *>(p_proxy->m_clientObject);
        const CollisionObjectBullet *o = owner_of(bo);
        if (!o || o == self_body || !self_body->test_collision_mask(o)) {
            return false;
        }
        // With infinite inertia the moving body is not stopped by dynamic bodies, so the sweep
        // ignores them and meets static and kinematic ones.
        if (infinite_inertia && !bo->isStaticOrKinematicObject()) {
            return false;
        }
        if (o->get_type() == CollisionObjectBullet::TYPE_AREA || refuses_each_other(self_body, o)) {
            return false;
        }
        return !exclude->has(o->get_self());
    }
};

struct CandidateSearch : public btBroadphaseAabbCallback {
    const btCollisionObject *self_object;
    const CollisionObjectBullet *self;
    btVector3 aabb_min, aabb_max;
    Vector<const btCollisionObject *> found;

    // Bullet's ghost and soft body types both have values above CO_RIGID_BODY, so the type test
    // drops soft bodies too. Objects without an owner are dropped as well, which lets the recovery
    // loops use the owner without a null test.
    bool process(const btBroadphaseProxy *p_proxy) override {
        const btCollisionObject *bo = static_cast<btCollisionObject *>(p_proxy->m_clientObject);
        // Ghost objects carry areas, which never stop a body.
        if (bo->getInternalType() > btCollisionObject::CO_RIGID_BODY || bo == self_object) {
            return false;
        }
        const CollisionObjectBullet *o = owner_of(bo);
        if (!o || !self->test_collision_mask(o)) {
            return false;
        }
        found.push_back(bo);
        return true;
    }
};

// The box covering the body's kinematic shapes of one kind (rays or the others), recovery included.
bool kinematic_aabb(const Vector<RigidBodyBullet::KinematicShape> &p_shapes, const btTransform &p_body_xform,
                    const btVector3 &p_recover, bool p_rays, btVector3 &r_min, btVector3 &r_max) {
    bool any = false;
    for (int i = p_shapes.size() - 1; i >= 0; i--) {
        const RigidBodyBullet::KinematicShape &k = p_shapes[i];
        if (!k.shape || k.ray != p_rays) {
            continue;
        }
        btTransform t = p_body_xform * k.transform;
        t.getOrigin() += p_recover;
        btVector3 mn, mx;
        k.shape->getAabb(t, mn, mx);
        // The first box is assigned and not merged, because the callers pass vectors that hold no
        // value yet. When the function returns false they are still unset and must not be read.
        if (!any) {
            r_min = mn;
            r_max = mx;
            any = true;
        } else {
            r_min.setMin(mn);
            r_max.setMax(mx);
        }
    }
    return any;
}

} // namespace

void SpaceBullet::find_candidates(RigidBodyBullet *p_body, const btVector3 &p_min, const btVector3 &p_max,
                                  Vector<Candidate> &r_candidates) const {
    CandidateSearch search;
    search.self_object = p_body->get_bt_object();
    search.self = p_body;
    search.aabb_min = p_min;
    search.aabb_max = p_max;
    // The search fills found with whole objects. The loop below turns them into candidates, pairs
    // of an object and a child index.
    world->getBroadphase()->aabbTest(p_min, p_max, search);
    for (int i = 0; i < search.found.size(); i++) {
        const btCollisionObject *bo = search.found[i];
        const btCollisionShape *shape = bo->getCollisionShape();
        // An index of -1 marks an object whose shape is not a compound; penetration_test then uses
        // the shape directly.
        if (!shape->isCompound()) {
            r_candidates.push_back({ bo, -1 });
            continue;
        }
        const btCompoundShape *cs = static_cast<const btCompoundShape *>(shape);
        // A single child is taken without a bounds test, as the object's own box has already met
        // the search box. An empty compound also comes through here with index 0, and
        // penetration_test turns it away.
        if (cs->getNumChildShapes() <= 1) {
            r_candidates.push_back({ bo, 0 });
            continue;
        }
        // Only the children whose bounds meet the box are worth a narrow test.
        for (int c = 0; c < cs->getNumChildShapes(); c++) {
            btVector3 mn, mx;
            cs->getChildShape(c)->getAabb(bo->getWorldTransform() * cs->getChildTransform(c), mn, mx);
            if (TestAabbAgainstAabb2(mn, mx, p_min, p_max)) {
                r_candidates.push_back({ bo, c });
            }
        }
    }
}

bool SpaceBullet::gjk_penetration_test(const btConvexShape *p_a, const btConvexShape *p_b,
                                       const btCollisionObject *p_other, int p_local_shape, int p_other_shape,
                                       const btTransform &p_xform_a, const btTransform &p_xform_b, btScalar p_scale,
                                       btVector3 &r_recover, RecoveryResult *r_result) {
    btGjkPairDetector gjk(p_a, p_b, p_a->getShapeType(), p_b->getShapeType(), p_a->getMargin(), p_b->getMargin(),
                          simplex_solver, penetration_solver);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = p_xform_a;
    // The shape is tested where the recovery so far has put it, so a contact that an earlier push
    // has already cleared adds nothing more.
    input.m_transformA.getOrigin() += r_recover;
    input.m_transformB = p_xform_b;
    input.m_maximumDistanceSquared = 1e18f;
    gjk.setIgnoreMargin(false);
    gjk.m_fixContactNormalDirection = 1;
    gjk.m_catchDegeneracies = 1;
    btPointCollector collector;
    gjk.getClosestPoints(input, collector, nullptr);
    // Shapes that just touch, at distance 0, do not count as penetrating, so a body resting
    // exactly on a surface is not pushed.
    if (!collector.m_hasResult || collector.m_distance >= 0) {
        return false;
    }
    // The push goes along the normal away from the other shape. A distance of -0.05 with scale 0.4
    // and normal (0, 1, 0) adds (0, 0.02, 0).
    r_recover += collector.m_normalOnBInWorld * (-collector.m_distance * p_scale);
    // r_result may be null when the caller wants just the push. Otherwise it keeps the deepest
    // contact across the calls that share it, and a smaller distance means deeper.
    if (r_result && collector.m_distance < r_result->penetration_distance) {
        r_result->has_penetration = true;
        r_result->local_shape = p_local_shape;
        r_result->other_object = p_other;
        r_result->other_shape_index = p_other_shape;
        r_result->penetration_distance = collector.m_distance;
        r_result->point = collector.m_pointInWorld;
        r_result->normal = collector.m_normalOnBInWorld;
    }
    return true;
}

bool SpaceBullet::contact_penetration_test(const btConvexShape *p_a, const btCollisionShape *p_b,
                                           const btCollisionObject *p_self, const btCollisionObject *p_other,
                                           int p_local_shape, int p_other_shape, const btTransform &p_xform_a,
                                           const btTransform &p_xform_b, btScalar p_scale, btVector3 &r_recover,
                                           RecoveryResult *r_result) {
    btTransform xa = p_xform_a;
    // This test has the same contract as gjk_penetration_test, including the shift by the recovery
    // so far, but it runs the dispatcher's algorithm, so the other shape may be concave.
    xa.getOrigin() += r_recover;
    btCollisionObjectWrapper wa(nullptr, p_a, p_self, xa, -1, p_local_shape);
    btCollisionObjectWrapper wb(nullptr, p_b, p_other, p_xform_b, -1, p_other_shape);
    btCollisionAlgorithm *algorithm = dispatcher->findAlgorithm(&wa, &wb, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algorithm) {
        return false;
    }
    DeepestContact contact(&wa, &wb);
    algorithm->processCollision(&wa, &wb, world->getDispatchInfo(), &contact);
    algorithm->~btCollisionAlgorithm();
    dispatcher->freeCollisionAlgorithm(algorithm);
    if (contact.penetration_distance >= 0) {
        return false;
    }
    // The normal points away from the other object even if the algorithm ran with the two
    // exchanged, because DeepestContact has already turned it.
    r_recover += contact.normal * (-contact.penetration_distance * p_scale);
    if (r_result && contact.penetration_distance < r_result->penetration_distance) {
        r_result->has_penetration = true;
        r_result->local_shape = p_local_shape;
        r_result->other_object = p_other;
        r_result->other_shape_index = contact.other_shape_index;
        r_result->penetration_distance = contact.penetration_distance;
        r_result->point = contact.point;
        r_result->normal = contact.normal;
    }
    return true;
}

bool SpaceBullet::penetration_test(RigidBodyBullet *p_body, btConvexShape *p_shape, const btTransform &p_xform,
                                   const Candidate &p_candidate, int p_local_shape, btScalar p_scale,
                                   bool p_force_contact, btVector3 &r_recover, RecoveryResult *r_result) {
    const btCollisionObject *other = p_candidate.object;
    const btCollisionShape *shape = other->getCollisionShape();
    btTransform xform = other->getWorldTransform();
    int other_shape = 0;
    // Compound objects are tested one child at a time. The child's transform is applied on top of
    // the object's, and its index is what ends up in the result.
    if (shape->isCompound()) {
        const btCompoundShape *cs = static_cast<const btCompoundShape *>(shape);
        if (cs->getNumChildShapes() == 0) {
            return false;
        }
        const int shape_idx = p_candidate.child_index;
        ERR_FAIL_COND_V(shape_idx < 0 || shape_idx >= cs->getNumChildShapes(), false);
        xform = xform * cs->getChildTransform(shape_idx);
        shape = cs->getChildShape(shape_idx);
        other_shape = shape_idx;
    }
    // recover_from_penetration_ray forces the second route, so that ray shapes are handled by the
    // dispatcher's algorithm even against a convex shape.
    if (!p_force_contact && shape->isConvex()) {
        return gjk_penetration_test(p_shape, static_cast<const btConvexShape *>(shape), other, p_local_shape,
                                    other_shape, p_xform, xform, p_scale, r_recover, r_result);
    }
    return contact_penetration_test(p_shape, shape, p_body->get_bt_object(), other, p_local_shape, other_shape, p_xform,
                                    xform, p_scale, r_recover, r_result);
}

bool SpaceBullet::recover_from_penetration(RigidBodyBullet *p_body, const btTransform &p_body_xform, btScalar p_scale,
                                           bool p_infinite_inertia, btVector3 &r_recover, RecoveryResult *r_result,
                                           const Set<RID> &p_exclude) {
    const Vector<RigidBodyBullet::KinematicShape> &shapes = p_body->get_kinematic_shapes();
    btVector3 mn, mx;
    // Without a shape other than rays there is nothing to push out, and mn and mx are not set.
    if (!kinematic_aabb(shapes, p_body_xform, r_recover, false, mn, mx)) {
        return false;
    }
    Vector<Candidate> candidates;
    // The candidates are found once, around the body's place at the start of the pass. Pushes made
    // below do not refresh them; the next pass searches again from the new place.
    find_candidates(p_body, mn, mx, candidates);
    bool penetrated = false;
    btCollisionObject *self = p_body->get_bt_object();
    for (int i = shapes.size() - 1; i >= 0; i--) {
        const RigidBodyBullet::KinematicShape &k = shapes[i];
        if (!k.shape || k.ray || k.shape->getShapeType() == EMPTY_SHAPE_PROXYTYPE) {
            continue;
        }
        const btTransform xform = p_body_xform * k.transform;
        for (int c = candidates.size() - 1; c >= 0; c--) {
            btCollisionObject *other = const_cast<btCollisionObject *>(candidates[c].object);
            const CollisionObjectBullet *o = owner_of(other);
            if (p_exclude.has(o->get_self())) {
                continue;
            }
            // Dynamic bodies do not push back under infinite inertia. They are woken, so that the
            // simulation can move them out of the way.
            if (p_infinite_inertia && !other->isStaticOrKinematicObject()) {
                other->activate();
                continue;
            }
            // Either object can refuse: Bullet's own ignore list is asked from both sides, and so
            // are the engine's exceptions.
            if (!self->checkCollideWith(other) || !other->checkCollideWith(self) || refuses_each_other(p_body, o)) {
                continue;
            }
            // The push adds up in r_recover over shapes and candidates, so later tests in this
            // loop start from the place the earlier ones reached.
            if (penetration_test(p_body, k.shape, xform, candidates[c], i, p_scale, false, r_recover, r_result)) {
                penetrated = true;
            }
        }
    }
    return penetrated;
}

bool SpaceBullet::test_body_motion(RigidBodyBullet *p_body, const Transform &p_from, const Vector3 &p_motion,
                                   bool p_infinite_inertia, PhysicsServer::MotionResult *r_result,
                                   bool p_exclude_raycast_shapes, const Set<RID> &p_exclude) {
    // A record reused across tests must not keep the last hit's collider after a miss.
    if (r_result) {
        *r_result = PhysicsServer::MotionResult();
    }
    // The scale is taken out because Bullet's world transforms are meant to hold rotation and
    // position alone.
    btTransform body_xform = to_bt(p_from);
    remove_basis_scale(body_xform.getBasis());
    const Vector<RigidBodyBullet::KinematicShape> &shapes = p_body->get_kinematic_shapes();

    // Out of whatever the body starts in, a fraction of the depth per pass.
    btVector3 initial_recover(0, 0, 0);
    // No result is asked for here: this stage frees the body from overlap it had before moving and
    // reports no collision. A pass that finds nothing ends the loop early.
    for (int pass = 0; pass < RECOVERY_PASSES; pass++) {
        if (!recover_from_penetration(p_body, body_xform, RECOVERY_SCALE, p_infinite_inertia, initial_recover,
                                      nullptr, p_exclude)) {
            break;
        }
    }
    body_xform.getOrigin() += initial_recover;

    btVector3 motion = to_bt(p_motion);
    const btScalar total_length = motion.length();
    // The fraction of p_sweep_motion that shape k sweeps before it hits something (1 for nothing).
    auto sweep_fraction = [&](const RigidBodyBullet::KinematicShape &k, const btVector3 &p_sweep_motion,
                              btScalar p_allowed_penetration) {
        const btTransform from = body_xform * k.transform;
        btTransform to = from;
        to.getOrigin() += p_sweep_motion;
        KinematicSweep sweep(from.getOrigin(), to.getOrigin(), p_body, p_infinite_inertia, &p_exclude);
        sweep.m_closestHitFraction = 1;
        world->convexSweepTest(static_cast<const btConvexShape *>(k.own), from, to, sweep, p_allowed_penetration);
        return sweep.hasHit() ? sweep.m_closestHitFraction : btScalar(1);
    };
    btScalar safe = 1, unsafe = 1;
    for (int i = 0; i < shapes.size(); i++) {
        const RigidBodyBullet::KinematicShape &k = shapes[i];
        if (!k.shape || (p_exclude_raycast_shapes && k.ray)) {
            continue;
        }
        // A motion too short to sweep is treated as none, and the remaining shapes need no sweep
        // either. This also holds after an earlier shape has cut the motion down.
        if (motion.length2() < 1.4210855e-14f) {
            motion.setZero();
            break;
        }
        // Each shape sweeps the motion that the shapes before it left, so its fraction must be
        // scaled back to the whole. For a motion of 2, a hit at 0.5 gives 0.5 and leaves 1; a
        // second shape hitting at 0.5 gives 0.5 * 1 / 2 = 0.25 and leaves 0.5.
        const btScalar fraction = sweep_fraction(k, motion, world->getDispatchInfo().m_allowedCcdPenetration);
        if (fraction < 1) {
            // Below this length the hit still shortens the motion, but the reported fractions stay
            // at 1 instead of coming from a division by almost nothing.
            if (total_length > 1e-5f) {
                const btScalar hf = fraction * motion.length() / total_length;
                if (hf < unsafe) {
                    unsafe = hf;
                }
            }
            motion *= fraction;
        }
    }
    // The sweep above goes as far into what it meets as the world lets bodies go (its allowed
    // penetration), and the final pass takes the body back out. The fractions must not lie inside
    // what was met: they come from sweeps that stop where the shapes touch, the safe one the safe
    // margin short of that.
    if (unsafe < 1) {
        btScalar touch = unsafe;
        for (int i = 0; i < shapes.size(); i++) {
            const RigidBodyBullet::KinematicShape &k = shapes[i];
            if (k.shape && !(p_exclude_raycast_shapes && k.ray)) {
                // This sweep covers just the unsafe part of the wanted motion, so its fraction is
                // multiplied by unsafe. If unsafe is 0.5 and the shape now stops at 0.9, the touch
                // lies at 0.45.
                touch = MIN(touch, unsafe * sweep_fraction(k, to_bt(p_motion) * unsafe, 0));
            }
        }
        unsafe = touch;
        // The bracket comes to the margin divided by the length. With touch 0.45, length 2 and
        // margin 0.01 the result is 0.45 - 0.005 = 0.445; a margin longer than the way to the hit
        // gives 0. The length is above 1e-5 here, since unsafe could not have dropped otherwise.
        safe = MAX(0.0f, touch - (1 - (total_length - p_body->get_kinematic_safe_margin()) / total_length));
    }
    body_xform.getOrigin() += motion;

    btVector3 final_recover(0, 0, 0);
    RecoveryResult contact;
    // This pass alone decides whether there was a collision, and it uses the full depth. A sweep
    // that was cut short but left no overlap returns false, which is why the first sweeps may go a
    // little way into what they meet.
    const bool collided = recover_from_penetration(p_body, body_xform, 1, p_infinite_inertia, final_recover, &contact,
                                                   p_exclude);
    if (r_result) {
        // The three parts add up to the whole displacement from p_from, so the caller can apply it
        // to the starting transform as it is.
        r_result->motion = from_bt(motion + initial_recover + final_recover);
        if (collided && contact.other_object) {
            const CollisionObjectBullet *o = owner_of(contact.other_object);
            // The sweep may go a little into what it meets; what the final pass takes back is
            // part of the motion left, or a body pressed into a wall and a floor at once would
            // keep nothing to slide along the wall and never hear of the floor.
            r_result->motion_remainder = p_motion - from_bt(motion + final_recover);
            r_result->collision_point = from_bt(contact.point);
            r_result->collision_normal = from_bt(contact.normal);
            r_result->collider_velocity = velocity_at(contact.other_object, contact.point);
            r_result->collider_rid = o->get_self();
            r_result->collider_id = o->get_instance_id();
            r_result->collider_shape = o->get_shape_index_of_child(contact.other_shape_index);
            // local_shape is a place in the kinematic list, and entry turns it into the index of
            // the body's own shape.
            r_result->collision_local_shape = shapes[contact.local_shape].entry;
            // Bullet's distance is negative in penetration, while the record holds a positive
            // depth: -0.02 becomes 0.02.
            r_result->collision_depth = Math::abs(contact.penetration_distance);
            r_result->collision_safe_fraction = safe;
            r_result->collision_unsafe_fraction = unsafe;
        } else {
            // Without a collision nothing is left to slide, even when a sweep shortened the
            // motion. The other fields keep the defaults set at the start.
            r_result->motion_remainder = Vector3();
        }
    }
    return collided;
}

int SpaceBullet::recover_from_penetration_ray(RigidBodyBullet *p_body, const btTransform &p_body_xform,
                                              btScalar p_scale, bool p_infinite_inertia, int p_capacity,
                                              btVector3 &r_recover, PhysicsServer::SeparationResult *r_results) {
    const Vector<RigidBodyBullet::KinematicShape> &shapes = p_body->get_kinematic_shapes();
    btVector3 mn, mx;
    // Without ray shapes the box is not set, and without room in the array nothing could be
    // reported. A return of 0 also ends the caller's loop.
    if (!kinematic_aabb(shapes, p_body_xform, r_recover, true, mn, mx) || p_capacity <= 0) {
        return 0;
    }
    Vector<Candidate> candidates;
    find_candidates(p_body, mn, mx, candidates);
    btCollisionObject *self = p_body->get_bt_object();
    int count = 0;
    for (int i = shapes.size() - 1; i >= 0; i--) {
        const RigidBodyBullet::KinematicShape &k = shapes[i];
        if (!k.shape || !k.ray) {
            continue;
        }
        const btTransform xform = p_body_xform * k.transform;
        for (int c = candidates.size() - 1; c >= 0; c--) {
            btCollisionObject *other = const_cast<btCollisionObject *>(candidates[c].object);
            const CollisionObjectBullet *o = owner_of(other);
            if (p_infinite_inertia && !other->isStaticOrKinematicObject()) {
                other->activate();
                continue;
            }
            if (!self->checkCollideWith(other) || !other->checkCollideWith(self) || refuses_each_other(p_body, o)) {
                continue;
            }
            // A fresh record for each pair reports every contact by itself; a shared one would
            // keep the deepest alone.
            RecoveryResult found;
            penetration_test(p_body, k.shape, xform, candidates[c], i, p_scale, true, r_recover, &found);
            // The push has already been added by now. Once the array is full, the other candidates
            // of this shape still move the body but are no longer reported.
            if (found.penetration_distance < 0 && count < p_capacity) {
                PhysicsServer::SeparationResult &r = r_results[count];
                // The depth keeps Bullet's sign here and so is below 0, whereas test_body_motion
                // stores the absolute value.
                r.collision_depth = found.penetration_distance;
                r.collision_point = from_bt(found.point);
                r.collision_normal = from_bt(found.normal);
                r.collider_velocity = velocity_at(other, found.point);
                r.collision_local_shape = k.entry;
                r.collider_id = o->get_instance_id();
                r.collider_rid = o->get_self();
                r.collider_shape = o->get_shape_index_of_child(found.other_shape_index);
                count++;
            }
        }
        if (count >= p_capacity) {
            break;
        }
    }
    return count;
}

int SpaceBullet::test_ray_separation(RigidBodyBullet *p_body, const Transform &p_transform, bool p_infinite_inertia,
                                     Vector3 &r_recover_motion, PhysicsServer::SeparationResult *r_results,
                                     int p_result_max) {
    btTransform body_xform = to_bt(p_transform);
    remove_basis_scale(body_xform.getBasis());
    btVector3 recover(0, 0, 0);
    int found = 0;
    for (int cycle = 0; cycle < RECOVERY_PASSES; cycle++) {
        // Results are appended behind those of earlier cycles. With room for 4 and 2 found, the
        // next cycle writes from index 2 with a capacity of 2. A ray still in contact after a
        // partial push is listed again, and a full array gives capacity 0, which ends the loop.
        const int n = recover_from_penetration_ray(p_body, body_xform, RECOVERY_SCALE, p_infinite_inertia,
                                                   p_result_max - found, recover, r_results + found);
        if (n == 0) {
            break;
        }
        found += n;
    }
    r_recover_motion = from_bt(recover);
    return found;
}

// -- Direct state -------------------------------------------------------------------------------------

namespace {

struct ClosestRay : public btCollisionWorld::ClosestRayResultCallback {
    const Set<RID> *exclude;
    uint32_t mask;
    bool bodies;
    bool areas;
    bool pick_ray;

    ClosestRay(const btVector3 &p_from, const btVector3 &p_to, const Set<RID> *p_exclude, uint32_t p_mask,
               bool p_bodies, bool p_areas, bool p_pick_ray) :
            btCollisionWorld::ClosestRayResultCallback(p_from, p_to),
            exclude(p_exclude),
            mask(p_mask),
            bodies(p_bodies),
            areas(p_areas),
            pick_ray(p_pick_ray) {}

    // The ray's mask is tested against the object's layer; the object's own mask has no say. With
    // pick_ray set, objects that are not ray pickable are passed through.
    bool needsCollision(btBroadphaseProxy *p_proxy) const override {
        const CollisionObjectBullet *o = owner_of(static_cast<btCollisionObject *>(p_proxy->m_clientObject));
        if (!o || !(o->get_collision_layer() & mask) || exclude->has(o->get_self())) {
            return false;
        }
        if (pick_ray && !o->is_ray_pickable()) {
            return false;
        }
        return o->get_type() == CollisionObjectBullet::TYPE_AREA ? areas : bodies;
    }
};

} // namespace

bool BulletPhysicsDirectSpaceState::intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result,
                                                  const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                                  bool p_collide_with_bodies, bool p_collide_with_areas,
                                                  bool p_pick_ray) {
    ClosestRay cb(to_bt(p_from), to_bt(p_to), &p_exclude, p_collision_mask, p_collide_with_bodies,
                  p_collide_with_areas, p_pick_ray);
    space->get_world()->rayTest(to_bt(p_from), to_bt(p_to), cb);
    // On a miss r_result is left untouched, so callers must look at the return value first.
    if (!cb.hasHit()) {
        return false;
    }
    const CollisionObjectBullet *o = owner_of(cb.m_collisionObject);
    r_result.position = from_bt(cb.m_hitPointWorld);
    r_result.normal = from_bt(cb.m_hitNormalWorld).normalized();
    r_result.rid = o->get_self();
    r_result.collider_id = o->get_instance_id();
    // An instance id of 0 means no scene object is attached, so the lookup is skipped and collider
    // is null.
    r_result.collider = o->get_instance_id() ? ObjectDB::get_instance(o->get_instance_id()) : nullptr;
    r_result.shape = 0;
    return true;
}

namespace {

// What every query callback refuses: filtered layers, unwanted kinds and excluded objects.
bool query_accepts(const btBroadphaseProxy *p_proxy, uint32_t p_mask, const Set<RID> *p_exclude, bool p_bodies,
                   bool p_areas) {
    const CollisionObjectBullet *o = owner_of(static_cast<btCollisionObject *>(p_proxy->m_clientObject));
    if (!o || !(o->get_collision_layer() & p_mask)) {
        return false;
    }
    // Areas follow one flag and all other kinds the other, so a query with both flags off accepts
    // nothing.
    if (!(o->get_type() == CollisionObjectBullet::TYPE_AREA ? p_areas : p_bodies)) {
        return false;
    }
    return !p_exclude->has(o->get_self());
}

// The other side of a contact with the query object, and the shape entry it touched there.
const btCollisionObjectWrapper *other_side(const btCollisionObject *p_query, const btCollisionObjectWrapper *p_0,
                                           int p_part0, int p_index0, const btCollisionObjectWrapper *p_1, int p_part1,
                                           int p_index1, int &r_shape, bool &r_query_first) {
    // Bullet may pass the query object as either side of a contact. Comparing the pointers finds
    // out which, and part and index are then taken from the opposite side.
    r_query_first = p_0->getCollisionObject() == p_query;
    const btCollisionObjectWrapper *other = r_query_first ? p_1 : p_0;
    const int part = r_query_first ? p_part1 : p_part0;
    const int index = r_query_first ? p_index1 : p_index0;
    const btCollisionObject *bo = other->getCollisionObject();
    r_shape = 0;
    // Just for a compound with part -1 is the index a child number, which the owner maps to its
    // shape entry. In other cases the index could be a triangle, so the shape stays 0.
    if (bo->getCollisionShape()->isCompound() && part == -1) {
        r_shape = owner_of(bo)->get_shape_index_of_child(index);
    }
    return other;
}

// The exclusion set is held by pointer, so the caller's set must outlive the query. The queries
// below keep the filter inside a local callback.
struct QueryFilter {
    uint32_t mask;
    const Set<RID> *exclude;
    bool bodies;
    bool areas;
};

struct AllContacts : public btCollisionWorld::ContactResultCallback {
    const btCollisionObject *query_object;
    QueryFilter filter;
    PhysicsDirectSpaceState::ShapeResult *results;
    int max_results;
    int count = 0;

    AllContacts(const btCollisionObject *p_query, const QueryFilter &p_filter,
                PhysicsDirectSpaceState::ShapeResult *p_results, int p_max) :
            query_object(p_query), filter(p_filter), results(p_results), max_results(p_max) {}

    bool needsCollision(btBroadphaseProxy *p_proxy) const override {
        // A full array turns away further objects before their shapes are tested. addSingleResult
        // checks again, because one object can bring several points.
        return count < max_results &&
               query_accepts(p_proxy, filter.mask, filter.exclude, filter.bodies, filter.areas);
    }
    btScalar addSingleResult(btManifoldPoint &p_cp, const btCollisionObjectWrapper *p_0, int p_part0, int p_index0,
                             const btCollisionObjectWrapper *p_1, int p_part1, int p_index1) override {
        // Points still apart are ignored. An entry is made for each remaining contact point and
        // not for each object, so a body touched at 3 points can take 3 entries.
        if (count >= max_results || p_cp.getDistance() > 0) {
            return 0;
        }
        int shape;
        bool first;
        const btCollisionObjectWrapper *other =
                other_side(query_object, p_0, p_part0, p_index0, p_1, p_part1, p_index1, shape, first);
        const CollisionObjectBullet *o = owner_of(other->getCollisionObject());
        PhysicsDirectSpaceState::ShapeResult &r = results[count++];
        r.collider_id = o->get_instance_id();
        r.collider = r.collider_id ? ObjectDB::get_instance(r.collider_id) : nullptr;
        r.rid = o->get_self();
        r.shape = shape;
        return 0;
    }
};

struct ContactPairs : public btCollisionWorld::ContactResultCallback {
    const btCollisionObject *query_object;
    QueryFilter filter;
    Vector3 *results;
    int max_results;
    int count = 0;

    ContactPairs(const btCollisionObject *p_query, const QueryFilter &p_filter, Vector3 *p_results, int p_max) :
            query_object(p_query), filter(p_filter), results(p_results), max_results(p_max) {}

    bool needsCollision(btBroadphaseProxy *p_proxy) const override {
        return count < max_results &&
               query_accepts(p_proxy, filter.mask, filter.exclude, filter.bodies, filter.areas);
    }
    btScalar addSingleResult(btManifoldPoint &p_cp, const btCollisionObjectWrapper *p_0, int, int,
                             const btCollisionObjectWrapper *, int, int) override {
        if (count >= max_results) {
            return 0;
        }
        const bool first = p_0->getCollisionObject() == query_object;
        // A pair takes two slots, the query shape's point first, so the caller's array must hold
        // twice max_results. Pair 3 goes to slots 6 and 7.
        results[count * 2] = from_bt(first ? p_cp.m_positionWorldOnA : p_cp.m_positionWorldOnB);
        results[count * 2 + 1] = from_bt(first ? p_cp.m_positionWorldOnB : p_cp.m_positionWorldOnA);
        count++;
        return 0;
    }
};

struct RestContact : public btCollisionWorld::ContactResultCallback {
    const btCollisionObject *query_object;
    QueryFilter filter;
    PhysicsDirectSpaceState::ShapeRestInfo *result;
    bool collided = false;
    btScalar min_distance = 0;
    const btCollisionObject *rest_object = nullptr;
    btVector3 rest_point = btVector3(0, 0, 0);

    RestContact(const btCollisionObject *p_query, const QueryFilter &p_filter,
                PhysicsDirectSpaceState::ShapeRestInfo *p_result) :
            query_object(p_query), filter(p_filter), result(p_result) {}

    bool needsCollision(btBroadphaseProxy *p_proxy) const override {
        return query_accepts(p_proxy, filter.mask, filter.exclude, filter.bodies, filter.areas);
    }
    btScalar addSingleResult(btManifoldPoint &p_cp, const btCollisionObjectWrapper *p_0, int p_part0, int p_index0,
                             const btCollisionObjectWrapper *p_1, int p_part1, int p_index1) override {
        // The limit starts at 0 and falls with each point accepted, so gaps are ignored and the
        // deepest point wins. Of two equal depths the later one replaces the earlier.
        if (p_cp.getDistance() > min_distance) {
            return 0;
        }
        int shape;
        bool first;
        const btCollisionObjectWrapper *other =
                other_side(query_object, p_0, p_part0, p_index0, p_1, p_part1, p_index1, shape, first);
        const CollisionObjectBullet *o = owner_of(other->getCollisionObject());
        min_distance = p_cp.getDistance();
        result->shape = shape;
        result->rid = o->get_self();
        result->collider_id = o->get_instance_id();
        // Towards the query shape.
        result->normal = from_bt(first ? p_cp.m_normalWorldOnB : -p_cp.m_normalWorldOnB);
        // The object and the point are kept for rest_info, which works out the velocity once the
        // final contact is known.
        rest_object = other->getCollisionObject();
        rest_point = first ? p_cp.m_positionWorldOnB : p_cp.m_positionWorldOnA;
        collided = true;
        return 0;
    }
};

struct ClosestConvex : public btCollisionWorld::ClosestConvexResultCallback {
    QueryFilter filter;
    int shape_id = 0;

    ClosestConvex(const btVector3 &p_from, const btVector3 &p_to, const QueryFilter &p_filter) :
            btCollisionWorld::ClosestConvexResultCallback(p_from, p_to), filter(p_filter) {}

    bool needsCollision(btBroadphaseProxy *p_proxy) const override {
        return query_accepts(p_proxy, filter.mask, filter.exclude, filter.bodies, filter.areas);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult &p_result, bool p_normal_in_world) override {
        // The id is reset for each accepted hit, so a closer object without child shapes does not
        // inherit the child of a farther one. For a compound Bullet sets the part to -1 and puts
        // the child number in m_triangleIndex.
        shape_id = 0;
        if (p_result.m_localShapeInfo && p_result.m_localShapeInfo->m_shapePart == -1) {
            const btCollisionObject *bo = p_result.m_hitCollisionObject;
            shape_id = owner_of(bo)->get_shape_index_of_child(p_result.m_localShapeInfo->m_triangleIndex);
        }
        return btCollisionWorld::ClosestConvexResultCallback::addSingleResult(p_result, p_normal_in_world);
    }
};

// The Bullet shape a shape query sweeps or places, owned by the caller; null (reported) when the
// shape is missing or not convex.
btConvexShape *query_shape(SpaceBullet *p_space, const RID &p_shape, const Transform &p_xform, float p_margin,
                           bool p_signed_scale, btTransform &r_xform) {
    ShapeBullet *shape = p_space->get_physics_server()->get_shape_bullet(p_shape);
    ERR_FAIL_COND_V(!shape, nullptr);
    const Vector3 scale = p_signed_scale ? p_xform.basis.get_scale() : p_xform.basis.get_axis_lengths();
    btCollisionShape *bt_shape = shape->create_bt_shape(scale, p_margin);
    // The shape is deleted here when it is refused, so a caller that gets null has nothing to
    // free.
    if (!bt_shape->isConvex()) {
        delete bt_shape;
        ERR_PRINT("The shape is not a convex shape, then is not supported: shape type: " + itos(shape->get_type()));
        return nullptr;
    }
    r_xform = to_bt(p_xform);
    // The scale already went into the shape when it was created; left in the transform, it would
    // be applied twice.
    remove_basis_scale(r_xform.getBasis());
    return static_cast<btConvexShape *>(bt_shape);
}

} // namespace

int BulletPhysicsDirectSpaceState::intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max,
                                                   const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                                   bool p_collide_with_bodies, bool p_collide_with_areas) {
    if (p_result_max <= 0) {
        return 0;
    }
    // The point is tested as a tiny sphere, so a surface up to 0.001 away can count as a hit.
    // Sphere and query object live on the stack and are not added to the world.
    btSphereShape sphere(0.001f);
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btMatrix3x3::getIdentity(), to_bt(p_point)));
    AllContacts cb(&query, { p_collision_mask, &p_exclude, p_collide_with_bodies, p_collide_with_areas }, r_results,
                   p_result_max);
    space->get_world()->contactTest(&query, cb);
    return cb.count;
}

int BulletPhysicsDirectSpaceState::intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin,
                                                   ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
                                                   uint32_t p_collision_mask, bool p_collide_with_bodies,
                                                   bool p_collide_with_areas) {
    if (p_result_max <= 0) {
        return 0;
    }
    btTransform xform;
    btConvexShape *shape = query_shape(space, p_shape, p_xform, p_margin, false, xform);
    if (!shape) {
        return 0;
    }
    btCollisionObject query;
    query.setCollisionShape(shape);
    query.setWorldTransform(xform);
    AllContacts cb(&query, { p_collision_mask, &p_exclude, p_collide_with_bodies, p_collide_with_areas }, r_results,
                   p_result_max);
    space->get_world()->contactTest(&query, cb);
    // The query object refers to the shape during the contact test, so the shape can be freed just
    // after it. The callback's results do not point into it.
    delete shape;
    return cb.count;
}

bool BulletPhysicsDirectSpaceState::cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion,
                                                float p_margin, float &p_closest_safe, float &p_closest_unsafe,
                                                const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                                bool p_collide_with_bodies, bool p_collide_with_areas,
                                                ShapeRestInfo *r_info) {
    // These zeros are what the caller sees along with false when the shape is missing or not
    // convex.
    p_closest_safe = 0.0f;
    p_closest_unsafe = 0.0f;
    btTransform from;
    btConvexShape *shape = query_shape(space, p_shape, p_xform, p_margin, true, from);
    if (!shape) {
        return false;
    }
    btTransform to = from;
    to.getOrigin() += to_bt(p_motion);
    // The distance is measured between the two origins, so a motion lost to rounding far from the
    // world's origin counts as none. A length of 0 would also break the division further down.
    if ((to.getOrigin() - from.getOrigin()).length2() < 1.4210855e-14f) {
        delete shape;
        p_closest_safe = 1.0f;
        p_closest_unsafe = 1.0f;
        return true;
    }
    ClosestConvex cb(from.getOrigin(), to.getOrigin(),
                     { p_collision_mask, &p_exclude, p_collide_with_bodies, p_collide_with_areas });
    // No allowed penetration: the sweep stops where the shapes touch, so the safe fraction below
    // leaves the shape clear of what it met.
    space->get_world()->convexSweepTest(shape, from, to, cb, 0);
    delete shape;
    // With no hit the whole motion is free and both fractions are 1. The return value is still
    // true, and r_info is not written.
    if (!cb.hasHit() || cb.m_closestHitFraction >= 1.0f) {
        p_closest_safe = 1.0f;
        p_closest_unsafe = 1.0f;
        return true;
    }
    const double length = Vector3(p_motion).length();
    // With a hit at 0.5 of a motion of length 2, unsafe is 0.5 and safe is 0.5 - 0.01 / 2 = 0.495.
    // A hit within the first 0.01 gives a safe fraction of 0.
    p_closest_unsafe = cb.m_closestHitFraction;
    // The safe position stays 0.01 short of the hit.
    p_closest_safe = MAX(0.0, cb.m_closestHitFraction - (1.0 - (length - 0.01) / length));
    if (r_info) {
        const CollisionObjectBullet *o = owner_of(cb.m_hitCollisionObject);
        // For an area or another object that is not a rigid body, linear_velocity keeps whatever
        // the caller had in it.
        if (cb.m_hitCollisionObject->getInternalType() == btCollisionObject::CO_RIGID_BODY) {
            r_info->linear_velocity = velocity_at(cb.m_hitCollisionObject, cb.m_hitPointWorld);
        }
        r_info->point = from_bt(cb.m_hitPointWorld);
        r_info->normal = from_bt(cb.m_hitNormalWorld);
        r_info->rid = o->get_self();
        r_info->collider_id = o->get_instance_id();
        r_info->shape = cb.shape_id;
    }
    return true;
}

bool BulletPhysicsDirectSpaceState::collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin,
                                                  Vector3 *r_results, int p_result_max, int &r_result_count,
                                                  const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                                  bool p_collide_with_bodies, bool p_collide_with_areas) {
    // The count is set before the early returns, so it is valid after a failure too. It counts
    // pairs, and r_results needs room for 2 * p_result_max points.
    r_result_count = 0;
    if (p_result_max <= 0) {
        return false;
    }
    btTransform xform;
    btConvexShape *shape = query_shape(space, p_shape, p_shape_xform, p_margin, false, xform);
    if (!shape) {
        return false;
    }
    btCollisionObject query;
    query.setCollisionShape(shape);
    query.setWorldTransform(xform);
    ContactPairs cb(&query, { p_collision_mask, &p_exclude, p_collide_with_bodies, p_collide_with_areas }, r_results,
                    p_result_max);
    space->get_world()->contactTest(&query, cb);
    delete shape;
    r_result_count = cb.count;
    return cb.count != 0;
}

bool BulletPhysicsDirectSpaceState::rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin,
                                              ShapeRestInfo *r_info, const Set<RID> &p_exclude,
                                              uint32_t p_collision_mask, bool p_collide_with_bodies,
                                              bool p_collide_with_areas) {
    ERR_FAIL_COND_V(!r_info, false);
    btTransform xform;
    btConvexShape *shape = query_shape(space, p_shape, p_shape_xform, p_margin, false, xform);
    if (!shape) {
        return false;
    }
    btCollisionObject query;
    query.setCollisionShape(shape);
    query.setWorldTransform(xform);
    RestContact cb(&query, { p_collision_mask, &p_exclude, p_collide_with_bodies, p_collide_with_areas }, r_info);
    space->get_world()->contactTest(&query, cb);
    delete shape;
    // The callback writes into r_info while the test runs; the point and the velocity are filled
    // in here from the deepest contact. Without a contact r_info stays as the caller passed it.
    if (cb.collided) {
        if (cb.rest_object->getInternalType() == btCollisionObject::CO_RIGID_BODY) {
            r_info->linear_velocity = velocity_at(cb.rest_object, cb.rest_point);
        }
        r_info->point = from_bt(cb.rest_point);
    }
    return cb.collided;
}

Vector3 BulletPhysicsDirectSpaceState::get_closest_point_to_object_volume(RID p_object, const Vector3 p_point) const {
    CollisionObjectBullet *rigid_object = space->get_physics_server()->get_collision_object(p_object);
    ERR_FAIL_COND_V(!rigid_object, Vector3());
    // An object without shapes has no volume to measure, so its origin is the answer.
    if (rigid_object->get_shape_count() == 0) {
        return rigid_object->get_transform().origin;
    }
    return space->closest_point_to_object(rigid_object, p_point);
}

Vector3 SpaceBullet::closest_point_to_object(CollisionObjectBullet *p_object, const Vector3 &p_point) {
    // A sphere of radius 0 stands for the point, which lets the same closest-point detector serve
    // here.
    btSphereShape point(0);
    const btTransform point_xform(btMatrix3x3::getIdentity(), to_bt(p_point));
    btScalar best = 1e20f;
    // This value is returned when no child shape is convex, as the loop skips the others.
    btVector3 closest(0, 0, 0);
    const btTransform &object_xform = p_object->get_bt_object()->getWorldTransform();
    for (int i = p_object->get_child_count() - 1; i >= 0; i--) {
        const btCollisionShape *shape = p_object->get_child_shape(i);
        if (!shape->isConvex()) {
            continue;
        }
        const btConvexShape *convex = static_cast<const btConvexShape *>(shape);
        btGjkPairDetector gjk(&point, convex, point.getShapeType(), convex->getShapeType(), point.getMargin(),
                              convex->getMargin(), simplex_solver, penetration_solver);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA = point_xform;
        input.m_transformB = object_xform * p_object->get_child_transform(i);
        input.m_maximumDistanceSquared = 1e18f;
        gjk.m_fixContactNormalDirection = 1;
        gjk.m_catchDegeneracies = 1;
        btPointCollector collector;
        gjk.getClosestPoints(input, collector, nullptr);
        // The nearest shape wins: of distances 3 and 1.5 the second is kept. A point inside a
        // shape has a negative distance and so beats shapes it lies outside of. m_pointInWorld
        // lies on the second shape, the object's.
        if (collector.m_hasResult && collector.m_distance < best) {
            best = collector.m_distance;
            closest = collector.m_pointInWorld;
        }
    }
    return from_bt(closest);
}
