#include "servers/audio/effects/audio_effect_record.h"

#include <cmath>

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/templates/ring_buffer.h"
#include "servers/audio/audio_ima_adpcm.h"
#include "servers/audio_server.h"

namespace {

// A float sample scaled and cut to [p_low, p_high], truncated toward zero; a value that is not a
// number becomes 0.
inline int scaled_sample(double p_scaled, int p_low, int p_high) {
    if (p_scaled < p_low) {
        return p_low;
    }
    if (p_scaled > p_high) {
        return p_high;
    }
    return p_scaled == p_scaled ? (int)p_scaled : 0;
}

} // namespace

void AudioEffectRecordInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    if (!recording.load(std::memory_order_acquire)) {
        for (int i = 0; i < p_frame_count; i++) {
            p_dst_frames[i] = p_src_frames[i];
        }
        return;
    }
    // The writer never looks at frames_read: a thread more than a ring behind loses frames.
    AudioFrame *slots = ring.ptrw();
    const uint32_t written = frames_written.load(std::memory_order_relaxed);
    for (int i = 0; i < p_frame_count; i++) {
        p_dst_frames[i] = p_src_frames[i];
        slots[(written + (uint32_t)i) & ring_mask] = p_src_frames[i];
    }
    frames_written.store(written + (uint32_t)p_frame_count, std::memory_order_release);
}

void AudioEffectRecordInstance::_drain() {
    const AudioFrame *slots = ring.ptr();
    uint32_t read = frames_read.load(std::memory_order_relaxed);
    uint32_t written = frames_written.load(std::memory_order_acquire);
    while (written > read) {
        const uint32_t count = written - read;
        MutexLock guard(data_mutex);
        const int start = recording_data.size();
        if (recording_data.resize(start + 2 * (int)count) == OK) {
            float *data = recording_data.ptrw() + start;
            for (uint32_t i = 0; i < count; i++) {
                const AudioFrame &frame = slots[(read + i) & ring_mask];
                data[2 * i] = frame.l;
                data[2 * i + 1] = frame.r;
            }
        } // else the container has reported; these frames are lost and recording goes on
        read += count;
        frames_read.store(read, std::memory_order_release);
        written = frames_written.load(std::memory_order_acquire);
    }
}

void AudioEffectRecordInstance::_record_thread_entry(void *p_instance) {
    AudioEffectRecordInstance *self = static_cast<AudioEffectRecordInstance *>(p_instance);
    while (self->recording.load(std::memory_order_acquire)) {
        const uint32_t written = self->frames_written.load(std::memory_order_acquire);
        const uint32_t read = self->frames_read.load(std::memory_order_relaxed);
        if (!self->base->recording_active.load(std::memory_order_acquire)) {
            // Switched off: stop the feed, take what is left and end.
            self->recording.store(false, std::memory_order_release);
            self->_drain();
            return;
        }
        if (written > read) {
            self->_drain();
        }
        OS::get_singleton()->delay_usec(500);
    }
}

void AudioEffectRecordInstance::begin_recording() {
    frames_written.store(0, std::memory_order_relaxed);
    frames_read.store(0, std::memory_order_relaxed);
    {
        MutexLock guard(data_mutex);
        recording_data = Vector<float>();
    }
    recording.store(true, std::memory_order_release);
    record_thread.start(&AudioEffectRecordInstance::_record_thread_entry, this);
}

Vector<float> AudioEffectRecordInstance::_copy_recording() const {
    MutexLock guard(data_mutex);
    return recording_data;
}

AudioEffectRecordInstance::~AudioEffectRecordInstance() {
    if (base.is_valid()) {
        MutexLock guard(base->instance_mutex);
        if (base->current_instance == this) {
            base->current_instance = nullptr;
            // The recording goes with its instance (a bus rebuilt or the server shutting down):
            // the switch reads off from now on, as after a rebuild.
            base->recording_active.store(false, std::memory_order_release);
        }
    }
    // The thread would wait for the switch to go off, which nothing else may ever do: end it
    // here. Its frames not drained yet go with the instance.
    recording.store(false, std::memory_order_release);
    record_thread.wait_to_finish();
}

