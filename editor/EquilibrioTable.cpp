// The balance table: its rows read from the processor and the meters, the
// text snapshot that decides whether the table changed, and the drawing of
// its cells.

#include "editor/EquilibrioView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "engine/Arithmetic.h"
#include "language/Translation.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/PartCodes.h"

#include <cmath>

namespace
{
    // Levels at or below this are hidden. This includes Row's default of -200, which means no
    // level.
    constexpr float levelShownAbove = -90.0f;    ///< LUFS: quieter levels are not shown
    const juce::Colour grey (0xff8c8f99);

    juce::String tenths (double value)
    {
        // Rounds the magnitude to tenths and drops the sign. For example, 2.46 gives 24.6, rounds
        // to 25 and is shown as "2.5"; -2.46 gives the same text.
        const int64_t t = roundHalfAway64 (std::abs (value) * 10.0);
        return juce::String (t / 10) + "." + juce::String (t % 10);
    }

    /** One decimal, "-" in front of values that round below 0. */
    juce::String plainTenths (double value)
    {
        // The sign is decided with the same rounding as the digits. For -0.04 the magnitude rounds
        // to 0, so the text is "0.0" and never "-0.0".
        return (value < 0.0 && roundHalfAway64 (std::abs (value) * 10.0) != 0 ? "-" : "") + tenths (value);
    }

    /** The text cut or padded with spaces to width characters. */
    juce::String fixedWidth (const juce::String& text, int width)
    {
        // For example, fixedWidth ("measured", 12) is the word followed by 4 spaces. Text longer
        // than the width is cut to the width.
        return text.substring (0, width).paddedRight (' ', width);
    }

    // States 1 and 2 share a colour. Every other value, including -1, falls to the default,
    // although the badge is only drawn for states at or above 0.
    juce::Colour badgeColour (int32_t state)
    {
        switch (state)
        {
            case 1: case 2: return juce::Colour (0xff4e7fc0);
            case 3:         return juce::Colour (0xffd9a93b);
            case 4:         return juce::Colour (0xff4f9d5a);
            case 5:         return juce::Colour (0xffc0584a);
            default:        return juce::Colour (0xff5a6070);
        }
    }
}

juce::String EquilibrioView::signedTenths (double value)
{
    // Unlike plainTenths, the sign comes only from the raw value. So 0 gives "+0.0" and -0.04
    // gives "-0.0".
    return (value >= 0.0 ? "+" : "-") + tenths (value);
}

juce::String EquilibrioView::stateWord (int32_t state)
{
    switch (state)
    {
        // States 1 and 2 share one word. Any state outside 1..5 reads as waiting.
        case 1: case 2: return tr ("sincronizado");
        case 3:         return tr ("midiendo");
        case 4:         return tr ("medido");
        case 5:         return tr ("oye música");
        default:        return tr ("esperando");
    }
}

EquilibrioView::Cell EquilibrioView::cellFor (const Row& row, int columnId)
{
    switch (columnId)
    {
        case trackColumn:      return { row.track, false };
        case meterColumn:
            // A row with no live meter shows a grey note in place of the badge.
            if (row.meterState < 0)
                return { tr ("sin medidor"), true };
            // The level is appended only above levelShownAbove. For example, state 4 at -23.46
            // LUFS reads as the "medido" word followed by " -23.5".
            return { stateWord (row.meterState)
                         + (row.meterLevel > levelShownAbove ? " " + plainTenths (row.meterLevel) : juce::String()),
                     false };
        case measuredColumn:
            return row.isMeasured ? Cell { plainTenths (row.measured) + " LUFS", false } : Cell { "-", true };
        case targetColumn:     return { signedTenths (row.target), false };
        // A correction under 0.05 dB in size is greyed, because it shows as ±0.0.
        case correctionColumn: return { signedTenths (row.correction) + " dB", std::abs (row.correction) < 0.05 };
        case highPassColumn:
            // The high-pass frequency is shown rounded to whole Hz. A value of 0 or below shows a
            // grey "-".
            return row.highPass > 0.0 ? Cell { juce::String (roundHalfAway (row.highPass)) + " Hz", false } : Cell { "-", true };
        case colourColumn:     return row.colour.isNotEmpty() ? Cell { row.colour, false } : Cell { "-", true };
        // An unknown column id gets an empty cell that is not grey.
        default:               return {};
    }
}

