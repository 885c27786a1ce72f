#ifndef VEXEL_VISUAL_SERVER_CANVAS_H
#define VEXEL_VISUAL_SERVER_CANVAS_H

// VisualServerCanvas: the 2D half of the raster visual server. Owns every canvas, canvas item,
// canvas light, light occluder and occluder polygon. Each kind has its own table, so an RID of
// another kind, a freed one or a forged one resolves to nothing and is reported by the operation
// that received it. Main thread only.
//
// A canvas is a root that items hang from and that viewports show; a canvas item is a node of a 2D
// drawing tree with a transform, visibility, modulation, z order and a list of drawing commands.
// render_canvas walks a canvas's items once per drawn viewport and hands them, sorted by z, to the
// canvas renderer.

#include "core/templates/set.h"
#include "servers/rid_table.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_viewport.h"

class VisualServerCanvas {
public:
    struct Item : public RasterizerCanvas::Item {
        RID parent;      // a canvas, an item, or empty
        int z_index = 0; // in [CANVAS_ITEM_Z_MIN, CANVAS_ITEM_Z_MAX]
        bool z_relative = true;
        bool sort_y = false;
        Color modulate = Color(1, 1, 1, 1);
        Color self_modulate = Color(1, 1, 1, 1);
        bool use_parent_material = false;
        int index = 0; // draw order among siblings
        bool children_order_dirty = true;
        int ysort_children_count = -1; // -1: to be counted again
        // Y-sort gathering output.
        Color ysort_modulate = Color(0, 0, 0, 1);
        Transform2D ysort_xform;
        Vector2 ysort_pos;
        int ysort_index = 0;

        Vector<Item *> child_items; // not owned, in attachment order until sorted
    };

    struct ItemIndexSort {
        bool operator()(const Item *p_left, const Item *p_right) const { return p_left->index < p_right->index; }
    };

    struct Canvas : public VisualServerViewport::CanvasBase {
        struct ChildItem {
            Point2 mirror; // non-zero components repeat the item at that offset
            Item *item = nullptr;
            bool operator<(const ChildItem &p_item) const { return item->index < p_item.item->index; }
        };

        Set<RID> viewports; // every viewport it is attached to
        Set<RasterizerCanvas::Light *> lights;
        Set<RasterizerCanvas::LightOccluderInstance *> occluders;
        bool children_order_dirty = true;
        Vector<ChildItem> child_items; // top-level items, in attachment order until sorted
        Color modulate = Color(1, 1, 1, 1);
        RID parent; // the canvas whose transform in the viewport this one follows
        float parent_scale = 1.0f;

        int find_item(Item *p_item) const {
            for (int i = 0; i < child_items.size(); i++) {
                if (child_items[i].item == p_item) {
                    return i;
                }
            }
            return -1;
        }
        void erase_item(Item *p_item) {
            const int idx = find_item(p_item);
            if (idx >= 0) {
                child_items.remove(idx);
            }
        }
    };

    struct LightOccluderPolygon : public RID_Data {
        bool active = false;
        Rect2 aabb; // bounds of the shape
        VisualServer::CanvasOccluderPolygonCullMode cull_mode = VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
        RID occluder;                                          // the storage's polyline record
        Set<RasterizerCanvas::LightOccluderInstance *> owners; // occluders using this polygon
    };

    RIDTable<LightOccluderPolygon> canvas_light_occluder_polygon_owner;
    RIDTable<RasterizerCanvas::LightOccluderInstance> canvas_light_occluder_owner;
    RIDTable<Canvas> canvas_owner;
    RIDTable<Item> canvas_item_owner;
    RIDTable<RasterizerCanvas::Light> canvas_light_owner;

    bool disable_scale = false; // a canvas's parent scale is ignored when set (canvas_set_scale_disabled)

private:
    static constexpr int Z_RANGE = VisualServer::CANVAS_ITEM_Z_MAX - VisualServer::CANVAS_ITEM_Z_MIN + 1;
    // First and last item of each z level during a traversal; entry z - CANVAS_ITEM_Z_MIN.
    RasterizerCanvas::Item **z_list = nullptr;
    RasterizerCanvas::Item **z_last_list = nullptr;

    void _render_item_subtree(Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect,
                              const Color &p_modulate, RasterizerCanvas::Light *p_lights);
    void _gather_canvas_item(Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect,
                             const Color &p_modulate, int p_z, RasterizerCanvas::Item **r_z_heads,
                             RasterizerCanvas::Item **r_z_tails, Item *p_clip_owner, Item *p_material_owner);
    void _light_mask_canvas_items(int p_z, RasterizerCanvas::Item *p_canvas_item,
                                  RasterizerCanvas::Light *p_masked_lights, int p_canvas_layer);
    void _mark_ysort_dirty(Item *p_item);

public:
    // Draws p_canvas (through p_transform, clipped to p_clip_rect) with the given lights.
    void render_canvas(Canvas *p_canvas, const Transform2D &p_transform, RasterizerCanvas::Light *p_lights,
                       RasterizerCanvas::Light *p_masked_lights, const Rect2 &p_clip_rect, int p_canvas_layer);

