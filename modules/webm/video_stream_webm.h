#ifndef VEXEL_VIDEO_STREAM_WEBM_H
#define VEXEL_VIDEO_STREAM_WEBM_H

// WebM files: VP8 or VP9 pictures with optional Vorbis or Opus sound. The playback keeps a small
// queue of compressed pictures read ahead of the clock, decodes every one (later pictures need
// them) but converts only the one due into its RGBA texture, and pushes the sound it decodes on
// the way into the receiver's mix callback. Everything runs inside the player's calls.

#include "core/io/resource_loader.h"
#include "scene/resources/video_stream.h"

class WebmFrameReader;
class WebmVideoDecoder;
class WebmAudioDecoder;
struct WebmPacket;

class VideoStreamPlaybackWebm : public VideoStreamPlayback {
    VXCLASS(VideoStreamPlaybackWebm, VideoStreamPlayback);

    String file_path;    // opened last; stop opens it again
    int audio_track = 0; // taken at the next open

    WebmFrameReader *frame_reader = nullptr;   // owned; null when no file is open
    WebmVideoDecoder *video_decoder = nullptr; // owned
    WebmAudioDecoder *audio_decoder = nullptr; // owned; null without usable sound

    WebmPacket **packet_queue = nullptr; // queue_capacity owned packets, reused; grows one at a time
    WebmPacket *audio_packet = nullptr;  // owned; only with an audio decoder
    int queued_packets = 0;              // pictures waiting at the front of packet_queue, oldest first
    int queue_capacity = 0;
    int decoded_frames = 0;  // sample frames in pcm_buffer from the last audio decode
    int pending_offset = -1; // first frame of pcm_buffer the receiver has not taken; -1: none

    AudioMixCallback mix_callback = nullptr;
    void *mix_userdata = nullptr;
    bool playing = false;
    bool paused = false;
    double delay_compensation = 0; // seconds
    double clock = 0;              // seconds accumulated by update since play
    double frame_time = 0;         // of the picture taken from the queue last

    PoolVector<uint8_t> frame_pixels; // RGBA8, width x height x 4
    Ref<ImageTexture> texture;        // the same object for the playback's whole life
    float *pcm_buffer = nullptr;      // owned: buffer samples x channels floats; null without sound

    void free_decoding_state();
    bool show_picture();

public:
    // Opens p_path for reading from its start; false (quietly) when it is no playable WebM file.
    bool open_file(const String &p_path);

    void stop() override;
    void play() override;
    bool is_playing() const override { return playing; }
    void set_paused(bool p_paused) override { paused = p_paused; }
    bool is_paused() const override { return paused; }
    void set_loop(bool) override {}
    bool has_loop() const override { return false; }
    float get_length() const override;
    float get_playback_position() const override { return float(frame_time); }
    void seek(float p_time) override;
    void set_audio_track(int p_idx) override { audio_track = p_idx; }
    Ref<Texture> get_texture() const override { return texture; }
    void update(float p_delta) override;
    void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override;
    int get_channels() const override;
    int get_mix_rate() const override;

    // For tests: what a script could not see otherwise.
    double get_clock() const { return clock; }
    double get_delay_compensation() const { return delay_compensation; }
    int get_queued_packets() const { return queued_packets; }
    int get_pending_offset() const { return pending_offset; }

    VideoStreamPlaybackWebm();
    ~VideoStreamPlaybackWebm() override;
};

class VideoStreamWebm : public VideoStream {
    VXCLASS(VideoStreamWebm, VideoStream);

    String file;
    int audio_track = 0; // given to every new playback

protected:
    static void _bind_methods();

public:
    virtual void set_file(const String &p_file) { file = p_file; }
    String get_file() const { return file; }
    void set_audio_track(int p_track) override { audio_track = p_track; }
    // An empty reference when the file cannot be played.
    Ref<VideoStreamPlayback> instance_playback() override;
};

class ResourceFormatLoaderWebm : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderWebm, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

#endif // VEXEL_VIDEO_STREAM_WEBM_H
