/*
 * Brings the scene layer up at engine start and takes it down at shutdown. Start-up first creates
 * the shared string names and the node-name serial, then hooks the resource loaders and savers
 * into their global tables, and then walks one ordered table of functions that registers the
 * classes and runs the set-up steps between them. Name aliases, the default theme, the layer
 * settings and the multiplayer hook come after the walk. The format objects live in file-level
 * handles, because shutdown has to give the same objects back to the tables. Shutdown expects a
 * completed start-up, drops the default theme first and frees the string names last.
 */
#include "scene/register_scene_types.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/templates/safe_refcount.h"
#include "scene/2d/audio_stream_player_2d.h"
#include "scene/3d/audio_stream_player_3d.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/back_buffer_copy.h"
#include "scene/2d/canvas_item.h"
#include "scene/2d/canvas_modulate.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/cpu_particles_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/light_2d.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/line_2d.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/navigation_agent_2d.h"
#include "scene/2d/navigation_obstacle_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/listener_2d.h"
#include "scene/2d/mesh_instance_2d.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"
#include "scene/2d/path_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/polygon_2d.h"
#include "scene/2d/position_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/2d/remote_transform_2d.h"
#include "scene/2d/skeleton_2d.h"
#include "scene/2d/sprite.h"
#include "scene/2d/tile_map.h"
#include "scene/2d/touch_screen_button.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/2d/y_sort.h"
#include "scene/3d/area.h"
#include "scene/3d/arvr_nodes.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/interpolated_camera.h"
#include "scene/3d/baked_lightmap.h"
#include "scene/3d/gi_probe.h"
#include "scene/3d/light.h"
#include "scene/3d/reflection_probe.h"
#include "scene/3d/root_motion_view.h"
#include "scene/3d/listener.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/navigation.h"
#include "scene/3d/navigation_agent.h"
#include "scene/3d/navigation_mesh_instance.h"
#include "scene/3d/occluder.h"
#include "scene/3d/navigation_obstacle.h"
#include "scene/3d/path.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/3d/position_3d.h"
#include "scene/3d/proximity_group.h"
#include "scene/3d/ray_cast.h"
#include "scene/3d/remote_transform.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/soft_body.h"
#include "scene/3d/spring_arm.h"
#include "scene/3d/spatial.h"
#include "scene/3d/spatial_velocity_tracker.h"
#include "scene/3d/vehicle_body.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/3d/cull_instance.h"
#include "scene/3d/portal.h"
#include "scene/3d/room.h"
#include "scene/3d/room_group.h"
#include "scene/3d/room_manager.h"
#include "scene/3d/visual_instance.h"
#include "scene/3d/world_environment.h"
#include "scene/gui/base_button.h"
#include "scene/gui/button.h"
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/control.h"
#include "scene/gui/aspect_ratio_container.h"
#include "scene/gui/box_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/color_rect.h"
#include "scene/gui/container.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/flow_container.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/label.h"
#include "scene/gui/link_button.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/nine_patch_rect.h"
#include "scene/gui/option_button.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/popup.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/range.h"
#include "scene/gui/rich_text_effect.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/separator.h"
#include "scene/gui/item_list.h"
#include "scene/gui/shortcut.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/split_container.h"
#include "scene/gui/texture_progress.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/texture_rect.h"
#include "scene/gui/tree.h"
#include "scene/gui/video_player.h"
#include "scene/gui/viewport_container.h"
#include "scene/animation/animation_blend_space_1d.h"
#include "scene/animation/animation_blend_space_2d.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_node_state_machine.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/animation/scene_tree_tween.h"
#include "scene/animation/skeleton_ik.h"
#include "scene/animation/tween.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/http_request.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/resource_preloader.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/tooltip.h"
#include "scene/main/viewport.h"
#include "scene/resources/video_stream.h"
#include "scene/resources/animation.h"
#include "scene/resources/audio_stream_sample.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/curve.h"
#include "scene/resources/curve_texture.h"
#include "scene/resources/cylinder_shape.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/environment.h"
#include "scene/resources/font.h"
#include "scene/resources/gradient.h"
#include "scene/resources/height_map_shape.h"
#include "scene/resources/line_shape_2d.h"
#include "scene/resources/material.h"
#include "scene/resources/particles_material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/navigation_mesh.h"
#include "scene/resources/occluder_shape.h"
#include "scene/resources/occluder_shape_polygon.h"
#include "scene/resources/sky.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/physics_material.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/primitive_meshes.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/ray_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/shader.h"
#include "scene/resources/visual_shader.h"
#include "scene/resources/visual_shader_nodes.h"
#include "scene/resources/shape.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/skin.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/3d/cpu_particles.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/sprite_3d.h"
#include "scene/3d/label_3d.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/particles.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/style_box.h"
#include "scene/resources/text_file.h"
#include "scene/resources/text_mesh.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/resources/tile_set.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"

// The serial of generated node names (scene/main/node.cpp): 0 until the scene classes exist.
extern SafeRefCount node_hrcr_count;

