#pragma once

#include "sampler/OrchestraSound.h"
#include "sampler/SF2File.h"
#include "sampler/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace fenwald
{

/** One sampled voice of a part's synthesiser. It plays one note from a
    region of the part's preset (and, with a second layer, a region of the
    layer preset) with linear interpolation, a six-stage volume envelope,
    balance pan, vibrato, tremolo, portamento glide and pitch bend.

    The synthesiser calls every method on the audio thread only (and the
    message thread while the synthesiser's lock keeps the audio thread out). */
class OrchestraVoice : public juce::SynthesiserVoice
{
public:
    enum EnvelopeState : int32_t { idle = 0, delayStage, attackStage, holdStage, decayStage, sustainStage, releaseStage };

    /** Both pointers are owned by the engine and outlive the voice. */
    OrchestraVoice (const std::atomic<float>* articulationAmount, VoiceSettings* settings);
    ~OrchestraVoice() override;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void aftertouchChanged (int) override {}
    void channelPressureChanged (int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** Silences the voice at once and frees it for the synthesiser. */
    void resetVoice();

    /** The region a note plays: the first whose key and velocity ranges hold
        it; else, when nearest is allowed (SFZ), the lowest or highest mapped
        key of the velocity layer when the note lies up to 12 keys outside it. */
    static const SampleRegion* pickRegion (int note, int velocity, bool nearestAllowed, const RegionList& regions) noexcept;

    /** Every zone a note sounds: all regions whose key and velocity ranges
        hold it, in bank order; without one, when nearest is allowed (SFZ),
        every region of the nearest mapped key as pickRegion finds it. At most
        maxZones are written to zones; returns how many. */
    static int collectZones (int note, int velocity, bool nearestAllowed, const RegionList& regions,
                             const SampleRegion** zones, int maxZones) noexcept;

    /** [audio thread] The zones the next startNote plays, chosen by the part's
        synthesiser from bank: main (a zone of the preset; null when this
        voice carries a layer zone alone) and layer (a zone of the layer
        preset, or null). noteSerial marks the voices of one note-on, whose
        zones never cut each other by exclusive group. */
    void assignZones (SharedBank bank, const SampleRegion* main, const SampleRegion* layer, uint32_t noteSerial) noexcept;

    /** Sets the playback ratios (frames per output sample) of the main and
        layer regions for a fractional note value. */
    void updatePitchRatio (double noteValue) noexcept;

    /** updatePitchRatio for the glide position while a glide runs, else for the note. */
    void refreshPitch() noexcept;

    // Read-outs for the engine's tests and meters.
    int getEnvelopeState() const noexcept { return envelopeState; }
    float getLevel() const noexcept { return level; }
    const SampleRegion* getRegion() const noexcept { return region; }
    const SampleRegion* getLayerRegion() const noexcept { return layerRegion; }
    double getRatio() const noexcept { return ratio; }
    double getLayerRatio() const noexcept { return layerRatio; }
    float getVelocityGain() const noexcept { return velocityGain; }
    float getAttenuationGain() const noexcept { return attenuationGain; }
    float getPanLeft() const noexcept { return panLeft; }
    float getPanRight() const noexcept { return panRight; }
    double getReleaseScale() const noexcept { return releaseScale; }
    /** [audio thread] The release scale of the sounding note, clamped to
        0.15..2: the automatic articulation decides it from the note's real
        length when the note ends. */
    void setReleaseScale (double scale) noexcept;
    double getGlideFrom() const noexcept { return glideFrom; }
    double getGlideProgress() const noexcept { return glideProgress; }

private:
    double playbackRate() const noexcept;
    /** renderNextBlock for a stereo output and a note without vibrato,
        tremolo, glide or a sounding layer. */
    void renderPlain (float* left, float* right, int numSamples, bool looping);
    double ratioFor (const SampleRegion& r, double noteValue) const noexcept;

    const std::atomic<float>* const articulationAmount;
    VoiceSettings* const settings;

    const SampleRegion* region = nullptr;
    const SampleRegion* layerRegion = nullptr;
    // Zones handed over by assignZones for the next startNote.
    SharedBank assignedBank;
    const SampleRegion* assignedMain = nullptr;
    const SampleRegion* assignedLayer = nullptr;
    bool zonesAssigned = false;
    uint32_t serial = 0;             // the note-on this voice's zone belongs to
    // A voice that carries a layer zone alone plays it as the layer sounds:
    // at the layer's mix, without loop or tremolo.
    bool layerOnly = false;
    float zoneGain = 1.0f;
    SharedBank bank;                 // keeps the regions' frames alive while the note sounds
    double layerPosition = 0.0;      // frames
    float layerMix = 0.0f;
    int32_t note = 60;
    double position = 0.0;           // frames
    double ratio = 1.0;              // frames per output sample, main region
    double layerRatio = 1.0;         // frames per output sample, layer region (its own root key and tuning)
    float bend = 0.0f;               // semitones
    float velocityGain = 1.0f;
    float attenuationGain = 1.0f;
    float panLeft = 1.0f, panRight = 1.0f;
    float layerGain = 0.0f;
    float layerPanLeft = 1.0f, layerPanRight = 1.0f;
    int32_t envelopeState = idle;
    float level = 0.0f;
    float sustainLevel = 1.0f;
    float attackStep = 1.0f;         // level per sample
    float attackBase = 1.0f;
    float decayFactor = 1.0f;        // level multiplier per sample
    float releaseFactor = 0.0f;
    float releaseTime = 0.015f;      // seconds, before releaseScale
    int64_t delaySamples = 0;
    int64_t holdSamples = 0;
    double releaseScale = 1.0;
    double fineTune = 0.0;           // cents
    double attackSpeed = 1.0;
    double vibratoDepth = 0.0;       // cents
    double vibratoStep = 0.0;        // radians per sample
    double vibratoPhase = 0.0;
    double tremoloDepth = 0.0;
    double tremoloStep = 0.0;
    double tremoloPhase = 0.0;
    double glideFrom = 0.0, glideTo = 0.0; // notes, fractional
    double glideProgress = 1.0;      // 1 = no glide
    double glideStep = 0.0;

    JUCE_DECLARE_NON_COPYABLE (OrchestraVoice)
};

/** Balance-law gains of a region pan (-50 hard left .. +50 hard right). */
void panGains (float pan, float& left, float& right) noexcept;

/** Gain of an attenuation in centibels; 0 at 100 dB or more. */
float attenuationToGain (float centibels) noexcept;

} // namespace fenwald
