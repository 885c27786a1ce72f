#include "modules/vxnative/videodecoder/video_stream_vxnative.h"

#include "core/error/error_macros.h"
#include "core/image.h"
#include "core/object/class_db.h"
#include "core/templates/set.h"
#include "modules/vxnative/vexel_api.h"
#include "modules/vxnative/vexel_api_records.h"

#include <cmath>
#include <cstring>

// -- Playback -------------------------------------------------------------------------------------

VideoStreamPlaybackVXNative::VideoStreamPlaybackVXNative() { texture = Ref<ImageTexture>(memnew(ImageTexture)); }

VideoStreamPlaybackVXNative::~VideoStreamPlaybackVXNative() { cleanup(); }

void VideoStreamPlaybackVXNative::set_interface(const vexel_videodecoder_interface *p_interface) {
    ERR_FAIL_COND(p_interface == nullptr);
    if (interface) {
        cleanup();
    }
    interface = p_interface;
    decoder_data = interface->create_instance_data((vexel_object *)this);
}

bool VideoStreamPlaybackVXNative::open_file(const String &p_file) {
    ERR_FAIL_COND_V(interface == nullptr, false);
    file = FileAccess::open(p_file, FileAccess::READ).release(); // a null handle still goes to the decoder
    if (!interface->open_file(decoder_data, file)) {
        return false;
    }
    const int channels = interface->get_channels(decoder_data);
    const int rate = interface->get_mix_rate(decoder_data);
    const vexel_vector2 size_record = interface->get_frame_size(decoder_data);
    Vector2 size;
    memcpy(&size, &size_record, sizeof(size));

    // Frames are width x height x 4 bytes and the audio buffer channels x 1024 floats: a size the
    // engine cannot make an image of, or a channel count no mixer has, is not played.
    ERR_FAIL_COND_V_MSG(!std::isfinite(size.x) || !std::isfinite(size.y) || size.x < 1 || size.y < 1 ||
                            size.x > Image::MAX_WIDTH || size.y > Image::MAX_HEIGHT,
                        false, "The video decoder reports an unusable frame size " + String(size) + ".");
    ERR_FAIL_COND_V_MSG(channels > MAX_CHANNELS, false,
                        "The video decoder reports " + itos(channels) + " audio channels; at most " +
                            itos(MAX_CHANNELS) + " are played.");
    channel_count = channels;
    mix_rate = rate;
    texture_size = size;
    if (channel_count > 0) {
        audio_buffer = memnew_arr(float, channel_count * AUDIO_FRAMES);
        memset(audio_buffer, 0, sizeof(float) * channel_count * AUDIO_FRAMES);
    }
    audio_offset = -1;
    audio_pending = 0;
    texture->create((int)texture_size.x, (int)texture_size.y, Image::FORMAT_RGBA8,
                    Texture::FLAG_FILTER | Texture::FLAG_VIDEO_SURFACE);
    return true;
}

void VideoStreamPlaybackVXNative::cleanup() {
    if (decoder_data) {
        interface->free_instance_data(decoder_data);
    }
    if (audio_buffer) {
        memdelete_arr(audio_buffer);
    }
    if (file) {
        file->close();
        memdelete(file);
        file = nullptr;
    }
    audio_buffer = nullptr;
    channel_count = -1;
    playback_time = 0;
    interface = nullptr;
    decoder_data = nullptr;
}

void VideoStreamPlaybackVXNative::play() {
    stop();
    playing = true;
}

void VideoStreamPlaybackVXNative::stop() {
    if (playing) {
        seek(0);
    }
    playing = false;
}

float VideoStreamPlaybackVXNative::get_length() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_length(decoder_data);
}

float VideoStreamPlaybackVXNative::get_playback_position() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_playback_position(decoder_data);
}

void VideoStreamPlaybackVXNative::seek(float p_time) {
    ERR_FAIL_COND(interface == nullptr);
    interface->seek(decoder_data, p_time);
    if (p_time < playback_time) {
        refresh_after_seek = true;
    }
    playback_time = p_time;
    if (audio_buffer) {
        memset(audio_buffer, 0, sizeof(float) * channel_count * AUDIO_FRAMES);
    }
    audio_offset = -1;
    audio_pending = 0;
}

void VideoStreamPlaybackVXNative::set_audio_track(int p_idx) {
    ERR_FAIL_COND(interface == nullptr);
    interface->set_audio_track(decoder_data, p_idx);
}

Ref<Texture> VideoStreamPlaybackVXNative::get_texture() const { return texture; }

void VideoStreamPlaybackVXNative::set_mix_callback(AudioMixCallback p_callback, void *p_userdata) {
    mix_callback = p_callback;
    mix_user_data = p_userdata;
}

int VideoStreamPlaybackVXNative::get_channels() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return channel_count >= 0 ? channel_count : 0;
}

int VideoStreamPlaybackVXNative::get_mix_rate() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return mix_rate;
}