void EquilibrioView::refreshMeters()
{
    // These three reads happen outside stateLock. Only the bounce vectors below are copied under
    // it, and the lock is released before the rows are built.
    const auto meters = processor->listMeasuredParts();
    const auto measured = processor->collectBalanceMeasurements();
    const auto [split, layer] = processor->getBounceSplitFlags();

    std::vector<double> gains (partCodeCount, 0.0);
    std::vector<EqRow> eq (partCodeCount);
    {
        const StateLock lock (processor->stateLock);
        // Both copies are bounded by both sizes. Codes beyond the processor's vectors keep a gain
        // of 0 and a default EqRow.
        for (size_t i = 0; i < gains.size() && i < processor->bounce.equilibrio.size(); ++i)
            gains[i] = processor->bounce.equilibrio[i];
        for (size_t i = 0; i < eq.size() && i < processor->bounce.eq.size(); ++i)
            eq[i] = processor->bounce.eq[i];
    }

    const TrackTypeFlags flags { split, layer };
    // One block of partsPerTrackType indices for each active track type. With the split and layer
    // flags the count grows by whole blocks.
    const int32_t count = partsPerTrackType * (int32_t) activeTrackTypes (flags).size();
    std::vector<Row> fresh;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t code = calibrationIndexToPartCode (flags, i);
        // Negative codes are skipped. So is the melodyGuidePart slot in each track type's block,
        // which therefore never has a row.
        if (code < 0 || code % partsPerTrackType == melodyGuidePart)
            continue;
        Row row;
        row.track = processor->bounceTrackLabel (code);
        // The first meter with a matching code supplies the state and level. Without a match the
        // row keeps -1 and -200.
        for (const auto& meter : meters)
            if (meter.code == code)
            {
                row.meterState = meter.calibrationState;
                row.meterLevel = meter.levelLufs;
                break;
            }
        // A missing entry becomes NaN, and the non-finite test then marks the row as unmeasured.
        const double m = (size_t) code < measured.size() ? measured[(size_t) code] : std::nan ("");
        row.isMeasured = std::isfinite (m);
        row.measured = m;
        row.target = targetLevelOffset (code);
        row.correction = gains[(size_t) code];
        const auto& e = eq[(size_t) code];
        row.highPass = e.pasoAlto;
        // The colour text is set only when body or brightness is non-zero. Otherwise it stays
        // empty and the cell shows a grey "-".
        if (e.cuerpoDb != 0.0 || e.brilloDb != 0.0)
            row.colour = tr ("cuerpo ") + signedTenths (e.cuerpoDb) + tr (", brillo ") + signedTenths (e.brilloDb);
        fresh.push_back (std::move (row));
    }

    auto countText = juce::String ((int) meters.size()) + tr (" medidores abiertos.");
    // No meter can be seen while the shared block is refused: say why.
    if (const auto problem = medidorBlockProblem(); ! problem.empty())
        countText << " " << tr (problem.c_str()) << " " << tr ("Bloque: ") << juce::String (medidorBlockFile());
    // The snapshot is the whole table as fixed-width text: a header line, one line per row, and
    // the count line. Only a change in the shown text, at its shown precision, makes the table
    // rebuild. Rows without a meter write "-" here rather than the cell's note, which keeps the
    // comparison consistent from call to call.
    juce::String snapshot = fixedWidth ("track", 30) + fixedWidth ("meter", 20) + fixedWidth ("measured", 12) + fixedWidth ("target", 10)
                          + fixedWidth ("correction", 12) + fixedWidth ("highpass", 11) + "colour\n";
    for (const auto& row : fresh)
    {
        const auto meter = row.meterState < 0 ? juce::String ("-") : cellFor (row, meterColumn).text;
        snapshot += fixedWidth (row.track, 30) + fixedWidth (meter, 20) + fixedWidth (cellFor (row, measuredColumn).text, 12)
                  + fixedWidth (cellFor (row, targetColumn).text, 10) + fixedWidth (cellFor (row, correctionColumn).text, 12)
                  + fixedWidth (cellFor (row, highPassColumn).text, 11) + cellFor (row, colourColumn).text + "\n";
    }
    snapshot += countText;

    // When nothing visible changed, the old rows are kept and the table is neither updated nor
    // repainted.
    if (snapshot == tableSnapshot)
        return;
    tableSnapshot = snapshot;
    rows = std::move (fresh);
    countLine.setText (countText, juce::dontSendNotification);
    table.updateContent();
    table.repaint();
}

int EquilibrioView::getNumRows()
{
    return (int) rows.size();
}

