#include "engine/NoteSampler.h"

#include "engine/LearnedStyle.h"
#include "engine/MelodyRandom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    constexpr int maxStep = 7;
    constexpr int numSteps = 2 * maxStep + 1;

    // Base weight of a step of k degrees, k = -7..+7: the repeated note starts
    // at 0, a step of one degree either way is the most likely.
    constexpr double stepWeights[numSteps] = { 0.4, 0.8, 1.5, 3, 5, 12, 30, 0, 30, 12, 5, 3, 1.5, 0.8, 0.4 };

    // The whole tone down, the interval prior's second-largest value (the
    // float 0.629497 widened): the prior is scaled so that it reaches 1 there.
    constexpr double priorScale = 0.6294969916343689;

    const std::vector<int32_t> majorSteps { 0, 2, 4, 5, 7, 9, 11 };

    double clamp01 (double value) { return std::isfinite (value) ? std::clamp (value, 0.0, 1.0) : 0.0; }
}

int32_t scaleDegreePitch (const std::vector<int32_t>& scale, int32_t basePitch, int32_t degree) noexcept
{
    const auto& steps = scale.empty() ? majorSteps : scale;
    const auto size = static_cast<int64_t> (steps.size());
    int64_t octave = degree / size;
    int64_t index = degree % size;
    if (index < 0)
    {
        index += size;
        --octave;
    }
    return static_cast<int32_t> (steps[static_cast<size_t> (index)] + 12 * octave + basePitch);
}

int32_t samplePitchStep (int32_t currentDegree, bool stepwiseOnly, int32_t direction,
                         const PitchStepContext& context, std::mt19937& random)
{
    const int32_t currentPitch = scaleDegreePitch (context.scale, context.basePitch, currentDegree);
    std::array<int32_t, numSteps> interval {};
    for (int k = -maxStep; k <= maxStep; ++k)
        interval[k + maxStep] = scaleDegreePitch (context.scale, context.basePitch, currentDegree + k) - currentPitch;

    std::array<double, numSteps> weight {};
    for (int i = 0; i < numSteps; ++i)
        weight[i] = stepWeights[i];

    // The interval prior: intervals beyond an octave get the floor factor 0.55.
    for (int i = 0; i < numSteps; ++i)
    {
        const int32_t semitones = interval[i];
        const double f = std::abs (semitones) <= 12
                       ? std::min (melodyModelWeights.intervalPrior[semitones + 12] / priorScale, 1.0)
                       : 0.0;
        weight[i] *= 0.55 + 0.9 * f;
    }

    // The interval network, relative to its favourite among the candidates.
    {
        const float* predicted = IntervalModel::predict (context.network);
        std::array<double, numSteps> p {};
        double largest = 1e-6;
        for (int i = 0; i < numSteps; ++i)
        {
            p[i] = std::abs (interval[i]) <= 12 ? predicted[interval[i] + 12] : 0.0;
            largest = std::max (largest, p[i]);
        }
        for (int i = 0; i < numSteps; ++i)
            weight[i] *= 0.45 + 1.1 * p[i] / largest;
    }

    // The user's learned habits.
    auto& learned = LearnedStyle::instance();
    const double lambda = context.learnedStyle ? learned.weight() : 0.0;
    if (lambda > 0.0)
        for (int i = 0; i < numSteps; ++i)
            weight[i] *= 1.0 + 1.6 * lambda * learned.intervalProbability (currentPitch, interval[i]);

    // Steps against leaps: leaps keep the share 1 - t of the total unless the
    // correction factor reaches its clamp.
    double steps = 0.0, leaps = 0.0;
    for (int k = -maxStep; k <= maxStep; ++k)
        (std::abs (k) <= 2 ? steps : leaps) += weight[k + maxStep];
    if (steps > 0.0 && leaps > 0.0)
    {
        const double t = 0.65 + 0.3 * clamp01 (context.stepPreference);
        const double r = std::clamp ((1.0 - t) * steps / (t * leaps), 0.05, 10.0);
        for (int k = -maxStep; k <= maxStep; ++k)
            if (std::abs (k) >= 3)
                weight[k + maxStep] *= r;
    }

    if (stepwiseOnly)
    {
        for (int k = -maxStep; k <= maxStep; ++k)
        {
            const bool keep = direction > 0 ? (k == 1 || k == 2)
                            : direction < 0 ? (k == -1 || k == -2)
                                            : std::abs (k) <= 2;
            if (! keep)
                weight[k + maxStep] = 0.0;
        }
    }

    // Temperature: randomness 1 keeps the weights, 0 raises them to the fifth power.
    const double gamma = 1.0 / (0.2 + 0.8 * clamp01 (context.randomness));
    double total = 0.0;
    for (double& w : weight)
    {
        w = std::pow (std::max (w, 1e-6), gamma) + 1e-9;
        total += w;
    }

    const double target = uniformReal (random) * total;
    double running = 0.0;
    for (int k = -maxStep; k <= maxStep; ++k)
    {
        running += weight[k + maxStep];
        if (running >= target)
            return k;
    }
    return 1;
}

std::vector<int32_t> sampleBarRhythm (bool variety, const RhythmContext& context, std::mt19937& random)
{
    const int32_t ppq = context.ppq;
    const int64_t barLength = context.barLength;
    const int32_t grid = std::max (context.grid, 1);
    auto& learned = LearnedStyle::instance();

    std::vector<int32_t> durations;
    std::vector<int32_t> candidates;
    std::vector<double> weights;
    candidates.reserve (context.allowed.size());
    weights.reserve (context.allowed.size());

    int64_t position = 0;
    int32_t previous = ppq, before = ppq;   // every bar starts with this history
    while (position < barLength)
    {
        candidates.clear();
        for (int32_t f : context.allowed)
            if (f > 0 && position + f <= barLength && f % grid == 0)
                candidates.push_back (f);
        if (candidates.empty())
            break;   // the bar ends short

        weights.clear();
        for (int32_t f : candidates)
            weights.push_back (f == ppq ? 3.0 : f == ppq / 2 ? 2.5 : 1.0);

        const float* predicted = RhythmModel::predict (static_cast<int32_t> (position), previous, before, ppq, context.barLength);
        double largest = 1e-6;
        for (int32_t f : candidates)
            largest = std::max (largest, static_cast<double> (predicted[durationClass (f, ppq)]));
        for (size_t i = 0; i < candidates.size(); ++i)
            weights[i] *= 0.5 + 1.4 * predicted[durationClass (candidates[i], ppq)] / largest;

        const double lambda = context.learnedStyle ? learned.weight() : 0.0;
        if (lambda > 0.0)
            for (size_t i = 0; i < candidates.size(); ++i)
                weights[i] *= 1.0 + 1.4 * lambda * learned.rhythmProbability (previous, candidates[i], ppq);

        if (variety)
            weights[uniformIndex (random, static_cast<uint32_t> (candidates.size()))] += 1.5;

        double total = 0.0;
        for (double w : weights)
            total += w;
        const double target = uniformReal (random) * total;
        int32_t chosen = candidates.back();
        double running = 0.0;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            running += weights[i];
            if (running >= target)
            {
                chosen = candidates[i];
                break;
            }
        }

        durations.push_back (chosen);
        before = previous;
        previous = chosen;
        position += chosen;
    }
    return durations;
}
