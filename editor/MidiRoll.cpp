/*
 * Sets up the roll's transport buttons and computes its layout: the note list, pitch window,
 * scroll and zoom feed one Geometry value, from which note rectangles, hit tests, grid snapping
 * and ruler seeking are all derived. Edits pass through edit, which gives the change to applyEdit
 * when the owner set it and otherwise applies it to the local copy; changed then notifies the
 * owner or repaints.
 */
#include "editor/MidiRoll.h"

#include "engine/Arithmetic.h"
#include "language/Translation.h"

MidiRoll::MidiRoll()
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);

    playButton.setButtonText (tr ("Tocar"));
    pauseButton.setButtonText (tr ("Pausa"));
    stopButton.setButtonText (tr ("Parar"));
    playButton.setClickingTogglesState (false);
    playButton.setTooltip (tr ("Tocar"));
    pauseButton.setTooltip (tr ("Pausa"));
    stopButton.setTooltip (tr ("Parar"));

    // Clicking does not toggle the play button, so it is lit here by hand, after onPlay has run.
    playButton.onClick = [this]
    {
        if (onPlay) onPlay();
        playButton.setToggleState (true, juce::dontSendNotification);
    };
    pauseButton.onClick = [this] { if (onPause) onPause(); };
    stopButton.onClick = [this] { if (onStop) onStop(); };

    for (auto* b : { &playButton, &pauseButton, &stopButton })
        addAndMakeVisible (*b);
}

void MidiRoll::editNotes (const std::vector<ScoreNote>& notes, int ticksPerQuarter, int beats)
{
    // Both entry points reset the selection, because an old index may not exist in the new list.
    editable = true;
    ownNotes = notes;
    ppq = ticksPerQuarter;
    beatsPerBar = beats;
    selectedNote = -1;
    fitPitchRange();
    repaint();
}

void MidiRoll::showNotes (const std::vector<ScoreNote>& notes, int ticksPerQuarter, int beats)
{
    editable = false;
    ownNotes = notes;
    ppq = ticksPerQuarter;
    beatsPerBar = beats;
    selectedNote = -1;
    fitPitchRange();
    repaint();
}

void MidiRoll::setBarStarts (std::vector<int> ticks)
{
    barStarts = std::move (ticks);
    repaint();
}

void MidiRoll::fitPitchRange()
{
    if (ownNotes.empty())
        return;

    int a = 127, b = 0;
    for (const auto& n : ownNotes)
    {
        a = std::min (a, n.pitch);
        b = std::max (b, n.pitch);
    }
    // The window only moves when some note lies outside it. Example: window 60..72 (span 12) and
    // notes 80..90 give centre 85, low = max(0, min(79, 115)) = 79, so the window becomes 79..91.
    if (a >= lowPitch && b <= highPitch)
        return;

    const int span = highPitch - lowPitch;
    const int low = std::max (0, std::min ((a + b) / 2 - span / 2, 127 - span));
    lowPitch = low;
    highPitch = low + span;
}

int MidiRoll::totalTicks() const
{
    // Computed in 64 bits so start + length cannot overflow, then clamped to the int range; an
    // empty list still spans four bars.
    int64_t total = (int64_t) beatsPerBar * ppq * 4;
    for (const auto& n : ownNotes)
        total = std::max (total, (int64_t) n.start + n.length);
    total = std::min<int64_t> (total, std::numeric_limits<int32_t>::max());
    return total < 2 ? 1 : (int) total;
}

MidiRoll::Geometry MidiRoll::geometry() const
{
    return geometry (totalTicks());
}

MidiRoll::Geometry MidiRoll::geometry (int total) const
{
    Geometry g {};
    const auto b = getLocalBounds().toFloat();
    g.strip = std::min (b.getWidth(), (float) stripWidth);
    g.topBand = std::min (b.getHeight(), 44.0f);
    const float rulerTop = std::min (b.getHeight(), 26.0f);
    g.ruler = { b.getX() + g.strip, b.getY() + rulerTop, b.getWidth() - g.strip, std::min (b.getHeight() - rulerTop, 18.0f) };
    g.gridLeft = b.getX() + g.strip;
    g.gridW = b.getWidth() - g.strip;
    g.gridTop = b.getY() + g.topBand;
    g.gridH = b.getHeight() - g.topBand;
    const int rows = highPitch - lowPitch;
    // The window is inclusive, so 60..72 has 13 rows and rowH is gridH / 13; spans below 2 divide
    // by 2.
    g.rowH = g.gridH / (float) (rows < 2 ? 2 : rows + 1);
    g.total = total;
    g.visible = visibleTicks > 0 ? visibleTicks : g.total;
    return g;
}