namespace {

// The text scene and resource format, asked before the other formats.
Ref<ResourceFormatLoaderText> resource_loader_text;
// Two holders lean on this object: the saver table, which keeps a counted reference, and
// ResourceFormatSaverText::singleton, a raw pointer that counts nothing. Whoever changes its
// lifetime has to look after both.
Ref<ResourceFormatSaverText> resource_saver_text;
// This handle and the others have static storage, so their destructors run only when the process
// exits. Shutdown empties each of them by hand, which leaves those late destructors nothing to
// release.
Ref<ResourceFormatLoaderStreamTexture> resource_loader_stream_texture;
// Added at the back of the loader table as the third of the three formats that do not ask for the
// front.
Ref<ResourceFormatLoaderTextureLayered> resource_loader_texture_layered;
// Shaders have one object for saving and one for loading, each with its own table and its own
// removal at shutdown.
Ref<ResourceFormatSaverShader> resource_saver_shader;
Ref<ResourceFormatLoaderShader> resource_loader_shader;
// The last format added at the front of the loader table, so it ends up ahead of the shader and
// text loaders.
Ref<ResourceFormatLoaderBMFont> resource_loader_bmfont;
// The first loader to be added and the first to be dropped at shutdown, where it has to be gone
// before the dynamic font set-up is finished.
Ref<ResourceFormatLoaderDynamicFont> resource_loader_dynamic_font;

// The one shape that a table entry may have: no arguments and no result. It lets class
// registrations, set-up steps and pauses share a single list. An entry cannot report failure, so
// the walk goes on to the next one whatever happened inside.
typedef void (*RegisterFunction)();

// Creatable by name.
template <class T> void creatable() {
    // Stores a factory for T besides its bindings, so T needs a constructor without arguments and
    // must not be abstract, or the table entry will not compile. Registration initialises the base
    // classes of T first. That is why BaseButton may stand in the table before the entry of its
    // base Control, which adds the factory for Control itself later.
    ClassDB::register_class<T>();
}

// Known to the class database, never created by name.
template <class T> void virtual_class() {
    // Runs the same class initialisation, with methods, properties and base classes, but stores no
    // factory. It therefore also fits abstract classes and classes that only other engine code
    // constructs. Moving a class from here to creatable lets scripts and scene files make it by
    // name.
    ClassDB::register_virtual_class<T>();
}

// Start-up is long: between groups the OS may hand the processor to other work.
void yield_cpu() {
    // The check lets registration run without an OS object, in which case the pause is simply
    // skipped. No step depends on the pause having happened.
    if (OS::get_singleton()) {
        // This gives up the rest of the time slice and does not wait for anything, so the extra
        // calls cost little. The table pauses after each of its first 14 groups; the start-up
        // function adds two pauses before the walk and one after the aliases.
        OS::get_singleton()->yield();
    }
}

// Particle materials rebuild their queued shaders in the tree's idle callbacks.
void set_up_particles_materials() {
    // The function is only stored here and runs later, once per idle step of a running SceneTree.
    // Start-up creates no tree, so the shader state made by the next call exists before the first
    // run.
    SceneTree::add_idle_callback(ParticlesMaterial::flush_dirty_materials);
    // Creates the state shared by all particle materials, as a static call that needs no material.
    // Its entry stands directly after that of ParticlesMaterial, and finish_shaders at shutdown is
    // its counterpart.
    ParticlesMaterial::init_shaders();
}

// Canvas item materials rebuild their queued shaders in the tree's idle callbacks.
void set_up_canvas_item_materials() {
    // A static function is handed over, so one callback serves every canvas item material and
    // creating or freeing a material never touches the callback list. Running this step twice
    // would store the callback twice.
    SceneTree::add_idle_callback(CanvasItemMaterial::apply_pending_shaders);
    // Its counterpart at shutdown is finish_shader_cache. The step sits in group 8 right behind
    // the class, ahead of Node2D and the other 2D nodes that draw with such materials.
    CanvasItemMaterial::init_shader_cache();
}

// Spatial materials rebuild their queued shaders in the tree's idle callbacks.
void set_up_spatial_materials() {
    // The third and last idle callback added here. Callbacks run in the order they were added, so
    // in a frame the canvas item materials come first, then the particle materials, then the
    // spatial ones, just as their steps stand in the table.
    SceneTree::add_idle_callback(SpatialMaterial::flush_dirty_materials);
    // Closes group 10, after the entry of SpatialMaterial. It is paired with
    // SpatialMaterial::finish_shaders at shutdown, so a change to one side has to be matched on
    // the other.
    SpatialMaterial::init_shaders();
}

// The root-motion view has a factory but is not created by name.
void disable_root_motion_view() {
    // The class must already be in the database when this runs, because the flag is kept in its
    // entry; hence the step directly follows creatable<RootMotionView>. The factory stays stored,
    // so a later call with true would make the class creatable again. Disabling stops creation by
    // name only, and C++ code can still construct the view directly.
    ClassDB::set_class_enabled("RootMotionView", false);
}

// Read by the dialogs when they place their buttons; the headless OS does not swap them.
void define_swap_ok_cancel() {
    // Defines the setting with false as its default. A value that the project has already loaded
    // is kept, so the read below returns the project's choice where there is one and false
    // otherwise.
    GLOBAL_DEF("gui/common/swap_ok_cancel", false);
    // Copies the value once into a static of AcceptDialog that all dialogs share. A change to the
    // setting after start-up does not reach the dialogs through this step. The setting is read
    // back as a Variant, hence the explicit conversion to bool.
    AcceptDialog::set_swap_ok_cancel(bool(GLOBAL_GET("gui/common/swap_ok_cancel")));
}

// The scene classes in their registration order, group by group as the engine defines it, with
// the steps that stand between them; a class that joins the engine takes its place in its group.
// Nothing registers lazily on first use.
const RegisterFunction scene_classes[] = {
    // Group 1: the tree's own nodes.
    &creatable<Object>,
    &creatable<Node>,
    &virtual_class<InstancePlaceholder>,
    &creatable<Viewport>,
    &creatable<ViewportTexture>,
    &creatable<HTTPRequest>,
    &creatable<Timer>,
    &creatable<CanvasLayer>,
    &creatable<CanvasModulate>,
    &creatable<ResourcePreloader>,
    &creatable<ButtonGroup>,
    &virtual_class<BaseButton>,
    &yield_cpu,
    // Group 2: controls and buttons.
    &creatable<Control>,
    &creatable<Button>,
    &creatable<Label>,
    &virtual_class<Range>,
    &virtual_class<ScrollBar>,
    &creatable<HScrollBar>,
    &creatable<VScrollBar>,
    &creatable<ProgressBar>,
    &virtual_class<Slider>,
    &creatable<HSlider>,
    &creatable<VSlider>,
    &creatable<TextureProgress>,
    &creatable<Container>,
    &virtual_class<BoxContainer>,
    &creatable<HBoxContainer>,
    &creatable<VBoxContainer>,
    &creatable<CenterContainer>,
    &creatable<ScrollContainer>,
    &creatable<MarginContainer>,
    &creatable<PanelContainer>,
    &creatable<Panel>,
    &creatable<ColorRect>,
    &creatable<Popup>,
    &creatable<PopupPanel>,
    &creatable<MenuButton>,
    &creatable<CheckBox>,
    &creatable<CheckButton>,
    &creatable<ToolButton>,
    &creatable<LinkButton>,
    &creatable<ShortCut>,
    &yield_cpu,
    // Group 3: rectangles and containers.
    &creatable<TextureRect>,
    &creatable<NinePatchRect>,
    &creatable<ReferenceRect>,
    &creatable<AspectRatioContainer>,
    &creatable<TabContainer>,
    &creatable<Tabs>,
    &virtual_class<Separator>,
    &creatable<HSeparator>,
    &creatable<VSeparator>,
    &creatable<TextureButton>,
    &creatable<GridContainer>,
    &virtual_class<FlowContainer>,
    &creatable<HFlowContainer>,
    &creatable<VFlowContainer>,
    &virtual_class<TooltipPanel>,
    &virtual_class<TooltipLabel>,
    &yield_cpu,
    // Group 4: editing controls and dialogs.
    &creatable<LineEdit>,
    &creatable<VideoPlayer>,
    &creatable<PopupMenu>,
    &creatable<Tree>,
    &creatable<TextEdit>,
    &virtual_class<TreeItem>, // made only by a Tree
    &creatable<OptionButton>,
    &creatable<SpinBox>,
    &creatable<ColorPicker>,
    &creatable<ColorPickerButton>,
    &virtual_class<ColorPresetButton>, // made only by pickers, never by name
    &creatable<RichTextLabel>,
    &creatable<ItemList>,
    &creatable<RichTextEffect>,
    &creatable<CharFXTransform>,
    &creatable<PopupDialog>,
    &creatable<WindowDialog>,
    &creatable<AcceptDialog>,
    &creatable<ConfirmationDialog>,
    &creatable<FileDialog>,
    &creatable<ViewportContainer>,
    &virtual_class<SplitContainer>,
    &creatable<HSplitContainer>,
    &creatable<VSplitContainer>,
    &creatable<GraphNode>,
    &creatable<GraphEdit>,
    &virtual_class<GraphEditFilter>, // the editor's own layers, never made by name
    &virtual_class<GraphEditMinimap>,
    &yield_cpu,
    // Group 5: 3D base nodes, skeletons, animation players and trees, tweens.
    &virtual_class<SkinReference>,
    &creatable<Spatial>,
    &virtual_class<SpatialGizmo>,
    &creatable<Skeleton>,
    &creatable<AnimationPlayer>,
    &creatable<Tween>,
    &virtual_class<Tweener>,
    &creatable<PropertyTweener>,
    &creatable<IntervalTweener>,
    &creatable<CallbackTweener>,
    &creatable<MethodTweener>,
    &creatable<SceneTreeTween>,
    &creatable<AnimationTreePlayer>,
    &creatable<AnimationTree>,
    &creatable<AnimationNode>,
    &creatable<AnimationRootNode>,
    &creatable<AnimationNodeBlendTree>,
    &creatable<AnimationNodeBlendSpace1D>,
    &creatable<AnimationNodeBlendSpace2D>,
    &creatable<AnimationNodeOutput>,
    &creatable<AnimationNodeOneShot>,
    &creatable<AnimationNodeAnimation>,
    &creatable<AnimationNodeAdd2>,
    &creatable<AnimationNodeAdd3>,
    &creatable<AnimationNodeBlend2>,
    &creatable<AnimationNodeBlend3>,
    &creatable<AnimationNodeTimeScale>,
    &creatable<AnimationNodeTimeSeek>,
    &creatable<AnimationNodeTransition>,
    &creatable<AnimationNodeStateMachine>,
    &creatable<AnimationNodeStateMachineTransition>,
    &creatable<AnimationNodeStateMachinePlayback>,
    &yield_cpu,
    // Group 6: 3D visual nodes.
    &creatable<Camera>,
    &creatable<ClippedCamera>,
    &creatable<Listener>,
    &creatable<ARVRCamera>,
    &creatable<ARVRController>,
    &creatable<ARVRAnchor>,
    &creatable<ARVROrigin>,
    &creatable<InterpolatedCamera>,
    &virtual_class<CullInstance>,
    &virtual_class<VisualInstance>,
    &virtual_class<GeometryInstance>,
    &creatable<MeshInstance>,
    &creatable<ImmediateGeometry>,
    &virtual_class<SpriteBase3D>,
    &creatable<Sprite3D>,
    &creatable<AnimatedSprite3D>,
    &creatable<Label3D>,
    &creatable<MultiMeshInstance>,
    &virtual_class<Light>,
    &creatable<DirectionalLight>,
    &creatable<OmniLight>,
    &creatable<SpotLight>,
    &creatable<ReflectionProbe>,
    &creatable<GIProbe>,
    &creatable<GIProbeData>,
    &creatable<BakedLightmap>,
    &creatable<BakedLightmapData>,
    &creatable<Particles>,
    &creatable<CPUParticles>,
    &creatable<Position3D>,
    &creatable<NavigationMeshInstance>,
    &creatable<Navigation>,
    &creatable<Occluder>,
    &creatable<RootMotionView>,
    &disable_root_motion_view,
    &yield_cpu,
    // Group 7: 3D physics nodes.
    &virtual_class<CollisionObject>,
    &virtual_class<PhysicsBody>,
    &creatable<StaticBody>,
    &creatable<RigidBody>,
    &creatable<KinematicCollision>,
    &creatable<KinematicBody>,
    &creatable<SpringArm>,
    &creatable<PhysicalBone>,
    &creatable<SoftBody>,
    &creatable<SkeletonIK>,
    &creatable<BoneAttachment>,
    &creatable<VehicleBody>,
    &creatable<VehicleWheel>,
    &creatable<Area>,
    &creatable<ProximityGroup>,
    &creatable<CollisionShape>,
    &creatable<CollisionPolygon>,
    &creatable<RayCast>,
    &creatable<Curve3D>,
    &creatable<Path>,
    &creatable<PathFollow>,
    &creatable<VisibilityNotifier>,
    &creatable<Room>,
    &creatable<RoomGroup>,
    &creatable<Portal>,
    &creatable<RoomManager>,
    &creatable<VisibilityEnabler>,
    &creatable<WorldEnvironment>,
    &creatable<RemoteTransform>,
    &virtual_class<Joint>,
    &creatable<PinJoint>,
    &creatable<HingeJoint>,
    &creatable<SliderJoint>,
    &creatable<ConeTwistJoint>,
    &creatable<Generic6DOFJoint>,
    &creatable<NavigationAgent>,
    &creatable<NavigationObstacle>,
    &yield_cpu,
    // Group 8: shaders, materials and the 2D nodes.
    &define_swap_ok_cancel,
    &creatable<Shader>,
    &creatable<VisualShader>,
    &virtual_class<VisualShaderNode>,
    &creatable<VisualShaderNodeCustom>,
    &creatable<VisualShaderNodeInput>,
    &virtual_class<VisualShaderNodeOutput>,
    &creatable<VisualShaderNodeGroupBase>,
    // (constants)
    &creatable<VisualShaderNodeScalarConstant>,
    &creatable<VisualShaderNodeBooleanConstant>,
    &creatable<VisualShaderNodeColorConstant>,
    &creatable<VisualShaderNodeVec3Constant>,
    &creatable<VisualShaderNodeTransformConstant>,

    // (operators, functions, vector math)
    &creatable<VisualShaderNodeScalarOp>,
    &creatable<VisualShaderNodeVectorOp>,
    &creatable<VisualShaderNodeColorOp>,
    &creatable<VisualShaderNodeTransformMult>,
    &creatable<VisualShaderNodeTransformVecMult>,
    &creatable<VisualShaderNodeScalarFunc>,
    &creatable<VisualShaderNodeVectorFunc>,
    &creatable<VisualShaderNodeColorFunc>,
    &creatable<VisualShaderNodeTransformFunc>,
    &creatable<VisualShaderNodeDotProduct>,
    &creatable<VisualShaderNodeVectorLen>,
    &creatable<VisualShaderNodeDeterminant>,
    &creatable<VisualShaderNodeScalarDerivativeFunc>,
    &creatable<VisualShaderNodeVectorDerivativeFunc>,
    &creatable<VisualShaderNodeScalarClamp>,
    &creatable<VisualShaderNodeVectorClamp>,
    &creatable<VisualShaderNodeFaceForward>,
    &creatable<VisualShaderNodeOuterProduct>,
    &creatable<VisualShaderNodeVectorScalarStep>,
    &creatable<VisualShaderNodeScalarSmoothStep>,
    &creatable<VisualShaderNodeVectorSmoothStep>,
    &creatable<VisualShaderNodeVectorScalarSmoothStep>,
    &creatable<VisualShaderNodeVectorDistance>,
    &creatable<VisualShaderNodeVectorRefract>,
    &creatable<VisualShaderNodeScalarInterp>,
    &creatable<VisualShaderNodeVectorInterp>,
    &creatable<VisualShaderNodeVectorScalarMix>,
    &creatable<VisualShaderNodeVectorCompose>,
    &creatable<VisualShaderNodeTransformCompose>,
    &creatable<VisualShaderNodeVectorDecompose>,
    &creatable<VisualShaderNodeTransformDecompose>,

    // (texture sampling)
    &creatable<VisualShaderNodeTexture>,
    &creatable<VisualShaderNodeCubeMap>,

    &virtual_class<VisualShaderNodeUniform>,
    &creatable<VisualShaderNodeUniformRef>,
    // (uniforms and texture uniforms)
    &creatable<VisualShaderNodeScalarUniform>,
    &creatable<VisualShaderNodeBooleanUniform>,
    &creatable<VisualShaderNodeColorUniform>,
    &creatable<VisualShaderNodeVec3Uniform>,
    &creatable<VisualShaderNodeTransformUniform>,
    &creatable<VisualShaderNodeTextureUniform>,
    &creatable<VisualShaderNodeTextureUniformTriplanar>,
    &creatable<VisualShaderNodeCubeMapUniform>,

    // (if, switches, fresnel)
    &creatable<VisualShaderNodeIf>,
    &creatable<VisualShaderNodeSwitch>,
    &creatable<VisualShaderNodeScalarSwitch>,
    &creatable<VisualShaderNodeFresnel>,

    &creatable<VisualShaderNodeExpression>,
    &creatable<VisualShaderNodeGlobalExpression>,
    // (is, compare)
    &creatable<VisualShaderNodeIs>,
    &creatable<VisualShaderNodeCompare>,

    &creatable<ShaderMaterial>,
    &virtual_class<CanvasItem>,
    &creatable<CanvasItemMaterial>,
    &set_up_canvas_item_materials,
    &creatable<Node2D>,
    &creatable<CPUParticles2D>,
    &creatable<Particles2D>,
    &virtual_class<CollisionObject2D>,
    &virtual_class<PhysicsBody2D>,
    &creatable<StaticBody2D>,
    &creatable<RigidBody2D>,
    &creatable<KinematicBody2D>,
    &creatable<KinematicCollision2D>,
    &creatable<Area2D>,
    &creatable<CollisionShape2D>,
    &creatable<CollisionPolygon2D>,
    &creatable<RayCast2D>,
    &creatable<VisibilityNotifier2D>,
    &creatable<VisibilityEnabler2D>,
    &creatable<Polygon2D>,
    &creatable<Light2D>,
    &creatable<LightOccluder2D>,
    &creatable<Skeleton2D>,
    &creatable<Bone2D>,
    &creatable<TouchScreenButton>,
    &creatable<OccluderPolygon2D>,
    &creatable<Sprite>,
    &creatable<SpriteFrames>,
    &creatable<AnimatedSprite>,
    &creatable<Position2D>,
    &creatable<Line2D>,
    &creatable<MeshInstance2D>,
    &creatable<MultiMeshInstance2D>,
    &creatable<YSort>,
    &creatable<BackBufferCopy>,
    &yield_cpu,
    // Group 9: 2D cameras, joints, tile maps, parallax.
    &creatable<Camera2D>,
    &creatable<Listener2D>,
    &virtual_class<Joint2D>,
    &creatable<PinJoint2D>,
    &creatable<GrooveJoint2D>,
    &creatable<DampedSpringJoint2D>,
    &creatable<TileMap>,
    &creatable<TileSet>,
    &creatable<ParallaxBackground>,
    &creatable<ParallaxLayer>,
    &creatable<RemoteTransform2D>,
    &yield_cpu,
    // Group 10: particle materials and meshes.
    &creatable<ParticlesMaterial>,
    &set_up_particles_materials,
    &virtual_class<Mesh>,
    &creatable<ArrayMesh>,
    &virtual_class<PrimitiveMesh>,
    &creatable<CapsuleMesh>,
    &creatable<CubeMesh>,
    &creatable<CylinderMesh>,
    &creatable<PlaneMesh>,
    &creatable<PrismMesh>,
    &creatable<QuadMesh>,
    &creatable<SphereMesh>,
    &creatable<TextMesh>,
    &creatable<PointMesh>,
    &creatable<SurfaceTool>,
    &creatable<MeshDataTool>,
    &creatable<MultiMesh>,
    &creatable<MeshLibrary>,
    &virtual_class<Material>,
    &creatable<SpatialMaterial>,
    &set_up_spatial_materials,
    &yield_cpu,
    // Group 11: 3D shapes.
    &virtual_class<Shape>,
    &creatable<RayShape>,
    &creatable<SphereShape>,
    &creatable<BoxShape>,
    &creatable<CapsuleShape>,
    &creatable<CylinderShape>,
    &creatable<HeightMapShape>,
    &creatable<PlaneShape>,
    &creatable<ConcavePolygonShape>,
    &creatable<ConvexPolygonShape>,
    &virtual_class<OccluderShape>,
    &creatable<OccluderShapeSphere>,
    &creatable<OccluderShapePolygon>,
    &yield_cpu,
    // Group 12: resources.
    &creatable<SpatialVelocityTracker>,
    &creatable<Animation>,
    &creatable<PhysicsMaterial>,
    &creatable<World>,
    &creatable<Environment>,
    &creatable<World2D>,
    &virtual_class<Texture>,
    &creatable<StreamTexture>,
    &creatable<ImageTexture>,
    &creatable<CurveTexture>,
    &creatable<GradientTexture>,
    &creatable<GradientTexture2D>,
    &creatable<AtlasTexture>,
    &creatable<MeshTexture>,
    &creatable<LargeTexture>,
    &creatable<ProxyTexture>,
    &creatable<ExternalTexture>,
    &creatable<CameraTexture>,
    &creatable<AnimatedTexture>,
    &creatable<CubeMap>,
    &virtual_class<TextureLayered>,
    &creatable<Texture3D>,
    &creatable<TextureArray>,
    &creatable<TextFile>,
    &creatable<NavigationMesh>,
    &creatable<PolygonPathFinder>,
    &virtual_class<Sky>,
    &creatable<PanoramaSky>,
    &creatable<ProceduralSky>,
    &creatable<BitMap>,
    &creatable<Skin>,
    &creatable<Theme>,
    &virtual_class<StyleBox>,
    &creatable<StyleBoxEmpty>,
    &creatable<StyleBoxTexture>,
    &creatable<StyleBoxFlat>,
    &creatable<StyleBoxLine>,
    &virtual_class<Font>,
    &creatable<BitmapFont>,
    &creatable<Curve>,
    &creatable<DynamicFontData>,
    &creatable<DynamicFont>,
    &DynamicFont::initialize_dynamic_fonts,
    &creatable<Gradient>,
    &yield_cpu,
    // Group 13: audio players and streams.
    &creatable<AudioStreamPlayer>,
    &creatable<AudioStreamPlayer2D>,
    &creatable<AudioStreamPlayer3D>,
    &creatable<AudioStreamSample>,
    &virtual_class<AudioStreamPlaybackSample>,
    &virtual_class<VideoStream>,
    &virtual_class<VideoStreamPlayback>,
    &yield_cpu,
    // Group 14: 2D shapes, paths and navigation.
    &virtual_class<Shape2D>,
    &creatable<LineShape2D>,
    &creatable<SegmentShape2D>,
    &creatable<RayShape2D>,
    &creatable<CircleShape2D>,
    &creatable<RectangleShape2D>,
    &creatable<CapsuleShape2D>,
    &creatable<ConvexPolygonShape2D>,
    &creatable<ConcavePolygonShape2D>,
    &creatable<Curve2D>,
    &creatable<Path2D>,
    &creatable<PathFollow2D>,
    &creatable<NavigationPolygon>,
    &creatable<NavigationPolygonInstance>,
    &creatable<Navigation2D>,
    &creatable<NavigationAgent2D>,
    &creatable<NavigationObstacle2D>,
    &yield_cpu,
    // Group 15: scenes and the tree.
    &virtual_class<SceneState>,
    &creatable<PackedScene>,
    &creatable<SceneTree>,
    &virtual_class<SceneTreeTimer>,
    // The scene layer's resource formats, known by name for their bindings.
    &virtual_class<ResourceFormatLoaderText>,
    &virtual_class<ResourceInteractiveLoaderText>,
    &virtual_class<ResourceFormatSaverText>,
    &virtual_class<ResourceFormatLoaderStreamTexture>,
    &virtual_class<ResourceFormatLoaderTextureLayered>,
    &virtual_class<ResourceFormatLoaderShader>,
    &virtual_class<ResourceFormatSaverShader>,
    &virtual_class<ResourceFormatLoaderBMFont>,
    &virtual_class<ResourceFormatLoaderDynamicFont>,
    &virtual_class<DynamicFontAtSize>,
};

// Names that older files use for classes that replaced them: creating one by name creates the
// new class.
void add_compatibility_names() {
    // The old name comes first and the class that is created comes second. The second must be a
    // registered class with a factory, or creation by the old name yields nothing; PanoramaSky
    // gets its factory in group 12.
    ClassDB::add_class_alias("ImageSkyBox", "PanoramaSky");
    // Only the lookup by name is redirected. The created object reports SpatialMaterial as its
    // class, so a file that is loaded and saved again carries the new name.
    ClassDB::add_class_alias("FixedSpatialMaterial", "SpatialMaterial");
    // Unlike the two names above, Mesh is itself a registered class, a virtual one without a
    // factory. The alias steps in when creation by that name finds no factory, so asking for a
    // Mesh gives an ArrayMesh, while type checks and inheritance still see Mesh as the base class.
    // Registering Mesh as creatable would make the alias ineffective.
    ClassDB::add_class_alias("Mesh", "ArrayMesh");
}

// Names of the render, physics and navigation layers, for both dimensions, empty by default.
void define_layer_names() {
    // One row describes the same kind of layer in both dimensions, so the 2D and 3D variants
    // cannot end up with different counts. The type is local because nothing else needs it.
    struct LayerGroup {
        // A setting path without a trailing slash; the format string below adds the slash and the
        // layer number.
        const char *prefix_2d;
        const char *prefix_3d;
        // The number of layers per dimension, and also the highest layer number, since numbering
        // starts at 1.
        int count;
    };
    // The rows give 20 + 32 + 32 = 84 names per dimension and so 168 settings in all. Raising a
    // count only adds names; how many layers the servers support is decided elsewhere.
    const LayerGroup groups[] = {
        {"layer_names/2d_render", "layer_names/3d_render", 20},
        {"layer_names/2d_physics", "layer_names/3d_physics", 32},
        {"layer_names/2d_navigation", "layer_names/3d_navigation", 32},
    };
    for (const LayerGroup &group : groups) {
        // Runs from 1 up to and including the count, since the names are numbered for people. For
        // the render row, i goes from 1 to 20 and there is no layer_0; code that works with bit
        // positions has to subtract one.
        for (int i = 1; i <= group.count; i++) {
            // With the first row and i = 1 this defines layer_names/2d_render/layer_1, and with i
            // = 20 it defines layer_names/2d_render/layer_20. A name the project has already set
            // survives, because only a missing setting receives the empty default. These paths are
            // stored in project files, so changing the format would orphan names that users have
            // entered.
            GLOBAL_DEF(vformat("%s/layer_%d", group.prefix_2d, i), "");
            // The 3D twin of the same number. Defining both in one pass interleaves the two
            // dimensions, as in 2d_render/layer_1, 3d_render/layer_1, 2d_render/layer_2.
            GLOBAL_DEF(vformat("%s/layer_%d", group.prefix_3d, i), "");
        }
    }
}

} // namespace

