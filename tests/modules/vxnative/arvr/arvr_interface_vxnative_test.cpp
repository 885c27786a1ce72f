// The AR/VR interface bridge over records made here, registered through the AR/VR extension of the
// function table: version checks, forwarding by record version, the primary interface, record
// replacement and the checks of the registration functions.
#include "modules/vxnative/arvr/arvr_interface_vxnative.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "modules/vxnative/vexel_api.h"
#include "modules/vxnative/vexel_api_records.h"
#include "servers/arvr_server.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::vector<std::string> seen;
bool started = false;
int data_a = 1, data_b = 2;

void *construct_a(vexel_object *) {
    seen.push_back("construct a");
    return &data_a;
}
void *construct_b(vexel_object *) {
    seen.push_back("construct b");
    return &data_b;
}
void destruct(void *p_data) { seen.push_back(p_data == &data_a ? "destruct a" : "destruct b"); }
vexel_string name(const void *) { return vexel_api_record<vexel_string>(String("Fake AR/VR")); }
vexel_int capabilities(const void *) { return 2; }
vexel_bool is_initialized(const void *) { return started; }
vexel_bool initialize(void *) {
    started = true;
    return true;
}
void uninitialize(void *) {
    const ARVRServer *server = ARVRServer::get_singleton();
    seen.push_back(server && server->get_primary_interface().is_null() ? "uninitialize (primary cleared)"
                                                                        : "uninitialize");
    started = false;
}
void fill_nothing(void *, vexel_real *, vexel_int, vexel_real, vexel_real, vexel_real) {}
void notification(void *, vexel_int p_what) { seen.push_back("notification " + std::to_string(p_what)); }
vexel_int camera_feed(void *) { return 7; }
vexel_int external_texture(void *, vexel_int) { return 9; }
vexel_int external_depth(void *, vexel_int) { return 11; }

vexel_arvr_interface record(uint32_t p_major, uint32_t p_minor, void *(*p_constructor)(vexel_object *) = construct_a) {
    vexel_arvr_interface r;
    memset(&r, 0, sizeof(r));
    r.version = {p_major, p_minor};
    r.constructor = p_constructor;
    r.destructor = destruct;
    r.get_name = name;
    r.get_capabilities = capabilities;
    r.is_initialized = is_initialized;
    r.initialize = initialize;
    r.uninitialize = uninitialize;
    r.fill_projection_for_eye = fill_nothing;
    r.notification = notification;
    r.get_camera_feed_id = camera_feed;
    r.get_external_texture_for_eye = external_texture;
    r.get_external_depth_for_eye = external_depth;
    return r;
}

template <class T> const T *extension(uint32_t p_minor) {
    const vexel_core_api *core = VexelApi::get_core_api();
    for (uint32_t i = 0; i < core->num_extensions; i++) {
        for (const vexel_api_struct *e = core->extensions[i]; e; e = e->next) {
            if (e->type == VEXEL_API_ARVR && e->version.minor == p_minor) {
                return reinterpret_cast<const T *>(e);
            }
        }
    }
    return nullptr;
}

class ARVRInterfaceVXNativeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ClassDB::get_creation_func("ARVRInterfaceVXNative")) {
            ClassDB::register_class<ARVRInterfaceVXNative>();
        }
    }
    ARVRServer *server = nullptr;
    const vexel_arvr_api_struct *arvr = nullptr;
    const vexel_arvr_1_2_api_struct *arvr_1_2 = nullptr;

    void SetUp() override {
        ASSERT_EQ(register_arvr_api_functions(), OK);
        arvr = extension<vexel_arvr_api_struct>(1);
        arvr_1_2 = extension<vexel_arvr_1_2_api_struct>(2);
        ASSERT_TRUE(arvr && arvr_1_2);
        ASSERT_EQ(ARVRServer::get_singleton(), nullptr);
        server = memnew(ARVRServer);
        seen.clear();
        started = false;
    }
    void TearDown() override { memdelete(server); }
};