    // Canvases.
    RID canvas_create();
    void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring);
    void canvas_set_modulate(RID p_canvas, const Color &p_color);
    void canvas_set_parent(RID p_canvas, RID p_parent, float p_scale);
    // Non-zero: a canvas's parent scale is ignored.
    void canvas_set_scale_disabled(bool p_disabled);

    // Canvas items.
    RID canvas_item_create();
    void canvas_item_set_parent(RID p_item, RID p_parent);
    void canvas_item_set_visible(RID p_item, bool p_visible);
    void canvas_item_set_light_mask(RID p_item, int p_mask);
    void canvas_item_set_update_when_visible(RID p_item, bool p_update);
    void canvas_item_set_transform(RID p_item, const Transform2D &p_transform);
    void canvas_item_set_clip(RID p_item, bool p_clip);
    void canvas_item_set_distance_field_mode(RID p_item, bool p_enable);
    void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect);
    void canvas_item_set_modulate(RID p_item, const Color &p_color);
    void canvas_item_set_self_modulate(RID p_item, const Color &p_color);
    void canvas_item_set_draw_behind_parent(RID p_item, bool p_enable);
    void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width,
                              bool p_antialiased);
    void canvas_item_add_polyline(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                  float p_width, bool p_antialiased);
    void canvas_item_add_multiline(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                   float p_width, bool p_antialiased);
    void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color);
    void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color);
    void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile,
                                      const Color &p_modulate, bool p_transpose, RID p_normal_map);
    void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect,
                                             const Color &p_modulate, bool p_transpose, RID p_normal_map,
                                             bool p_clip_uv);
    void canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture,
                                    const Vector2 &p_topleft, const Vector2 &p_bottomright,
                                    VisualServer::NinePatchAxisMode p_x_axis_mode,
                                    VisualServer::NinePatchAxisMode p_y_axis_mode, bool p_draw_center,
                                    const Color &p_modulate, RID p_normal_map);
    void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                   const Vector<Point2> &p_uvs, RID p_texture, float p_width, RID p_normal_map);
    void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                 const Vector<Point2> &p_uvs, RID p_texture, RID p_normal_map, bool p_antialiased);
    void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points,
                                        const Vector<Color> &p_colors, const Vector<Point2> &p_uvs,
                                        const Vector<int> &p_bones, const Vector<float> &p_weights, RID p_texture,
                                        int p_count, RID p_normal_map, bool p_antialiased,
                                        bool p_antialiasing_use_indices);
    void canvas_item_add_mesh(RID p_item, const RID &p_mesh, const Transform2D &p_transform, const Color &p_modulate,
                              RID p_texture, RID p_normal_map);
    void canvas_item_add_multimesh(RID p_item, RID p_mesh, RID p_texture, RID p_normal_map);
    void canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map);
    void canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform);
    void canvas_item_add_clip_ignore(RID p_item, bool p_ignore);
    void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable);
    void canvas_item_set_z_index(RID p_item, int p_z);
    void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable);
    void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect);
    void canvas_item_attach_skeleton(RID p_item, RID p_skeleton);
    void canvas_item_clear(RID p_item);
    void canvas_item_set_draw_index(RID p_item, int p_index);
    void canvas_item_set_material(RID p_item, RID p_material);
    void canvas_item_set_use_parent_material(RID p_item, bool p_enable);

    // Canvas lights, occluders and occluder polygons.
    RID canvas_light_create();
    void canvas_light_attach_to_canvas(RID p_light, RID p_canvas);
    void canvas_light_set_enabled(RID p_light, bool p_enabled);
    void canvas_light_set_scale(RID p_light, float p_scale);
    void canvas_light_set_transform(RID p_light, const Transform2D &p_transform);
    void canvas_light_set_texture(RID p_light, RID p_texture);
    void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset);
    void canvas_light_set_color(RID p_light, const Color &p_color);
    void canvas_light_set_height(RID p_light, float p_height);
    void canvas_light_set_energy(RID p_light, float p_energy);
    void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z);
    void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer);
    void canvas_light_set_item_cull_mask(RID p_light, int p_mask);
    void canvas_light_set_item_shadow_cull_mask(RID p_light, int p_mask);
    void canvas_light_set_mode(RID p_light, VisualServer::CanvasLightMode p_mode);
    void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled);
    void canvas_light_set_shadow_buffer_size(RID p_light, int p_size);
    void canvas_light_set_shadow_gradient_length(RID p_light, float p_length);
    void canvas_light_set_shadow_filter(RID p_light, VisualServer::CanvasLightShadowFilter p_filter);
    void canvas_light_set_shadow_color(RID p_light, const Color &p_color);
    void canvas_light_set_shadow_smooth(RID p_light, float p_smooth);
    RID canvas_light_occluder_create();
    void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas);
    void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled);
    void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon);
    void canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_xform);
    void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask);
    RID canvas_occluder_polygon_create();
    void canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector<Vector2> &p_shape, bool p_closed);
    void canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const PoolVector<Vector2> &p_shape);
    void canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon,
                                               VisualServer::CanvasOccluderPolygonCullMode p_mode);
    // True when p_rid named a record of this component, now freed.
    bool free(RID p_rid);

    VisualServerCanvas();
    ~VisualServerCanvas();
    VisualServerCanvas(const VisualServerCanvas &) = delete;
    VisualServerCanvas &operator=(const VisualServerCanvas &) = delete;
};

#endif // VEXEL_VISUAL_SERVER_CANVAS_H