// Runs once per process and is paired with unregister_scene_types. A second call would put new
// objects into the format handles while the tables still held the first ones, and shutdown could
// then no longer remove those. The project settings must exist beforehand, because the dialog step
// and the layer names define entries in them.
void register_scene_types() {
    // Before any class: their bindings and first objects use the names.
    SceneStringNames::create();
    // The first pause comes before any format or class is registered, so nothing is half set up
    // while other work runs.
    yield_cpu();
    // Generated node names may be made from now on; the first uses the serial 2.
    node_hrcr_count.init();

    // Creates the object and leaves this handle as its first owner. This has to precede the add
    // call, which would otherwise receive an empty reference.
    resource_loader_dynamic_font.instance();
    // Without the second argument the loader goes to the back of the table. The three back entries
    // keep the order in which they are added: dynamic font, stream texture, layered texture.
    ResourceLoader::add_resource_format_loader(resource_loader_dynamic_font);
    resource_loader_stream_texture.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_stream_texture);
    resource_loader_texture_layered.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_texture_layered);

    // The text format goes to the front of both tables, the saver first.
    resource_saver_text.instance();
    // A raw pointer does not keep the saver alive; the handle does. The pointer is set before the
    // saver enters the table, so it is valid by the time a save can reach the saver.
    ResourceFormatSaverText::singleton = resource_saver_text.ptr();
    // The argument true inserts at the front and moves the present entries back by one. The shader
    // saver is added the same way further down, so of these two the shader saver is asked first.
    ResourceSaver::add_resource_format_saver(resource_saver_text, true);
    resource_loader_text.instance();
    // Follows the same rule as the saver's pointer: it borrows from the handle and must be cleared
    // before the handle lets go.
    ResourceFormatLoaderText::singleton = resource_loader_text.ptr();
    // Goes in front of the three loaders added at the back. Each later front insertion goes ahead
    // of it in turn, so the final order of the loaders added here is bitmap font, shader, text,
    // dynamic font, stream texture, layered texture.
    ResourceLoader::add_resource_format_loader(resource_loader_text, true);
    resource_saver_shader.instance();
    ResourceSaver::add_resource_format_saver(resource_saver_shader, true);
    resource_loader_shader.instance();
    // Swapping this block with the bitmap font block or the text block would change which loader
    // is asked first, because the last front insertion wins.
    ResourceLoader::add_resource_format_loader(resource_loader_shader, true);
    resource_loader_bmfont.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_bmfont, true);
    yield_cpu();

    // Walks the table strictly from top to bottom, and the order carries meaning. Steps such as
    // disable_root_motion_view and DynamicFont::initialize_dynamic_fonts rely on the class entry
    // just above them having run. The range loop takes its length from the array, so a new entry
    // needs no count to be updated.
    for (RegisterFunction registration : scene_classes) {
        // Calls through the plain function pointer: for &creatable<Timer> this registers Timer,
        // for &yield_cpu it only pauses.
        registration();
    }

    // Runs after the walk, when the target classes PanoramaSky, SpatialMaterial and ArrayMesh all
    // have their factories.
    add_compatibility_names();
    yield_cpu();

    // Controls look their items up in it from their first frame on.
    initialize_theme();

    define_layer_names();

    // The multiplayer protocol reaches nodes through the scene layer.
    MultiplayerAPI::set_node_interface(Node::get_multiplayer_node_interface());
}

