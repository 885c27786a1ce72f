/*
 * Holds the shared parts of audio streams: reference-counted sample data, the resampler under
 * block-based playbacks, and the microphone and random-pitch streams. A resampled playback
 * supplies source frames block by block through _mix_internal(), and mix() interpolates them to
 * the server's rate; start() has to prime the buffer before the first mix. The microphone feeds
 * that path from the driver's capture ring, while random pitch wraps another stream's playback and
 * scales its rate. Both streams keep raw pointers to their playbacks, which hold a reference to
 * the stream and remove themselves when destroyed.
 */
#include "servers/audio/audio_stream.h"

#include <cmath>
#include <cstring>

#include "core/config/project_settings.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "servers/audio_server.h"

// Returns an empty share, with no block, for a size of 0, a missing server or a failed allocation,
// so callers tell success by the size. A block is only made once its data exists.
AudioDataShare AudioDataShare::copy_of(const uint8_t *p_data, uint32_t p_size) {
    AudioDataShare share;
    AudioServer *server = AudioServer::get_singleton();
    ERR_FAIL_NULL_V_MSG(server, share, "Audio data needs the audio server's allocator.");
    if (p_size == 0) {
        return share;
    }
    uint8_t *data = static_cast<uint8_t *>(server->audio_data_alloc(p_size, p_data));
    if (!data) {
        return share;
    }
    share.block = memnew(Block);
    share.block->refs.init();
    share.block->data = data;
    share.block->size = p_size;
    return share;
}

PoolVector<uint8_t> AudioDataShare::to_pool_vector() const {
    PoolVector<uint8_t> copy;
    // An empty vector comes back both when there is no data and when the resize fails.
    if (size() == 0 || copy.resize(int(size())) != OK) {
        return copy;
    }
    PoolVector<uint8_t>::Write w = copy.write();
    memcpy(w.ptr(), ptr(), size());
    return copy;
}

// 1.5 s at 44100 Hz is frame 66150. The product is taken in double, as a float is no longer exact
// to the frame above 2^24. The negated test also sends NaN to 0, and the upper limit saturates
// because converting a larger value to uint32_t is undefined.
uint32_t audio_stream_frame_of(float p_seconds, float p_rate) {
    const double frames = double(p_seconds) * double(p_rate);
    if (!(frames > 0.0)) {
        return 0;
    }
    return frames >= 4294967295.0 ? 4294967295u : uint32_t(frames);
}

// Drops this share's reference; only the last holder goes past the test and frees. The data
// returns to the server's allocator it came from, so this needs the server still alive; the block
// itself is deleted either way.
void AudioDataShare::_release() {
    Block *held = block;
    block = nullptr;
    if (!held || !held->refs.unref()) {
        return;
    }
    if (AudioServer *server = AudioServer::get_singleton()) {
        server->audio_data_free(held->data);
    }
    memdelete(held);
}

AudioDataShare::AudioDataShare(const AudioDataShare &p_other) : block(p_other.block) {
    if (block) {
        block->refs.ref_held();
    }
}

AudioDataShare &AudioDataShare::operator=(const AudioDataShare &p_other) {
    // Covers self-assignment and two empty shares as well as two shares of one block: the count is
    // already right.
    if (p_other.block == block) {
        return *this;
    }
    if (p_other.block) {
        p_other.block->refs.ref_held();
    }
    // This also nulls block, so the new pointer can be stored only afterwards.
    _release();
    block = p_other.block;
    return *this;
}

// Takes over p_other's reference without touching its count and leaves p_other empty. If both held
// the same block, _release() drops one of the two references and the other moves here.
AudioDataShare &AudioDataShare::operator=(AudioDataShare &&p_other) noexcept {
    if (this != &p_other) {
        _release();
        block = p_other.block;
        p_other.block = nullptr;
    }
    return *this;
}

AudioStreamPlaybackResampled::AudioStreamPlaybackResampled() {}

// Puts silence in the history and the first source block behind it, so mix() has valid frames from
// offset 0. The playback must already be at its start position, because _mix_internal() is called
// right here.
void AudioStreamPlaybackResampled::_prime_resampler() {
    for (int i = 0; i < CUBIC_INTERP_HISTORY; i++) {
        internal_buffer[i] = AudioFrame();
    }
    _mix_internal(internal_buffer + CUBIC_INTERP_HISTORY, INTERNAL_BUFFER_LEN);
    mix_offset = 0;
}

