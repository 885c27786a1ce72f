/*
 * Plays a video stream inside a control. set_stream creates the playback and sizes the sound ring,
 * play switches on internal processing, and the internal step then advances the playback by the
 * time elapsed, during which decoded sound is pushed into the ring. While the node is in the tree,
 * the audio server's mixing thread drains that ring into the bus, and the draw notification paints
 * the playback's texture. Swapping the stream, rebuilding the ring and flushing it take the server
 * lock because the mixing thread uses the same objects. play needs a stream set beforehand and a
 * node inside the tree.
 */
#include "scene/gui/video_player.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "scene/audio/audio_stream_player.h"
#include "servers/audio_server.h"

VideoPlayer::VideoPlayer() {}

VideoPlayer::~VideoPlayer() {
    resampler.clear();
}

// -- Audio: the playback's delivery and the server's mix ----------------------------------------------

// Main thread, inside the playback's update. Frames beyond the ring's free space are refused (the
// playback offers them again); without a ring nothing is taken.
int VideoPlayer::_audio_mix_callback(void *p_udata, const float *p_data, int p_frames) {
    ERR_FAIL_NULL_V(p_udata, 0);
    ERR_FAIL_NULL_V(p_data, 0);
    VideoPlayer *player = static_cast<VideoPlayer *>(p_udata);
    AudioRBResampler &ring = player->resampler;
    if (!ring.is_ready() || p_frames <= 0) {
        return 0;
    }
    // Takes the smaller of the free space and the offer: with 300 frames free and 512 offered, 300
    // are copied and 300 is returned, which tells the playback that 212 are still its own.
    const int accepted = MIN(ring.get_writer_space(), p_frames);
    if (accepted <= 0) {
        return 0;
    }
    // A frame is one float per channel, so 300 stereo frames are 300 * 2 * 4 = 2400 bytes. The
    // ring's channel count must match the playback's, or the length read from p_data is wrong.
    memcpy(ring.get_write_buffer(), p_data, sizeof(float) * size_t(accepted) * size_t(ring.get_channel_count()));
    // Advances the ring only after the samples are in place, so the mixing thread does not count
    // frames that are still being copied.
    ring.write(accepted);
    return accepted;
}

// The server calls back with a plain function and a pointer; the pointer registered on entering
// the tree is the player itself.
void VideoPlayer::_mix_audios(void *p_self) {
    ERR_FAIL_NULL(p_self);
    static_cast<VideoPlayer *>(p_self)->_mix_audio();
}

// Mixing thread, under the server lock.
void VideoPlayer::_mix_audio() {
    // A stopped or paused playback leaves the ring untouched, so paused sound is still there on
    // resume.
    if (stream.is_null() || playback.is_null() || !playback->is_playing() || playback->is_paused()) {
        return;
    }
    const int frames = mix_buffer.size();
    AudioFrame *buffer = mix_buffer.ptrw();
    // Gives a slow decoder time to fill the ring instead of mixing a short period at once. With
    // wait_limit 2, two short periods in a row are skipped (wait_count goes 0, 1, 2) and the third
    // mixes whatever is ready and starts the count again.
    if (resampler.get_ready_frames() >= frames || wait_count >= wait_limit) {
        wait_count = 0;
        if (!resampler.mix(buffer, frames)) {
            return;
        }
    } else {
        wait_count++;
        return;
    }

    AudioServer *server = AudioServer::get_singleton();
    const int pairs = server->get_channel_count();
    if (pairs == 1) {
        AudioFrame *target = server->thread_get_channel_mix_buffer(bus_index, 0);
        ERR_FAIL_COND(!target);
        for (int j = 0; j < frames; j++) {
            // Adds rather than assigns: the bus buffer is shared with other sound sources in the
            // same period.
            target[j] += buffer[j] * volume;
        }
        return;
    }
    // All target buffers are fetched before any is written, so a missing one abandons the period
    // without leaving some pairs mixed and others not. At most four pairs are served; with two,
    // only targets[0] and targets[1] are filled, and the loop below stops at the same bound.
    AudioFrame *targets[4] = {};
    for (int k = 0; k < pairs && k < 4; k++) {
        targets[k] = server->thread_get_channel_mix_buffer(bus_index, k);
        ERR_FAIL_COND(!targets[k]);
    }
    for (int j = 0; j < frames; j++) {
        const AudioFrame frame = buffer[j] * volume;
        for (int k = 0; k < pairs && k < 4; k++) {
            targets[k][j] += frame;
        }
    }
}

