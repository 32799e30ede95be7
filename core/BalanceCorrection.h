#pragma once

#include "engine/BounceSettings.h"
#include "engine/PartTable.h"
#include "meterlink/MeterSlots.h"

#include <vector>

// The balance maths of the main plug-in: meter readings become a gain and an
// equaliser correction per track code. Plain functions; message thread.

/** Measured loudness per PartCode (108 entries): for every code that at least
    one reading reports as measured (measuredLufs above -200), the loudness of
    the mean of their powers; NaN for the others. */
std::vector<double> collectBalanceMeasurements (const std::vector<MedidorReading>& readings);

/** 108 lists: the 31 band levels of the first reading in slot order that
    measured the code with 31 levels; empty where none. */
std::vector<std::vector<double>> collectBandLevels (const std::vector<MedidorReading>& readings);

/** Gain corrections in dB, one per measured value (NaN = unmeasured, gets 0):
    each measured track moves towards its target offset while the median
    track keeps its level, limited to +-24 dB. */
std::vector<double> computeGainCorrections (const std::vector<double>& measured);

/** What each correction of computeGainCorrections lacks because of its
    +-24 dB limit: the correction the track needs minus the one it gets, in
    dB (positive: the track stays under its target; negative: over it); 0
    within the limit and for unmeasured values. */
std::vector<double> gainCorrectionShortfalls (const std::vector<double>& measured);

/** 108 equaliser rows: the high-pass below each orchestral part's range, and
    body and brightness corrections towards the median colour of the track's
    family (same track type) for tracks with 31 band levels and at least one
    peer. */
std::vector<EqRow> computeEqCorrections (const std::vector<std::vector<double>>& bands,
                                         const std::vector<PartRange>& overrides);

/** The change in dB that the meter's equaliser set to row makes to the
    K-weighted loudness of a sound with these 31 unweighted third-octave band
    levels (the meter's measurement): each band's power weighted by the
    K-weighting and by the equaliser's power response, averaged over the
    band, with and without the equaliser. 0 without 31 levels or without
    power in them. sampleRate: the meter's rate as far as the main plug-in
    knows (48 kHz). */
double equalisedLoudnessChange (const std::vector<double>& bands, const EqRow& row, double sampleRate = 48000.0);
