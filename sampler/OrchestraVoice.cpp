#include "sampler/OrchestraVoice.h"

#include "sampler/PartSynth.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace fenwald
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    // The level at which a fading note counts as silent: -100 dB.
    constexpr float silentLevel = 1.0e-5f;

    // Pitch-wheel range, semitones each way.
    constexpr float bendRangeSemitones = 2.0f;

    float wheelToSemitones (int wheel) noexcept
    {
        return (float) (wheel - 8192) / 8192.0f * bendRangeSemitones;
    }

    template <typename T>
    T clampValue (T value, T low, T high) noexcept { return std::min (std::max (value, low), high); }

    float interpolated (const SampleRegion& r, double position) noexcept
    {
        const auto i = (int32_t) position;
        float x = r.data[i];
        if (i + 1 < r.length)
            x += ((float) r.data[i + 1] - x) * (float) (position - (double) i);
        return x;
    }
}

void panGains (float pan, float& left, float& right) noexcept
{
    const float q = pan / 50.0f;
    if (q < -1.0f)
    {
        left = 1.0f;
        right = 0.0f;
        return;
    }
    const float limited = std::min (q, 1.0f);
    left = limited > 0.0f ? 1.0f - limited : 1.0f;
    right = limited < 0.0f ? 1.0f + limited : 1.0f;
}

float attenuationToGain (float centibels) noexcept
{
    const float decibels = -centibels / 10.0f;
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

OrchestraVoice::OrchestraVoice (const std::atomic<float>* amount, VoiceSettings* partSettings)
    : articulationAmount (amount), settings (partSettings)
{
}

OrchestraVoice::~OrchestraVoice() = default;

bool OrchestraVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<OrchestraSound*> (sound) != nullptr;
}

double OrchestraVoice::playbackRate() const noexcept
{
    const auto sr = getSampleRate();
    return sr > 0.0 ? sr : 44100.0;
}

const SampleRegion* OrchestraVoice::pickRegion (int n, int v, bool nearestAllowed, const RegionList& regions) noexcept
{
    for (const auto& r : regions)
        if (r.loVel <= v && v <= r.hiVel && r.loKey <= n && n <= r.hiKey)
            return &r;

    int lowest = 128, highest = -1;
    for (const auto& r : regions)
        if (r.loVel <= v && v <= r.hiVel)
        {
            lowest = std::min (lowest, (int) r.loKey);
            highest = std::max (highest, (int) r.hiKey);
        }

    if (! nearestAllowed)
        return nullptr;

    int key = -1;
    if (n < lowest && lowest - n <= 12)
        key = lowest;
    else if (n > highest && n - highest <= 12)
        key = highest;
    else
        return nullptr;

    for (const auto& r : regions)
        if (r.loKey <= key && key <= r.hiKey && r.loVel <= v && v <= r.hiVel)
            return &r;

    return nullptr;
}

int OrchestraVoice::collectZones (int n, int v, bool nearestAllowed, const RegionList& regions,
                                  const SampleRegion** zones, int maxZones) noexcept
{
    int count = 0;
    for (const auto& r : regions)
        if (count < maxZones && r.loVel <= v && v <= r.hiVel && r.loKey <= n && n <= r.hiKey)
            zones[count++] = &r;
    if (count > 0 || ! nearestAllowed)
        return count;

    const SampleRegion* edge = pickRegion (n, v, true, regions);
    if (edge == nullptr)
        return 0;
    // The edge key pickRegion chose: the nearest end of the mapped range.
    const int key = n < edge->loKey ? edge->loKey : edge->hiKey;
    for (const auto& r : regions)
        if (count < maxZones && r.loVel <= v && v <= r.hiVel && r.loKey <= key && key <= r.hiKey)
            zones[count++] = &r;
    return count;
}

