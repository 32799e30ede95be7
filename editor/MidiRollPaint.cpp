/*
 * Draws the roll in layers from one geometry() snapshot: background, keyboard strip, grid lines,
 * ruler, then notes. Bar lines come from barStarts when it has entries, and otherwise from evenly
 * spaced bars of beatsPerBar * ppq ticks. rulerNumbers thins visibleBarLines into labels that do
 * not collide. paintRuler walks both lists in the same order to decide which bars get a number. In
 * the ruler and the grid, a playPosition of 0 or more takes precedence over cursorTick.
 */
#include "editor/MidiRoll.h"

#include "engine/NoteNames.h"
#include "language/Translation.h"

namespace
{
    bool isBlackKey (int pitch)
    {
        // Keeps negative pitches in 0..11: -1 gives 11.
        switch (((pitch % 12) + 12) % 12)
        {
            case 1: case 3: case 6: case 8: case 10: return true;
            default: return false;
        }
    }

    const juce::Colour white (0xffffffff);
    const juce::Colour red (0xffff0000);
    const juce::Colour cursorColour (0xffe8b04a);
}

void MidiRoll::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    g.fillAll (juce::Colour (0xff000000).withAlpha (0.85f));
    paintKeyboard (g, geo);
    paintGrid (g, geo);
    paintRuler (g, geo);
    paintNotes (g, geo);
}

void MidiRoll::paintKeyboard (juce::Graphics& g, const Geometry& geo)
{
    const float x = 0.0f;
    // The second condition stops the loop at once if the range is inverted.
    for (int pitch = highPitch; pitch >= lowPitch && highPitch >= lowPitch; --pitch)
    {
        // highPitch takes the top row, and each lower pitch sits one rowH further down.
        const float top = (float) (highPitch - pitch) * geo.rowH + geo.gridTop;
        juce::Rectangle<float> key (x, top, geo.strip, geo.rowH);
        if (isBlackKey (pitch))
        {
            // Black keys start 35 % into the strip, so they look shorter than the white keys.
            key = key.withLeft (x + 0.35f * geo.strip);
            g.setColour (juce::Colour (0xff555555).darker (0.4f));
        }
        else
        {
            g.setColour (juce::Colour (0xffd3d3d3));
        }
        g.fillRect (key);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRect (key, 0.5f);

        // Only the rows of C get a name and an octave band.
        if (((pitch % 12) + 12) % 12 != 0)
            continue;

        // Octaves are named as in every exported text: C3 = 60.
        const float k = juce::jlimit (9.0f, 13.0f, geo.rowH - 1.0f);
        // k is the row height minus 1, kept within 9..13. The pill appears only when the row is
        // too short for the text. Example: rowH 8 gives k 9 and 8 < 11, so the pill is drawn; rowH
        // 20 gives k 13 and no pill.
        if (geo.rowH < k + 2.0f)
        {
            const float pillW = std::min (2.8f * k, geo.strip - 6.0f);
            g.setColour (white.withAlpha (0.88f));
            g.fillRoundedRectangle (x + 3.0f, top + geo.rowH / 2.0f - (k + 4.0f) / 2.0f, pillW, k + 4.0f, 2.0f);
        }
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (k));
        g.drawText (noteName (pitch), juce::Rectangle<float> (x + 4.0f, top, geo.strip - 4.0f, geo.rowH),
                    juce::Justification::centredLeft, true);
        g.setColour (white.withAlpha (0.05f));
        // A faint band across the grid marks each C row.
        g.fillRect (juce::Rectangle<float> (geo.gridLeft, top, geo.gridW, geo.rowH));
    }
}

