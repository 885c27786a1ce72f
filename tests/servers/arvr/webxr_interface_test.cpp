/*
 * Checks a class that cannot be created by name, in two steps. The first test registers it and
 * reads back what ClassDB then holds: its methods, signals, constants and properties. The second
 * test calls and sets those bindings by name on a small concrete subclass and looks at the
 * subclass's fields. Since its setters store what they are handed, a value found there has
 * travelled from a Variant through the binding to the override.
 */
#include "servers/arvr/webxr_interface.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"

namespace {

// What a browser build would provide: enough to show that the bindings reach the overrides.
class BrowserXR : public WebXRInterface {
    VXCLASS(BrowserXR, WebXRInterface);

public:
    // The starting value differs from the mode the test sends, so reading immersive-vr back proves
    // a write and not a default.
    String session_mode = "inline";
    bool standard_mapping = false;
    // Keeps the last mode asked about, because is_session_supported returns nothing that could be
    // compared.
    String asked;

    StringName get_name() const override { return "Browser"; }
    int get_capabilities() const override { return ARVR_STEREO; }
    bool is_initialized() const override { return false; }
    bool initialize() override { return false; }
    void uninitialize() override {}
    Size2 get_render_targetsize() override { return Size2(); }
    bool is_stereo() override { return true; }
    Transform get_transform_for_eye(Eyes, const Transform &p_cam_transform) override { return p_cam_transform; }
    CameraMatrix get_projection_for_eye(Eyes, real_t, real_t, real_t) override { return CameraMatrix(); }
    void commit_for_eye(Eyes, RID, const Rect2 &) override {}
    void process() override {}
    void notification(int) override {}

    void is_session_supported(const String &p_session_mode) override { asked = p_session_mode; }
    void set_session_mode(String p_session_mode) override { session_mode = p_session_mode; }
    String get_session_mode() const override { return session_mode; }
    void set_required_features(String) override {}
    String get_required_features() const override { return String(); }
    void set_optional_features(String) override {}
    String get_optional_features() const override { return String(); }
    void set_requested_reference_space_types(String) override {}
    String get_requested_reference_space_types() const override { return String(); }
    String get_reference_space_type() const override { return "local"; }
    Ref<ARVRPositionalTracker> get_controller(int) const override { return Ref<ARVRPositionalTracker>(); }
    TargetRayMode get_controller_target_ray_mode(int p_controller_id) const override {
        // Only id 1 gives the tracked pointer, value 2, and any other id gives 0. A 2 coming back
        // therefore shows that the argument reached the override too.
        return p_controller_id == 1 ? TARGET_RAY_MODE_TRACKED_POINTER : TARGET_RAY_MODE_UNKNOWN;
    }
    String get_visibility_state() const override { return "visible"; }
    PoolVector<Vector3> get_bounds_geometry() const override { return PoolVector<Vector3>(); }
    void set_xr_standard_mapping(bool p_enable) override { standard_mapping = p_enable; }
    bool get_xr_standard_mapping() const override { return standard_mapping; }
};

// Copies the names in list order, for any element type that has a name member. The caller compares
// by index, so the order must be kept; an empty list gives an empty vector.
template <class T> Vector<String> names_of(const List<T> &p_list) {
    Vector<String> names;
    for (const typename List<T>::Element *E = p_list.front(); E; E = E->next()) {
        (void)names.push_back(E->get().name);
    }
    return names;
}

TEST(WebXRInterface, IsAVirtualInterfaceClassWithItsBindingsSignalsAndConstants) {
    register_webxr_types();
    // The class is known by name but cannot be created by name: instance answers null instead of
    // an object.
    EXPECT_TRUE(ClassDB::class_exists("WebXRInterface"));
    EXPECT_FALSE(ClassDB::can_instance("WebXRInterface"));
    EXPECT_EQ(ClassDB::instance("WebXRInterface"), nullptr);
    EXPECT_EQ(ClassDB::get_parent_class("WebXRInterface"), StringName("ARVRInterface"));

    List<MethodInfo> methods;
    // The last argument leaves inherited methods out. With them the size would exceed the sixteen
    // that this class binds itself.
    ClassDB::get_method_list("WebXRInterface", &methods, true);
    const char *method_order[] = {"is_session_supported",
                                  "set_session_mode",
                                  "get_session_mode",
                                  "set_required_features",
                                  "get_required_features",
                                  "set_optional_features",
                                  "get_optional_features",
                                  "get_reference_space_type",
                                  "set_requested_reference_space_types",
                                  "get_requested_reference_space_types",
                                  "get_controller",
                                  "get_controller_target_ray_mode",
                                  "get_visibility_state",
                                  "get_bounds_geometry",
                                  "set_xr_standard_mapping",
                                  "get_xr_standard_mapping"};
    // Bound in this order: each method's id is higher than the one before.
    EXPECT_EQ(methods.size(), 16);
    // Starts below zero so that an id of 0 would still pass the first greater-than check.
    int previous_id = -1;
    for (const char *name : method_order) {
        const MethodBind *bind = ClassDB::get_method("WebXRInterface", name);
        // An assertion that ends the test, because the id is read through this pointer next.
        ASSERT_NE(bind, nullptr) << name;
        EXPECT_GT(bind->get_method_id(), previous_id) << name;
        previous_id = bind->get_method_id();
    }
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        // No binding has default arguments, so a caller by name has to pass every parameter.
        EXPECT_TRUE(E->get().default_arguments.empty()) << E->get().name.utf8().get_data();
        // An enum crosses the binding as a plain integer. The class name beside it carries the
        // qualified enum name, which keeps the type from being lost.
        if (E->get().name == "get_controller_target_ray_mode") {
            EXPECT_EQ(E->get().return_val.type, Variant::INT);
            EXPECT_EQ(E->get().return_val.class_name, StringName("WebXRInterface.TargetRayMode"));
        }
        if (E->get().name == "get_bounds_geometry") {
            EXPECT_EQ(E->get().return_val.type, Variant::POOL_VECTOR3_ARRAY);
        }
    }

