#ifndef VEXEL_AUDIO_EFFECT_CHORUS_H
#define VEXEL_AUDIO_EFFECT_CHORUS_H

// Thickens a bus channel with up to four voices: each reads the input back from a short ring of
// past frames at a delay swept by its own sine oscillator (16-bit fixed-point phase), is smoothed by
// its own one-pole low-pass, scaled by its level and the common wet gain, panned, and added to the
// dry input. Parameters are read afresh every chunk of at most 256 frames.

#include <cstdint>

#include "servers/audio/audio_effect.h"

class AudioEffectChorus;

class AudioEffectChorusInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectChorusInstance, AudioEffectInstance);
    friend class AudioEffectChorus;

    Ref<AudioEffectChorus> base;
    Vector<AudioFrame> input_ring; // past input; length a power of two holding 0.24 s
    uint32_t input_ring_pos = 0;   // slot of the next chunk's first frame; wraps freely, masked on use
    uint32_t input_ring_mask = 0;  // ring length - 1
    AudioFrame voice_lowpass[4];   // each voice's low-pass memory
    uint64_t voice_phase[4] = {};  // in 1/65536 of a cycle; the low 16 bits are the phase

    void _process_chunk(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count);

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectChorus : public AudioEffect {
    VXCLASS(AudioEffectChorus, AudioEffect);
    friend class AudioEffectChorusInstance;

public:
    enum {
        MAX_VOICES = 4,
    };

    struct VoiceSettings {
        float delay = 12.0f;     // ms
        float rate = 1.0f;       // Hz
        float depth = 0.0f;      // ms
        float level = 0.0f;      // dB
        float cutoff = 16000.0f; // Hz; 0 silences the voice, 16000 and up leaves it unfiltered
        float pan = 0.0f;        // -1 left .. 1 right
    };

private:
    VoiceSettings voices[MAX_VOICES];
    int voice_count = 2; // 1..MAX_VOICES
    float wet = 0.5f;
    float dry = 1.0f;

protected:
    static void _bind_methods();
    // Hides the properties of voices at or beyond voice_count.
    void _validate_property(PropertyInfo &r_property) const override;

public:
    Ref<AudioEffectInstance> instance() override;

    void set_voice_count(int p_voices); // refused outside 1..MAX_VOICES
    int get_voice_count() const { return voice_count; }

    // Voice indices count from 0; one outside 0..MAX_VOICES - 1 is reported (the getters give 0).
    void set_voice_delay_ms(int p_voice, float p_delay_ms);
    float get_voice_delay_ms(int p_voice) const;
    void set_voice_rate_hz(int p_voice, float p_rate_hz);
    float get_voice_rate_hz(int p_voice) const;
    void set_voice_depth_ms(int p_voice, float p_depth_ms);
    float get_voice_depth_ms(int p_voice) const;
    void set_voice_level_db(int p_voice, float p_level_db);
    float get_voice_level_db(int p_voice) const;
    void set_voice_cutoff_hz(int p_voice, float p_cutoff_hz);
    float get_voice_cutoff_hz(int p_voice) const;
    void set_voice_pan(int p_voice, float p_pan);
    float get_voice_pan(int p_voice) const;

    void set_wet(float p_wet);
    float get_wet() const { return wet; }
    void set_dry(float p_dry);
    float get_dry() const { return dry; }

    AudioEffectChorus();
};

#endif // VEXEL_AUDIO_EFFECT_CHORUS_H