void OrchestraVoice::assignZones (SharedBank newBank, const SampleRegion* main, const SampleRegion* layer,
                                  uint32_t noteSerial) noexcept
{
    assignedBank = std::move (newBank);
    assignedMain = main;
    assignedLayer = layer;
    serial = noteSerial;
    zonesAssigned = true;
}

void OrchestraVoice::setReleaseScale (double scale) noexcept
{
    releaseScale = clampValue (scale, 0.15, 2.0);
}

double OrchestraVoice::ratioFor (const SampleRegion& r, double x) const noexcept
{
    const double semitones = fineTune / 100.0 + (x - r.rootKey) * r.keytrack / 100.0 + r.transpose
                           + r.tune / 100.0 + r.pitchCorrection / 100.0 + bend;
    return std::exp2 (semitones / 12.0) * r.sampleRate / playbackRate();
}

void OrchestraVoice::updatePitchRatio (double x) noexcept
{
    if (region == nullptr)
        return;

    ratio = ratioFor (*region, x);
    if (layerRegion != nullptr)
        layerRatio = ratioFor (*layerRegion, x);
}

void OrchestraVoice::refreshPitch() noexcept
{
    if (glideProgress < 1.0)
        updatePitchRatio (glideFrom + (glideTo - glideFrom) * glideProgress);
    else
        updatePitchRatio (note);
}