    List<MethodInfo> signals;
    ClassDB::get_signal_list("WebXRInterface", &signals, true);
    const char *signal_order[] = {"session_supported", "session_started", "session_ended", "session_failed",
                                  "selectstart",       "select",          "selectend",     "squeezestart",
                                  "squeeze",           "squeezeend",      "visibility_state_changed",
                                  "reference_space_reset"};
    EXPECT_EQ(signals.size(), 12);
    // Each name is only looked up, and the size above rules out extra signals. Unlike for the
    // methods, no order is compared.
    for (const char *name : signal_order) {
        EXPECT_TRUE(ClassDB::has_signal("WebXRInterface", name)) << name;
    }
    MethodInfo supported;
    ASSERT_TRUE(ClassDB::get_signal("WebXRInterface", "session_supported", &supported));
    // With exactly two arguments, front is the first and back the second, so the checks below fix
    // the order of the arguments as well as their types.
    ASSERT_EQ(supported.arguments.size(), 2);
    EXPECT_EQ(supported.arguments.front()->get().name, "session_mode");
    EXPECT_EQ(supported.arguments.front()->get().type, Variant::STRING);
    EXPECT_EQ(supported.arguments.back()->get().name, "supported");
    EXPECT_EQ(supported.arguments.back()->get().type, Variant::BOOL);
    MethodInfo select;
    // Holds the description of squeezeend, whose single argument names the controller.
    ASSERT_TRUE(ClassDB::get_signal("WebXRInterface", "squeezeend", &select));
    ASSERT_EQ(select.arguments.size(), 1);
    EXPECT_EQ(select.arguments.front()->get().name, "controller_id");

    const struct {
        const char *name;
        int value;
    } constants[] = {{"TARGET_RAY_MODE_UNKNOWN", 0},
                     {"TARGET_RAY_MODE_GAZE", 1},
                     {"TARGET_RAY_MODE_TRACKED_POINTER", 2},
                     {"TARGET_RAY_MODE_SCREEN", 3}};
    for (const auto &c : constants) {
        // One of the constants is 0, so a returned zero alone would not prove that the name is
        // bound; this flag does.
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant("WebXRInterface", c.name, &found), c.value) << c.name;
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(ClassDB::get_integer_constant_enum("WebXRInterface", c.name, true), StringName("TargetRayMode"));
    }

    List<PropertyInfo> properties;
    ClassDB::get_property_list("WebXRInterface", &properties, true);
    const Vector<String> property_names = names_of(properties);
    const char *property_order[] = {"session_mode",         "required_features",    "optional_features",
                                    "requested_reference_space_types", "reference_space_type",
                                    "visibility_state",     "bounds_geometry",      "xr_standard_mapping"};
    // Ends the test on a wrong size, since the loop below indexes up to 7. Comparing by index also
    // pins the order in which the properties are listed.
    ASSERT_EQ(property_names.size(), 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(property_names[i], property_order[i]) << i;
    }
}

TEST(WebXRInterface, BindingsDispatchToTheImplementation) {
    Ref<BrowserXR> xr;
    xr.instance();
    // The field is read directly first and then through the property, so a wrong setter binding
    // can be told from a wrong getter binding.
    xr->call("set_session_mode", "immersive-vr");
    EXPECT_EQ(xr->session_mode, "immersive-vr");
    EXPECT_EQ(String(xr->get("session_mode")), "immersive-vr");
    xr->call("is_session_supported", "immersive-ar");
    EXPECT_EQ(xr->asked, "immersive-ar");
    xr->set("xr_standard_mapping", true);
    EXPECT_TRUE(xr->standard_mapping);
    // The enum value returns as a Variant integer, hence the conversion before it is compared with
    // 2.
    EXPECT_EQ(int64_t(xr->call("get_controller_target_ray_mode", 1)), 2);
    EXPECT_EQ(String(xr->get("visibility_state")), "visible");
    // The object's own class is BrowserXR; is_class also accepts the name of a parent.
    EXPECT_TRUE(xr->is_class("WebXRInterface"));
}

} // namespace
