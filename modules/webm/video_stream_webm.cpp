#include "modules/webm/video_stream_webm.h"

#include <cstring>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "modules/webm/webm_decoders.h"
#include "modules/webm/webm_reader.h"
#include "scene/resources/yuv2rgb.h"

namespace {

constexpr int COLOUR_SPACE_SRGB = 7;

} // namespace

VideoStreamPlaybackWebm::VideoStreamPlaybackWebm() {
    texture.instance();
}

VideoStreamPlaybackWebm::~VideoStreamPlaybackWebm() {
    free_decoding_state();
}

bool VideoStreamPlaybackWebm::open_file(const String &p_path) {
    free_decoding_state(); // a second open replaces the first instead of leaking it
    file_path = p_path;
    frame_reader = memnew(WebmFrameReader(memnew(MkvReader(p_path)), 0, audio_track));
    if (frame_reader->is_open()) {
        const int threads = OS::get_singleton() ? OS::get_singleton()->get_processor_count() : 1;
        video_decoder = memnew(WebmVideoDecoder(frame_reader, threads));
    }
    if (!video_decoder || !video_decoder->is_open()) {
        free_decoding_state();
        return false;
    }
    // The size comes from the file: no picture larger than an image may be.
    const int64_t width = frame_reader->get_width();
    const int64_t height = frame_reader->get_height();
    if (width <= 0 || height <= 0 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT) {
        ERR_PRINT("WebM picture size " + itos(width) + "x" + itos(height) + " is out of range.");
        free_decoding_state();
        return false;
    }
    audio_decoder = memnew(WebmAudioDecoder(frame_reader));
    if (audio_decoder->is_open()) {
        audio_packet = memnew(WebmPacket);
        const size_t floats = size_t(audio_decoder->get_buffer_samples()) * size_t(frame_reader->get_channels());
        pcm_buffer = (float *)Memory::alloc_static(floats * sizeof(float));
        if (!pcm_buffer) {
            free_decoding_state();
            return false;
        }
    } else {
        memdelete(audio_decoder); // the picture plays without sound
        audio_decoder = nullptr;
    }
    if (frame_pixels.resize(int(width * height * 4)) != OK) {
        free_decoding_state();
        return false;
    }
    texture->create(int(width), int(height), Image::FORMAT_RGBA8, Texture::FLAG_FILTER | Texture::FLAG_VIDEO_SURFACE);
    return true;
}

void VideoStreamPlaybackWebm::free_decoding_state() {
    if (pcm_buffer) {
        Memory::free_static(pcm_buffer);
        pcm_buffer = nullptr;
    }
    if (audio_packet) {
        memdelete(audio_packet);
        audio_packet = nullptr;
    }
    if (packet_queue) {
        for (int i = 0; i < queue_capacity; i++) {
            memdelete(packet_queue[i]);
        }
        Memory::free_static(packet_queue);
        packet_queue = nullptr;
    }
    queue_capacity = 0;
    queued_packets = 0;
    if (video_decoder) {
        memdelete(video_decoder);
        video_decoder = nullptr;
    }
    if (audio_decoder) {
        memdelete(audio_decoder);
        audio_decoder = nullptr;
    }
    if (frame_reader) {
        memdelete(frame_reader);
        frame_reader = nullptr;
    }
}

void VideoStreamPlaybackWebm::stop() {
    if (playing) {
        free_decoding_state();
        open_file(file_path); // from the start again for the next play; a vanished file keeps none
        decoded_frames = 0;
        pending_offset = -1;
        frame_time = 0;
    }
    clock = 0;
    playing = false;
}

void VideoStreamPlaybackWebm::play() {
    stop();
    delay_compensation = double(int(GLOBAL_GET("audio/video_delay_compensation_ms"))) / 1000.0;
    playing = true;
}

float VideoStreamPlaybackWebm::get_length() const {
    return frame_reader ? float(frame_reader->get_length()) : 0.0f;
}