void OrchestraVoice::startNote (int n, float velocity, juce::SynthesiserSound* s, int wheel)
{
    region = nullptr;
    layerRegion = nullptr;
    bank.reset();
    layerOnly = false;
    zoneGain = 1.0f;

    auto* sound = dynamic_cast<OrchestraSound*> (s);
    const bool assigned = zonesAssigned;
    zonesAssigned = false;
    if (assigned)
    {
        // The synthesiser chose the zones from this bank copy.
        bank = std::move (assignedBank);
        assignedBank.reset();
    }
    else
    {
        serial = 0;
        if (sound != nullptr)
            bank = sound->getBank();
    }

    if (sound != nullptr && bank != nullptr)
    {
        layerMix = clampValue (sound->layerMix.load(), 0.0f, 1.0f);
        if (assigned)
        {
            region = assignedMain;
            layerRegion = layerMix > 0.001f ? assignedLayer : nullptr;
            if (region == nullptr && layerRegion != nullptr)
            {
                region = layerRegion;
                layerRegion = nullptr;
                layerOnly = true;
                zoneGain = layerMix;
            }
        }
        else
        {
            const int vel = clampValue ((int) std::lrint (velocity * 127.0f), 0, 127);
            const bool nearest = bank->isLazy();
            region = pickRegion (n, vel, nearest, bank->regionsOf (sound->preset.load()));

            const int layer = sound->layerPreset.load();
            if (layer >= 0 && layerMix > 0.001f)
                layerRegion = pickRegion (n, vel, nearest, bank->regionsOf (layer));
        }

        // A region of an exclusive group (a hi-hat's open and closed strokes)
        // cuts the part's other notes of that group at once; the zones of
        // this same note-on (a stereo pair) sound together.
        if (region != nullptr && ! layerOnly && region->exclusiveGroup > 0 && sound->owner != nullptr)
        {
            for (int i = 0; i < sound->owner->getNumVoices(); ++i)
            {
                auto* other = dynamic_cast<OrchestraVoice*> (sound->owner->voiceAt (i));
                if (other != nullptr && other != this && other->region != nullptr
                    && (serial == 0 || other->serial != serial)
                    && other->region->exclusiveGroup == region->exclusiveGroup
                    && other->getCurrentlyPlayingSound() != nullptr && other->getCurrentlyPlayingNote() >= 0)
                    other->resetVoice();
            }
        }
    }

    if (region == nullptr)
    {
        envelopeState = idle;
        layerRegion = nullptr;
        layerPosition = 0.0;
        layerMix = 0.0f;
        level = 0.0f;
        bank.reset();
        clearCurrentNote();
        return;
    }

    const double sr = std::max (getSampleRate(), 1.0);
    const auto& r = *region;

    note = n;
    bend = wheelToSemitones (wheel);
    velocityGain = std::pow (clampValue (velocity, 0.0f, 1.0f), 1.4f) * zoneGain;
    attenuationGain = attenuationToGain (r.attenuation);
    const float sustainDb = -r.sustain / 10.0f;
    sustainLevel = sustainDb > -200.0f ? std::pow (10.0f, sustainDb * 0.05f) : 0.0f;
    panGains (r.pan, panLeft, panRight);

    if (layerRegion != nullptr)
    {
        layerGain = attenuationToGain (layerRegion->attenuation);
        panGains (layerRegion->pan, layerPanLeft, layerPanRight);
    }

    delaySamples = (int64_t) (r.delay * sr);
    holdSamples = (int64_t) (r.hold * sr);
    attackBase = r.attack > 0.0f ? (float) (1.0 / std::max (r.attack * sr, 1.0)) : 1.0f;

    releaseScale = clampValue ((double) settings->releaseScale.load(), 0.15, 2.0);
    fineTune = clampValue ((double) settings->fineTune.load(), -50.0, 50.0);
    attackSpeed = clampValue ((double) settings->attackSpeed.load(), 0.25, 8.0);
    vibratoDepth = clampValue ((double) settings->vibratoDepth.load(), 0.0, 80.0);
    tremoloDepth = clampValue ((double) settings->tremoloDepth.load(), 0.0, 1.0);
    vibratoStep = clampValue ((double) settings->vibratoRate.load(), 0.1, 20.0) * twoPi / sr;
    tremoloStep = clampValue ((double) settings->tremoloRate.load(), 0.1, 20.0) * twoPi / sr;
    vibratoPhase = settings->vibratoStartPhase.load();
    tremoloPhase = settings->tremoloStartPhase.load();

    // Portamento glides from the note the part started last, whichever of
    // the part's voices played it.
    const double glide = clampValue ((double) settings->glideTime.load(), 0.0, 2.0);
    const double previous = settings->lastStartedNote.load();
    glideProgress = 1.0;
    if (glide > 0.001 && previous >= 0.0 && std::abs (previous - n) < 13.0)
    {
        glideFrom = previous;
        glideTo = n;
        glideStep = 1.0 / std::max (glide * sr, 1.0);
        glideProgress = 0.0;
    }
    settings->lastStartedNote.store ((float) n);

    attackStep = (float) (attackSpeed * attackBase);
    decayFactor = (float) std::exp (std::log (1.0e-5) / std::max (r.decay * sr, 1.0));
    releaseTime = std::max (articulationAmount->load() * r.release, 0.005f);

    position = 0.0;
    layerPosition = 0.0;
    level = 0.0f;
    envelopeState = delaySamples > 0 ? delayStage : attackStage;
    refreshPitch();
}

void OrchestraVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff && region != nullptr && level >= silentLevel)
    {
        const double sr = std::max (getSampleRate(), 1.0);
        releaseFactor = (float) std::exp (std::log (silentLevel / level)
                                          / std::max ((double) releaseTime * releaseScale * sr, 1.0));
        envelopeState = releaseStage;
        return;
    }
    resetVoice();
}

void OrchestraVoice::pitchWheelMoved (int wheel)
{
    bend = wheelToSemitones (wheel);
    refreshPitch();
}

void OrchestraVoice::resetVoice()
{
    envelopeState = idle;
    region = nullptr;
    layerRegion = nullptr;
    bank.reset();
    layerPosition = 0.0;
    layerMix = 0.0f;
    level = 0.0f;
    clearCurrentNote();
}

void OrchestraVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (envelopeState == idle || region == nullptr || numSamples <= 0)
        return;

    refreshPitch();

    const auto& r = *region;
    const bool looping = ! layerOnly && (r.loopMode == 1 || r.loopMode == 3) && r.loopEnd > r.loopStart;
    const bool stereo = output.getNumChannels() >= 2;
    float* left = output.getWritePointer (0, startSample);
    float* right = stereo ? output.getWritePointer (1, startSample) : nullptr;

    // Most notes have no vibrato, tremolo, glide or sounding layer: they take
    // the lean loop, which gives the same samples.
    const bool layerSounds = layerRegion != nullptr && layerPosition < layerRegion->length && layerMix > 0.001f;
    if (stereo && vibratoDepth <= 0.0 && (tremoloDepth <= 0.0 || layerOnly) && glideProgress >= 1.0 && ! layerSounds)
    {
        renderPlain (left, right, numSamples, looping);
        return;
    }

    for (int j = 0; j < numSamples; ++j)
    {
        switch (envelopeState)
        {
            case delayStage:
                level = 0.0f;
                if (--delaySamples <= 0)
                    envelopeState = attackStage;
                break;
            case attackStage:
                level += attackStep;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    envelopeState = holdSamples > 0 ? holdStage : decayStage;
                }
                break;
            case holdStage:
                if (--holdSamples <= 0)
                    envelopeState = decayStage;
                break;
            case decayStage:
                level *= decayFactor;
                if (level <= sustainLevel)
                {
                    level = sustainLevel;
                    envelopeState = sustainStage;
                }
                break;
            case sustainStage:
                level = sustainLevel;
                if (sustainLevel <= silentLevel)
                {
                    resetVoice();
                    return;
                }
                break;
            case releaseStage:
                level *= releaseFactor;
                if (level <= silentLevel)
                {
                    resetVoice();
                    return;
                }
                break;
            default:
                break;
        }

        // A loop-while-held region plays on past its loop in the release.
        const bool loopApplies = looping && ! (r.loopMode == 3 && envelopeState == releaseStage);
        if (loopApplies && position >= r.loopEnd)
            position = r.loopStart + std::fmod (position - r.loopStart, (double) (r.loopEnd - r.loopStart));

        if (position >= r.length)
        {
            if (! loopApplies)
            {
                resetVoice();
                return;
            }
            position = r.loopStart;
        }

        float sample = interpolated (r, position) / 32768.0f * level * velocityGain * attenuationGain;

        double increment = ratio;
        double layerIncrement = layerRatio;
        if (vibratoDepth > 0.0)
        {
            const double c = std::sin (vibratoPhase);
            vibratoPhase += vibratoStep;
            if (vibratoPhase > twoPi)
                vibratoPhase -= twoPi;
            const double factor = std::exp2 (c * vibratoDepth / 1200.0);
            increment = ratio * factor;
            layerIncrement = layerRatio * factor;
        }

        if (tremoloDepth > 0.0 && ! layerOnly)
        {
            const double t = std::sin (tremoloPhase) * tremoloDepth + (1.0 - tremoloDepth);
            tremoloPhase += tremoloStep;
            if (tremoloPhase > twoPi)
                tremoloPhase -= twoPi;
            sample *= (float) t;
        }

        if (glideProgress < 1.0)
        {
            glideProgress = std::min (glideProgress + glideStep, 1.0);
            updatePitchRatio (glideFrom + (glideTo - glideFrom) * glideProgress);
            increment = ratio;
            layerIncrement = layerRatio;
        }

        if (stereo)
        {
            left[j] += panLeft * sample;
            right[j] += panRight * sample;
        }
        else
        {
            left[j] += (panLeft + panRight) * sample * 0.5f;
        }

        if (layerRegion != nullptr && layerPosition < layerRegion->length && layerMix > 0.001f)
        {
            const float value = interpolated (*layerRegion, layerPosition) / 32768.0f * level * velocityGain
                              * layerGain * layerMix;
            if (stereo)
            {
                left[j] += value * layerPanLeft;
                right[j] += value * layerPanRight;
            }
            else
            {
                left[j] += (layerPanLeft + layerPanRight) * value * 0.5f;
            }
            layerPosition += layerIncrement;
        }

        position += increment;
    }
}

