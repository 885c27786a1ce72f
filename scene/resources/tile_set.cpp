#include "scene/resources/tile_set.h"

#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "scene/main/node.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "servers/visual_server.h"

// Every per-tile operation starts by looking the tile up.
#define TILE_MISSING_MESSAGE vformat("The TileSet doesn't have a tile with ID '%d'.", p_id)
#define TILE_FIND(m_fail)                                                                                              \
    ERR_FAIL_COND_MSG(!tile_map.has(p_id), TILE_MISSING_MESSAGE)
#define TILE_FIND_V(m_retval) ERR_FAIL_COND_V_MSG(!tile_map.has(p_id), m_retval, TILE_MISSING_MESSAGE)

// -- Tiles ----------------------------------------------------------------------------------------

void TileSet::create_tile(int p_id) {
    ERR_FAIL_COND_MSG(tile_map.has(p_id), vformat("The TileSet already has a tile with ID '%d'.", p_id));
    tile_map[p_id] = TileData();
    emit_changed();
}

void TileSet::remove_tile(int p_id) {
    TILE_FIND();
    tile_map.erase(p_id);
    emit_changed();
}

void TileSet::clear() {
    tile_map.clear();
    emit_changed();
}

int TileSet::get_last_unused_tile_id() const {
    if (tile_map.empty()) {
        return 0;
    }
    return tile_map.back()->key() + 1;
}

int TileSet::find_tile_by_name(const String &p_name) const {
    for (const Map<int, TileData>::Element *e = tile_map.front(); e; e = e->next()) {
        if (p_name == e->value().name) {
            return e->key();
        }
    }
    return -1;
}

Array TileSet::get_tiles_ids() const {
    Array ids;
    for (const Map<int, TileData>::Element *e = tile_map.front(); e; e = e->next()) {
        (void)ids.push_back(e->key());
    }
    return ids;
}

void TileSet::get_tile_list(List<int> *r_tiles) const {
    for (const Map<int, TileData>::Element *e = tile_map.front(); e; e = e->next()) {
        r_tiles->push_back(e->key());
    }
}

// -- Per-tile fields ------------------------------------------------------------------------------

#define TILE_FIELD(m_setter, m_getter, m_type, m_field, m_default, m_emit)                                             \
    void TileSet::m_setter(int p_id, m_type p_value) {                                                                 \
        TILE_FIND();                                                                                                   \
        tile_map[p_id].m_field = p_value;                                                                              \
        if (m_emit) {                                                                                                  \
            emit_changed();                                                                                            \
        }                                                                                                              \
    }

TILE_FIELD(tile_set_name, tile_get_name, const String &, name, String(), true)
TILE_FIELD(tile_set_texture, tile_get_texture, const Ref<Texture> &, texture, Ref<Texture>(), true)
TILE_FIELD(tile_set_normal_map, tile_get_normal_map, const Ref<Texture> &, normal_map, Ref<Texture>(), true)
TILE_FIELD(tile_set_texture_offset, tile_get_texture_offset, const Vector2 &, offset, Vector2(), true)
TILE_FIELD(tile_set_material, tile_get_material, const Ref<ShaderMaterial> &, material, Ref<ShaderMaterial>(), true)
TILE_FIELD(tile_set_modulate, tile_get_modulate, const Color &, modulate, Color(1, 1, 1), true)
TILE_FIELD(tile_set_tile_mode, tile_get_tile_mode, TileMode, tile_mode, SINGLE_TILE, true)
TILE_FIELD(tile_set_light_occluder, tile_get_light_occluder, const Ref<OccluderPolygon2D> &, occluder,
           Ref<OccluderPolygon2D>(), false)
TILE_FIELD(tile_set_occluder_offset, tile_get_occluder_offset, const Vector2 &, occluder_offset, Vector2(), false)
TILE_FIELD(tile_set_navigation_polygon, tile_get_navigation_polygon, const Ref<NavigationPolygon> &,
           navigation_polygon, Ref<NavigationPolygon>(), false)
TILE_FIELD(tile_set_navigation_polygon_offset, tile_get_navigation_polygon_offset, const Vector2 &,
           navigation_polygon_offset, Vector2(), false)
TILE_FIELD(tile_set_z_index, tile_get_z_index, int, z_index, 0, true)

String TileSet::tile_get_name(int p_id) const {
    TILE_FIND_V(String());
    return tile_map[p_id].name;
}
Ref<Texture> TileSet::tile_get_texture(int p_id) const {
    TILE_FIND_V(Ref<Texture>());
    return tile_map[p_id].texture;
}
Ref<Texture> TileSet::tile_get_normal_map(int p_id) const {
    TILE_FIND_V(Ref<Texture>());
    return tile_map[p_id].normal_map;
}
Vector2 TileSet::tile_get_texture_offset(int p_id) const {
    TILE_FIND_V(Vector2());
    return tile_map[p_id].offset;
}
Ref<ShaderMaterial> TileSet::tile_get_material(int p_id) const {
    TILE_FIND_V(Ref<ShaderMaterial>());
    return tile_map[p_id].material;
}
Color TileSet::tile_get_modulate(int p_id) const {
    TILE_FIND_V(Color(1, 1, 1));
    return tile_map[p_id].modulate;
}
TileSet::TileMode TileSet::tile_get_tile_mode(int p_id) const {
    TILE_FIND_V(SINGLE_TILE);
    return tile_map[p_id].tile_mode;
}
Ref<OccluderPolygon2D> TileSet::tile_get_light_occluder(int p_id) const {
    TILE_FIND_V(Ref<OccluderPolygon2D>());
    return tile_map[p_id].occluder;
}
Vector2 TileSet::tile_get_occluder_offset(int p_id) const {
    TILE_FIND_V(Vector2());
    return tile_map[p_id].occluder_offset;
}
Ref<NavigationPolygon> TileSet::tile_get_navigation_polygon(int p_id) const {
    TILE_FIND_V(Ref<NavigationPolygon>());
    return tile_map[p_id].navigation_polygon;
}
Vector2 TileSet::tile_get_navigation_polygon_offset(int p_id) const {
    TILE_FIND_V(Vector2());
    return tile_map[p_id].navigation_polygon_offset;
}
int TileSet::tile_get_z_index(int p_id) const {
    TILE_FIND_V(0);
    return tile_map[p_id].z_index;
}

