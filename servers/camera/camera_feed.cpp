/*
 * Moves camera frames into visual-server textures. Each image setter allocates a slot when the
 * frame size differs from the recorded one, uploads the pixels, then notes which layout the slots
 * hold. Frames get through only while set_active has the feed switched on, which depends on the
 * device hook agreeing. The constructor takes an id and creates both textures and the destructor
 * frees them; reallocation in between changes their storage but keeps the same handles.
 */
#include "servers/camera/camera_feed.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/string/print_string.h"

void CameraFeed::_bind_methods() {
    const StringName feed = get_class_static();
    ClassDB::bind_method("get_id", &CameraFeed::get_id);
    ClassDB::bind_method("get_name", &CameraFeed::get_name);
    // Scripts reach the name, position, image and allocation functions under a leading underscore;
    // set_active and set_transform keep their C++ names.
    ClassDB::bind_method("_set_name", &CameraFeed::set_name);
    ClassDB::bind_method("is_active", &CameraFeed::is_active);
    ClassDB::bind_method("set_active", &CameraFeed::set_active);
    ClassDB::bind_method("get_position", &CameraFeed::get_position);
    ClassDB::bind_method("_set_position", &CameraFeed::set_position);
    ClassDB::bind_method("get_transform", &CameraFeed::get_transform);
    ClassDB::bind_method("set_transform", &CameraFeed::set_transform);
    ClassDB::bind_method("_set_RGB_img", &CameraFeed::set_RGB_img);
    ClassDB::bind_method("_set_YCbCr_img", &CameraFeed::set_YCbCr_img);
    ClassDB::bind_method("_set_YCbCr_imgs", &CameraFeed::set_YCbCr_imgs);
    ClassDB::bind_method("_allocate_texture", &CameraFeed::allocate_texture);

    ClassDB::add_property_group(feed, "Feed", "feed_");
    // Assigning this property runs set_active and so opens or closes the device; it reads back
    // false when activation failed.
    ClassDB::add_property(feed, PropertyInfo(Variant::BOOL, "feed_is_active"), "set_active", "is_active");
    ClassDB::add_property(feed, PropertyInfo(Variant::TRANSFORM2D, "feed_transform"), "set_transform",
                          "get_transform");

    ClassDB::bind_integer_constant(feed, "FeedDataType", "FEED_NOIMAGE", FEED_NOIMAGE);
    ClassDB::bind_integer_constant(feed, "FeedDataType", "FEED_RGB", FEED_RGB);
    ClassDB::bind_integer_constant(feed, "FeedDataType", "FEED_YCBCR", FEED_YCBCR);
    ClassDB::bind_integer_constant(feed, "FeedDataType", "FEED_YCBCR_SEP", FEED_YCBCR_SEP);
    ClassDB::bind_integer_constant(feed, "FeedPosition", "FEED_UNSPECIFIED", FEED_UNSPECIFIED);
    ClassDB::bind_integer_constant(feed, "FeedPosition", "FEED_FRONT", FEED_FRONT);
    ClassDB::bind_integer_constant(feed, "FeedPosition", "FEED_BACK", FEED_BACK);
}

void CameraFeed::set_active(bool p_is_active) {
    // Asking for the current state ends here, so this method calls a device hook only on a real
    // change.
    if (p_is_active == active) {
        return;
    }
    if (p_is_active) {
        // A refused device leaves the feed inactive without an error here, and a later
        // set_active(true) tries again. The flag is raised only after the hook returns, so an
        // image pushed from inside activate_device is still dropped.
        if (activate_device()) {
            print_line("Activate " + name);
            active = true;
        }
        return;
    }
    // The feed still counts as active while this hook runs, so a last frame delivered from it is
    // accepted. The textures and data type are left alone, and the last image stays in place.
    deactivate_device();
    print_line("Deactivate " + name);
    active = false;
}

// RGB and interleaved YCbCr images share slot 0 and its allocation; only the data type differs.
void CameraFeed::_set_slot0_image(const Ref<Image> &p_image, FeedDataType p_data_type) {
    if (!active) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    ERR_FAIL_NULL(vs);
    // Both callers have already refused a null image, so it is dereferenced unchecked.
    const int new_width = p_image->get_width();
    const int new_height = p_image->get_height();
    // The recorded size starts at 0x0. On a feed filled only through here, the first 640x480 frame
    // allocates, further 640x480 frames go straight to the upload, and a 1280x720 frame allocates
    // again.
    if (allocated_width != new_width || allocated_height != new_height) {
        allocated_width = new_width;
        allocated_height = new_height;
        vs->texture_allocate(texture[CameraServer::FEED_RGBA_IMAGE], new_width, new_height, 0, Image::FORMAT_RGB8,
                             VisualServer::TEXTURE_TYPE_2D, VisualServer::TEXTURE_FLAGS_DEFAULT);
    }
    vs->texture_set_data(texture[CameraServer::FEED_RGBA_IMAGE], p_image);
    data_type = p_data_type;
}