namespace
{
    // Cache lines of frames asked for ahead of a stretch: a few thousand
    // bytes, the frames a high note reads in one block.
    constexpr int maxPrefetchLines = 64;
    constexpr int framesPerLine = 32; // 64-byte lines of 16-bit frames

    /** Asks the memory for the frames from first (inclusive) to last
        (exclusive) ahead of their use: a block touches a kilobyte or so of
        each sounding sample, far apart in the bank, and a voice that waited
        for each line in turn would spend most of its time waiting. */
    inline void prefetchFrames (const int16_t* data, int64_t first, int64_t last) noexcept
    {
        last = std::min (last, first + (int64_t) maxPrefetchLines * framesPerLine);
        for (int64_t f = first; f < last; f += framesPerLine)
            __builtin_prefetch (data + f);
    }

    /** Whether this processor has AVX2 (asked once). */
    bool haveWideRuns() noexcept
    {
        static const bool wide = __builtin_cpu_supports ("avx2") != 0;
        return wide;
    }

    /** Renders up to count samples of a stretch four at a time with AVX2
        (with held set, the envelope stays at env: the sustain):
        sample k (from 0) reads the frame at base + k x increment (below
        length - 1), multiplies the envelope by envStep (1 in the sustain),
        and adds the frame at that envelope to left[k] and right[k] with the
        given gains. The envelope steps one sample after the other in single
        precision, exactly as the one-sample loop steps it, so that a note
        ends and changes stage on the very same sample. Stops before a group
        of four in which the envelope would reach floorLevel or below, and at
        a whole group of four; returns the samples rendered and leaves env at
        the last one's envelope. */
    template <bool held>
    __attribute__ ((target ("avx2")))
    int renderWideRun (const int16_t* data, double base, double increment, int count, float& env, float envStep,
                       float floorLevel, float gainLeft, float gainRight, float* left, float* right) noexcept
    {
        const __m256d increments = _mm256_set1_pd (increment);
        const __m256d bases = _mm256_set1_pd (base);
        const __m256d four = _mm256_set1_pd (4.0);
        const __m128 gainsLeft = _mm_set1_ps (gainLeft), gainsRight = _mm_set1_ps (gainRight);
        __m256d steps = _mm256_set_pd (3.0, 2.0, 1.0, 0.0);

        float e = env;
        int done = 0;
        for (; done + 4 <= count; done += 4)
        {
            // A held envelope (the sustain) stays: no step and no floor.
            const float e0 = held ? e : e * envStep;
            const float e1 = held ? e : e0 * envStep;
            const float e2 = held ? e : e1 * envStep;
            const float e3 = held ? e : e2 * envStep;
            if (! held && (e0 <= floorLevel || e1 <= floorLevel || e2 <= floorLevel || e3 <= floorLevel))
                break;
            e = e3;

            const __m256d at = _mm256_add_pd (bases, _mm256_mul_pd (steps, increments));
            const __m128i index = _mm256_cvttpd_epi32 (at);
            const __m128 fraction = _mm256_cvtpd_ps (_mm256_sub_pd (at, _mm256_cvtepi32_pd (index)));
            // One 32-bit read per sample brings the frame and the next one.
            const __m128i pair = _mm_i32gather_epi32 (reinterpret_cast<const int*> (data), index, 2);
            const __m128 x0 = _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_slli_epi32 (pair, 16), 16));
            const __m128 x1 = _mm_cvtepi32_ps (_mm_srai_epi32 (pair, 16));
            const __m128 frame = _mm_add_ps (x0, _mm_mul_ps (_mm_sub_ps (x1, x0), fraction));
            const __m128 value = _mm_mul_ps (frame, _mm_set_ps (e3, e2, e1, e0));