TEST_F(ARVRInterfaceVXNativeTest, RecordVersionsOutsideOneToTenAreRefused) {
    struct Case {
        uint32_t major, minor;
        bool accepted;
    };
    static vexel_arvr_interface kept[4]; // registered records must outlive the server's objects
    int index = 0;
    for (const Case &c : {Case{0, 9, false}, Case{11, 0, false}, Case{10, 99, true}, Case{1, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        vexel_arvr_interface &r = kept[index++];
        r = record(c.major, c.minor);
        const int before = server->get_interface_count();
        ReportCounter reports;
        arvr->vexel_arvr_register_interface(&r);
        EXPECT_EQ(server->get_interface_count() - before, c.accepted ? 1 : 0);
        ASSERT_EQ(reports.count(), c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_EQ(reports.last().message, "VXNative ARVR interfaces build for Vexel 3.0 are not supported.");
        }
    }
}

TEST_F(ARVRInterfaceVXNativeTest, LaterFieldsAreCalledOnlyFromTheirVersion) {
    const vexel_arvr_interface v1_0 = record(1, 0), v1_1 = record(1, 1), v1_2 = record(1, 2);
    Ref<ARVRInterfaceVXNative> object(memnew(ARVRInterfaceVXNative));
    object->set_interface(&v1_0);
    EXPECT_EQ(object->get_name(), StringName("Fake AR/VR"));
    EXPECT_EQ(object->get_camera_feed_id(), 0);
    EXPECT_EQ(object->get_external_texture_for_eye(ARVRInterface::EYE_LEFT), 0u);
    object->notification(5);
    object->set_interface(&v1_1);
    EXPECT_EQ(object->get_camera_feed_id(), 7);
    EXPECT_EQ(object->get_external_texture_for_eye(ARVRInterface::EYE_LEFT), 9u);
    EXPECT_EQ(object->get_external_depth_for_eye(ARVRInterface::EYE_LEFT), 0u);
    object->notification(6);
    object->set_interface(&v1_2);
    EXPECT_EQ(object->get_external_depth_for_eye(ARVRInterface::EYE_LEFT), 11u);
    // A projection the library leaves alone stays the identity.
    CameraMatrix identity;
    identity.set_identity();
    const CameraMatrix projection = object->get_projection_for_eye(ARVRInterface::EYE_LEFT, 1, 0.1f, 100);
    EXPECT_EQ(memcmp(projection.matrix, identity.matrix, sizeof(identity.matrix)), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"construct a", "destruct a", "construct a", "notification 6",
                                              "destruct a", "construct a"}));
}

TEST_F(ARVRInterfaceVXNativeTest, TheFirstStartedInterfaceBecomesPrimary) {
    const vexel_arvr_interface a = record(1, 1, construct_a), b = record(1, 1, construct_b);
    Ref<ARVRInterfaceVXNative> first(memnew(ARVRInterfaceVXNative));
    Ref<ARVRInterfaceVXNative> second(memnew(ARVRInterfaceVXNative));
    first->set_interface(&a);
    second->set_interface(&b);
    EXPECT_TRUE(first->initialize());
    EXPECT_TRUE(second->initialize());
    EXPECT_EQ(server->get_primary_interface().ptr(), first.ptr());
    seen.clear();
    first->uninitialize();
    EXPECT_EQ(seen, (std::vector<std::string>{"uninitialize (primary cleared)"}));
    // Destroyed while its library says it runs: uninitialised, then destructed, once.
    started = true;
    seen.clear();
    second.unref();
    EXPECT_EQ(seen, (std::vector<std::string>{"uninitialize (primary cleared)", "destruct b"}));
}

TEST_F(ARVRInterfaceVXNativeTest, UnboundInterfacesAndBadArgumentsReport) {
    Ref<ARVRInterfaceVXNative> object(memnew(ARVRInterfaceVXNative));
    {
        ReportCounter reports;
        EXPECT_EQ(object->get_capabilities(), 0);
        EXPECT_EQ(reports.error(0), "Condition \"interface == nullptr\" is true. Returned: 0");
        EXPECT_FALSE(object->initialize());
        object->process();
        EXPECT_EQ(reports.error(2), "Condition \"interface == nullptr\" is true.");
    }
    const vexel_arvr_interface r = record(1, 1);
    Ref<Reference> other(memnew(Reference));
    ReportCounter reports;
    arvr_1_2->vexel_arvr_set_interface(other.ptr(), &r); // not an ARVRInterfaceVXNative
    arvr_1_2->vexel_arvr_set_interface(object.ptr(), nullptr);
    arvr->vexel_arvr_register_interface(nullptr);
    EXPECT_EQ(arvr->vexel_arvr_add_controller(nullptr, 1, true, true), 0);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_TRUE(seen.empty()); // no constructor ran
    EXPECT_FLOAT_EQ(arvr->vexel_arvr_get_worldscale(), 1.0f);
}

} // namespace