// -- Stream and transport -----------------------------------------------------------------------------

void VideoPlayer::set_stream(const Ref<VideoStream> &p_stream) {
    // Must come first: it acts on the old playback and empties the ring of its sound, which is no
    // longer possible once playback is replaced below.
    stop();

    AudioServer *server = AudioServer::get_singleton();
    if (server) {
        // The mixing thread writes into mix_buffer and dereferences stream and playback, so all
        // three change under one lock.
        server->lock();
        (void)mix_buffer.resize(int(server->get_mix_buffer_frames()));
    }
    stream = p_stream;
    if (stream.is_valid()) {
        // The track is handed over before the playback is made from the stream, which is why a
        // later set_audio_track does not reach a playback that already exists.
        stream->set_audio_track(audio_track);
        playback = stream->instance_playback();
    } else {
        playback = Ref<VideoStreamPlayback>();
    }
    if (server) {
        server->unlock();
    }

    if (playback.is_null()) {
        frame_texture = Ref<ImageTexture>();
        if (server) {
            server->lock();
        }
        resampler.clear();
        if (server) {
            server->unlock();
        }
    } else {
        // A looping playback would not stop at its end, and the internal step emits "finished"
        // only when it sees the playback stop.
        playback->set_loop(false);
        // The pause state belongs to the player and outlives a stream change, so a new playback
        // has to be told about it.
        playback->set_paused(paused);
        const Ref<Texture> texture = playback->get_texture();
        ImageTexture *image_texture = Object::cast_to<ImageTexture>(texture.ptr());
        // With any other texture type frame_texture stays null: nothing is drawn and the minimum
        // size is zero, though get_video_texture still returns the playback's texture.
        frame_texture = image_texture ? Ref<ImageTexture>(image_texture) : Ref<ImageTexture>();
        const int channels = playback->get_channels();
        if (server) {
            server->lock();
        }
        // Zero channels means a silent video: the ring is cleared and no delivery callback is
        // installed.
        if (channels > 0) {
            const int target_rate = server ? truncate_to<int>(server->get_mix_rate()) : 0;
            // A refused count must not leave the last stream's ring: its frames have another
            // width, and the delivery would read past the new playback's samples.
            if (resampler.setup(channels, playback->get_mix_rate(), target_rate, buffering_msec, 0) != OK) {
                resampler.clear();
            }
        } else {
            resampler.clear();
        }
        if (server) {
            server->unlock();
        }
        if (channels > 0) {
            // Installed after the ring is set up, so the first delivery already finds its final
            // size and channel count.
            playback->set_mix_callback(_audio_mix_callback, this);
        }
    }

    update();
    if (!expand) {
        minimum_size_changed();
    }
}

void VideoPlayer::play() {
    // Reported as an error here, while stop returns quietly outside the tree, because set_stream
    // calls stop whether or not the node has entered it.
    ERR_FAIL_COND(!is_inside_tree());
    if (playback.is_null()) {
        return;
    }
    // Stopping first sends a video that is already running through a full restart. A pause is not
    // lifted: with paused set, the internal step returns before updating.
    playback->stop();
    playback->play();
    set_process_internal(true);
    last_audio_time = 0;
}

void VideoPlayer::stop() {
    if (!is_inside_tree() || playback.is_null()) {
        return;
    }
    playback->stop();
    // Under the lock: a mix still running must not see the positions move under it.
    AudioServer *server = AudioServer::get_singleton();
    if (server) {
        server->lock();
    }
    resampler.flush();
    if (server) {
        server->unlock();
    }
    // No more steps run after this, so a manual stop does not emit "finished" from the internal
    // step.
    set_process_internal(false);
    last_audio_time = 0;
}