// The distance moved in the source per output frame, in fixed point where FP_LEN is one source
// frame. A 22050 Hz source at scale 1 on a 44100 Hz output gives FP_LEN / 2, so each source frame
// spans two output frames. The negated comparisons catch NaN together with the values out of
// range.
uint64_t AudioStreamPlaybackResampled::resample_step(float p_source_rate, float p_rate_scale, float p_mix_rate,
                                                     float p_global_scale) {
    const double numerator = double(p_source_rate * p_rate_scale);
    const double denominator = double(p_mix_rate * p_global_scale);
    if (!(denominator > 0.0) || !std::isfinite(denominator)) {
        return 0;
    }
    const double step = numerator / denominator * double(FP_LEN);
    if (!(step >= 0.0) || !std::isfinite(step)) {
        return 0; // a negative or undefined pitch holds the position instead of wrapping it
    }
    // A source 256 times faster than the output already pulls one block per output frame; far
    // beyond that the step would only spin through blocks.
    constexpr double max_step = double(uint64_t(INTERNAL_BUFFER_LEN) * FP_LEN * 256);
    return step > max_step ? uint64_t(max_step) : uint64_t(step);
}

void AudioStreamPlaybackResampled::mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
    if (p_frames <= 0) {
        return;
    }
    const AudioServer *server = AudioServer::get_singleton();
    const float mix_rate = server ? server->get_mix_rate() : 0.0f;
    const float global_scale = server ? server->get_global_rate_scale() : 1.0f;
    if (!(mix_rate * global_scale > 0.0f)) {
        // No output rate to convert to: silence, not an undefined step.
        for (int i = 0; i < p_frames; i++) {
            p_buffer[i] = AudioFrame();
        }
        return;
    }
    // Worked out once per call, so a change of pitch or global rate is heard from the next call
    // on.
    const uint64_t step = resample_step(get_stream_sampling_rate(), p_rate_scale, mix_rate, global_scale);

    for (int i = 0; i < p_frames; i++) {
        // The newest of the four frames used. The history in front of the block keeps idx - 3
        // inside the buffer even at offset 0.
        const uint32_t idx = CUBIC_INTERP_HISTORY + uint32_t(mix_offset >> FP_BITS);
        const float mu = (mix_offset & (FP_LEN - 1)) / float(FP_LEN);
        const AudioFrame y0 = internal_buffer[idx - 3];
        const AudioFrame y1 = internal_buffer[idx - 2];
        const AudioFrame y2 = internal_buffer[idx - 1];
        const AudioFrame y3 = internal_buffer[idx];

        const float mu2 = mu * mu;
        // A cubic through y1 and y2, with y0 and y3 shaping the slopes: mu = 0 gives exactly y1
        // and mu = 1 would give y2, so neighbouring segments join without a jump. As y1 sits two
        // frames before idx, the output runs two source frames late.
        const auto cubic = [mu, mu2](float p_y0, float p_y1, float p_y2, float p_y3) {
            const float a0 = 3 * p_y1 - 3 * p_y2 + p_y3 - p_y0;
            const float a1 = 2 * p_y0 - 5 * p_y1 + 4 * p_y2 - p_y3;
            const float a2 = p_y2 - p_y0;
            const float a3 = 2 * p_y1;
            return (a0 * mu * mu2 + a1 * mu2 + a2 * mu + a3) * 0.5f;
        };
        p_buffer[i] = AudioFrame(cubic(y0.l, y1.l, y2.l, y3.l), cubic(y0.r, y1.r, y2.r, y3.r));

        mix_offset += step;
        // A loop, not a single test, because a high pitch can cross several blocks in one output
        // frame, and each of them has to be pulled for the source to advance by the right amount.
        while ((mix_offset >> FP_BITS) >= INTERNAL_BUFFER_LEN) {
            for (int j = 0; j < CUBIC_INTERP_HISTORY; j++) {
                // Saves the tail of the old block before it is overwritten, so the interpolation
                // runs smoothly across the block border.
                internal_buffer[j] = internal_buffer[INTERNAL_BUFFER_LEN + j];
            }
            // Asked again for every block: once the source has ended, the frames already buffered
            // still play out and silence follows them.
            if (is_playing()) {
                _mix_internal(internal_buffer + CUBIC_INTERP_HISTORY, INTERNAL_BUFFER_LEN);
            } else {
                for (int j = 0; j < INTERNAL_BUFFER_LEN; j++) {
                    internal_buffer[CUBIC_INTERP_HISTORY + j] = AudioFrame();
                }
            }
            // Subtracts the block rather than zeroing the offset, which keeps the fraction and so
            // the pitch exact.
            mix_offset -= uint64_t(INTERNAL_BUFFER_LEN) << FP_BITS;
        }
    }
}

void AudioStream::_bind_methods() {
    ClassDB::bind_method("get_length", &AudioStream::get_length);
}

// -- Microphone ---------------------------------------------------------------------------------------