void VideoStreamPlaybackWebm::seek(float) {
    WARN_PRINT_ONCE("Seeking in Theora and WebM videos is not implemented yet (it's only supported for "
                    "VXNative-provided video streams).");
}

void VideoStreamPlaybackWebm::set_mix_callback(AudioMixCallback p_callback, void *p_userdata) {
    mix_callback = p_callback;
    mix_userdata = p_userdata;
}

int VideoStreamPlaybackWebm::get_channels() const {
    return audio_decoder ? frame_reader->get_channels() : 0;
}

int VideoStreamPlaybackWebm::get_mix_rate() const {
    return audio_decoder ? int(frame_reader->get_sample_rate()) : 0;
}

void VideoStreamPlaybackWebm::update(float p_delta) {
    if (!playing || paused || !video_decoder) {
        return;
    }
    clock += p_delta;
    if (frame_time > clock) {
        return; // the picture shown is still the one due
    }
    const int channels = frame_reader->get_channels();

    // Sound the receiver refused last time goes first; nothing newer is decoded before it.
    bool full = false;
    if (pending_offset >= 0 && mix_callback) {
        const int offered = decoded_frames - pending_offset;
        const int taken = mix_callback(mix_userdata, pcm_buffer + size_t(pending_offset) * size_t(channels), offered);
        if (taken >= offered) {
            pending_offset = -1;
        } else {
            pending_offset += MAX(taken, 0);
            full = true;
        }
    }

    // Read ahead: without sound until one picture waits; with sound until the newest picture
    // covers the clock, handing every sound packet on the way to the receiver.
    const bool has_sound = audio_decoder && mix_callback;
    // The compensation moves pictures against the sound; with no sound to follow it would only
    // drop them: each update takes one packet, and every packet would be earlier than the clock
    // plus a delay longer than the picture interval, so none would ever be shown.
    const double due = clock + (has_sound ? delay_compensation : 0.0);
    for (;;) {
        const bool enough_video = queued_packets > 0 && packet_queue[queued_packets - 1]->time >= due;
        if (!((has_sound && !full && !enough_video) || (!has_sound && queued_packets == 0))) {
            break;
        }
        if (has_sound && !full && audio_packet->is_valid()) {
            int frames = 0;
            const bool decoded = audio_decoder->decode_to_float(*audio_packet, pcm_buffer, &frames);
            decoded_frames = frames;
            if (decoded && frames > 0) {
                const int taken = mix_callback(mix_userdata, pcm_buffer, frames);
                if (taken < frames) {
                    pending_offset = MAX(taken, 0);
                    full = true;
                }
            }
        }
        if (queued_packets >= queue_capacity) {
            WebmPacket **video_frames_new =
                (WebmPacket **)Memory::realloc_static(packet_queue, sizeof(WebmPacket *) * size_t(queue_capacity + 1));
            ERR_FAIL_COND(!video_frames_new);
            packet_queue = video_frames_new;
            packet_queue[queue_capacity] = memnew(WebmPacket);
            queue_capacity++;
        }
        // Without an audio packet, sound frames are skipped by the reader.
        if (!frame_reader->read_frame(packet_queue[queued_packets], audio_packet)) {
            break;
        }
        if (packet_queue[queued_packets]->is_valid()) {
            queued_packets++;
        }
    }

    // Every queued packet up to the one due is decoded; only that one is converted and shown.
    bool shown = false;
    while (queued_packets > 0 && !shown) {
        WebmPacket *packet = packet_queue[0];
        if (video_decoder->decode(*packet) && packet->time >= due) {
            shown = show_picture();
        }
        frame_time = packet->time;
        queued_packets--;
        memmove(packet_queue, packet_queue + 1, sizeof(WebmPacket *) * size_t(queued_packets));
        packet_queue[queued_packets] = packet;
    }

    if (queued_packets == 0 && frame_reader->is_end_of_stream()) {
        stop();
    }
}

