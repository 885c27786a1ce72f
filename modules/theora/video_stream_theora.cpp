/*
 * Plays an Ogg file by pulling it through one chain: blocks go into the sync state, pages come out
 * and are sorted into two stream states, and their packets feed the decoders. Opening a file reads
 * the codec headers and builds the decoders; update then advances the clock and pulls data until
 * the picture due and its sound are reached or the file ends. Stopping a running playback closes
 * everything and opens the same path again, which is how it gets back to the start. The stream
 * resource holds only a path and a sound track, which it passes to each new playback.
 */
#include "modules/theora/video_stream_theora.h"

#include <cstdio>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "scene/resources/yuv2rgb.h"

namespace {

constexpr int BLOCK_SIZE = 4096;
// Counted in floats, not in frames: 2048 frames fit in stereo, 682 with six channels (4092
// floats).
constexpr int AUDIO_BUFFER_FLOATS = 4096;

} // namespace

VideoStreamPlaybackTheora::VideoStreamPlaybackTheora() {
    // Made once here, so get_texture gives out the same object before and after a file opens.
    // set_file and write_frame use it without a null test.
    texture.instance();
}

VideoStreamPlaybackTheora::~VideoStreamPlaybackTheora() {
    close_stream();
}

// Adds at most one block to the sync state. Callers take a result of 0 as the end of the file.
int VideoStreamPlaybackTheora::read_block() {
    char *buffer = ogg_sync_buffer(&sync_state, BLOCK_SIZE);
    const int bytes = int(file_access->get_buffer(reinterpret_cast<uint8_t *>(buffer), BLOCK_SIZE));
    // A read can fill less than the buffer holds, so the library needs the real count or it would
    // parse stale bytes.
    ogg_sync_wrote(&sync_state, bytes);
    return bytes;
}

// A stream state takes only pages of its own serial number.
void VideoStreamPlaybackTheora::demux_page() {
    // A stream state is set up only once its header count is above 0, so the count is tested
    // before the state is touched.
    if (video_headers > 0) {
        ogg_stream_pagein(&theora_stream_state, &page);
        // Set as soon as the last page goes in, while packets may still be waiting in the stream
        // state.
        if (theora_stream_state.e_o_s) {
            video_ended = true;
        }
    }
    if (audio_headers > 0) {
        ogg_stream_pagein(&vorbis_stream_state, &page);
        if (vorbis_stream_state.e_o_s) {
            audio_ended = true;
        }
    }
}

// Stops at the first result that is not a page: too little data, or bytes skipped to find the next
// page start. After a skip, a page may still be buffered, and the next call gets it.
int VideoStreamPlaybackTheora::queue_pages() {
    int pages = 0;
    while (ogg_sync_pageout(&sync_state, &page) > 0) {
        demux_page();
        pages++;
    }
    return pages;
}