void TileSet::tile_set_region(int p_id, const Rect2 &p_region) {
    TILE_FIND();
    int *region = tile_map[p_id].region;
    region[0] = truncate_to<int32_t>(p_region.position.x);
    region[1] = truncate_to<int32_t>(p_region.position.y);
    region[2] = truncate_to<int32_t>(p_region.size.x);
    region[3] = truncate_to<int32_t>(p_region.size.y);
    emit_changed();
}

Rect2 TileSet::tile_get_region(int p_id) const {
    TILE_FIND_V(Rect2());
    const int *region = tile_map[p_id].region;
    return Rect2(region[0], region[1], region[2], region[3]);
}

// -- Shapes ---------------------------------------------------------------------------------------

int TileSet::tile_get_shape_count(int p_id) const {
    TILE_FIND_V(0);
    return tile_map[p_id].shapes_data.size();
}

void TileSet::tile_add_shape(int p_id, const Ref<Shape2D> &p_shape, const Transform2D &p_transform, bool p_one_way,
                             const Vector2 &p_autotile_coord) {
    TILE_FIND();
    ShapeData data;
    data.shape = p_shape;
    data.shape_transform = p_transform;
    data.one_way_collision = p_one_way;
    data.autotile_coord = p_autotile_coord;
    tile_map[p_id].shapes_data.push_back(data);
}

bool TileSet::_grow_shapes(int p_id, int p_shape_id) {
    TILE_FIND_V(false);
    ERR_FAIL_COND_V(p_shape_id < 0, false);
    Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
    // Scripts give any index: the list grows by at most one entry a call, so that an index such
    // as INT_MAX neither overflows the size nor allocates on trust.
    ERR_FAIL_COND_V_MSG(p_shape_id > shapes.size(), false,
                        vformat("Shape index %d is past the end of the tile's %d shapes.", p_shape_id,
                                shapes.size()));
    if (p_shape_id == shapes.size()) {
        shapes.push_back(ShapeData());
    }
    return true;
}

void TileSet::tile_set_shape(int p_id, int p_shape_id, const Ref<Shape2D> &p_shape) {
    if (!_grow_shapes(p_id, p_shape_id)) {
        return;
    }
    tile_map[p_id].shapes_data.write[p_shape_id].shape = p_shape;
    _decompose_convex_shape(p_shape);
    emit_changed();
}

Ref<Shape2D> TileSet::tile_get_shape(int p_id, int p_shape_id) const {
    TILE_FIND_V(Ref<Shape2D>());
    ERR_FAIL_COND_V(p_shape_id < 0, Ref<Shape2D>());
    const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
    return p_shape_id < shapes.size() ? shapes[p_shape_id].shape : Ref<Shape2D>();
}

void TileSet::tile_set_shape_transform(int p_id, int p_shape_id, const Transform2D &p_offset) {
    if (!_grow_shapes(p_id, p_shape_id)) {
        return;
    }
    tile_map[p_id].shapes_data.write[p_shape_id].shape_transform = p_offset;
    emit_changed();
}

Transform2D TileSet::tile_get_shape_transform(int p_id, int p_shape_id) const {
    TILE_FIND_V(Transform2D());
    ERR_FAIL_COND_V(p_shape_id < 0, Transform2D());
    const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
    return p_shape_id < shapes.size() ? shapes[p_shape_id].shape_transform : Transform2D();
}

void TileSet::tile_set_shape_offset(int p_id, int p_shape_id, const Vector2 &p_offset) {
    Transform2D transform = tile_get_shape_transform(p_id, p_shape_id);
    transform.set_origin(p_offset);
    tile_set_shape_transform(p_id, p_shape_id, transform);
}

Vector2 TileSet::tile_get_shape_offset(int p_id, int p_shape_id) const {
    return tile_get_shape_transform(p_id, p_shape_id).get_origin();
}

void TileSet::tile_set_shape_one_way(int p_id, int p_shape_id, bool p_one_way) {
    if (!_grow_shapes(p_id, p_shape_id)) {
        return;
    }
    tile_map[p_id].shapes_data.write[p_shape_id].one_way_collision = p_one_way;
    emit_changed();
}

bool TileSet::tile_get_shape_one_way(int p_id, int p_shape_id) const {
    TILE_FIND_V(false);
    ERR_FAIL_COND_V(p_shape_id < 0, false);
    const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
    return p_shape_id < shapes.size() ? shapes[p_shape_id].one_way_collision : false;
}

void TileSet::tile_set_shape_one_way_margin(int p_id, int p_shape_id, float p_margin) {
    if (!_grow_shapes(p_id, p_shape_id)) {
        return;
    }
    tile_map[p_id].shapes_data.write[p_shape_id].one_way_collision_margin = p_margin;
    emit_changed();
}

float TileSet::tile_get_shape_one_way_margin(int p_id, int p_shape_id) const {
    TILE_FIND_V(0);
    ERR_FAIL_COND_V(p_shape_id < 0, 0);
    const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
    return p_shape_id < shapes.size() ? shapes[p_shape_id].one_way_collision_margin : 0.0f;
}

Vector<TileSet::ShapeData> TileSet::tile_get_shapes(int p_id) const {
    TILE_FIND_V(Vector<ShapeData>());
    return tile_map[p_id].shapes_data;
}

