#ifndef VEXEL_CAMERA_SERVER_H
#define VEXEL_CAMERA_SERVER_H

// CameraServer: the registry of camera feeds. The headless build has no camera driver: the server
// starts empty and feeds come from scripts (or engine code) through add_feed. A camera texture finds
// its feed by id. Main thread only, no lock.
//
// One server per process: start-up makes it; a second one is refused the singleton.

#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"

class CameraFeed;

class CameraServer : public Object {
    VXCLASS(CameraServer, Object);

public:
    // Texture slots of a feed: the first three name slot 0.
    enum FeedImage : int {
        FEED_RGBA_IMAGE = 0,
        FEED_YCBCR_IMAGE = 0,
        FEED_Y_IMAGE = 0,
        FEED_CBCR_IMAGE = 1,
        FEED_IMAGES = 2
    };

private:
    static CameraServer *singleton; // the live server; null while there is none

    Vector<Ref<CameraFeed>> feeds; // in the order added

protected:
    static void _bind_methods();

public:
    static CameraServer *get_singleton() { return singleton; }

    // The smallest positive id no listed feed carries; ids of feeds that left are free again.
    int find_free_id() const;
    Ref<CameraFeed> find_feed_by_id(int p_id) const; // empty, silently, for an unknown id

    // Appends and emits "camera_feed_added" with the feed's id.
    void add_feed(const Ref<CameraFeed> &p_feed);
    // Removes the first entry that is this feed and emits "camera_feed_removed"; silent when absent.
    void remove_feed(const Ref<CameraFeed> &p_feed);

    Ref<CameraFeed> get_feed(int p_index) const;
    int get_feed_count() const { return feeds.size(); }
    Array list_feeds() const;

    // Becomes the singleton unless one exists already (reported).
    CameraServer();
    ~CameraServer() override;
};

VARIANT_ENUM_CAST(CameraServer::FeedImage)

#endif // VEXEL_CAMERA_SERVER_H