Ref<AudioStreamPlayback> AudioStreamMicrophone::instance_playback() {
    Ref<AudioStreamPlaybackMicrophone> playback;
    playback.instance();
    // A raw pointer, so the set does not keep the playback alive. The playback's own reference to
    // the microphone keeps the set valid until its destructor erases the entry.
    playbacks.insert(playback.ptr());
    playback->microphone = Ref<AudioStreamMicrophone>(this);
    playback->active = false;
    return playback;
}

void AudioStreamPlaybackMicrophone::_mix_internal(AudioFrame *p_buffer, int p_frames) {
    AudioDriver *driver = AudioDriver::get_singleton();
    if (!driver) {
        for (int i = 0; i < p_frames; i++) {
            p_buffer[i] = AudioFrame();
        }
        return;
    }
    // Re-entrant: the mixing thread holds this lock already while the server mixes.
    driver->lock();
    const Vector<int32_t> &buf = driver->capture_buffer;
    const unsigned int input_size = driver->capture_size;
    const int mix_rate = driver->get_mix_rate();
    const unsigned int buf_size = buf.size();
    // 50 ms of stereo samples before anything is played, or half the ring when that is shorter.
    const unsigned int mix_delay = MIN(2u * unsigned(MAX(mix_rate, 0) / 20), buf_size >> 1);

    // At 44100 Hz the threshold is 4410 samples, 2205 for each side. Until that much is captured
    // the output is silent and the position is held at the start, which gives the reader a lead to
    // draw on.
    if (mix_delay > input_size) {
        for (int i = 0; i < p_frames; i++) {
            p_buffer[i] = AudioFrame();
        }
        capture_position = 0;
    } else {
        const auto next_sample = [&]() {
            // Samples are 32 bits wide and only the upper 16 count: 0x40000000 becomes 16384, then
            // 0.5.
            const float value = float(buf[capture_position] >> 16) / 32768.0f;
            capture_position++;
            if (capture_position >= buf_size) {
                capture_position = 0;
            }
            return value;
        };
        for (int i = 0; i < p_frames; i++) {
            // Having caught up with the captured data, the reader gives silence and stays where it
            // is until more arrives. The second test also keeps an empty buffer from being
            // indexed.
            if (capture_position < input_size && capture_position < buf_size) {
                // Two separate statements, since the order of evaluation of function arguments is
                // not fixed and left must be taken before right.
                const float l = next_sample();
                const float r = next_sample();
                p_buffer[i] = AudioFrame(l, r);
            } else {
                p_buffer[i] = AudioFrame();
            }
        }
    }
    driver->unlock();
}

float AudioStreamPlaybackMicrophone::get_stream_sampling_rate() {
    AudioDriver *driver = AudioDriver::get_singleton();
    return driver ? float(driver->get_mix_rate()) : 0.0f;
}

void AudioStreamPlaybackMicrophone::start(float p_from_pos) {
    (void)p_from_pos;
    // A second start() must not call capture_start() again, because stop() calls capture_stop()
    // only once.
    if (active) {
        return;
    }
    // Defined with the audio settings at start-up; missing counts as off.
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    const bool input_enabled = settings && settings->has_setting("audio/enable_audio_input") &&
                               bool(settings->get("audio/enable_audio_input"));
    if (!input_enabled) {
        WARN_PRINT("Need to enable Project settings > Audio > Enable Audio Input option to use capturing.");
        return;
    }
    capture_position = 0;
    AudioDriver *driver = AudioDriver::get_singleton();
    if (!driver || driver->capture_start() != OK) {
        return;
    }
    // Set only after the driver has agreed to capture; a failed start leaves the playback inactive
    // and stop() then does nothing.
    active = true;
    _prime_resampler();
}

void AudioStreamPlaybackMicrophone::stop() {
    if (!active) {
        return;
    }
    AudioDriver *driver = AudioDriver::get_singleton();
    if (driver) {
        (void)driver->capture_stop();
    }
    active = false;
}

// Leaves the microphone's set first, then ends the capture if it is still running.
AudioStreamPlaybackMicrophone::~AudioStreamPlaybackMicrophone() {
    if (microphone.is_valid()) {
        microphone->playbacks.erase(this);
    }
    stop();
}

// -- Random pitch -------------------------------------------------------------------------------------

void AudioStreamRandomPitch::_bind_methods() {
    const StringName stream = get_class_static();
    ClassDB::bind_method("set_audio_stream", &AudioStreamRandomPitch::set_audio_stream);
    ClassDB::bind_method("get_audio_stream", &AudioStreamRandomPitch::get_audio_stream);
    ClassDB::bind_method("set_random_pitch", &AudioStreamRandomPitch::set_random_pitch);
    ClassDB::bind_method("get_random_pitch", &AudioStreamRandomPitch::get_random_pitch);
    ClassDB::add_property(stream, PropertyInfo(Variant::OBJECT, "audio_stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"),
                          "set_audio_stream", "get_audio_stream");
    ClassDB::add_property(stream, PropertyInfo(Variant::REAL, "random_pitch", PROPERTY_HINT_RANGE, "1,16,0.01"),
                          "set_random_pitch", "get_random_pitch");
}

