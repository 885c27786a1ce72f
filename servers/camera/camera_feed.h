#ifndef VEXEL_CAMERA_FEED_H
#define VEXEL_CAMERA_FEED_H

// CameraFeed: one camera's images as visual-server textures. Slot 0 holds an RGB image, an
// interleaved YCbCr image or the Y plane; slot 1 the CbCr plane. Only an active feed takes images;
// those given to an inactive feed are dropped silently. The id comes from the camera server at
// construction and never changes.

#include "core/image.h"
#include "core/math/transform_2d.h"
#include "core/object/reference.h"
#include "servers/camera_server.h"
#include "servers/visual_server.h"

class CameraFeed : public Reference {
    VXCLASS(CameraFeed, Reference);

public:
    enum FeedDataType : int {
        FEED_NOIMAGE = 0,   // no image yet
        FEED_RGB = 1,       // one RGB texture usable as is
        FEED_YCBCR = 2,     // one texture of interleaved YCbCr
        FEED_YCBCR_SEP = 3, // Y plane and CbCr plane apart
    };

    enum FeedPosition : int {
        FEED_UNSPECIFIED = 0,
        FEED_FRONT = 1,
        FEED_BACK = 2,
    };

private:
    RID texture[CameraServer::FEED_IMAGES];

    void _set_slot0_image(const Ref<Image> &p_image, FeedDataType p_data_type);

protected:
    int id = 0;
    int allocated_width = 0; // size slot 0 was last allocated with
    int allocated_height = 0;
    int allocated_cbcr_width = 0; // size slot 1 was last allocated with
    int allocated_cbcr_height = 0;
    String name = "???";
    FeedDataType data_type = FEED_RGB;
    FeedPosition position = FEED_UNSPECIFIED;
    Transform2D transform = Transform2D(1.0, 0.0, 0.0, -1.0, 0.0, 1.0); // flips the image vertically
    bool active = false;

    static void _bind_methods();

public:
    int get_id() const { return id; }
    bool is_active() const { return active; }
    // Turning on needs activate_device(); turning off calls deactivate_device().
    void set_active(bool p_is_active);
    String get_name() const { return name; }
    void set_name(const String &p_name) { name = p_name; }
    int get_allocated_width() const { return allocated_width; }
    int get_allocated_height() const { return allocated_height; }
    int get_allocated_cbcr_width() const { return allocated_cbcr_width; }
    int get_allocated_cbcr_height() const { return allocated_cbcr_height; }
    FeedPosition get_position() const { return position; }
    void set_position(FeedPosition p_position) { position = p_position; }
    Transform2D get_transform() const { return transform; }
    void set_transform(const Transform2D &p_transform) { transform = p_transform; }
    RID get_texture_rid(CameraServer::FeedImage p_which) const { return texture[p_which]; }
    FeedDataType get_data_type() const { return data_type; }

    void set_RGB_img(const Ref<Image> &p_rgb_img);
    void set_YCbCr_img(const Ref<Image> &p_ycbcr_img);
    // Each plane's texture is reallocated when that plane's size changes.
    void set_YCbCr_imgs(const Ref<Image> &p_y_img, const Ref<Image> &p_cbcr_img);
    // Allocates slot 0 when the size differs, whether or not the feed is active.
    void allocate_texture(int p_width, int p_height, Image::Format p_format, VisualServer::TextureType p_texture_type,
                          FeedDataType p_data_type);

    virtual bool activate_device() { return true; } // false when the device cannot be opened
    virtual void deactivate_device() {}

    CameraFeed();
    ~CameraFeed() override;
};

VARIANT_ENUM_CAST(CameraFeed::FeedDataType)
VARIANT_ENUM_CAST(CameraFeed::FeedPosition)

#endif // VEXEL_CAMERA_FEED_H