void MidiRoll::paintGrid (juce::Graphics& g, const Geometry& geo)
{
    const int bar = std::max (beatsPerBar * ppq, 1);
    auto isBarStart = [&] (int tick)
    {
        if (barStarts.empty())
            return tick % bar == 0 && tick <= geo.total;
        // binary_search needs barStarts sorted in ascending order.
        return std::binary_search (barStarts.begin(), barStarts.end(), tick);
    };

    // Grid lines fall every 120 ticks, starting at or before the scroll position: scroll 250
    // starts at 240.
    const int first = (scrollTick / 120) * 120;
    const float bottom = geo.gridTop + geo.gridH;
    // The sum is taken in 64 bits so a large scroll plus visible cannot overflow.
    for (int64_t t = first; t <= (int64_t) scrollTick + geo.visible; t += 120)
    {
        if (t < 0)
            continue;
        const int tick = (int) t;
        if (isBarStart (tick))           g.setColour (white.withAlpha (0.55f));
        else if (ppq > 0 && tick % ppq == 0) g.setColour (juce::Colour (0xff808080).withAlpha (0.5f));
        else                             g.setColour (juce::Colour (0xff555555).withAlpha (0.35f));
        g.drawVerticalLine ((int) tickToX (tick, geo), geo.gridTop, bottom);
    }
}

// Each pair holds a bar's tick and its 1-based number, counted from the start of the piece, not
// from the view.
std::vector<std::pair<int, int>> MidiRoll::visibleBarLines (const Geometry& geo) const
{
    const int bar = std::max (beatsPerBar * ppq, 1);
    std::vector<int> starts = barStarts;
    if (starts.empty())
        for (int64_t t = 0; t <= geo.total; t += bar)
            starts.push_back ((int) t);

    std::vector<std::pair<int, int>> lines;
    for (size_t j = 0; j < starts.size(); ++j)
        if (starts[j] >= scrollTick && (int64_t) starts[j] <= (int64_t) scrollTick + geo.visible)
            lines.emplace_back (starts[j], (int) j + 1);
    return lines;
}

std::vector<MidiRoll::RulerNumber> MidiRoll::rulerNumbers() const
{
    const auto geo = geometry();
    const auto lines = visibleBarLines (geo);
    const int bar = std::max (beatsPerBar * ppq, 1);
    // perBar is the width of one standard bar in pixels at the current zoom.
    const float perBar = (float) bar * geo.gridW / (float) std::max (geo.visible, 1);

    // Numbers every 1, 2, 4 … bars, far enough apart for the widest number
    // shown (four digits from bar 1000 on) plus a gap.
    const juce::Font font (rulerFontHeight);
    const int lastBar = lines.empty() ? 1 : lines.back().second;
    const float labelRoom = font.getStringWidthFloat (juce::String (lastBar)) + 3.0f + 6.0f;
    int step = 1;
    // step doubles until step bars are at least max(26, labelRoom) px wide, up to 8192. Example:
    // perBar 10 and labelRoom 20 need 26 px, so step becomes 4 (40 px).
    while (step < 8192 && (float) step * perBar < std::max (26.0f, labelRoom))
        step *= 2;

    std::vector<RulerNumber> numbers;
    float labelsEnd = -1.0e9f; // right edge of the last number, px
    for (const auto& [tick, number] : lines)
    {
        const float x = tickToX (tick, geo);
        // Bars of unequal length (metre changes) can still bring two numbers
        // closer than the step promises: a number that would touch the last one waits.
        if ((number - 1) % step != 0 || x + 3.0f < labelsEnd + 6.0f)
            continue;
        const float width = font.getStringWidthFloat (juce::String (number));
        numbers.push_back ({ number, { x + 3.0f, geo.ruler.getY(), width + 2.0f, geo.ruler.getHeight() - 2.0f } });
        labelsEnd = x + 3.0f + width;
    }
    return numbers;
}