// Undoes the start-up, though not in strict reverse order. Things that use others go before what
// they use: the theme before the fonts, the format objects before the shared shader state, and the
// string names at the very end. The class entries and the project settings are not touched here.
// No scene content should be in use any more when this runs.
void unregister_scene_types() {
    // The theme holds fonts, styles and textures, so it is released while the dynamic font set-up,
    // the material shaders and the string names still exist.
    clear_default_theme();
    // A static call that needs no instance, so it also works when the last control is already
    // gone.
    Control::release_theme_type_lists();
    // The table finds the entry by comparing references, so the handle must still hold the loader
    // here. After an unref it would be empty and match nothing, and the table would keep the
    // object alive.
    ResourceLoader::remove_resource_format_loader(resource_loader_dynamic_font);
    // With the table's reference gone, this is normally the last one, and dropping it deletes the
    // loader.
    resource_loader_dynamic_font.unref();
    // Counterpart of the initialize_dynamic_fonts entry in group 12. It waits until the theme and
    // the font loader are gone, so that neither can use or load a dynamic font afterwards.
    DynamicFont::finish_dynamic_fonts();
    ResourceLoader::remove_resource_format_loader(resource_loader_stream_texture);
    resource_loader_stream_texture.unref();
    ResourceLoader::remove_resource_format_loader(resource_loader_texture_layered);
    resource_loader_texture_layered.unref();
    ResourceSaver::remove_resource_format_saver(resource_saver_text);
    // Cleared before the unref below, since the pointer does not own the saver. Were the two
    // swapped, it would point for a moment at a deleted object.
    ResourceFormatSaverText::singleton = nullptr;
    resource_saver_text.unref();
    ResourceLoader::remove_resource_format_loader(resource_loader_text);
    // The loader's pointer is cleared in the same place, between leaving the table and losing the
    // handle.
    ResourceFormatLoaderText::singleton = nullptr;
    resource_loader_text.unref();

    // From here on the formats have no singleton to clear, so removing the table entry and
    // dropping the handle is enough.
    ResourceSaver::remove_resource_format_saver(resource_saver_shader);
    resource_saver_shader.unref();
    ResourceLoader::remove_resource_format_loader(resource_loader_shader);
    resource_loader_shader.unref();
    ResourceLoader::remove_resource_format_loader(resource_loader_bmfont);
    resource_loader_bmfont.unref();
    // Releases the shader state that set_up_spatial_materials created. By now the default theme
    // and the format objects are gone. The three finish calls belong to the three set-up steps in
    // the table, and a material type added with such a step needs its own call here.
    SpatialMaterial::finish_shaders();
    ParticlesMaterial::finish_shaders();
    // The canvas item state was the first of the three to be created and is the last to be
    // released.
    CanvasItemMaterial::finish_shader_cache();

    // The protocol object can outlive the scene layer, so it is made to forget the interface that
    // Node supplied at start-up.
    MultiplayerAPI::set_node_interface(nullptr);
    // Comes last because the names were created first and the calls above may still use them.
    // Nothing that looks up a scene string name may be added below this line.
    SceneStringNames::free();
}