void VideoStreamPlaybackTheora::set_file(const String &p_file) {
    // A running playback has to be closed first, which clears the flag tested here.
    ERR_FAIL_COND(playing);
    file_path = p_file;
    if (file_access) {
        close_stream();
    }
    file_access = FileAccess::open(p_file, FileAccess::READ);
    ERR_FAIL_COND_MSG(!file_access, "Cannot open file '" + p_file + "'.");

    // An open file and these initialised structures go together: close_stream clears them whenever
    // file_access is set.
    ogg_sync_init(&sync_state);
    th_info_init(&theora_info);
    th_comment_init(&theora_comment);
    vorbis_info_init(&vorbis_info_data);
    vorbis_comment_init(&vorbis_comment_data);
    // Allocated by th_decode_headerin and owned by this function, so each exit after the start
    // pages has to free it.
    th_setup_info *setup = nullptr;
    int audio_to_skip = audio_track;

    // The stream-start pages: pick the first Theora stream and the audio_track-th Vorbis stream.
    bool headers_started = true;
    // Ogg puts the start pages of all streams ahead of other pages, so the first page without that
    // mark ends the scan.
    while (headers_started) {
        if (read_block() == 0) {
            break;
        }
        while (ogg_sync_pageout(&sync_state, &page) > 0) {
            if (!ogg_page_bos(&page)) {
                // This page has already left the sync state. It must be queued now, or its
                // packets, which may be headers, would be lost.
                demux_page();
                headers_started = false;
                break;
            }
            // A stream state is bound to one serial number, so each start page gets its own. It is
            // either taken over by a member or cleared below.
            ogg_stream_state trial;
            ogg_stream_init(&trial, ogg_page_serialno(&page));
            ogg_stream_pagein(&trial, &page);
            ogg_packet packet;
            ogg_stream_packetout(&trial, &packet);
            // A negative result means this is no Theora header, and the same packet is then tried
            // as Vorbis. Once a picture stream is chosen, its count keeps a later one from
            // replacing it.
            if (!video_headers && th_decode_headerin(&theora_info, &theora_comment, &setup, &packet) >= 0) {
                // The member takes over the buffers that trial points to. Clearing trial here
                // would free them under the member.
                memcpy(&theora_stream_state, &trial, sizeof(trial));
                video_headers = 1;
            } else if (!audio_headers && vorbis_synthesis_headerin(&vorbis_info_data, &vorbis_comment_data, &packet) >= 0) {
                if (audio_to_skip > 0) {
                    // The skipped track's header has already filled the info and comment, so both
                    // are made new for the next candidate. With audio_track 1, the first Vorbis
                    // stream ends here and the second is kept.
                    ogg_stream_clear(&trial);
                    vorbis_info_clear(&vorbis_info_data);
                    vorbis_comment_clear(&vorbis_comment_data);
                    vorbis_info_init(&vorbis_info_data);
                    vorbis_comment_init(&vorbis_comment_data);
                    audio_to_skip--;
                } else {
                    memcpy(&vorbis_stream_state, &trial, sizeof(trial));
                    audio_headers = 1;
                }
            } else {
                ogg_stream_clear(&trial);
            }
        }
    }

    // The remaining header packets of the chosen streams.
    while ((video_headers && video_headers < 3) || (audio_headers && audio_headers < 3)) {
        ogg_packet packet;
        while (video_headers && video_headers < 3) {
            const int ret = ogg_stream_packetout(&theora_stream_state, &packet);
            // 0 means no whole packet is queued yet; a negative value means a gap in the stream.
            if (ret == 0) {
                break;
            }
            // Only a result of exactly 0 (a picture packet where a header belongs) is corrupt; an
            // invalid later header is counted like a valid one.
            if (ret < 0 || th_decode_headerin(&theora_info, &theora_comment, &setup, &packet) == 0) {
                fprintf(stderr, "Error parsing Theora stream headers; corrupt stream?\n");
                if (setup) {
                    th_setup_free(setup);
                }
                close_stream();
                return;
            }
            video_headers++;
        }
        while (audio_headers && audio_headers < 3) {
            int ret = ogg_stream_packetout(&vorbis_stream_state, &packet);
            if (ret == 0) {
                break;
            }
            if (ret < 0 || vorbis_synthesis_headerin(&vorbis_info_data, &vorbis_comment_data, &packet) != 0) {
                fprintf(stderr, "Error parsing Vorbis stream headers; corrupt stream?\n");
                if (setup) {
                    th_setup_free(setup);
                }
                close_stream();
                return;
            }
            audio_headers++;
        }
        if ((!video_headers || video_headers >= 3) && (!audio_headers || audio_headers >= 3)) {
            break; // all in: a file that ends right after its headers is not cut inside them
        }
        // Buffered pages go first; a new block is read only when no page can be cut from what is
        // there.
        if (ogg_sync_pageout(&sync_state, &page) > 0) {
            demux_page();
        } else if (read_block() == 0) {
            fprintf(stderr, "End of file while searching for codec headers.\n");
            if (setup) {
                th_setup_free(setup);
            }
            close_stream();
            return;
        }
    }

    if (video_headers) {
        // The result is null when the library cannot decode with these parameters, so later uses
        // test the pointer first.
        theora_decoder = th_decode_alloc(&theora_info, setup);
        pixel_format = theora_info.pixel_fmt;
        if (pixel_format != TH_PF_420 && pixel_format != TH_PF_422 && pixel_format != TH_PF_444) {
            printf(" video\n  (UNKNOWN Chroma sampling!)\n");
        }
        if (theora_decoder) {
            // Level 0 turns the decoder's post-processing off.
            int pp_level = 0;
            th_decode_ctl(theora_decoder, TH_DECCTL_SET_PPLEVEL, &pp_level, sizeof(pp_level));
        }
        const int x = theora_info.pic_x;
        const int y = theora_info.pic_y;
        // The left edge is rounded down and the right edge up to even values. With x 3 and
        // frame_width 16 the edges are 2 and 20, so the width is 18; write_frame then converts
        // only the 16 columns the plane has.
        const int width = int((x + theora_info.frame_width + 1) & ~1u) - (x & ~1);
        const int height = int((y + theora_info.frame_height + 1) & ~1u) - (y & ~1);
        // The size comes from the file: no picture larger than an image may be.
        if (width <= 0 || height <= 0 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT) {
            ERR_PRINT("Theora picture size " + itos(width) + "x" + itos(height) + " is out of range.");
            if (setup) {
                th_setup_free(setup);
            }
            close_stream();
            return;
        }
        frame_size = Size2i(width, height);
        texture->create(frame_size.x, frame_size.y, Image::FORMAT_RGBA8,
                        Texture::FLAG_FILTER | Texture::FLAG_VIDEO_SURFACE);
    } else {
        th_info_clear(&theora_info);
        th_comment_clear(&theora_comment);
    }
    if (setup) {
        th_setup_free(setup);
    }
    if (audio_headers) {
        // The block is built on the DSP state, so that comes first. The DSP state goes on using
        // vorbis_info_data, which must stay alive as long as it does.
        vorbis_synthesis_init(&vorbis_dsp, &vorbis_info_data);
        vorbis_block_init(&vorbis_dsp, &vorbis_block_data);
        vorbis_decoding = true;
    } else {
        vorbis_info_clear(&vorbis_info_data);
        vorbis_comment_clear(&vorbis_comment_data);
    }
    clock = 0;
    playing = false;
    // close_stream leaves this count alone, so it restarts here. update compares it with picture
    // times, which start again with the file.
    audio_frames_sent = 0;
}