bool VideoPlayer::is_playing() const {
    return playback.is_valid() && playback->is_playing();
}

void VideoPlayer::set_paused(bool p_paused) {
    // Kept even without a playback; set_stream passes it to the next one.
    paused = p_paused;
    if (playback.is_valid()) {
        playback->set_paused(p_paused);
        set_process_internal(!p_paused);
    }
    // Forgets the clock so that the pause is not counted as playing time: after ten paused seconds
    // the next delta would otherwise be ten seconds and the video would jump.
    last_audio_time = 0;
}

void VideoPlayer::set_volume_db(float p_db) {
    // 0 dB gives 1.0 and -6 dB about 0.5. -79.5 is stored as exact silence and reads back as -80,
    // since zero has no finite value in decibels.
    volume = p_db < -79 ? 0.0f : audio_db_to_linear(p_db);
}

float VideoPlayer::get_volume_db() const {
    return volume == 0 ? -80.0f : audio_linear_to_db(volume);
}

String VideoPlayer::get_stream_name() const {
    return stream.is_null() ? String("<No Stream>") : stream->get_name();
}

void VideoPlayer::set_stream_position(float p_position) {
    if (playback.is_valid()) {
        playback->seek(p_position);
    }
}

float VideoPlayer::get_stream_position() const {
    return playback.is_valid() ? playback->get_playback_position() : 0.0f;
}

void VideoPlayer::set_expand(bool p_expand) {
    expand = p_expand;
    update();
    minimum_size_changed();
}

void VideoPlayer::set_bus(const StringName &p_bus) {
    audio_player::set_bus(bus, p_bus);
}

StringName VideoPlayer::get_bus() const {
    return audio_player::get_bus(bus);
}

Ref<Texture> VideoPlayer::get_video_texture() const {
    return playback.is_valid() ? playback->get_texture() : Ref<Texture>();
}

Size2 VideoPlayer::get_minimum_size() const {
    if (!expand && frame_texture.is_valid()) {
        // Without expand the control may not be smaller than the video frame, which is why
        // set_stream and set_expand announce a minimum size change.
        return frame_texture->get_size();
    }
    return Size2();
}

void VideoPlayer::_validate_property(PropertyInfo &r_property) const {
    audio_player::validate_bus_property(r_property);
}

void VideoPlayer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            if (AudioServer *server = AudioServer::get_singleton()) {
                // Registered before autoplay starts the video, and removed on exit with the same
                // function and pointer, so the server does not keep calling a node that has left
                // the tree.
                server->add_mix_callback(_mix_audios, this);
            }
            if (stream.is_valid() && autoplay) {
                play();
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            if (AudioServer *server = AudioServer::get_singleton()) {
                server->remove_mix_callback(_mix_audios, this);
            }
            break;
        case NOTIFICATION_INTERNAL_PROCESS: {
            if (const AudioServer *server = AudioServer::get_singleton()) {
                // The name is looked up here so that the mixing thread only reads an index. It
                // happens before the early return below, so the index also follows bus changes
                // while nothing is playing, as long as internal processing is on.
                bus_index = server->thread_bus_index_by_name(bus);
            }
            if (stream.is_null() || paused || playback.is_null() || !playback->is_playing()) {
                return;
            }
            const double now = double(OS::get_singleton()->get_ticks_usec()) / 1000000.0;
            if (last_audio_time == 0) {
                last_audio_time = now; // the first step after play, pause or stop only starts the clock
                return;
            }
            // Steps at 12.50 s and 12.48 s give a delta of 0.02 s. Using the engine clock keeps
            // the video at real speed when steps come irregularly.
            const double delta = now - last_audio_time;
            last_audio_time = now;
            if (delta == 0) {
                return;
            }
            playback->update(float(delta)); // pushes sound through the delivery callback
            // The playback was playing when this step began, so it ended during the update. The
            // next step returns at the check above, which keeps the signal to one per run.
            if (!playback->is_playing()) {
                (void)emit_signal("finished");
            }
        } break;
        case NOTIFICATION_DRAW: {
            // A texture without a width has no picture to show yet.
            if (frame_texture.is_null() || frame_texture->get_width() == 0) {
                return;
            }
            const Size2 size = expand ? get_size() : Size2(frame_texture->get_size());
            draw_texture_rect(frame_texture, Rect2(Point2(), size), false, Color(1, 1, 1), false, Ref<Texture>());
        } break;
        default:
            break;
    }
}