void MidiRoll::paintRuler (juce::Graphics& g, const Geometry& geo)
{
    const auto r = geo.ruler;
    g.setColour (juce::Colour (0xff1b1e24));
    g.fillRect (r);
    g.setColour (white.withAlpha (0.18f));
    g.fillRect (r.getX(), r.getBottom() - 1.0f, r.getWidth(), 1.0f);

    const auto numbers = rulerNumbers();
    size_t next = 0;
    const juce::Font font (rulerFontHeight);
    g.setFont (font);
    for (const auto& [tick, bar] : visibleBarLines (geo))
    {
        const float x = tickToX (tick, geo);
        // rulerNumbers keeps the order of visibleBarLines, so a single index is enough to match
        // labels to bars.
        const bool labelled = next < numbers.size() && numbers[next].bar == bar;
        if (! labelled)
        {
            g.setColour (white.withAlpha (0.22f));
            g.fillRect (x, r.getBottom() - 4.0f, 1.0f, 4.0f);
            continue;
        }
        g.setColour (white.withAlpha (0.55f));
        g.fillRect (x, r.getBottom() - 7.0f, 1.0f, 7.0f);
        g.setColour (white.withAlpha (0.8f));
        g.drawText (juce::String (bar), numbers[next].area, juce::Justification::centredLeft, false);
        ++next;
    }

    const int marker = playPosition >= 0 ? playPosition : cursorTick;
    // The marker is drawn only when its tick lies inside the visible window.
    if (marker >= scrollTick && (int64_t) marker <= (int64_t) scrollTick + geo.visible)
    {
        const float x = tickToX (marker, geo);
        juce::Path triangle;
        triangle.addTriangle (x - 5.0f, r.getY() + 2.0f, x + 5.0f, r.getY() + 2.0f, x, r.getBottom() - 2.0f);
        g.setColour (playPosition >= 0 ? red : cursorColour);
        g.fillPath (triangle);
    }
}

juce::String MidiRoll::emptyListText() const
{
    // A silent part of a piece is no piece still to generate.
    return tr (editable         ? "Clic para anadir notas base"
               : showsPiecePart ? "Esta pista no toca en la obra: elige otra en «Pista»"
                                : "Pulsa Generar para ver la pista");
}

void MidiRoll::paintNotes (juce::Graphics& g, const Geometry& geo)
{
    const juce::Rectangle<float> grid (geo.gridLeft, geo.gridTop, geo.gridW, geo.gridH);
    // With no notes, only the message is drawn: no hint line and no position line.
    if (ownNotes.empty())
    {
        g.setColour (juce::Colour (0xff808080));
        g.setFont (juce::Font (14.0f));
        g.drawText (emptyListText(), grid, juce::Justification::centred, true);
        return;
    }

    {
        // The clip keeps notes scrolled past the grid from spilling into the strip or ruler. It is
        // lifted before the hint text is drawn.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (grid.toNearestInt());
        for (size_t i = 0; i < ownNotes.size(); ++i)
        {
            if (editable)
                g.setColour (juce::Colour ((int) i == selectedNote ? 0xffffff00 : 0xff90ee90));
            else
                g.setColour (juce::Colour (0xff87ceeb));
            g.fillRect (noteBounds (ownNotes[i], geo.total));
        }
    }

    g.setColour (white.withAlpha (0.5f));
    g.setFont (juce::Font (12.0f));
    g.drawText (tr (editable ? "clic: crear · arrastrar: MIDI al DAW · flechas: mover · borde derecho: duración"
                             : "arrastrar: MIDI al DAW"),
                grid.withHeight (std::min (geo.gridH, 16.0f)).reduced (4.0f, 0.0f), juce::Justification::topRight, true);

    // Position lines start below the 16 px hint strip so they do not cross the text.
    const float lineTop = geo.gridTop + std::min (geo.gridH, 16.0f);
    const auto inView = [&] (int tick) { return tick >= scrollTick && (int64_t) tick <= (int64_t) scrollTick + geo.visible; };
    if (playPosition >= 0 && inView (playPosition))
    {
        g.setColour (red);
        g.drawVerticalLine ((int) tickToX (playPosition, geo), lineTop, geo.gridTop + geo.gridH);
    }
    else if (playPosition < 0 && cursorTick > 0 && inView (cursorTick))
    {
        g.setColour (cursorColour.withAlpha (0.8f));
        g.drawVerticalLine ((int) tickToX (cursorTick, geo), lineTop, geo.gridTop + geo.gridH);
    }
}