void VideoStreamPlaybackTheora::close_stream() {
    // With no file open the library structures may never have been initialised, so none is
    // touched. A second call in a row ends here too.
    if (!file_access) {
        return;
    }
    if (audio_headers) {
        ogg_stream_clear(&vorbis_stream_state);
        audio_headers = 0;
    }
    // Only once set up: a file whose picture headers fail after its sound headers were all read
    // never had these made.
    if (vorbis_decoding) {
        // The block goes before the DSP state it was built on, and vorbis_info is cleared after
        // both.
        vorbis_block_clear(&vorbis_block_data);
        vorbis_dsp_clear(&vorbis_dsp);
        vorbis_decoding = false;
    }
    if (video_headers) {
        ogg_stream_clear(&theora_stream_state);
        video_headers = 0;
    }
    if (theora_decoder) {
        th_decode_free(theora_decoder);
        theora_decoder = nullptr;
    }
    // Set up on every open whatever streams the file has, and safe to clear twice: a file that
    // fails before its streams are chosen must not keep them.
    vorbis_comment_clear(&vorbis_comment_data);
    vorbis_info_clear(&vorbis_info_data);
    th_comment_clear(&theora_comment);
    th_info_clear(&theora_info);
    ogg_sync_clear(&sync_state);
    // Without this, a reopened file would show nothing new until the clock had reached the old
    // picture time.
    frame_time = 0;
    video_ended = false;
    audio_ended = false;
    file_access.reset();
    playing = false;
}

void VideoStreamPlaybackTheora::stop() {
    if (playing) {
        // This also clears playing; with the flag still set, set_file would refuse to open the
        // file.
        close_stream();
        set_file(file_path); // reopened at its start for the next play
    }
    playing = false;
    clock = 0;
}

// Playing again during playback is a restart: stop reopens the file and clears the flag, so the
// flag is set only afterwards.
void VideoStreamPlaybackTheora::play() {
    if (playing) {
        stop();
    } else {
        clock = 0;
    }
    playing = true;
    // Read anew at each play and turned from milliseconds into seconds: a setting of 100 gives
    // 0.1, and each picture then falls due 0.1 s later on the clock.
    delay_compensation = double(int(GLOBAL_GET("audio/video_delay_compensation_ms"))) / 1000.0;
}

// Leaves the clock and the file position as they are.
void VideoStreamPlaybackTheora::seek(float) {
    WARN_PRINT_ONCE("Seeking in Theora and WebM videos is not implemented yet (it's only supported for "
                    "VXNative-provided video streams).");
}

void VideoStreamPlaybackTheora::set_mix_callback(AudioMixCallback p_callback, void *p_userdata) {
    mix_callback = p_callback;
    mix_userdata = p_userdata;
}

// The Vorbis info is cleared when no sound stream is chosen, so it is read only with a header
// count above 0. get_mix_rate does the same.
int VideoStreamPlaybackTheora::get_channels() const {
    return audio_headers ? vorbis_info_data.channels : 0;
}

