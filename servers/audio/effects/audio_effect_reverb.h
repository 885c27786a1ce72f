#ifndef VEXEL_AUDIO_EFFECT_REVERB_H
#define VEXEL_AUDIO_EFFECT_REVERB_H

// Room reverberation: per side, a predelay line with feedback, an optional one-pole high-pass,
// eight parallel damped feedback combs and four all-pass stages in series, mixed with the dry
// signal. The right side's lines are longer by an offset scaled by `spread`, so the sides differ.

#include "servers/audio/audio_effect.h"

// One mono reverb network. Owns its lines (engine allocator arrays) and frees them on destruction.
class ReverbEngine {
public:
    enum {
        INPUT_BUFFER_MAX_SIZE = 1024, // most samples one process() call takes
    };

private:
    enum {
        COMB_COUNT = 8,
        ALLPASS_COUNT = 4,
    };

    struct Comb {
        int size = 0;           // samples allocated, spread_frames included
        float *line = nullptr;
        float feedback = 0.0f;
        float damp_pole = 0.0f;
        float damp_state = 0.0f; // the low-pass memory
        int pos = 0;             // next slot
        int spread_frames = 0;   // the extra length included in size
    };

    struct AllPass {
        int size = 0;
        float *line = nullptr;
        int pos = 0;
        int spread_frames = 0;
    };

    Comb combs[COMB_COUNT];
    AllPass allpasses[ALLPASS_COUNT];
    float *work_input = nullptr; // INPUT_BUFFER_MAX_SIZE samples
    float *predelay_line = nullptr;
    int predelay_size = 0;
    int predelay_pos = 0;
    float hp_prev_in = 0.0f;
    float hp_prev_out = 0.0f;
    bool buffers_ready = false; // every line allocated by the last configure_buffers()

    float room_size = 0.8f;
    float damping = 0.5f;
    float wet = 0.0f;
    float dry = 1.0f;
    float mix_rate = 44100.0f;
    float spread_offset_sec = 0.0f; // extra length of every line, seconds
    float spread = 1.0f;            // share of the extra length used, kept within [0, 1] where used
    float predelay_ms = 150.0f;
    float predelay_feedback = 0.4f;
    float highpass = 0.0f; // 0 off .. 1 (corner at 6000 Hz)

    void _free_lines();
    void configure_buffers(); // rebuilds every line for mix_rate and spread_offset_sec
    void update_parameters(); // comb feedback and damping poles

public:
    // Whether every line could be allocated; process() does nothing otherwise.
    bool is_ready() const { return buffers_ready && work_input; }
    // One chunk of p_count <= INPUT_BUFFER_MAX_SIZE samples; p_src and p_dst do not overlap.
    void process(const float *p_src, float *p_dst, int p_count);

    void set_room_size(float p_size);
    void set_damp(float p_damp);
    void set_wet(float p_wet);
    void set_dry(float p_dry);
    void set_mix_rate(float p_mix_rate);
    void set_extra_spread_time(float p_seconds);
    void set_extra_spread(float p_spread);
    void set_predelay(float p_ms);
    void set_predelay_feedback(float p_feedback);
    void set_highpass(float p_amount); // clamped to [0, 1]

    ReverbEngine();
    ~ReverbEngine();
    ReverbEngine(const ReverbEngine &) = delete;
    ReverbEngine &operator=(const ReverbEngine &) = delete;
};

class AudioEffectReverb;

class AudioEffectReverbInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectReverbInstance, AudioEffectInstance);
    friend class AudioEffectReverb;

    Ref<AudioEffectReverb> base;
    ReverbEngine engines[2]; // left, right
    float work_src[ReverbEngine::INPUT_BUFFER_MAX_SIZE];
    float work_dst[ReverbEngine::INPUT_BUFFER_MAX_SIZE];

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectReverb : public AudioEffect {
    VXCLASS(AudioEffectReverb, AudioEffect);

    float predelay = 150.0f; // ms
    float predelay_fb = 0.4f; // within [0, 0.98]
    float hpf = 0.0f;
    float room_size = 0.8f;
    float damping = 0.5f;
    float spread = 1.0f;
    float dry = 1.0f;
    float wet = 0.5f;

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;

    // Plain fields, except the predelay feedback, which is kept within [0, 0.98].
    void set_predelay_msec(float p_msec);
    float get_predelay_msec() const { return predelay; }
    void set_predelay_feedback(float p_feedback);
    float get_predelay_feedback() const { return predelay_fb; }
    void set_room_size(float p_size);
    float get_room_size() const { return room_size; }
    void set_damping(float p_damping);
    float get_damping() const { return damping; }
    void set_spread(float p_spread);
    float get_spread() const { return spread; }
    void set_dry(float p_dry);
    float get_dry() const { return dry; }
    void set_wet(float p_wet);
    float get_wet() const { return wet; }
    void set_hpf(float p_hpf);
    float get_hpf() const { return hpf; }
};

#endif // VEXEL_AUDIO_EFFECT_REVERB_H