Ref<AudioEffectRecordInstance> AudioEffectRecord::_get_current_instance() const {
    MutexLock guard(instance_mutex);
    if (!current_instance) {
        return Ref<AudioEffectRecordInstance>();
    }
    // An instance whose last reference has just gone is not taken back (its count stays 0), and
    // its destructor waits on this lock before its memory goes.
    return Ref<AudioEffectRecordInstance>(current_instance);
}

void AudioEffectRecord::stop_recording_thread() {
    recording_active.store(false, std::memory_order_release);
    Ref<AudioEffectRecordInstance> current = _get_current_instance();
    if (current.is_valid()) {
        current->record_thread.wait_to_finish(); // seeing the switch off, it drains and ends
    }
}

Ref<AudioEffectInstance> AudioEffectRecord::instance() {
    Ref<AudioEffectRecordInstance> made;
    made.instance();
    made->base = Ref<AudioEffectRecord>(this);

    // 1.5 seconds of frames: the smallest power of two above that count.
    const uint32_t capacity = 1u << capacity_shift((int)(AudioServer::get_singleton()->get_mix_rate() * 1.5f));
    made->ring_mask = capacity - 1;
    ERR_FAIL_COND_V(made->ring.resize(capacity) != OK, Ref<AudioEffectInstance>());

    stop_recording_thread();
    MutexLock guard(instance_mutex);
    current_instance = made.ptr();
    return made;
}

void AudioEffectRecord::set_recording_active(bool p_record) {
    if (!p_record) {
        recording_active.store(false, std::memory_order_release);
        return; // the thread ends by itself after its final drain
    }
    Ref<AudioEffectRecordInstance> current = _get_current_instance();
    if (current.is_null()) {
        WARN_PRINT("Recording should not be set as active before Vexel has initialized.");
        recording_active.store(false, std::memory_order_release);
        return;
    }
    stop_recording_thread();
    recording_active.store(true, std::memory_order_release);
    current->begin_recording();
}

void AudioEffectRecord::set_format(Format p_format) {
    format = p_format;
}

PoolVector<uint8_t> AudioEffectRecord::encode_ima_adpcm(const float *p_samples, int p_count, int p_stride) {
    const int length = (p_count & 1) ? p_count + 1 : p_count;
    PoolVector<uint8_t> out;
    ERR_FAIL_COND_V(out.resize(length / 2 + 4) != OK, PoolVector<uint8_t>());
    PoolVector<uint8_t>::Write w = out.write();
    uint8_t *bytes = w.ptr();
    bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0; // predictor 0, step index 0
    bytes += 4;

    int predictor = 0;
    int step_index = 0;
    int step = IMA_ADPCM_STEP_TABLE[0];
    for (int i = 0; i < length; i++) {
        const int x = i == p_count ? 0 : scaled_sample(p_samples[i * p_stride] * 32767.0, -32768, 32767);
        int diff = x - predictor;
        uint8_t nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        int vpdiff = step >> 3;
        if (diff >= step) {
            nibble |= 4;
            diff -= step;
            vpdiff += step;
        }
        if (diff >= step >> 1) {
            nibble |= 2;
            diff -= step >> 1;
            vpdiff += step >> 1;
        }
        if (diff >= step >> 2) {
            nibble |= 1;
            vpdiff += step >> 2;
        }
        predictor = CLAMP((nibble & 8) ? predictor - vpdiff : predictor + vpdiff, -32768, 32767);
        step_index = CLAMP(step_index + IMA_ADPCM_INDEX_TABLE[nibble], 0, 88);
        step = IMA_ADPCM_STEP_TABLE[step_index];
        if (i & 1) {
            bytes[i >> 1] |= nibble << 4;
        } else {
            bytes[i >> 1] = nibble;
        }
    }
    return out;
}