void TileSet::_decompose_convex_shape(const Ref<Shape2D> &p_shape) {
    ConvexPolygonShape2D *convex = Object::cast_to<ConvexPolygonShape2D>(p_shape.ptr());
    if (!convex) {
        return;
    }
    const Vector<Vector<Vector2>> parts = Geometry::decompose_polygon_in_convex(convex->get_points());
    if (parts.size() <= 1) {
        convex->set_meta("decomposed", Variant());
        return;
    }
    Array shapes;
    for (int i = 0; i < parts.size(); i++) {
        Ref<ConvexPolygonShape2D> part;
        part.instance();
        part->set_points(parts[i]);
        (void)shapes.push_back(Variant(part.ptr()));
    }
    convex->set_meta("decomposed", shapes);
}

void TileSet::_tile_set_shapes(int p_id, const Array &p_shapes) {
    ERR_FAIL_COND(!tile_map.has(p_id));
    const Transform2D default_transform = tile_get_shape_transform(p_id, 0);
    const bool default_one_way = tile_get_shape_one_way(p_id, 0);
    Vector<ShapeData> shapes;
    for (int i = 0; i < p_shapes.size(); i++) {
        ShapeData data;
        const Variant &element = p_shapes[i];
        if (element.get_type() == Variant::OBJECT) {
            Ref<Shape2D> shape(element);
            if (shape.is_null()) {
                continue;
            }
            data.shape = shape;
            data.shape_transform = default_transform;
            data.one_way_collision = default_one_way;
        } else if (element.get_type() == Variant::DICTIONARY) {
            const Dictionary d = element;
            const Variant *shape_value = d.getptr("shape");
            if (!shape_value || shape_value->get_type() != Variant::OBJECT) {
                continue;
            }
            data.shape = Ref<Shape2D>(*shape_value);
            _decompose_convex_shape(data.shape);
            const Variant *transform = d.getptr("shape_transform");
            const Variant *offset = d.getptr("shape_offset");
            if (transform && transform->get_type() == Variant::TRANSFORM2D) {
                data.shape_transform = *transform;
            } else if (offset && offset->get_type() == Variant::VECTOR2) {
                data.shape_transform = Transform2D(0, offset->operator Vector2());
            } else {
                data.shape_transform = default_transform;
            }
            const Variant *one_way = d.getptr("one_way");
            data.one_way_collision =
                one_way && one_way->get_type() == Variant::BOOL ? one_way->operator bool() : default_one_way;
            const Variant *margin = d.getptr("one_way_margin");
            data.one_way_collision_margin =
                margin && (margin->get_type() == Variant::INT || margin->get_type() == Variant::REAL)
                    ? float(*margin)
                    : 1.0f;
            const Variant *coord = d.getptr("autotile_coord");
            data.autotile_coord =
                coord && coord->get_type() == Variant::VECTOR2 ? coord->operator Vector2() : Vector2();
        } else {
            ERR_CONTINUE_MSG(true, "Expected an array of objects or dictionaries for tile_set_shapes.");
        }
        shapes.push_back(data);
    }
    tile_map[p_id].shapes_data = shapes;
    emit_changed();
}

Array TileSet::_tile_get_shapes(int p_id) const {
    ERR_FAIL_COND_V(!tile_map.has(p_id), Array());
    Array result;
    const Vector<ShapeData> &shapes = tile_map[p_id].shapes_data;
    for (int i = 0; i < shapes.size(); i++) {
        Dictionary d;
        d["shape"] = Variant(shapes[i].shape.ptr());
        d["shape_transform"] = shapes[i].shape_transform;
        d["one_way"] = shapes[i].one_way_collision;
        d["one_way_margin"] = shapes[i].one_way_collision_margin;
        d["autotile_coord"] = shapes[i].autotile_coord;
        (void)result.push_back(d);
    }
    return result;
}

// -- Autotiles ------------------------------------------------------------------------------------

void TileSet::autotile_set_bitmask_mode(int p_id, BitmaskMode p_mode) {
    TILE_FIND();
    tile_map[p_id].autotile_data.bitmask_mode = p_mode;
    emit_changed();
}

TileSet::BitmaskMode TileSet::autotile_get_bitmask_mode(int p_id) const {
    TILE_FIND_V(BITMASK_2X2);
    return tile_map[p_id].autotile_data.bitmask_mode;
}

void TileSet::autotile_set_size(int p_id, const Size2 &p_size) {
    TILE_FIND();
    ERR_FAIL_COND(p_size.x <= 0 || p_size.y <= 0);
    tile_map[p_id].autotile_data.size = p_size;
}

Size2 TileSet::autotile_get_size(int p_id) const {
    TILE_FIND_V(Size2());
    return tile_map[p_id].autotile_data.size;
}

void TileSet::autotile_set_spacing(int p_id, int p_spacing) {
    TILE_FIND();
    ERR_FAIL_COND(p_spacing < 0);
    tile_map[p_id].autotile_data.spacing = p_spacing;
    emit_changed();
}

int TileSet::autotile_get_spacing(int p_id) const {
    TILE_FIND_V(0);
    return tile_map[p_id].autotile_data.spacing;
}

void TileSet::autotile_set_icon_coordinate(int p_id, const Vector2 &p_coord) {
    TILE_FIND();
    tile_map[p_id].autotile_data.icon_coord = p_coord;
    emit_changed();
}

Vector2 TileSet::autotile_get_icon_coordinate(int p_id) const {
    TILE_FIND_V(Vector2());
    return tile_map[p_id].autotile_data.icon_coord;
}

void TileSet::autotile_set_bitmask(int p_id, const Vector2 &p_coord, uint32_t p_flag) {
    TILE_FIND();
    if (p_flag == 0) {
        tile_map[p_id].autotile_data.flags.erase(p_coord);
        return;
    }
    tile_map[p_id].autotile_data.flags[p_coord] = p_flag;
}

uint32_t TileSet::autotile_get_bitmask(int p_id, const Vector2 &p_coord) const {
    TILE_FIND_V(0);
    const Map<Vector2, uint32_t, SubtileCompare>::Element *e = tile_map[p_id].autotile_data.flags.find(p_coord);
    return e ? e->value() : 0;
}