int VideoStreamPlaybackTheora::get_mix_rate() const {
    return audio_headers ? int(vorbis_info_data.rate) : 0;
}

// Hands the decoded frames on in chunks of at most 4096 floats; frames the receiver refuses stay
// with the decoder and are offered again first.
void VideoStreamPlaybackTheora::hand_on_audio(bool &r_receiver_full) {
    float **pcm = nullptr;
    // The decoder holds one array per channel; the copy below interleaves them, frame by frame,
    // for the receiver.
    const int available = vorbis_synthesis_pcmout(&vorbis_dsp, &pcm);
    const int channels = vorbis_info_data.channels;
    const int chunk_frames = AUDIO_BUFFER_FLOATS / channels;
    float buffer[AUDIO_BUFFER_FLOATS];
    int left = available;
    int offset = 0;
    while (left > 0) {
        const int frames = MIN(chunk_frames, left);
        for (int f = 0; f < frames; f++) {
            for (int c = 0; c < channels; c++) {
                buffer[f * channels + c] = pcm[c][offset + f];
            }
        }
        if (mix_callback) {
            // The receiver returns the frames it took, and fewer than offered means it is full.
            // With 3000 stereo frames ready, taking 2048 and then 500 of the other 952 leaves 452.
            const int taken = mix_callback(mix_userdata, buffer, frames);
            left -= taken;
            offset += taken;
            if (taken != frames) {
                r_receiver_full = true;
                break;
            }
        } else {
            left -= frames; // dropped as if it had been heard
            offset += frames;
        }
    }
    // Releases only what was taken, 2548 frames in that example, so the rest come out of the next
    // vorbis_synthesis_pcmout.
    vorbis_synthesis_read(&vorbis_dsp, available - left);
    audio_frames_sent += available - left;
}

void VideoStreamPlaybackTheora::update(float p_delta) {
    if (!file_access || !playing || paused) {
        return;
    }
    clock += p_delta;
    const float now = float(clock - delay_compensation);
    if (frame_time > now) {
        return; // the frame shown is still the one due
    }
    bool frame_done = false;
    // A file without sound counts as done from the start; otherwise the loop would wait for sound
    // that cannot come.
    bool audio_done = audio_headers == 0;
    while (!frame_done || (!audio_done && !audio_ended)) {
        if (audio_headers) {
            bool receiver_full = false;
            while (!audio_done) {
                float **pcm = nullptr;
                // Frames already decoded, including those refused earlier, are handed on before
                // another packet is decoded.
                if (vorbis_synthesis_pcmout(&vorbis_dsp, &pcm) > 0) {
                    hand_on_audio(receiver_full);
                } else {
                    ogg_packet packet;
                    if (ogg_stream_packetout(&vorbis_stream_state, &packet) <= 0) {
                        break; // more pages are needed
                    }
                    // A packet that fails to decode is passed over, and the loop goes on with the
                    // next one.
                    if (vorbis_synthesis(&vorbis_block_data, &packet) == 0) {
                        vorbis_synthesis_blockin(&vorbis_dsp, &vorbis_block_data);
                    }
                }
                // Sound is done once it has passed the last decoded picture: at 48000 Hz and a
                // frame_time of 0.5, more than 24000 frames must have been sent.
                audio_done = float(audio_frames_sent) / float(vorbis_info_data.rate) > frame_time;
                if (receiver_full) {
                    break;
                }
            }
        }
        bool no_video_packet = false;
        while (video_headers && !frame_done) {
            ogg_packet packet;
            if (ogg_stream_packetout(&theora_stream_state, &packet) <= 0) {
                no_video_packet = true;
                break;
            }
            // Ogg gives a granule position only to the last packet that ends on a page and -1 to
            // the others, for which the decoder counts on by itself.
            if (packet.granulepos >= 0 && theora_decoder) {
                th_decode_ctl(theora_decoder, TH_DECCTL_SET_GRANPOS, &packet.granulepos, sizeof(packet.granulepos));
            }
            ogg_int64_t granule = 0;
            // A repeat of the previous picture is a frame of the video too: it keeps the picture
            // shown, and its time moves the playback on like any other.
            const int decoded = theora_decoder ? th_decode_packetin(theora_decoder, &packet, &granule) : -1;
            if (decoded == 0 || decoded == TH_DUPFRAME) {
                frame_time = th_granule_time(theora_decoder, granule);
                // With now at 0.10, pictures at 0.04 and 0.08 are passed over and the one at 0.12
                // ends the search.
                if (frame_time >= now) {
                    frame_done = true;
                }
            }
        }
        // The end flag alone is not enough: pictures queued before it still have their turn, so
        // the packets must have run out as well.
        if (no_video_packet && video_ended) {
            stop();
            return;
        }
        if (!frame_done || !audio_done) {
            // The file gives nothing more (cut short, no end-of-stream page, or no picture stream
            // at all): end with the picture in hand, or stop when none can come.
            const int bytes = read_block();
            // Reading 0 bytes alone does not end it, since buffered data may still give pages
            // after a skipped stretch.
            if (queue_pages() == 0 && bytes == 0) {
                if (!frame_done) {
                    stop();
                    return;
                }
                break;
            }
        }
    }
    // Both stops above return before this point, because they free the decoder that the picture is
    // read from.
    write_frame();
}