float MidiRoll::tickToX (double tick, const Geometry& g) const
{
    return (float) ((tick - scrollTick) * g.gridW / g.visible) + g.gridLeft;
}

juce::Rectangle<float> MidiRoll::noteBounds (const ScoreNote& note, int total) const
{
    const auto g = geometry (total);
    const float h = std::max (g.rowH - 1.0f, 4.0f);
    // The highest pitch sits in the first row; the note is centred vertically in its row.
    const float y = ((float) (highPitch - note.pitch) + 0.5f) * g.rowH + g.gridTop - h / 2.0f;
    const float x = tickToX (note.start, g);
    // At least 3 px wide so that very short notes stay visible and clickable.
    const float w = std::max ((float) note.length * g.gridW / (float) g.visible, 3.0f);
    return { x, y, w, h };
}

int MidiRoll::noteAt (float x, float y) const
{
    const int total = totalTicks();
    // Searched from the end, so the last note in the list wins where rectangles overlap.
    for (int i = (int) ownNotes.size() - 1; i >= 0; --i)
    {
        const auto r = noteBounds (ownNotes[(size_t) i], total).expanded (2.0f);
        if (x >= r.getX() && x < r.getRight() && y >= r.getY() && y < r.getBottom())
            return i;
    }
    return -1;
}

bool MidiRoll::isOnRightEdge (float x, float y) const
{
    const int n = noteAt (x, y);
    // A grab zone of 5 px on either side of the note's right end.
    return n >= 0 && std::abs (x - noteBounds (ownNotes[(size_t) n], totalTicks()).getRight()) <= 5.0f;
}

int MidiRoll::snapTick (float x) const
{
    const auto g = geometry();
    const int tick = (int) ((x - g.gridLeft) / std::max (g.gridW, 1.0f) * (float) g.visible) + scrollTick;
    // Floors to the 120-tick grid: x at tick 250 gives steps 2, so 240; anything left of the grid
    // gives 0.
    const int steps = tick / gridStep;
    return steps <= 0 ? 0 : steps * gridStep;
}

void MidiRoll::seekTo (float x)
{
    const auto g = geometry();
    int tick = (int) ((x - g.gridLeft) / std::max (g.gridW, 1.0f) * (float) g.visible) + scrollTick;
    tick = juce::jlimit (0, g.total, tick);
    // A ppq below 2 is treated as 1, which avoids dividing by zero. With ppq 480, tick 700 is 1.46
    // beats, so the cursor lands on 480.
    const int q = ppq < 2 ? 1 : ppq;
    tick = roundHalfAway ((double) tick / q) * q;
    cursorTick = tick < 1 ? 0 : tick;
    if (onSeek) onSeek (cursorTick);
    repaint();
}

bool MidiRoll::hasSelection() const
{
    return editable && selectedNote >= 0 && selectedNote < (int) ownNotes.size();
}

void MidiRoll::edit (const NoteChange& change)
{
    if (applyEdit)
        ownNotes = applyEdit (change);
    else
        change (ownNotes);
    // Only an index past the end is cleared; a lower index stays, even if the change moved a
    // different note to it.
    if (selectedNote >= (int) ownNotes.size())
        selectedNote = -1;
}

void MidiRoll::changed()
{
    if (onNotesChanged) onNotesChanged();
    else repaint();
}

void MidiRoll::resized()
{
    // Below 90 px of width all three buttons are hidden.
    const bool show = getWidth() >= 90;
    for (auto* b : { &playButton, &pauseButton, &stopButton })
        b->setVisible (show);

    // Three equal columns after 8 px of margins; the stop button takes the remainder, at least 30
    // px. Its top is 3 px, or less when the component is under 23 px high.
    const int c = (getWidth() - 8) / 3;
    const int h = std::min (getHeight(), 20);
    const int y = std::min (3, std::max (getHeight() - 20, 0));
    playButton.setBounds (4, y, c, h);
    pauseButton.setBounds (c + 4, y, c, h);
    stopButton.setBounds (2 * c + 4, y, std::max (getWidth() - 2 * c - 6, 30), h);
}