const Map<Vector2, uint32_t, TileSet::SubtileCompare> &TileSet::autotile_get_bitmask_map(int p_id) {
    static const Map<Vector2, uint32_t, SubtileCompare> none;
    TILE_FIND_V(none);
    return tile_map[p_id].autotile_data.flags;
}

void TileSet::autotile_clear_bitmask_map(int p_id) {
    TILE_FIND();
    tile_map[p_id].autotile_data.flags.clear();
}

void TileSet::autotile_set_subtile_priority(int p_id, const Vector2 &p_coord, int p_priority) {
    TILE_FIND();
    ERR_FAIL_COND(p_priority <= 0);
    tile_map[p_id].autotile_data.priority_map[p_coord] = p_priority;
}

int TileSet::autotile_get_subtile_priority(int p_id, const Vector2 &p_coord) const {
    TILE_FIND_V(1);
    const Map<Vector2, int, SubtileCompare>::Element *e = tile_map[p_id].autotile_data.priority_map.find(p_coord);
    return e ? e->value() : 1;
}

void TileSet::autotile_set_z_index(int p_id, const Vector2 &p_coord, int p_z_index) {
    TILE_FIND();
    tile_map[p_id].autotile_data.z_index_map[p_coord] = p_z_index;
    emit_changed();
}

int TileSet::autotile_get_z_index(int p_id, const Vector2 &p_coord) const {
    TILE_FIND_V(1);
    const Map<Vector2, int, SubtileCompare>::Element *e = tile_map[p_id].autotile_data.z_index_map.find(p_coord);
    return e ? e->value() : 0;
}

void TileSet::autotile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_light_occluder,
                                          const Vector2 &p_coord) {
    TILE_FIND();
    if (p_light_occluder.is_null()) {
        tile_map[p_id].autotile_data.occluder_map.erase(p_coord);
        return;
    }
    tile_map[p_id].autotile_data.occluder_map[p_coord] = p_light_occluder;
}

Ref<OccluderPolygon2D> TileSet::autotile_get_light_occluder(int p_id, const Vector2 &p_coord) const {
    TILE_FIND_V(Ref<OccluderPolygon2D>());
    const Map<Vector2, Ref<OccluderPolygon2D>, SubtileCompare>::Element *e =
        tile_map[p_id].autotile_data.occluder_map.find(p_coord);
    return e ? e->value() : Ref<OccluderPolygon2D>();
}

void TileSet::autotile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon,
                                              const Vector2 &p_coord) {
    TILE_FIND();
    if (p_navigation_polygon.is_null()) {
        tile_map[p_id].autotile_data.navpoly_map.erase(p_coord);
        return;
    }
    tile_map[p_id].autotile_data.navpoly_map[p_coord] = p_navigation_polygon;
}

Ref<NavigationPolygon> TileSet::autotile_get_navigation_polygon(int p_id, const Vector2 &p_coord) const {
    TILE_FIND_V(Ref<NavigationPolygon>());
    const Map<Vector2, Ref<NavigationPolygon>, SubtileCompare>::Element *e =
        tile_map[p_id].autotile_data.navpoly_map.find(p_coord);
    return e ? e->value() : Ref<NavigationPolygon>();
}

// -- Subtile choice -------------------------------------------------------------------------------

bool TileSet::is_tile_bound(int p_drawn_id, int p_neighbor_id) {
    if (p_drawn_id == p_neighbor_id) {
        return true;
    }
    ScriptInstance *script = get_script_instance();
    if (script && script->has_method("_is_tile_bound")) {
        const Variant drawn = p_drawn_id;
        const Variant neighbor = p_neighbor_id;
        const Variant *args[2] = {&drawn, &neighbor};
        Variant::CallError error;
        const Variant result = script->call("_is_tile_bound", args, 2, error);
        return result.get_type() == Variant::BOOL && result.operator bool();
    }
    return false;
}

Vector2 TileSet::autotile_get_subtile_for_bitmask(int p_id, uint16_t p_bitmask, const Node *p_tilemap_node,
                                                  const Vector2 &p_tile_location) {
    TILE_FIND_V(Vector2());
    ScriptInstance *script = get_script_instance();
    if (p_tilemap_node && p_tilemap_node->get_class_name() == "TileMap" && script &&
        script->has_method("_forward_subtile_selection")) {
        const Variant id = p_id;
        const Variant bitmask = int(p_bitmask);
        const Variant node = Variant(p_tilemap_node);
        const Variant location = p_tile_location;
        const Variant *args[4] = {&id, &bitmask, &node, &location};
        Variant::CallError error;
        const Variant result = script->call("_forward_subtile_selection", args, 4, error);
        if (result.get_type() == Variant::VECTOR2) {
            return result;
        }
    }

    const TileData &tile = tile_map[p_id];
    List<Vector2> candidates;
    List<int> weights;
    // Priorities are positive ints: their sum fits 64 bits whatever their number in a table.
    uint64_t priority_sum = 0;
    for (const Map<Vector2, uint32_t, SubtileCompare>::Element *e = tile.autotile_data.flags.front(); e;
         e = e->next()) {
        uint32_t mask = e->value();
        if (tile.autotile_data.bitmask_mode == BITMASK_2X2) {
            mask |= BIND_IGNORE_2X2;
        }
        const uint16_t ignore = uint16_t(mask >> 16);
        const uint16_t bits = uint16_t(mask & 0xFFFF);
        if (((bits ^ p_bitmask) & ~ignore & 0xFFFF) != 0) {
            continue;
        }
        const int priority = autotile_get_subtile_priority(p_id, e->key());
        candidates.push_back(e->key());
        weights.push_back(priority);
        priority_sum += uint64_t(priority);
    }
    if (candidates.empty()) {
        return autotile_get_icon_coordinate(p_id);
    }
    if (priority_sum == 0) {
        return candidates.front()->get();
    }
    const uint64_t pick = uint64_t(Math::rand()) % priority_sum;
    uint64_t lower = 0;
    const List<int>::Element *w = weights.front();
    for (const List<Vector2>::Element *c = candidates.front(); c; c = c->next(), w = w->next()) {
        if (pick >= lower && pick < lower + uint64_t(w->get())) {
            return c->get();
        }
        lower += uint64_t(w->get());
    }
    return candidates.front()->get();
}

