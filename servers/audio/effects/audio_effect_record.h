#ifndef VEXEL_AUDIO_EFFECT_RECORD_H
#define VEXEL_AUDIO_EFFECT_RECORD_H

// Records what passes through a bus into a sample for scripts. While recording, the instance
// copies every frame into a ring (the mixing thread never allocates); a thread of its own drains
// the ring every 500 microseconds into a growing array, and get_recording turns that array into
// 8-bit, 16-bit or IMA ADPCM sample data. Instances also run while their channel is silent.

#include <atomic>
#include <cstdint>

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/variant/variant.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/audio_stream.h"

class AudioEffectRecord;

class AudioEffectRecordInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectRecordInstance, AudioEffectInstance);
    friend class AudioEffectRecord;

    Ref<AudioEffectRecord> base;
    std::atomic<bool> recording{false}; // the mixing thread feeds the ring while set
    Thread record_thread;
    Vector<AudioFrame> ring;            // capacity a power of two; written by the mixing thread
    uint32_t ring_mask = 0;             // capacity - 1
    std::atomic<uint32_t> frames_written{0}; // runs freely; published after the frames
    std::atomic<uint32_t> frames_read{0};    // moved by the recording thread only
    Vector<float> recording_data;       // left, right, left, ...; appended by the recording thread
    mutable Mutex data_mutex;           // guards recording_data between that thread and readers

    static void _record_thread_entry(void *p_instance);
    void _drain();
    void begin_recording();
    Vector<float> _copy_recording() const;

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
    bool process_silence() const override { return true; }

    ~AudioEffectRecordInstance() override;
};

class AudioEffectRecord : public AudioEffect {
    VXCLASS(AudioEffectRecord, AudioEffect);
    friend class AudioEffectRecordInstance;

public:
    // The sample formats of AudioStreamSample, whose data get_recording builds.
    enum Format : int {
        FORMAT_8_BITS,
        FORMAT_16_BITS,
        FORMAT_IMA_ADPCM,
    };

private:
    std::atomic<bool> recording_active{false}; // the script's switch
    // The instance made last, the one that records. Not a counted reference: the instance holds
    // this effect, and a count back would keep both alive for ever. The instance clears it when
    // it goes; instance_mutex covers that against readers.
    AudioEffectRecordInstance *current_instance = nullptr;
    mutable Mutex instance_mutex;
    Format format = FORMAT_16_BITS;

    Ref<AudioEffectRecordInstance> _get_current_instance() const;
    void stop_recording_thread();

protected:
    static void _bind_methods();

public:
    // Encodes one channel (p_count samples, p_stride floats apart) as IMA ADPCM: a 4-byte header
    // for predictor 0 and step index 0, then two samples per byte (an odd count gets a 0 sample).
    static PoolVector<uint8_t> encode_ima_adpcm(const float *p_samples, int p_count, int p_stride);

    Ref<AudioEffectInstance> instance() override;

    // Switching on ends a running recording and starts a new, empty one on the current instance;
    // before any bus holds the effect it warns and stays off.
    void set_recording_active(bool p_record);
    bool is_recording_active() const { return recording_active.load(std::memory_order_acquire); }
    void set_format(Format p_format); // unchecked: get_recording reports an unknown one
    Format get_format() const { return format; }
    // An AudioStreamSample of everything recorded so far; null (reported) with nothing recorded.
    Ref<AudioStream> get_recording() const;

    ~AudioEffectRecord() override;
};

VARIANT_ENUM_CAST(AudioEffectRecord::Format)

#endif // VEXEL_AUDIO_EFFECT_RECORD_H
