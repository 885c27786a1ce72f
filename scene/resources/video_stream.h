#ifndef VEXEL_VIDEO_STREAM_H
#define VEXEL_VIDEO_STREAM_H

// The two faces every video format offers the video player: a stream resource that makes playbacks,
// and a playback with a clock, a texture holding the frame due, and a push channel for its sound.
// Every stream saves as "VideoStream", so streams of different formats stand in for one another in
// a saved scene.

#include "core/io/resource.h"
#include "scene/resources/texture.h"

// Receives interleaved float samples, get_channels() a frame; answers how many frames it took (fewer
// than offered: full for now, and the rest is offered again before newer sound).
typedef int (*AudioMixCallback)(void *p_udata, const float *p_data, int p_frames);

class VideoStreamPlayback : public Resource {
    VXCLASS(VideoStreamPlayback, Resource);

public:
    virtual void stop() = 0;
    virtual void play() = 0;
    virtual bool is_playing() const = 0;
    virtual void set_paused(bool p_paused) = 0;
    virtual bool is_paused() const = 0;
    virtual void set_loop(bool p_enable) = 0;
    virtual bool has_loop() const = 0;
    virtual float get_length() const = 0;
    virtual float get_playback_position() const = 0;
    virtual void seek(float p_time) = 0;
    virtual void set_audio_track(int p_idx) = 0;
    virtual Ref<Texture> get_texture() const = 0;
    virtual void update(float p_delta) = 0;
    virtual void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) = 0;
    virtual int get_channels() const = 0;
    virtual int get_mix_rate() const = 0;
};

class VideoStream : public Resource {
    VXCLASS(VideoStream, Resource);

public:
    virtual void set_audio_track(int p_track) = 0;
    virtual Ref<VideoStreamPlayback> instance_playback() = 0;
    String get_save_class() const override { return "VideoStream"; }
};

#endif // VEXEL_VIDEO_STREAM_H