void TileSet::_atlas_grid(int p_id, int &r_columns, int &r_rows) const {
    const int spacing = autotile_get_spacing(p_id);
    const Size2 size = autotile_get_size(p_id);
    const Size2 region = tile_get_region(p_id).size;
    // x runs while x < W / (w + s): ceil of the quotient. A tiny subtile size would give a grid of
    // any size, so neither count exceeds the region's whole pixels.
    const float column_bound = region.x / (size.x + spacing);
    const float row_bound = region.y / (size.y + spacing);
    r_columns = column_bound > 0 ? int(MIN(Math::ceil(double(column_bound)), double(MAX(int(region.x), 0)))) : 0;
    r_rows = row_bound > 0 ? int(MIN(Math::ceil(double(row_bound)), double(MAX(int(region.y), 0)))) : 0;
}

Vector2 TileSet::atlastile_get_subtile_by_priority(int p_id, const Node *p_tilemap_node,
                                                   const Vector2 &p_tile_location) {
    TILE_FIND_V(Vector2());
    ScriptInstance *script = get_script_instance();
    if (script && script->has_method("_forward_atlas_subtile_selection")) {
        const Variant id = p_id;
        const Variant node = Variant(p_tilemap_node);
        const Variant location = p_tile_location;
        const Variant *args[3] = {&id, &node, &location};
        Variant::CallError error;
        const Variant result = script->call("_forward_atlas_subtile_selection", args, 3, error);
        if (result.get_type() == Variant::VECTOR2) {
            return result;
        }
    }

    int columns, rows;
    _atlas_grid(p_id, columns, rows);
    // The sequence repeats each subtile by its priority; walked by cumulative priorities instead
    // of being built.
    uint64_t length = 0;
    for (int x = 0; x < columns; x++) {
        for (int y = 0; y < rows; y++) {
            length += uint64_t(autotile_get_subtile_priority(p_id, Vector2(x, y)));
        }
    }
    if (length == 0) {
        return autotile_get_icon_coordinate(p_id);
    }
    const float fraction = Math::randf();
    uint64_t index = uint64_t(float(length) * fraction);
    // The fraction can be exactly 1, and the single-precision product can round up to the length.
    if (index >= length) {
        index = length - 1;
    }
    uint64_t lower = 0;
    for (int x = 0; x < columns; x++) {
        for (int y = 0; y < rows; y++) {
            lower += uint64_t(autotile_get_subtile_priority(p_id, Vector2(x, y)));
            if (index < lower) {
                return Vector2(x, y);
            }
        }
    }
    return Vector2(columns - 1, rows - 1);
}

// -- Stored form ----------------------------------------------------------------------------------

bool TileSet::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    const int slash = name.find("/");
    if (slash == -1) {
        return false;
    }
    const int id = name.substr(0, slash).to_int();
    if (!tile_map.has(id)) {
        create_tile(id);
    }
    const String what = name.substr(slash + 1, name.length());

    if (what == "name") {
        tile_set_name(id, p_value);
    } else if (what == "texture") {
        tile_set_texture(id, Ref<Texture>(p_value));
    } else if (what == "normal_map") {
        tile_set_normal_map(id, Ref<Texture>(p_value));
    } else if (what == "tex_offset") {
        tile_set_texture_offset(id, p_value);
    } else if (what == "material") {
        tile_set_material(id, Ref<ShaderMaterial>(p_value));
    } else if (what == "modulate") {
        tile_set_modulate(id, p_value);
    } else if (what == "region") {
        tile_set_region(id, p_value);
    } else if (what == "tile_mode") {
        tile_set_tile_mode(id, TileMode(int(p_value)));
    } else if (what == "is_autotile") {
        if (p_value.booleanize()) {
            tile_set_tile_mode(id, AUTO_TILE);
        }
    } else if (what == "shape" || what == "shape_offset" || what == "shape_transform" || what == "shape_one_way" ||
               what == "shape_one_way_margin") {
        const int count = MAX(tile_get_shape_count(id), 1);
        for (int i = 0; i < count; i++) {
            if (what == "shape") {
                tile_set_shape(id, i, Ref<Shape2D>(p_value));
            } else if (what == "shape_offset") {
                tile_set_shape_offset(id, i, p_value);
            } else if (what == "shape_transform") {
                tile_set_shape_transform(id, i, p_value);
            } else if (what == "shape_one_way") {
                tile_set_shape_one_way(id, i, p_value);
            } else {
                tile_set_shape_one_way_margin(id, i, p_value);
            }
        }
    } else if (what == "shapes") {
        _tile_set_shapes(id, p_value);
    } else if (what == "occluder") {
        tile_set_light_occluder(id, Ref<OccluderPolygon2D>(p_value));
    } else if (what == "occluder_offset") {
        tile_set_occluder_offset(id, p_value);
    } else if (what == "navigation") {
        tile_set_navigation_polygon(id, Ref<NavigationPolygon>(p_value));
    } else if (what == "navigation_offset") {
        tile_set_navigation_polygon_offset(id, p_value);
    } else if (what == "z_index") {
        tile_set_z_index(id, p_value);
    } else if (what.begins_with("autotile/")) {
        const String key = what.substr(9, what.length());
        AutotileData &data = tile_map[id].autotile_data;
        if (key == "bitmask_mode") {
            autotile_set_bitmask_mode(id, BitmaskMode(int(p_value)));
        } else if (key == "icon_coordinate") {
            autotile_set_icon_coordinate(id, p_value);
        } else if (key == "tile_size") {
            autotile_set_size(id, p_value);
        } else if (key == "spacing") {
            autotile_set_spacing(id, p_value);
        } else if (key == "bitmask_flags") {
            data.flags.clear();
            if (p_value.get_type() >= Variant::ARRAY && p_value.get_type() <= Variant::POOL_COLOR_ARRAY) {
                const Array flags = p_value;
                Vector2 coord;
                for (int i = 0; i < flags.size(); i++) {
                    if (flags[i].get_type() == Variant::VECTOR2) {
                        coord = flags[i];
                    } else if (flags[i].get_type() == Variant::INT) {
                        autotile_set_bitmask(id, coord, uint32_t(int64_t(flags[i])));
                    }
                }
            }
        } else if (key == "occluder_map" || key == "navpoly_map") {
            const bool occluders = key == "occluder_map";
            if (occluders) {
                data.occluder_map.clear();
            } else {
                data.navpoly_map.clear();
            }
            const Array entries = p_value;
            Vector2 coord;
            for (int i = 0; i < entries.size(); i++) {
                if (entries[i].get_type() == Variant::VECTOR2) {
                    coord = entries[i];
                } else if (entries[i].get_type() == Variant::OBJECT) {
                    if (occluders) {
                        autotile_set_light_occluder(id, Ref<OccluderPolygon2D>(entries[i]), coord);
                    } else {
                        autotile_set_navigation_polygon(id, Ref<NavigationPolygon>(entries[i]), coord);
                    }
                }
            }
        } else if (key == "priority_map" || key == "z_index_map") {
            const bool priorities = key == "priority_map";
            Map<Vector2, int, SubtileCompare> &map = priorities ? data.priority_map : data.z_index_map;
            map.clear();
            const Array entries = p_value;
            for (int i = 0; i < entries.size(); i++) {
                const Vector3 entry = entries[i];
                if (priorities ? entry.z > 1 : entry.z != 0) {
                    map[Vector2(entry.x, entry.y)] = truncate_to<int32_t>(entry.z);
                }
            }
        }
    } else {
        return false;
    }
    return true;
}

