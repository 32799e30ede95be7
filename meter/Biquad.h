#pragma once

#include <cmath>

// One second-order section in Direct Form I, double precision:
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (a0 normalised to 1).

struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; ///< identity by default
};

struct BiquadState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /** A state that holds a NaN or an infinity would keep the filter silent
        (or screaming) for good: it starts again from rest instead. */
    void resetIfNotFinite() noexcept
    {
        if (! (std::isfinite (x1) && std::isfinite (x2) && std::isfinite (y1) && std::isfinite (y2)))
            *this = {};
    }
};

inline double processBiquad (const BiquadCoefficients& c, BiquadState& s, double x) noexcept
{
    const double y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

/** A sample as the measuring filters take it: anything that is not a finite
    number is no signal. */
inline double measurableSample (float x) noexcept { return std::isfinite (x) ? static_cast<double> (x) : 0.0; }