void VideoStreamPlaybackTheora::write_frame() {
    if (!theora_decoder) {
        return;
    }
    th_ycbcr_buffer planes;
    // The planes belong to the decoder, so they are converted here, before another packet is
    // decoded.
    th_decode_ycbcr_out(theora_decoder, planes);
    const int width = frame_size.x;
    const int height = frame_size.y;
    // The picture size comes from the file's header: never read past the decoded planes.
    const int convert_width = MIN(width, planes[0].width);
    const int convert_height = MIN(height, planes[0].height);
    // Sized for the whole texture even where the planes are smaller, because rows are width * 4
    // bytes apart and the image is made at full size.
    if (frame_pixels.resize(width * height * 4) != OK) {
        return;
    }
    {
        // The enclosing block ends this write access before frame_pixels is handed to the image.
        PoolVector<uint8_t>::Write w = frame_pixels.write();
        uint8_t *dst = w.ptr();
        switch (pixel_format) {
            case TH_PF_444:
                yuv444_2_rgb8888(dst, planes[0].data, planes[1].data, planes[2].data, convert_width, convert_height, planes[0].stride,
                                 planes[1].stride, width * 4);
                break;
            case TH_PF_422:
                yuv422_2_rgb8888(dst, planes[0].data, planes[1].data, planes[2].data, convert_width, convert_height, planes[0].stride,
                                 planes[1].stride, width * 4);
                break;
            case TH_PF_420:
                yuv420_2_rgb8888(dst, planes[0].data, planes[1].data, planes[2].data, convert_width, convert_height, planes[0].stride,
                                 planes[1].stride, width * 4);
                break;
            default:
                break; // the reserved layout converts nothing
        }
    }
    Ref<Image> image;
    image.instance();
    image->create(width, height, false, Image::FORMAT_RGBA8, frame_pixels);
    texture->set_data(image);
}

// -- The stream and its loader --------------------------------------------------------------------

Ref<VideoStreamPlayback> VideoStreamTheora::instance_playback() {
    Ref<VideoStreamPlaybackTheora> playback;
    playback.instance();
    // The track goes first because set_file picks the sound stream while opening the file. If the
    // open fails, the playback is still returned, with nothing open.
    playback->set_audio_track(audio_track);
    playback->set_file(file);
    return playback;
}

void VideoStreamTheora::_bind_methods() {
    ClassDB::bind_method("set_file", &VideoStreamTheora::set_file);
    ClassDB::bind_method("get_file", &VideoStreamTheora::get_file);
    ClassDB::add_property("VideoStreamTheora",
                          PropertyInfo(Variant::STRING, "file", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "set_file", "get_file");
}

Ref<Resource> ResourceFormatLoaderTheora::load(const String &p_path, const String &, Error *r_error) {
    // Opened only to learn whether the path can be read; nothing is read through f.
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    if (!f) {
        if (r_error) {
            *r_error = ERR_CANT_OPEN;
        }
        return Ref<Resource>();
    }
    Ref<VideoStreamTheora> stream;
    stream.instance();
    stream->set_file(p_path); // the content is examined only when a playback opens it
    if (r_error) {
        *r_error = OK;
    }
    return stream;
}

void ResourceFormatLoaderTheora::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("ogv");
}

bool ResourceFormatLoaderTheora::handles_type(const String &p_type) const {
    return ClassDB::is_parent_class(p_type, "VideoStream");
}

String ResourceFormatLoaderTheora::get_resource_type(const String &p_path) const {
    // The extension is lowered first, so "OGV" is accepted as well. The file itself is not looked
    // at.
    return p_path.get_extension().to_lower() == "ogv" ? "VideoStreamTheora" : "";
}