void VideoStreamPlaybackVXNative::_mix_pending_audio() {
    // Counts from the decoder and the callback stay within what the buffer holds.
    if (audio_offset >= 0) {
        const int taken = mix_callback(mix_user_data, audio_buffer + audio_offset * channel_count, audio_pending);
        const int accepted = CLAMP(taken, 0, audio_pending);
        if (accepted == audio_pending) {
            audio_offset = -1;
        } else {
            audio_pending -= accepted;
            audio_offset += accepted;
        }
    }
    if (audio_offset < 0) {
        const int decoded = interface->get_audio_frames(decoder_data, audio_buffer, AUDIO_FRAMES);
        audio_pending = CLAMP(decoded, 0, AUDIO_FRAMES);
        const int taken = mix_callback(mix_user_data, audio_buffer, audio_pending);
        const int accepted = CLAMP(taken, 0, audio_pending);
        if (accepted == audio_pending) {
            audio_offset = -1;
        } else {
            audio_offset = accepted;
            audio_pending -= accepted;
        }
    }
}

void VideoStreamPlaybackVXNative::update(float p_delta) {
    if (!playing || paused || !file) {
        return;
    }
    playback_time += p_delta;
    ERR_FAIL_COND(interface == nullptr);
    interface->update(decoder_data, p_delta);

    if (mix_callback && channel_count > 0) {
        _mix_pending_audio();
    }
    if (refresh_after_seek) {
        update_texture();
        refresh_after_seek = false;
    }
    // Each frame taken must move the decoder's position on; one that stands still, or a clock far
    // ahead, ends the catch-up for this update.
    float last_position = 0;
    for (int fetched = 0; playing; fetched++) {
        const float position = interface->get_playback_position(decoder_data);
        if (!(position < playback_time)) {
            break;
        }
        if (fetched > 0 && !(position > last_position)) {
            ERR_PRINT("The video decoder's position does not advance: no more frames this update.");
            break;
        }
        if (fetched >= MAX_FRAMES_PER_UPDATE) {
            break;
        }
        last_position = position;
        update_texture();
    }
}

void VideoStreamPlaybackVXNative::update_texture() {
    const vexel_pool_byte_array *frame = interface->get_video_frame(decoder_data);
    if (!frame) {
        playing = false;
        return;
    }
    const PoolByteArray &pixels = vexel_api_value<PoolByteArray>(frame);
    const int width = (int)texture_size.x;
    const int height = (int)texture_size.y;
    ERR_FAIL_COND_MSG(pixels.size() != width * height * 4,
                      "The video decoder gave a frame of " + itos(pixels.size()) + " bytes; " + itos(width) + "x" +
                          itos(height) + " needs " + itos(width * height * 4) + ".");
    Ref<Image> image(memnew(Image(width, height, false, Image::FORMAT_RGBA8, pixels)));
    texture->set_data(image);
}

// -- Stream ---------------------------------------------------------------------------------------

void VideoStreamVXNative::_bind_methods() {
    ClassDB::bind_method("set_file", &VideoStreamVXNative::set_file);
    ClassDB::bind_method("get_file", &VideoStreamVXNative::get_file);
    ClassDB::add_property("VideoStreamVXNative",
                          PropertyInfo(Variant::STRING, "file", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "set_file", "get_file");
}

Ref<VideoStreamPlayback> VideoStreamVXNative::instance_playback() {
    Ref<VideoStreamPlaybackVXNative> playback(memnew(VideoStreamPlaybackVXNative));
    const int decoder = VexelVideoDecoders::find_decoder(file.get_extension().to_lower());
    if (decoder < 0) {
        return Ref<VideoStreamPlayback>();
    }
    playback->set_interface(VexelVideoDecoders::get_decoder_interface(decoder));
    playback->set_audio_track(audio_track);
    if (!playback->open_file(file)) {
        return Ref<VideoStreamPlayback>();
    }
    return playback;
}

// -- Loader ---------------------------------------------------------------------------------------

Ref<Resource> ResourceFormatLoaderVideoStreamVXNative::load(const String &p_path, const String &p_original_path,
                                                            Error *r_error) {
    (void)p_original_path;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    if (!f) {
        if (r_error) {
            *r_error = ERR_CANT_OPEN;
        }
        return Ref<Resource>();
    }
    f.reset();
    Ref<VideoStreamVXNative> stream(memnew(VideoStreamVXNative));
    stream->set_file(p_path);
    if (r_error) {
        *r_error = OK;
    }
    return stream;
}

void ResourceFormatLoaderVideoStreamVXNative::get_recognized_extensions(List<String> *p_extensions) const {
    // Every extension a decoder holds, once, in string order.
    Set<String> extensions;
    for (int i = 0; i < VexelVideoDecoders::get_decoder_count(); i++) {
        const vexel_videodecoder_interface *decoder = VexelVideoDecoders::get_decoder_interface(i);
        int32_t count = 0;
        const char **list = decoder ? decoder->get_extension_list(&count) : nullptr;
        for (int32_t j = 0; list && j < count; j++) {
            if (VexelVideoDecoders::find_decoder(String(list[j])) >= 0) {
                extensions.insert(String(list[j]));
            }
        }
    }
    for (const Set<String>::Element *e = extensions.front(); e; e = e->next()) {
        p_extensions->push_back(e->get());
    }
}

bool ResourceFormatLoaderVideoStreamVXNative::handles_type(const String &p_type) const {
    return ClassDB::is_parent_class(p_type, "VideoStream");
}

String ResourceFormatLoaderVideoStreamVXNative::get_resource_type(const String &p_path) const {
    return VexelVideoDecoders::find_decoder(p_path.get_extension().to_lower()) >= 0 ? String("VideoStreamVXNative")
                                                                                    : String();
}
