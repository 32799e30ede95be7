#pragma once

#include "export/ExportSummary.h"

#include <juce_core/juce_core.h>

#include <vector>

// The written DAW guide: the bounce notes, a table of the export tracks and
// the steps to take in the DAW. Message thread; pure functions.

/** One line of the guide table, without its line break: the cells joined by
    " | ", every cell but the last padded with spaces to its column's width
    (counted in characters, so accented names line up). Stops at the shorter
    of the two lists. */
juce::String formatGuideRow (const std::vector<int>& widths, const std::vector<juce::String>& cells);

/** The whole guide: bounceNotes (describeBounceArticulations), the table
    with a header and a rule line, each row's warnings under it ("  ! "), then
    the steps; the layer step only with withLayers. In the interface language. */
juce::String buildDawGuide (const juce::String& bounceNotes, const std::vector<ExportSummaryRow>& rows, bool withLayers);