Ref<AudioStream> AudioEffectRecord::get_recording() const {
    Ref<AudioEffectRecordInstance> current_instance = _get_current_instance();
    ERR_FAIL_COND_V(current_instance.is_null(), nullptr);
    // A copy taken under the instance's lock: the recording thread may be appending right now.
    const Vector<float> data = current_instance->_copy_recording();
    if (data.size() == 0) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "Condition \"current_instance->recording_data.size() == 0\" is true. Returned: nullptr");
        return Ref<AudioStream>();
    }

    const int count = data.size();
    const float *samples = data.ptr();
    PoolVector<uint8_t> bytes;
    if (format == FORMAT_8_BITS) {
        ERR_FAIL_COND_V(bytes.resize(count) != OK, Ref<AudioStream>());
        PoolVector<uint8_t>::Write w = bytes.write();
        for (int i = 0; i < count; i++) {
            w[i] = (uint8_t)(int8_t)scaled_sample(samples[i] * 128.0f, -128, 127);
        }
    } else if (format == FORMAT_16_BITS) {
        ERR_FAIL_COND_V(bytes.resize(2 * count) != OK, Ref<AudioStream>());
        PoolVector<uint8_t>::Write w = bytes.write();
        for (int i = 0; i < count; i++) {
            const uint16_t v = (uint16_t)(int16_t)scaled_sample(samples[i] * 32768.0f, -32768, 32767);
            w[2 * i] = v & 0xFF;
            w[2 * i + 1] = v >> 8;
        }
    } else if (format == FORMAT_IMA_ADPCM) {
        // Each side on its own, then the two streams interleaved byte by byte, headers included.
        const PoolVector<uint8_t> left = encode_ima_adpcm(samples, count / 2, 2);
        const PoolVector<uint8_t> right = encode_ima_adpcm(samples + 1, count / 2, 2);
        ERR_FAIL_COND_V(left.size() != right.size() || bytes.resize(2 * left.size()) != OK, Ref<AudioStream>());
        PoolVector<uint8_t>::Read l = left.read();
        PoolVector<uint8_t>::Read r = right.read();
        PoolVector<uint8_t>::Write w = bytes.write();
        for (int i = 0; i < left.size(); i++) {
            w[2 * i] = l[i];
            w[2 * i + 1] = r[i];
        }
    } else {
        ERR_PRINT("Format not implemented.");
    }

    // The sample class lives with the scene resources; it is made by name.
    Object *object = ClassDB::instance("AudioStreamSample");
    ERR_FAIL_NULL_V_MSG(object, Ref<AudioStream>(), "AudioStreamSample is not registered.");
    Ref<AudioStream> sample(Object::cast_to<AudioStream>(object));
    if (sample.is_null()) {
        memdelete(object);
        ERR_FAIL_V_MSG(Ref<AudioStream>(), "AudioStreamSample is not an AudioStream.");
    }
    sample->call("set_data", bytes);
    sample->call("set_format", int(format));
    sample->call("set_mix_rate", int(AudioServer::get_singleton()->get_mix_rate()));
    sample->call("set_loop_mode", 0); // disabled
    sample->call("set_loop_begin", 0);
    sample->call("set_loop_end", 0);
    sample->call("set_stereo", true);
    return sample;
}

AudioEffectRecord::~AudioEffectRecord() {
    // No instance outlives this effect (each holds it), so there is no link left to release.
    DEV_ASSERT(current_instance == nullptr);
}

void AudioEffectRecord::_bind_methods() {
    ClassDB::bind_method("set_recording_active", &AudioEffectRecord::set_recording_active);
    ClassDB::bind_method("is_recording_active", &AudioEffectRecord::is_recording_active);
    ClassDB::bind_method("set_format", &AudioEffectRecord::set_format);
    ClassDB::bind_method("get_format", &AudioEffectRecord::get_format);
    ClassDB::bind_method("get_recording", &AudioEffectRecord::get_recording);
    ClassDB::add_property("AudioEffectRecord",
                          PropertyInfo(Variant::INT, "format", PROPERTY_HINT_ENUM, "8-Bit,16-Bit,IMA-ADPCM"),
                          "set_format", "get_format");
}