bool TileSet::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    const int slash = name.find("/");
    if (slash == -1) {
        return false;
    }
    const int id = name.substr(0, slash).to_int();
    ERR_FAIL_COND_V(!tile_map.has(id), false);
    const String what = name.substr(slash + 1, name.length());

    if (what == "name") {
        r_ret = tile_get_name(id);
    } else if (what == "texture") {
        r_ret = Variant(tile_get_texture(id).ptr());
    } else if (what == "normal_map") {
        r_ret = Variant(tile_get_normal_map(id).ptr());
    } else if (what == "tex_offset") {
        r_ret = tile_get_texture_offset(id);
    } else if (what == "material") {
        r_ret = Variant(tile_get_material(id).ptr());
    } else if (what == "modulate") {
        r_ret = tile_get_modulate(id);
    } else if (what == "region") {
        r_ret = tile_get_region(id);
    } else if (what == "tile_mode") {
        r_ret = int(tile_get_tile_mode(id));
    } else if (what == "shape") {
        r_ret = Variant(tile_get_shape(id, 0).ptr());
    } else if (what == "shape_offset") {
        r_ret = tile_get_shape_offset(id, 0);
    } else if (what == "shape_transform") {
        r_ret = tile_get_shape_transform(id, 0);
    } else if (what == "shape_one_way") {
        r_ret = tile_get_shape_one_way(id, 0);
    } else if (what == "shape_one_way_margin") {
        r_ret = tile_get_shape_one_way_margin(id, 0);
    } else if (what == "shapes") {
        r_ret = _tile_get_shapes(id);
    } else if (what == "occluder") {
        r_ret = Variant(tile_get_light_occluder(id).ptr());
    } else if (what == "occluder_offset") {
        r_ret = tile_get_occluder_offset(id);
    } else if (what == "navigation") {
        r_ret = Variant(tile_get_navigation_polygon(id).ptr());
    } else if (what == "navigation_offset") {
        r_ret = tile_get_navigation_polygon_offset(id);
    } else if (what == "z_index") {
        r_ret = tile_get_z_index(id);
    } else if (what.begins_with("autotile/")) {
        const String key = what.substr(9, what.length());
        const AutotileData &data = tile_map[id].autotile_data;
        if (key == "bitmask_mode") {
            r_ret = int(data.bitmask_mode);
        } else if (key == "icon_coordinate") {
            r_ret = data.icon_coord;
        } else if (key == "tile_size") {
            r_ret = data.size;
        } else if (key == "spacing") {
            r_ret = data.spacing;
        } else if (key == "bitmask_flags") {
            Array flags;
            for (const Map<Vector2, uint32_t, SubtileCompare>::Element *e = data.flags.front(); e; e = e->next()) {
                (void)flags.push_back(e->key());
                (void)flags.push_back(int64_t(e->value()));
            }
            r_ret = flags;
        } else if (key == "occluder_map") {
            Array entries;
            for (const Map<Vector2, Ref<OccluderPolygon2D>, SubtileCompare>::Element *e = data.occluder_map.front();
                 e; e = e->next()) {
                (void)entries.push_back(e->key());
                (void)entries.push_back(Variant(e->value().ptr()));
            }
            r_ret = entries;
        } else if (key == "navpoly_map") {
            Array entries;
            for (const Map<Vector2, Ref<NavigationPolygon>, SubtileCompare>::Element *e = data.navpoly_map.front();
                 e; e = e->next()) {
                (void)entries.push_back(e->key());
                (void)entries.push_back(Variant(e->value().ptr()));
            }
            r_ret = entries;
        } else if (key == "priority_map" || key == "z_index_map") {
            const bool priorities = key == "priority_map";
            const Map<Vector2, int, SubtileCompare> &map = priorities ? data.priority_map : data.z_index_map;
            Array entries;
            for (const Map<Vector2, int, SubtileCompare>::Element *e = map.front(); e; e = e->next()) {
                if (priorities ? e->value() > 1 : e->value() != 0) {
                    (void)entries.push_back(Vector3(e->key().x, e->key().y, e->value()));
                }
            }
            r_ret = entries;
        }
    } else {
        return false;
    }
    return true;
}