// Converts the picture of the packet decoded last into frame_pixels and hands it to the texture.
// False when it gave no picture, or one of another size or an unsupported layout.
bool VideoStreamPlaybackWebm::show_picture() {
    WebmVideoImage image;
    if (video_decoder->get_image(image) != WebmVideoDecoder::IMAGE_OK) {
        return false;
    }
    const int width = int(frame_reader->get_width());
    const int height = int(frame_reader->get_height());
    if (image.width != width || image.height != height) {
        return false;
    }
    {
        PoolVector<uint8_t>::Write write = frame_pixels.write();
        uint8_t *dst = write.ptr();
        const int dst_stride = width * 4;
        if (image.chroma_shift_x == 0 && image.chroma_shift_y == 0 && image.colour_space == COLOUR_SPACE_SRGB) {
            // sRGB pictures hold G, B and R in the Y, U and V planes.
            for (int y = 0; y < height; y++) {
                const uint8_t *g = image.planes[0] + ptrdiff_t(y) * image.strides[0];
                const uint8_t *b = image.planes[1] + ptrdiff_t(y) * image.strides[1];
                const uint8_t *r = image.planes[2] + ptrdiff_t(y) * image.strides[2];
                uint8_t *row = dst + ptrdiff_t(y) * dst_stride;
                for (int x = 0; x < width; x++) {
                    row[x * 4 + 0] = r[x];
                    row[x * 4 + 1] = g[x];
                    row[x * 4 + 2] = b[x];
                    row[x * 4 + 3] = 255;
                }
            }
        } else if (image.chroma_shift_x == 1 && image.chroma_shift_y == 1) {
            yuv420_2_rgb8888(dst, image.planes[0], image.planes[1], image.planes[2], width, height, image.strides[0],
                             image.strides[1], dst_stride);
        } else if (image.chroma_shift_x == 1 && image.chroma_shift_y == 0) {
            yuv422_2_rgb8888(dst, image.planes[0], image.planes[1], image.planes[2], width, height, image.strides[0],
                             image.strides[1], dst_stride);
        } else if (image.chroma_shift_x == 0 && image.chroma_shift_y == 0) {
            yuv444_2_rgb8888(dst, image.planes[0], image.planes[1], image.planes[2], width, height, image.strides[0],
                             image.strides[1], dst_stride);
        } else {
            return false;
        }
    }
    Ref<Image> picture;
    picture.instance();
    picture->create(width, height, false, Image::FORMAT_RGBA8, frame_pixels);
    texture->set_data(picture);
    return true;
}

// -- The stream and its loader --------------------------------------------------------------------

Ref<VideoStreamPlayback> VideoStreamWebm::instance_playback() {
    Ref<VideoStreamPlaybackWebm> playback;
    playback.instance();
    playback->set_audio_track(audio_track);
    if (!playback->open_file(file)) {
        return Ref<VideoStreamPlayback>();
    }
    return playback;
}

void VideoStreamWebm::_bind_methods() {
    ClassDB::bind_method("set_file", &VideoStreamWebm::set_file);
    ClassDB::bind_method("get_file", &VideoStreamWebm::get_file);
    ClassDB::add_property("VideoStreamWebm",
                          PropertyInfo(Variant::STRING, "file", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "set_file", "get_file");
}

Ref<Resource> ResourceFormatLoaderWebm::load(const String &p_path, const String &, Error *r_error) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    if (!f) {
        if (r_error) {
            *r_error = ERR_CANT_OPEN;
        }
        return Ref<Resource>();
    }
    Ref<VideoStreamWebm> stream;
    stream.instance();
    stream->set_file(p_path); // the content is examined only when a playback opens it
    if (r_error) {
        *r_error = OK;
    }
    return stream;
}

void ResourceFormatLoaderWebm::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("webm");
}

bool ResourceFormatLoaderWebm::handles_type(const String &p_type) const {
    return ClassDB::is_parent_class(p_type, "VideoStream");
}

String ResourceFormatLoaderWebm::get_resource_type(const String &p_path) const {
    return p_path.get_extension().to_lower() == "webm" ? "VideoStreamWebm" : "";
}
