#ifndef VEXEL_VIDEO_STREAM_THEORA_H
#define VEXEL_VIDEO_STREAM_THEORA_H

// Ogg files ("ogv") with a Theora picture stream and optional Vorbis sound. The playback reads the
// file in 4 KiB blocks through FileAccess, cuts it into pages with libogg, decodes pictures with
// libtheora and sound with libvorbis, all inside the caller's update: no reading thread. Only the
// picture due is converted to RGBA; late ones are decoded (later pictures need them) and dropped.

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "core/io/file_access.h"
#include "core/io/resource_loader.h"
#include "scene/resources/video_stream.h"

class VideoStreamPlaybackTheora : public VideoStreamPlayback {
    VXCLASS(VideoStreamPlaybackTheora, VideoStreamPlayback);

    PoolVector<uint8_t> frame_pixels; // the shown frame as RGBA, reused from frame to frame
    FileAccessRef file_access;        // null when nothing is open
    String file_path;
    int audio_frames_sent = 0; // handed to the receiver (or dropped without one) since the file opened
    Size2i frame_size;
    bool video_ended = false; // the selected stream's last page is in its stream state
    bool audio_ended = false;

    ogg_sync_state sync_state;
    ogg_page page;
    ogg_stream_state vorbis_stream_state;
    ogg_stream_state theora_stream_state;
    th_info theora_info;
    th_comment theora_comment;
    th_dec_ctx *theora_decoder = nullptr;
    vorbis_info vorbis_info_data;
    vorbis_dsp_state vorbis_dsp;
    vorbis_block vorbis_block_data;
    vorbis_comment vorbis_comment_data;

    int pixel_format = 0; // 0: 4:2:0, 1: reserved, 2: 4:2:2, 3: 4:4:4
    double frame_time = 0; // of the last decoded picture
    int video_headers = 0; // 0: no such stream; else header packets taken (3: all)
    int audio_headers = 0;
    bool vorbis_decoding = false; // the DSP state and block are set up
    bool playing = false;
    double clock = 0;
    double delay_compensation = 0;
    Ref<ImageTexture> texture;
    AudioMixCallback mix_callback = nullptr;
    void *mix_userdata = nullptr;
    bool paused = false;
    int audio_track = 0;

    int read_block();
    void demux_page();
    int queue_pages();
    void write_frame();
    void hand_on_audio(bool &r_receiver_full);

public:
    void stop() override;
    void play() override;
    bool is_playing() const override { return playing; }
    void set_paused(bool p_paused) override { paused = p_paused; }
    bool is_paused() const override { return paused; }
    void set_loop(bool) override {}
    bool has_loop() const override { return false; }
    float get_length() const override { return 0; }
    float get_playback_position() const override { return float(clock - delay_compensation); }
    void seek(float p_time) override;
    void set_audio_track(int p_idx) override { audio_track = p_idx; }
    Ref<Texture> get_texture() const override { return texture; }
    void update(float p_delta) override;
    void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override;
    int get_channels() const override;
    int get_mix_rate() const override;

    void set_file(const String &p_file);
    void close_stream();

    // For tests: what a script could not see otherwise.
    int get_audio_frames_sent() const { return audio_frames_sent; }
    double get_frame_time() const { return frame_time; }

    VideoStreamPlaybackTheora();
    ~VideoStreamPlaybackTheora() override;
};

class VideoStreamTheora : public VideoStream {
    VXCLASS(VideoStreamTheora, VideoStream);

    String file;
    int audio_track = 0;

protected:
    static void _bind_methods();

public:
    void set_file(const String &p_file) { file = p_file; }
    String get_file() const { return file; }
    void set_audio_track(int p_track) override { audio_track = p_track; }
    Ref<VideoStreamPlayback> instance_playback() override;
};

class ResourceFormatLoaderTheora : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderTheora, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

#endif // VEXEL_VIDEO_STREAM_THEORA_H
