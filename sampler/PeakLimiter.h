#pragma once

#include <algorithm>
#include <cmath>

namespace fenwald
{

/** The engine's last stage: a stereo-linked peak limiter that keeps every
    output sample below full scale. Below its ceiling it passes the mix
    untouched (gain 1); a louder peak sets the gain at once so that the peak
    sits on the ceiling, and the gain recovers exponentially over the release
    time. Audio thread; no allocation. */
class PeakLimiter
{
public:
    /** Ceiling of the output, linear: -0.2 dB of full scale. */
    static constexpr float ceiling = 0.977f;
    /** Time constant of the gain's return to 1, seconds. */
    static constexpr double releaseSeconds = 0.1;

    void prepare (double sampleRate) noexcept
    {
        recovery = (float) (1.0 - std::exp (-1.0 / (releaseSeconds * std::max (sampleRate, 1.0))));
        gain = 1.0f;
    }

    void reset() noexcept { gain = 1.0f; }

    void process (float* left, float* right, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            gain += (1.0f - gain) * recovery;
            const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
            if (peak * gain > ceiling)
                gain = ceiling / peak;
            left[i] *= gain;
            right[i] *= gain;
        }
    }

    float currentGain() const noexcept { return gain; }

private:
    float gain = 1.0f;
    float recovery = 0.0f;
};

} // namespace fenwald