// Gives every living playback a new inner playback of the new stream. What is sounding goes on
// with its old one, held in `playing`, until the next start().
void AudioStreamRandomPitch::set_audio_stream(const Ref<AudioStream> &p_audio_stream) {
    // Build the new playbacks first: instance_playback may take the audio lock itself.
    Vector<Ref<AudioStreamPlayback>> fresh;
    if (p_audio_stream.is_valid()) {
        for (Set<AudioStreamPlaybackRandomPitch *>::Element *E = playbacks.front(); E; E = E->next()) {
            fresh.push_back(p_audio_stream->instance_playback());
        }
    }
    AudioServer *server = AudioServer::get_singleton();
    if (server) {
        // The swap is done under the server lock so that mixing does not run in the middle of it.
        server->lock();
    }
    audio_stream = p_audio_stream;
    if (audio_stream.is_valid()) {
        int i = 0;
        for (Set<AudioStreamPlaybackRandomPitch *>::Element *E = playbacks.front(); E; E = E->next()) {
            // Both loops walk the set in the same order, so the set must not change between them.
            // With a null stream this is skipped and the playbacks keep the inner playback they
            // had.
            E->get()->playback = fresh[i++];
        }
    }
    if (server) {
        server->unlock();
    }
}

void AudioStreamRandomPitch::set_random_pitch(float p_pitch) {
    // The range is used together with its reciprocal, so a value below 1 would turn the two limits
    // round.
    random_pitch = p_pitch < 1.0f ? 1.0f : p_pitch;
}

Ref<AudioStreamPlayback> AudioStreamRandomPitch::instance_playback() {
    Ref<AudioStreamPlaybackRandomPitch> playback;
    playback.instance();
    if (audio_stream.is_valid()) {
        playback->playback = audio_stream->instance_playback();
    }
    // Registered even without an inner stream, so that a later set_audio_stream() can still supply
    // one.
    playbacks.insert(playback.ptr());
    playback->random_pitch = Ref<AudioStreamRandomPitch>(this);
    return playback;
}

String AudioStreamRandomPitch::get_stream_name() const {
    if (audio_stream.is_valid()) {
        return "Random: " + audio_stream->get_name();
    }
    return "RandomPitch";
}

float AudioStreamRandomPitch::get_length() const {
    // The length at normal pitch; the pitch drawn by a playback is not counted in.
    return audio_stream.is_valid() ? audio_stream->get_length() : 0;
}

void AudioStreamPlaybackRandomPitch::start(float p_from_pos) {
    // Picks up an inner playback exchanged since the last start. The other methods use `playing`,
    // so before the first start they report nothing playing and position 0.
    playing = playback;
    const float range = random_pitch->random_pitch;
    const float range_from = 1.0f / range;
    // Drawn once per start and kept until the next. A range of 2 spans 0.5 to 2, and a draw of 0.5
    // gives 1.25; a range of 1 always gives 1.
    pitch_scale = range_from + Math::randf() * (range - range_from);
    if (playing.is_valid()) {
        playing->start(p_from_pos);
    }
}

void AudioStreamPlaybackRandomPitch::stop() {
    if (playing.is_valid()) {
        playing->stop();
    }
}

bool AudioStreamPlaybackRandomPitch::is_playing() const {
    return playing.is_valid() && playing->is_playing();
}

int AudioStreamPlaybackRandomPitch::get_loop_count() const {
    return playing.is_valid() ? playing->get_loop_count() : 0;
}

float AudioStreamPlaybackRandomPitch::get_playback_position() const {
    return playing.is_valid() ? playing->get_playback_position() : 0;
}

void AudioStreamPlaybackRandomPitch::seek(float p_time) {
    if (playing.is_valid()) {
        playing->seek(p_time);
    }
}

void AudioStreamPlaybackRandomPitch::mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
    if (playing.is_valid()) {
        // The drawn pitch multiplies the caller's scale, so the inner playback does all the
        // resampling in one step.
        playing->mix(p_buffer, p_rate_scale * pitch_scale, p_frames);
        return;
    }
    // Nothing has been started or no stream was set: the buffer still has to be filled, here with
    // silence.
    for (int i = 0; i < p_frames; i++) {
        p_buffer[i] = AudioFrame();
    }
}

AudioStreamPlaybackRandomPitch::~AudioStreamPlaybackRandomPitch() {
    // Erased here because the stream's set would otherwise keep a dangling pointer for
    // set_audio_stream() to follow.
    if (random_pitch.is_valid()) {
        random_pitch->playbacks.erase(this);
    }
}