void TileSet::_get_property_list(List<PropertyInfo> *p_list) const {
    const uint32_t stored = PROPERTY_USAGE_NOEDITOR;
    const uint32_t autotile_usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    const String z_range = itos(VisualServer::CANVAS_ITEM_Z_MIN) + "," + itos(VisualServer::CANVAS_ITEM_Z_MAX) + ",1";
    for (const Map<int, TileData>::Element *e = tile_map.front(); e; e = e->next()) {
        const String pre = itos(e->key()) + "/";
        const TileMode mode = e->value().tile_mode;
        p_list->push_back(PropertyInfo(Variant::STRING, pre + "name", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", stored));
        p_list->push_back(
            PropertyInfo(Variant::OBJECT, pre + "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture", stored));
        p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "tex_offset", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(
            PropertyInfo(Variant::OBJECT, pre + "material", PROPERTY_HINT_RESOURCE_TYPE, "ShaderMaterial", stored));
        p_list->push_back(PropertyInfo(Variant::COLOR, pre + "modulate", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::RECT2, pre + "region", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::INT, pre + "tile_mode", PROPERTY_HINT_ENUM,
                                       "SINGLE_TILE,AUTO_TILE,ATLAS_TILE", stored));
        if (mode == AUTO_TILE) {
            p_list->push_back(PropertyInfo(Variant::INT, pre + "autotile/bitmask_mode", PROPERTY_HINT_ENUM,
                                           "2X2,3X3 (minimal),3X3", autotile_usage));
            p_list->push_back(
                PropertyInfo(Variant::ARRAY, pre + "autotile/bitmask_flags", PROPERTY_HINT_NONE, "", autotile_usage));
        }
        if (mode == AUTO_TILE || mode == ATLAS_TILE) {
            p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "autotile/icon_coordinate", PROPERTY_HINT_NONE, "",
                                           autotile_usage));
            p_list->push_back(
                PropertyInfo(Variant::VECTOR2, pre + "autotile/tile_size", PROPERTY_HINT_NONE, "", autotile_usage));
            p_list->push_back(
                PropertyInfo(Variant::INT, pre + "autotile/spacing", PROPERTY_HINT_RANGE, "0,256,1", autotile_usage));
            p_list->push_back(
                PropertyInfo(Variant::ARRAY, pre + "autotile/occluder_map", PROPERTY_HINT_NONE, "", autotile_usage));
            p_list->push_back(
                PropertyInfo(Variant::ARRAY, pre + "autotile/navpoly_map", PROPERTY_HINT_NONE, "", autotile_usage));
            p_list->push_back(
                PropertyInfo(Variant::ARRAY, pre + "autotile/priority_map", PROPERTY_HINT_NONE, "", autotile_usage));
            p_list->push_back(
                PropertyInfo(Variant::ARRAY, pre + "autotile/z_index_map", PROPERTY_HINT_NONE, "", autotile_usage));
        }
        p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "occluder_offset", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "occluder", PROPERTY_HINT_RESOURCE_TYPE,
                                       "OccluderPolygon2D", stored));
        p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "navigation_offset", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "navigation", PROPERTY_HINT_RESOURCE_TYPE,
                                       "NavigationPolygon", stored));
        p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "shape_offset", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::TRANSFORM2D, pre + "shape_transform", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(
            PropertyInfo(Variant::OBJECT, pre + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D", stored));
        p_list->push_back(PropertyInfo(Variant::BOOL, pre + "shape_one_way", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::REAL, pre + "shape_one_way_margin", PROPERTY_HINT_RANGE, "0,128,0.01",
                                       stored));
        p_list->push_back(PropertyInfo(Variant::ARRAY, pre + "shapes", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::INT, pre + "z_index", PROPERTY_HINT_RANGE, z_range, stored));
    }
}