void CameraFeed::set_RGB_img(const Ref<Image> &p_rgb_img) {
    // Tested before the active flag, so a null image is reported even on an inactive feed.
    ERR_FAIL_COND(p_rgb_img.is_null());
    _set_slot0_image(p_rgb_img, FEED_RGB);
}

void CameraFeed::set_YCbCr_img(const Ref<Image> &p_ycbcr_img) {
    ERR_FAIL_COND(p_ycbcr_img.is_null());
    _set_slot0_image(p_ycbcr_img, FEED_YCBCR);
}

void CameraFeed::set_YCbCr_imgs(const Ref<Image> &p_y_img, const Ref<Image> &p_cbcr_img) {
    // Both planes are checked before either slot is touched; a missing CbCr plane cannot leave a
    // new Y plane beside an old CbCr one.
    ERR_FAIL_COND(p_y_img.is_null());
    ERR_FAIL_COND(p_cbcr_img.is_null());
    if (!active) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    ERR_FAIL_NULL(vs);
    const int new_y_width = p_y_img->get_width();
    const int new_y_height = p_y_img->get_height();
    if (allocated_width != new_y_width || allocated_height != new_y_height) {
        allocated_width = new_y_width;
        allocated_height = new_y_height;
        vs->texture_allocate(texture[CameraServer::FEED_Y_IMAGE], new_y_width, new_y_height, 0, Image::FORMAT_R8,
                             VisualServer::TEXTURE_TYPE_2D, VisualServer::TEXTURE_FLAG_USED_FOR_STREAMING);
    }
    // The CbCr plane keeps a size of its own: a new one must not be uploaded into the old allocation.
    const int new_cbcr_width = p_cbcr_img->get_width();
    const int new_cbcr_height = p_cbcr_img->get_height();
    // With a 640x480 Y plane and a 320x240 CbCr plane, a following pair of 640x480 and 640x480
    // reallocates slot 1 only.
    if (allocated_cbcr_width != new_cbcr_width || allocated_cbcr_height != new_cbcr_height) {
        allocated_cbcr_width = new_cbcr_width;
        allocated_cbcr_height = new_cbcr_height;
        vs->texture_allocate(texture[CameraServer::FEED_CBCR_IMAGE], new_cbcr_width, new_cbcr_height, 0,
                             Image::FORMAT_RG8, VisualServer::TEXTURE_TYPE_2D,
                             VisualServer::TEXTURE_FLAG_USED_FOR_STREAMING);
    }
    vs->texture_set_data(texture[CameraServer::FEED_Y_IMAGE], p_y_img);
    vs->texture_set_data(texture[CameraServer::FEED_CBCR_IMAGE], p_cbcr_img);
    // The Y plane has just replaced whatever slot 0 held, so the type must change with it for
    // readers to combine both slots.
    data_type = FEED_YCBCR_SEP;
}

void CameraFeed::allocate_texture(int p_width, int p_height, Image::Format p_format,
                                  VisualServer::TextureType p_texture_type, FeedDataType p_data_type) {
    VisualServer *vs = VisualServer::get_singleton();
    ERR_FAIL_NULL(vs);
    // Uses the same size fields as the image setters: a following image of this size is uploaded
    // without another allocation. Nothing is uploaded here.
    if (allocated_width != p_width || allocated_height != p_height) {
        allocated_width = p_width;
        allocated_height = p_height;
        vs->texture_allocate(texture[CameraServer::FEED_RGBA_IMAGE], p_width, p_height, 0, p_format, p_texture_type,
                             VisualServer::TEXTURE_FLAGS_DEFAULT);
    }
    // Set even when the size matched and no allocation took place.
    data_type = p_data_type;
}

CameraFeed::CameraFeed() {
    CameraServer *camera_server = CameraServer::get_singleton();
    // Without a server (code that builds feeds before start-up made one) the first id.
    id = camera_server ? camera_server->find_free_id() : 1;
    VisualServer *vs = VisualServer::get_singleton();
    if (vs) {
        // Two creations fill the whole array, because the RGBA, YCbCr and Y names all mean index 0
        // and CbCr is index 1. Without a visual server the handles keep their default value.
        texture[CameraServer::FEED_RGBA_IMAGE] = vs->texture_create();
        texture[CameraServer::FEED_CBCR_IMAGE] = vs->texture_create();
    }
}

CameraFeed::~CameraFeed() {
    VisualServer *vs = VisualServer::get_singleton();
    // Textures can only be freed through the visual server, so nothing is left to do once it is
    // gone.
    if (!vs) {
        return;
    }
    for (int i = 0; i < CameraServer::FEED_IMAGES; i++) {
        // Skips handles that were never created, as in a feed built without a visual server.
        if (texture[i].is_valid()) {
            vs->free(texture[i]);
        }
    }
}
