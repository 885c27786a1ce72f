#ifndef VEXEL_VIDEO_PLAYER_H
#define VEXEL_VIDEO_PLAYER_H

// VideoPlayer: a control that plays a VideoStream. Its internal processing advances the playback by
// the wall-clock time between steps and shows the playback's frame texture; "finished" goes out in
// the step in which the playback stops playing.
//
// Sound travels in two hops. The playback, inside update() on the main thread, pushes decoded
// frames into the player's AudioRBResampler through the delivery callback; the audio server's
// mixing thread calls the mix callback once per period, which resamples them to the server's rate
// and adds them, scaled by `volume`, into every speaker pair of the bus. The ring is the only thing
// the two threads share without the server lock; set_stream swaps the playback and rebuilds the
// ring under that lock, so a mix never sees a half-built one.

#include "scene/gui/control.h"
#include "scene/resources/video_stream.h"
#include "servers/audio/audio_rb_resampler.h"

class VideoPlayer : public Control {
    VXCLASS(VideoPlayer, Control);

    Ref<VideoStreamPlayback> playback; // null without a stream, or when the stream made none
    Ref<VideoStream> stream;
    Ref<ImageTexture> frame_texture; // the playback's texture when it is an ImageTexture

    AudioRBResampler resampler;
    Vector<AudioFrame> mix_buffer; // one mix period, sized by set_stream
    int wait_count = 0;            // periods skipped in a row for want of ready frames
    int wait_limit = 2;            // skipped periods before what is ready is mixed anyway

    bool paused = false;
    bool autoplay = false;
    float volume = 1.0f; // linear
    double last_audio_time = 0; // seconds of the engine clock at the last update; 0: not yet
    bool expand = true;
    int buffering_msec = 500; // ring length at the next set_stream
    int audio_track = 0;      // applied at the next set_stream
    int bus_index = 0;        // of `bus`, refreshed every internal step; read by the mix
    StringName bus;

    static int _audio_mix_callback(void *p_udata, const float *p_data, int p_frames);
    static void _mix_audios(void *p_self);
    void _mix_audio();

protected:
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    Size2 get_minimum_size() const override;

    void set_stream(const Ref<VideoStream> &p_stream);
    Ref<VideoStream> get_stream() const { return stream; }

    void play();
    void stop();
    bool is_playing() const;
    void set_paused(bool p_paused);
    bool is_paused() const { return paused; }

    void set_volume(float p_volume) { volume = p_volume; }
    float get_volume() const { return volume; }
    // Below -79 dB the volume is 0; 0 reads back as -80 dB.
    void set_volume_db(float p_db);
    float get_volume_db() const;

    void set_audio_track(int p_track) { audio_track = p_track; }
    int get_audio_track() const { return audio_track; }
    // The stream resource's name, or "<No Stream>".
    String get_stream_name() const;
    void set_stream_position(float p_position);
    float get_stream_position() const;

    void set_autoplay(bool p_enable) { autoplay = p_enable; }
    bool has_autoplay() const { return autoplay; }
    void set_expand(bool p_expand);
    bool has_expand() const { return expand; }
    void set_buffering_msec(int p_msec) { buffering_msec = p_msec; }
    int get_buffering_msec() const { return buffering_msec; }
    void set_bus(const StringName &p_bus);
    // The stored name while a bus has it, otherwise "Master".
    StringName get_bus() const;
    Ref<Texture> get_video_texture() const;

    // For tests: the ring between the playback and the mix.
    const AudioRBResampler &get_resampler() const { return resampler; }

    VideoPlayer();
    ~VideoPlayer() override;
};

#endif // VEXEL_VIDEO_PLAYER_H