void EquilibrioView::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    const juce::Colour background (0xff12151c);
    // A selected row is drawn with the strongest contrast. Odd rows get a faint contrast so the
    // stripes alternate.
    g.fillAll (selected ? background.contrasting (0.15f) : (row % 2 == 1 ? background.contrasting (0.04f) : background));
}

void EquilibrioView::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    // Row numbers outside rows paint nothing.
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) rowNumber];
    // A row served by a meter gets the coloured badge instead of the plain text cell.
    if (columnId == meterColumn && row.meterState >= 0)
    {
        paintMeterBadge (g, row, width, height);
        return;
    }

    const auto cell = cellFor (row, columnId);
    g.setFont (juce::Font (13.0f));
    g.setColour (cell.grey ? grey : getLookAndFeel().findColour (juce::Label::textColourId));
    g.drawText (cell.text, 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    // The bar is drawn over the right part of the correction cell, after its text.
    if (columnId == correctionColumn)
        paintCorrectionBar (g, row.correction, width, height);
}

void EquilibrioView::paintMeterBadge (juce::Graphics& g, const Row& row, int width, int height)
{
    const auto word = stateWord (row.meterState);
    const juce::Font bold (12.0f, juce::Font::bold);
    const int textWidth = (int) std::ceil (bold.getStringWidthFloat (word));
    // The badge is the text width plus 14 px, capped at the cell width minus 8. For example, text
    // 60 px wide in a 100 px cell gives a 74 px badge.
    const int badgeWidth = juce::jmin (textWidth + 14, width - 8);
    const juce::Rectangle<float> badge (4.0f, 4.0f, (float) badgeWidth, (float) (height - 8));
    const auto colour = badgeColour (row.meterState);
    g.setColour (colour);
    // A corner radius of half the badge height rounds its ends fully.
    g.fillRoundedRectangle (badge, (float) (height - 8) / 2.0f);
    // Bright badge colours get dark text and the others get white.
    g.setColour (colour.getPerceivedBrightness() > 0.55f ? juce::Colour (0xff1b1608) : juce::Colours::white);
    g.setFont (bold);
    g.drawText (word, badge, juce::Justification::centred, true);

    if (row.meterLevel > levelShownAbove)
    {
        // With a shortened badge the level starts beyond the cell and is not seen.
        const int x = 4 + badgeWidth + 4;
        g.setColour (grey);
        g.setFont (juce::Font (12.0f));
        // The level's width is clamped at 0 so a narrow cell never gets a negative width.
        g.drawText (plainTenths (row.meterLevel), x, 0, juce::jmax (0, width - x - 12), height, juce::Justification::centredLeft, true);
    }
}

void EquilibrioView::paintCorrectionBar (juce::Graphics& g, double correction, int width, int height)
{
    // The bar starts at half the cell width or at 62 px, whichever is smaller. At 150 px wide, x0
    // is 62 and barWidth is 82. At 30 px wide, x0 is 15 and barWidth is 9, which is under 10, so
    // nothing is drawn.
    const float x0 = juce::jmin ((float) width / 2.0f, 62.0f);
    const float barWidth = (float) width - x0 - 6.0f;
    if (barWidth < 10.0f)
        return;
    const float h = (float) height;
    g.setColour (juce::Colour (0xff0d0f14));
    g.fillRoundedRectangle (x0, 0.3f * h, barWidth, 0.4f * h, 2.0f);
    // The correction is clamped to ±12 dB and scaled to -1..1. For example, +6 dB in an 82 px bar
    // gives a centre of 103 and an end of 123.5, so the fill runs 20.5 px to the right. A
    // correction of -20 dB reaches the left edge at x0.
    const float a = (float) juce::jlimit (-12.0, 12.0, correction) / 12.0f;
    const float centre = x0 + barWidth / 2.0f;
    const float end = centre + a * barWidth / 2.0f;
    // Boosts and cuts are drawn in different colours.
    g.setColour (a >= 0.0f ? juce::Colour (0xffd9b13b) : juce::Colour (0xff6f95c9));
    g.fillRect (juce::jmin (centre, end), 0.3f * h, std::abs (end - centre), 0.4f * h);
    g.setColour (grey);
    // A 1 px centre mark, 2 px taller than the bar at each end, shows where 0 dB is.
    g.fillRect (centre - 0.5f, 0.3f * h - 2.0f, 1.0f, 0.4f * h + 4.0f);
}