void TileSet::_bind_methods() {
    ClassDB::bind_method("create_tile", &TileSet::create_tile);
    ClassDB::bind_method("autotile_clear_bitmask_map", &TileSet::autotile_clear_bitmask_map);
    ClassDB::bind_method("autotile_set_icon_coordinate", &TileSet::autotile_set_icon_coordinate);
    ClassDB::bind_method("autotile_get_icon_coordinate", &TileSet::autotile_get_icon_coordinate);
    ClassDB::bind_method("autotile_set_subtile_priority", &TileSet::autotile_set_subtile_priority);
    ClassDB::bind_method("autotile_get_subtile_priority", &TileSet::autotile_get_subtile_priority);
    ClassDB::bind_method("autotile_set_z_index", &TileSet::autotile_set_z_index);
    ClassDB::bind_method("autotile_get_z_index", &TileSet::autotile_get_z_index);
    ClassDB::bind_method("autotile_set_light_occluder", &TileSet::autotile_set_light_occluder);
    ClassDB::bind_method("autotile_get_light_occluder", &TileSet::autotile_get_light_occluder);
    ClassDB::bind_method("autotile_set_navigation_polygon", &TileSet::autotile_set_navigation_polygon);
    ClassDB::bind_method("autotile_get_navigation_polygon", &TileSet::autotile_get_navigation_polygon);
    ClassDB::bind_method("autotile_set_bitmask", &TileSet::autotile_set_bitmask);
    ClassDB::bind_method("autotile_get_bitmask", &TileSet::autotile_get_bitmask);
    ClassDB::bind_method("autotile_set_bitmask_mode", &TileSet::autotile_set_bitmask_mode);
    ClassDB::bind_method("autotile_get_bitmask_mode", &TileSet::autotile_get_bitmask_mode);
    ClassDB::bind_method("autotile_set_spacing", &TileSet::autotile_set_spacing);
    ClassDB::bind_method("autotile_get_spacing", &TileSet::autotile_get_spacing);
    ClassDB::bind_method("autotile_set_size", &TileSet::autotile_set_size);
    ClassDB::bind_method("autotile_get_size", &TileSet::autotile_get_size);
    ClassDB::bind_method("tile_set_name", &TileSet::tile_set_name);
    ClassDB::bind_method("tile_get_name", &TileSet::tile_get_name);
    ClassDB::bind_method("tile_set_texture", &TileSet::tile_set_texture);
    ClassDB::bind_method("tile_get_texture", &TileSet::tile_get_texture);
    ClassDB::bind_method("tile_set_normal_map", &TileSet::tile_set_normal_map);
    ClassDB::bind_method("tile_get_normal_map", &TileSet::tile_get_normal_map);
    ClassDB::bind_method("tile_set_material", &TileSet::tile_set_material);
    ClassDB::bind_method("tile_get_material", &TileSet::tile_get_material);
    ClassDB::bind_method("tile_set_modulate", &TileSet::tile_set_modulate);
    ClassDB::bind_method("tile_get_modulate", &TileSet::tile_get_modulate);
    ClassDB::bind_method("tile_set_texture_offset", &TileSet::tile_set_texture_offset);
    ClassDB::bind_method("tile_get_texture_offset", &TileSet::tile_get_texture_offset);
    ClassDB::bind_method("tile_set_region", &TileSet::tile_set_region);
    ClassDB::bind_method("tile_get_region", &TileSet::tile_get_region);
    ClassDB::bind_method("tile_set_shape", &TileSet::tile_set_shape);
    ClassDB::bind_method("tile_get_shape", &TileSet::tile_get_shape);
    ClassDB::bind_method("tile_set_shape_offset", &TileSet::tile_set_shape_offset);
    ClassDB::bind_method("tile_get_shape_offset", &TileSet::tile_get_shape_offset);
    ClassDB::bind_method("tile_set_shape_transform", &TileSet::tile_set_shape_transform);
    ClassDB::bind_method("tile_get_shape_transform", &TileSet::tile_get_shape_transform);
    ClassDB::bind_method("tile_set_shape_one_way", &TileSet::tile_set_shape_one_way);
    ClassDB::bind_method("tile_get_shape_one_way", &TileSet::tile_get_shape_one_way);
    ClassDB::bind_method("tile_set_shape_one_way_margin", &TileSet::tile_set_shape_one_way_margin);
    ClassDB::bind_method("tile_get_shape_one_way_margin", &TileSet::tile_get_shape_one_way_margin);
    ClassDB::bind_method("tile_add_shape", &TileSet::tile_add_shape, false, Vector2());
    ClassDB::bind_method("tile_get_shape_count", &TileSet::tile_get_shape_count);
    ClassDB::bind_method("tile_set_shapes", &TileSet::_tile_set_shapes);
    ClassDB::bind_method("tile_get_shapes", &TileSet::_tile_get_shapes);
    ClassDB::bind_method("tile_set_tile_mode", &TileSet::tile_set_tile_mode);
    ClassDB::bind_method("tile_get_tile_mode", &TileSet::tile_get_tile_mode);
    ClassDB::bind_method("tile_set_navigation_polygon", &TileSet::tile_set_navigation_polygon);
    ClassDB::bind_method("tile_get_navigation_polygon", &TileSet::tile_get_navigation_polygon);
    ClassDB::bind_method("tile_set_navigation_polygon_offset", &TileSet::tile_set_navigation_polygon_offset);
    ClassDB::bind_method("tile_get_navigation_polygon_offset", &TileSet::tile_get_navigation_polygon_offset);
    ClassDB::bind_method("tile_set_light_occluder", &TileSet::tile_set_light_occluder);
    ClassDB::bind_method("tile_get_light_occluder", &TileSet::tile_get_light_occluder);
    ClassDB::bind_method("tile_set_occluder_offset", &TileSet::tile_set_occluder_offset);
    ClassDB::bind_method("tile_get_occluder_offset", &TileSet::tile_get_occluder_offset);
    ClassDB::bind_method("tile_set_z_index", &TileSet::tile_set_z_index);
    ClassDB::bind_method("tile_get_z_index", &TileSet::tile_get_z_index);
    ClassDB::bind_method("remove_tile", &TileSet::remove_tile);
    ClassDB::bind_method("clear", &TileSet::clear);
    ClassDB::bind_method("get_last_unused_tile_id", &TileSet::get_last_unused_tile_id);
    ClassDB::bind_method("find_tile_by_name", &TileSet::find_tile_by_name);
    ClassDB::bind_method("get_tiles_ids", &TileSet::get_tiles_ids);

    const StringName set_class = "TileSet";
    const char *bind_names[] = {"BIND_TOPLEFT", "BIND_TOP", "BIND_TOPRIGHT", "BIND_LEFT", "BIND_CENTER",
                                "BIND_RIGHT", "BIND_BOTTOMLEFT", "BIND_BOTTOM", "BIND_BOTTOMRIGHT"};
    ClassDB::bind_integer_constant(set_class, "BitmaskMode", "BITMASK_2X2", BITMASK_2X2);
    ClassDB::bind_integer_constant(set_class, "BitmaskMode", "BITMASK_3X3_MINIMAL", BITMASK_3X3_MINIMAL);
    ClassDB::bind_integer_constant(set_class, "BitmaskMode", "BITMASK_3X3", BITMASK_3X3);
    for (int i = 0; i < 9; i++) {
        ClassDB::bind_integer_constant(set_class, "AutotileBindings", bind_names[i], 1 << i);
    }
    ClassDB::bind_integer_constant(set_class, "TileMode", "SINGLE_TILE", SINGLE_TILE);
    ClassDB::bind_integer_constant(set_class, "TileMode", "AUTO_TILE", AUTO_TILE);
    ClassDB::bind_integer_constant(set_class, "TileMode", "ATLAS_TILE", ATLAS_TILE);
}
