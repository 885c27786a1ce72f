#ifndef VEXEL_VIDEO_STREAM_VXNATIVE_H
#define VEXEL_VIDEO_STREAM_VXNATIVE_H

// Video formats that native libraries decode: a file whose extension a registered decoder claims
// loads as a VideoStreamVXNative, and each of its playbacks drives one decoder instance, pulling
// its sound into the player's mix callback and its frames into a texture until the decoder's
// position has caught up with the playback clock. The engine decodes nothing itself.
//
// What a decoder answers is checked before use: a playback refuses a file whose frame size or
// channel count is unusable, a frame of the wrong byte size is skipped, counts of audio frames are
// kept within the buffer, and one update fetches a bounded number of frames.

#include "core/io/file_access.h"
#include "core/io/resource_loader.h"
#include "modules/vxnative/include/vexel_native_api.h"
#include "scene/resources/video_stream.h"

class VideoStreamPlaybackVXNative : public VideoStreamPlayback {
    VXCLASS(VideoStreamPlaybackVXNative, VideoStreamPlayback);

public:
    static constexpr int AUDIO_FRAMES = 1024; // frames of the audio buffer, and of one fetch
    static constexpr int MAX_CHANNELS = 8;
    static constexpr int MAX_FRAMES_PER_UPDATE = 64; // a decoder far behind the clock catches up over several updates

private:
    Ref<ImageTexture> texture;
    bool playing = false;
    bool paused = false;
    Vector2 texture_size;
    void *mix_user_data = nullptr;
    AudioMixCallback mix_callback = nullptr;
    int channel_count = -1; // -1 while no file is open
    float playback_time = 0;
    bool refresh_after_seek = false; // a seek went back: the next update fetches one frame at once
    int mix_rate = 0;
    float *audio_buffer = nullptr; // channel_count * AUDIO_FRAMES floats while a file with sound is open
    int audio_offset = 0; // first frame not yet taken by the mix callback; -1 when none waits
    int audio_pending = 0; // frames from audio_offset on not yet taken
    FileAccess *file = nullptr; // owned
    const vexel_videodecoder_interface *interface = nullptr;
    void *decoder_data = nullptr;

    void _mix_pending_audio();

protected:
    static void _bind_methods() {}

public:
    void set_interface(const vexel_videodecoder_interface *p_interface);
    // False when the decoder refuses the file or describes it unusably (reported).
    bool open_file(const String &p_file);
    void cleanup();
    void update_texture();

    void stop() override;
    void play() override;
    bool is_playing() const override { return playing; }
    void set_paused(bool p_paused) override { paused = p_paused; }
    bool is_paused() const override { return paused; }
    void set_loop(bool p_enable) override { (void)p_enable; }
    bool has_loop() const override { return false; }
    float get_length() const override;
    float get_playback_position() const override;
    void seek(float p_time) override;
    void set_audio_track(int p_idx) override;
    Ref<Texture> get_texture() const override;
    void update(float p_delta) override;
    void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override;
    int get_channels() const override;
    int get_mix_rate() const override;

    VideoStreamPlaybackVXNative();
    ~VideoStreamPlaybackVXNative() override;
};

class VideoStreamVXNative : public VideoStream {
    VXCLASS(VideoStreamVXNative, VideoStream);

    String file;
    int audio_track = 0;

protected:
    static void _bind_methods();

public:
    void set_file(const String &p_file) { file = p_file; }
    String get_file() const { return file; }
    void set_audio_track(int p_track) override { audio_track = p_track; }
    // Null when no decoder claims the file's extension or the decoder refuses the file.
    Ref<VideoStreamPlayback> instance_playback() override;
};

class ResourceFormatLoaderVideoStreamVXNative : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderVideoStreamVXNative, ResourceFormatLoader);

public:
    // Only proves that the file opens; whether a decoder takes it is decided per playback.
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

#endif // VEXEL_VIDEO_STREAM_VXNATIVE_H