            _mm_storeu_ps (left + done, _mm_add_ps (_mm_loadu_ps (left + done), _mm_mul_ps (gainsLeft, value)));
            _mm_storeu_ps (right + done, _mm_add_ps (_mm_loadu_ps (right + done), _mm_mul_ps (gainsRight, value)));

            steps = _mm256_add_pd (steps, four);
        }

        env = e;
        return done;
    }

    /** The interpolated frame at a position known to lie below length - 1. */
    inline float frameAt (const int16_t* data, double at) noexcept
    {
        const auto i = (int32_t) at;
        const float x = data[i];
        return x + ((float) data[i + 1] - x) * (float) (at - (double) i);
    }
}

void OrchestraVoice::renderPlain (float* left, float* right, int numSamples, bool looping)
{
    // The state lives in locals for the loop: the output writes could
    // otherwise alias the voice's float fields and force a reload of each
    // one every sample.
    const auto& r = *region;
    const int16_t* const data = r.data;
    const int32_t length = r.length;
    const double loopStart = r.loopStart;
    const double loopLength = (double) (r.loopEnd - r.loopStart);
    const double loopEnd = r.loopEnd;
    const bool loopsInRelease = r.loopMode != 3;
    const double increment = ratio;
    // Frames are 16-bit: the scale to full scale folds into the gains.
    const float gain = velocityGain * attenuationGain / 32768.0f;
    const float gainLeft = panLeft * gain, gainRight = panRight * gain;
    const float sustain = sustainLevel, attack = attackStep, decay = decayFactor, release = releaseFactor;

    int32_t state = envelopeState;
    float envelope = level;
    double at = position;
    int64_t delayLeft = delaySamples, holdLeft = holdSamples;

    // The frames this stretch and the next one read, asked for now: the next
    // stretch's arrive while the other voices render.
    {
        const double span = increment * (double) numSamples * 2.0 + 2.0;
        const auto first = (int64_t) at;
        const auto wanted = (int64_t) (at + span);
        const int64_t limit = looping ? (int64_t) r.loopEnd : (int64_t) length;
        prefetchFrames (data, first, std::min (wanted, limit));
        if (looping && wanted > limit)
            prefetchFrames (data, (int64_t) r.loopStart, (int64_t) r.loopStart + (wanted - limit));
    }

    auto keep = [&]
    {
        envelopeState = state;
        level = envelope;
        position = at;
        delaySamples = delayLeft;
        holdSamples = holdLeft;
    };

    // Adds one frame at the current envelope; the hard-panned zones of a
    // stereo pair write one channel only.
    auto emit = [&] (int j, float frame)
    {
        const float value = frame * envelope;
        if (gainLeft != 0.0f)
            left[j] += gainLeft * value;
        if (gainRight != 0.0f)
            right[j] += gainRight * value;
    };

    const bool wide = haveWideRuns();
    int j = 0;
    while (j < numSamples)
    {
        // A stretch of samples that can neither reach the loop's end nor the
        // sample's last frame: no position checks inside. The margin of one
        // frame absorbs rounding; the samples near a boundary take the
        // careful step below.
        const bool loopApplies = looping && (loopsInRelease || state != releaseStage);
        const double boundary = loopApplies ? std::min (loopEnd, (double) length - 1.0) : (double) length - 1.0;
        int run = 0;
        if (at < boundary)
            run = (int) std::min ((double) (numSamples - j), std::floor ((boundary - at) / increment) - 1.0);

        if (run > 0)
        {
            // Positions from the stretch's start (base + k x increment)
            // rather than a running sum: no sample waits for the one before.
            const double base = at;
            const int first = j;
            const int end = j + run;
            auto positionAt = [base, increment, first] (int sample) noexcept
            {
                return base + (double) (sample - first) * increment;
            };
            switch (state)
            {
                case sustainStage:
                    if (sustain <= silentLevel)
                        break; // ends in the careful step
                    envelope = sustain;
                    if (wide)
                    {
                        float held = sustain;
                        j += renderWideRun<true> (data, base, increment, run, held, 1.0f, -1.0f, gainLeft, gainRight,
                                            left + j, right + j);
                    }
                    if (gainLeft != 0.0f && gainRight != 0.0f)
                    {
                        const float l = gainLeft * sustain, rr = gainRight * sustain;
                        for (; j < end; ++j)
                        {
                            const float frame = frameAt (data, positionAt (j));
                            left[j] += l * frame;
                            right[j] += rr * frame;
                        }
                    }
                    else
                    {
                        // A hard-panned zone of a stereo pair: one channel.
                        float* const out = gainLeft != 0.0f ? left : right;
                        const float g = (gainLeft != 0.0f ? gainLeft : gainRight) * sustain;
                        for (; j < end; ++j)
                            out[j] += g * frameAt (data, positionAt (j));
                    }
                    break;
                case decayStage:
                    if (wide)
                    {
                        j += renderWideRun<false> (data, base, increment, run, envelope, decay, sustain, gainLeft, gainRight,
                                            left + j, right + j);
                    }
                    for (; j < end && state == decayStage; ++j)
                    {
                        envelope *= decay;
                        if (envelope <= sustain)
                        {
                            envelope = sustain;
                            state = sustainStage;
                        }
                        emit (j, frameAt (data, positionAt (j)));
                    }
                    break;
                case releaseStage:
                    if (wide)
                    {
                        j += renderWideRun<false> (data, base, increment, run, envelope, release, silentLevel, gainLeft,
                                            gainRight, left + j, right + j);
                    }
                    for (; j < end; ++j)
                    {
                        envelope *= release;
                        if (envelope <= silentLevel)
                        {
                            at = positionAt (j);
                            keep();
                            resetVoice();
                            return;
                        }
                        emit (j, frameAt (data, positionAt (j)));
                    }
                    break;
                case attackStage:
                    for (; j < end && state == attackStage; ++j)
                    {
                        envelope += attack;
                        if (envelope >= 1.0f)
                        {
                            envelope = 1.0f;
                            state = holdLeft > 0 ? holdStage : decayStage;
                        }
                        emit (j, frameAt (data, positionAt (j)));
                    }
                    break;
                default:
                    break; // delay and hold: the careful step
            }
            at = positionAt (j);
            if (j >= end)
                continue;
        }

        // One careful sample, exactly as the general loop takes it.
        switch (state)
        {
            case delayStage:
                envelope = 0.0f;
                if (--delayLeft <= 0)
                    state = attackStage;
                break;
            case attackStage:
                envelope += attack;
                if (envelope >= 1.0f)
                {
                    envelope = 1.0f;
                    state = holdLeft > 0 ? holdStage : decayStage;
                }
                break;
            case holdStage:
                if (--holdLeft <= 0)
                    state = decayStage;
                break;
            case decayStage:
                envelope *= decay;
                if (envelope <= sustain)
                {
                    envelope = sustain;
                    state = sustainStage;
                }
                break;
            case sustainStage:
                envelope = sustain;
                if (sustain <= silentLevel)
                {
                    keep();
                    resetVoice();
                    return;
                }
                break;
            case releaseStage:
                envelope *= release;
                if (envelope <= silentLevel)
                {
                    keep();
                    resetVoice();
                    return;
                }
                break;
            default:
                break;
        }

        const bool loopNow = looping && (loopsInRelease || state != releaseStage);
        if (loopNow && at >= loopEnd)
            at = loopStart + std::fmod (at - loopStart, loopLength);

        if (at >= length)
        {
            if (! loopNow)
            {
                keep();
                resetVoice();
                return;
            }
            at = loopStart;
        }

        const auto i = (int32_t) at;
        float x = data[i];
        if (i + 1 < length)
            x += ((float) data[i + 1] - x) * (float) (at - (double) i);
        emit (j, x);
        at += increment;
        ++j;
    }

    keep();
}

} // namespace fenwald
