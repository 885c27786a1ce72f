/*
 * Keeps the list of camera feeds and signals when one enters or leaves. A feed asks find_free_id
 * for its id while being constructed, but joins the list only through add_feed; from then on the
 * list holds a reference to it until remove_feed or the server's destruction. Lookup goes by id or
 * by position, and positions shift down when an earlier feed is removed.
 */
#include "servers/camera_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "servers/camera/camera_feed.h"

CameraServer *CameraServer::singleton = nullptr;

void CameraServer::_bind_methods() {
    const StringName server = get_class_static();
    ClassDB::bind_method("get_feed", &CameraServer::get_feed);
    ClassDB::bind_method("get_feed_count", &CameraServer::get_feed_count);
    // Scripts call list_feeds under the name "feeds".
    ClassDB::bind_method("feeds", &CameraServer::list_feeds);
    ClassDB::bind_method("add_feed", &CameraServer::add_feed);
    ClassDB::bind_method("remove_feed", &CameraServer::remove_feed);

    ClassDB::add_signal(server, MethodInfo("camera_feed_added", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(server, MethodInfo("camera_feed_removed", PropertyInfo(Variant::INT, "id")));

    ClassDB::bind_integer_constant(server, "FeedImage", "FEED_RGBA_IMAGE", FEED_RGBA_IMAGE);
    ClassDB::bind_integer_constant(server, "FeedImage", "FEED_YCBCR_IMAGE", FEED_YCBCR_IMAGE);
    ClassDB::bind_integer_constant(server, "FeedImage", "FEED_Y_IMAGE", FEED_Y_IMAGE);
    ClassDB::bind_integer_constant(server, "FeedImage", "FEED_CBCR_IMAGE", FEED_CBCR_IMAGE);
}

int CameraServer::find_free_id() const {
    // Tries ids upwards from 1: with 1, 2 and 4 listed the result is 3, with an empty list it is
    // 1. The search ends because n feeds can occupy at most n ids.
    int id = 1;
    for (;;) {
        bool taken = false;
        for (int i = 0; i < feeds.size() && !taken; i++) {
            taken = feeds[i]->get_id() == id;
        }
        if (!taken) {
            return id;
        }
        id++;
    }
}

Ref<CameraFeed> CameraServer::find_feed_by_id(int p_id) const {
    for (int i = 0; i < feeds.size(); i++) {
        if (feeds[i]->get_id() == p_id) {
            return feeds[i];
        }
    }
    return Ref<CameraFeed>();
}

void CameraServer::add_feed(const Ref<CameraFeed> &p_feed) {
    // Keeps null out of the list, which the loops here rely on when they call get_id on each
    // entry.
    ERR_FAIL_COND(p_feed.is_null());
    // Listed before the signal goes out, so a handler can already find the feed by the id it
    // receives.
    feeds.push_back(p_feed);
    (void)emit_signal("camera_feed_added", p_feed->get_id());
}

void CameraServer::remove_feed(const Ref<CameraFeed> &p_feed) {
    for (int i = 0; i < feeds.size(); i++) {
        if (feeds[i] != p_feed) {
            continue;
        }
        // Read before the removal, since p_feed may refer to the very list entry that is about to
        // go.
        const int feed_id = p_feed->get_id();
        feeds.remove(i);
        (void)emit_signal("camera_feed_removed", feed_id);
        return;
    }
}

Ref<CameraFeed> CameraServer::get_feed(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, feeds.size(), Ref<CameraFeed>());
    return feeds[p_index];
}

Array CameraServer::list_feeds() const {
    // Built afresh on each call; resizing or reordering the result leaves the server's list
    // unchanged.
    Array return_feeds;
    (void)return_feeds.resize(feeds.size());
    for (int i = 0; i < feeds.size(); i++) {
        return_feeds[i] = Variant(static_cast<Object *>(feeds[i].ptr()));
    }
    return return_feeds;
}

CameraServer::CameraServer() {
    // One server per process: a second one must not take over the singleton the engine uses.
    ERR_FAIL_COND_MSG(singleton, "A CameraServer exists already; this one is not the singleton.");
    singleton = this;
}

CameraServer::~CameraServer() {
    feeds.clear();
    // A second server that was refused the singleton also ends here and must not clear the pointer
    // to the live one.
    if (singleton == this) {
        singleton = nullptr;
    }
}