void VideoPlayer::_bind_methods() {
    ClassDB::bind_method("set_stream", &VideoPlayer::set_stream);
    ClassDB::bind_method("get_stream", &VideoPlayer::get_stream);
    ClassDB::bind_method("play", &VideoPlayer::play);
    ClassDB::bind_method("stop", &VideoPlayer::stop);
    ClassDB::bind_method("is_playing", &VideoPlayer::is_playing);
    ClassDB::bind_method("set_paused", &VideoPlayer::set_paused);
    ClassDB::bind_method("is_paused", &VideoPlayer::is_paused);
    ClassDB::bind_method("set_volume", &VideoPlayer::set_volume);
    ClassDB::bind_method("get_volume", &VideoPlayer::get_volume);
    ClassDB::bind_method("set_volume_db", &VideoPlayer::set_volume_db);
    ClassDB::bind_method("get_volume_db", &VideoPlayer::get_volume_db);
    ClassDB::bind_method("set_audio_track", &VideoPlayer::set_audio_track);
    ClassDB::bind_method("get_audio_track", &VideoPlayer::get_audio_track);
    ClassDB::bind_method("get_stream_name", &VideoPlayer::get_stream_name);
    ClassDB::bind_method("set_stream_position", &VideoPlayer::set_stream_position);
    ClassDB::bind_method("get_stream_position", &VideoPlayer::get_stream_position);
    ClassDB::bind_method("set_autoplay", &VideoPlayer::set_autoplay);
    ClassDB::bind_method("has_autoplay", &VideoPlayer::has_autoplay);
    ClassDB::bind_method("set_expand", &VideoPlayer::set_expand);
    ClassDB::bind_method("has_expand", &VideoPlayer::has_expand);
    ClassDB::bind_method("set_buffering_msec", &VideoPlayer::set_buffering_msec);
    ClassDB::bind_method("get_buffering_msec", &VideoPlayer::get_buffering_msec);
    ClassDB::bind_method("set_bus", &VideoPlayer::set_bus);
    ClassDB::bind_method("get_bus", &VideoPlayer::get_bus);
    ClassDB::bind_method("get_video_texture", &VideoPlayer::get_video_texture);

    ClassDB::add_signal("VideoPlayer", MethodInfo("finished"));

    // The setters and getters below are found by the names bound above, so renaming a method means
    // changing both places.
    const StringName cls = "VideoPlayer";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "audio_track", PROPERTY_HINT_RANGE, "0,128,1"),
                          "set_audio_track", "get_audio_track");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "VideoStream"),
                          "set_stream", "get_stream");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"),
                          "set_volume_db", "get_volume_db");
    // Linear view of the same field that volume_db sets; writing either one changes what the other
    // reads.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume", PROPERTY_HINT_EXP_RANGE, "0,15,0.01", 0),
                          "set_volume", "get_volume");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "has_autoplay");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "paused"), "set_paused", "is_paused");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "has_expand");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "buffering_msec", PROPERTY_HINT_RANGE, "10,1000"),
                          "set_buffering_msec", "get_buffering_msec");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "stream_position", PROPERTY_HINT_RANGE, "0,1280000,0.1", 0),
                          "set_stream_position", "get_stream_position");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bus", PROPERTY_HINT_ENUM, ""), "set_bus", "get_bus");
}
