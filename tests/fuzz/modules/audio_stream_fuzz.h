#ifndef VEXEL_TESTS_FUZZ_AUDIO_STREAM_FUZZ_H
#define VEXEL_TESTS_FUZZ_AUDIO_STREAM_FUZZ_H

// The set-up the audio stream fuzz targets share: the core, project settings and an audio server
// over a driver without a thread (the target mixes by itself), reports silenced. Playbacks are
// driven through start, mix, seek and a loop, the way a player drives them.

#include <cstring>

#include "servers/audio/audio_stream.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/test_utils/audio_test_driver.h"

inline AudioTestRig *fuzz_audio_rig = nullptr;

inline bool fuzz_set_up_audio() {
    fuzz_set_up_core();
    fuzz_audio_rig = new AudioTestRig;
    atexit([]() { delete fuzz_audio_rig; }); // before the core goes (exit runs these in reverse)
    return true;
}

// The input as a byte array, as a stream's "data" property receives it.
inline PoolVector<uint8_t> fuzz_pool_bytes(const uint8_t *p_data, size_t p_size) {
    PoolVector<uint8_t> bytes;
    if (p_size == 0 || bytes.resize(int(p_size)) != OK) {
        return bytes;
    }
    PoolVector<uint8_t>::Write w = bytes.write();
    memcpy(w.ptr(), p_data, p_size);
    return bytes;
}

// Plays a playback of the stream from the start and from a later point, as a looping stream too;
// every output frame must be a number.
inline void fuzz_play(AudioStream *p_stream, bool p_loop_on, void (*p_set_loop)(AudioStream *, bool)) {
    Ref<AudioStreamPlayback> playback = p_stream->instance_playback();
    if (playback.is_null()) {
        return;
    }
    static AudioFrame out[2048];
    playback->start(0.0f);
    playback->mix(out, 1.0f, 2048);
    playback->seek(p_stream->get_length() * 0.5f);
    playback->mix(out, 1.7f, 1024);
    (void)playback->get_playback_position();
    if (p_loop_on && p_set_loop) {
        p_set_loop(p_stream, true);
        playback->start(p_stream->get_length() * 0.9f);
        playback->mix(out, 4.0f, 2048);
        (void)playback->get_loop_count();
    }
    for (const AudioFrame &frame : out) {
        if (frame.l != frame.l || frame.r != frame.r) {
            abort(); // a NaN reached the mix
        }
    }
    playback->stop();
}

#endif // VEXEL_TESTS_FUZZ_AUDIO_STREAM_FUZZ_H
