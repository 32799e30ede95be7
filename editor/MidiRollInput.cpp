// The roll's mouse, wheel and key handling: selection, creation, deletion,
// resizing, the keyboard strip's pitch zoom, the ruler's cursor and the
// outward drag.

#include "editor/MidiRoll.h"

#include "editor/OutgoingDrag.h"

// Turns the mouse, wheel and arrow keys into seeking, pitch zoom, time zoom, scrolling and note
// edits on the roll. mouseDown chooses a mode by where the press lands, in this order: the ruler,
// the keyboard strip, then a note. The flags it sets (seeking, pitchZooming, resizing, moved,
// dragStarted) steer mouseDrag and mouseUp, and mouseUp clears them. Every note change is a lambda
// over the note vector passed to edit, followed by changed(). Each lambda checks its index again
// against the vector it receives.
void MidiRoll::mouseDown (const juce::MouseEvent& e)
{
    // Focus is taken here so the arrow keys reach keyPressed after a click.
    grabKeyboardFocus();
    const auto g = geometry();
    const auto p = e.getPosition();

    if (g.ruler.contains (p.toFloat()))
    {
        seeking = true;
        // Stale flags from an earlier gesture would otherwise send this drag down the resize or
        // drag-ended path.
        resizing = dragStarted = false;
        seekTo ((float) p.x);
        return;
    }
    if (p.x < stripWidth)
    {
        pitchZooming = true;
        resizing = dragStarted = false;
        // The drag rebuilds the range from these three values rather than step by step, so the
        // zoom always follows the distance from the press.
        zoomStartY = p.y;
        zoomStartSpan = highPitch - lowPitch;
        zoomCentre = (lowPitch + highPitch) / 2;
        return;
    }

    const int n = noteAt ((float) p.x, (float) p.y);
    if (editable)
    {
        if (e.mods.isPopupMenu() || e.mods.isAltDown())
        {
            if (n >= 0)
            {
                // Indices after n move down by one, so the selection is dropped rather than left
                // on a shifted note.
                edit ([n] (std::vector<ScoreNote>& notes) { if (n < (int) notes.size()) notes.erase (notes.begin() + n); });
                selectedNote = -1;
                changed();
            }
            resizing = dragStarted = false;
            return;
        }
        // The right-edge test sits inside the editable branch, so a read-only roll never resizes.
        if (n >= 0 && isOnRightEdge ((float) p.x, (float) p.y))
        {
            resizing = true;
            dragStarted = false;
            downPosition = p;
            selectedNote = n;
            moved = false;
            return;
        }
    }

    // A plain press keeps the earlier selection when it misses every note, and stores the position
    // for the drag threshold and for mouseUp's lookup.
    resizing = dragStarted = false;
    downPosition = p;
    if (n >= 0)
        selectedNote = n;
    moved = false;
}

void MidiRoll::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (seeking)
    {
        seekTo ((float) p.x);
        return;
    }
    if (pitchZooming)
    {
        // Dragging down widens the range by one pitch per 4 px, within 6..127. A start span of 24
        // with a 40 px drag down gives 34; a 100 px drag up gives -1, which is raised to 6.
        const int span = juce::jlimit (6, 127, (p.y - zoomStartY) / 4 + zoomStartSpan);
        // The range is centred on the pitch at the press and clamped so low + span stays at or
        // below 127. With centre 60 and span 34 the range is 43..77; with centre 120 it becomes
        // 93..127.
        const int low = juce::jlimit (0, 127 - span, juce::jlimit (0, 127, zoomCentre) - span / 2);
        lowPitch = low;
        highPitch = low + span;
        repaint();
        return;
    }
    if (resizing && hasSelection())
    {
        const int index = selectedNote;
        const int end = snapTick ((float) p.x);
        edit ([index, end] (std::vector<ScoreNote>& notes)
        {
            if (index < (int) notes.size())
                notes[(size_t) index].length = std::max (end - notes[(size_t) index].start, gridStep);
        });
        moved = true;
        changed();
        return;
    }
    // Once the outward drag has begun, the rest of the gesture is ignored.
    if (dragStarted)
        return;

    // The threshold is tested against the sum of the x and y distances from the press.
    if (std::abs (p.x - downPosition.x) + std::abs (p.y - downPosition.y) >= dragThreshold)
    {
        juce::StringArray files;
        if (filesForDrag && filesForDrag (files) && ! files.isEmpty())
            outgoing_drag::start (files, *this);
        // The flag is set even when no file was offered, so mouseUp does not treat the gesture as
        // a click.
        dragStarted = true;
    }
}

void MidiRoll::mouseUp (const juce::MouseEvent& e)
{
    if (seeking) { seeking = false; return; }
    if (pitchZooming) { pitchZooming = false; return; }

    const auto p = e.getPosition();
    const bool deleting = e.mods.isPopupMenu() || e.mods.isAltDown();
    // The note is looked up at the press position, not the release. A release over the keyboard
    // strip counts as no note.
    const int n = p.x >= stripWidth ? noteAt ((float) downPosition.x, (float) downPosition.y) : -1;

    // Only a click, with no resize and no outward drag, selects or creates.
    if (! dragStarted && ! moved)
    {
        if (n >= 0 && ! deleting)
        {
            selectedNote = n;
            if (onNotePreview) onNotePreview (ownNotes[(size_t) n].pitch);
            repaint();
        }
        else if (editable && ! deleting && p.x >= stripWidth && n < 0)
        {
            const auto g = geometry();
            int rows = highPitch - lowPitch;
            if (rows < 2) rows = 1;
            // Example: with low 48 and high 72 there are 24 rows, so rowH = 250 / 25 = 10 for a
            // 250 px grid. A press 35 px below gridTop gives row 3 and pitch 69, which is then
            // clamped to the edit range.
            const float rowH = g.gridH / (float) (rows < 2 ? 2 : rows + 1);
            const int row = std::min ((int) (((float) downPosition.y - g.gridTop) / std::max (rowH, 1.0f)), rows);
            const int pitch = juce::jlimit (lowestEditPitch, highestEditPitch, highPitch - std::max (row, 0));
            ScoreNote note;
            note.pitch = pitch;
            note.start = snapTick ((float) downPosition.x);
            note.length = std::max (newNoteLength, gridStep);
            note.velocity = 90;
            note.part = 0;
            edit ([note] (std::vector<ScoreNote>& notes) { notes.push_back (note); });
            // The new note was pushed onto the end, so the last index of ownNotes becomes the
            // selection.
            selectedNote = (int) ownNotes.size() - 1;
            if (onNotePreview) onNotePreview (pitch);
            changed();
        }
    }
    moved = resizing = dragStarted = false;
}

// The cursor checks follow the same order as mouseDown, so the cursor shows what a press would do.
void MidiRoll::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition().toFloat();
    if (geometry().ruler.contains (p))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (p.x < stripWidth)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (editable && isOnRightEdge (p.x, p.y))
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (noteAt (p.x, p.y) < 0)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void MidiRoll::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto g = geometry();
    const float d = wheel.deltaY, h = wheel.deltaX;
    const float x = (float) e.getPosition().x;

    if (e.mods.isCtrlDown() && d != 0.0f)
    {
        // f is the pointer's fraction across the grid, 0..1. It is the point that stays fixed
        // during the zoom.
        const float f = juce::jlimit (0.0f, 1.0f, (x - g.gridLeft) / std::max (g.gridW, 1.0f));
        // Wheel up shows 80 % of the current ticks (zoom in); wheel down shows 125 %.
        int n = d > 0 ? (int) (g.visible * 0.8) : (int) (g.visible * 1.25);
        n = n < 480 ? 480 : std::min (n, g.total);
        if (n < g.total)
        {
            // Keeps the tick under the pointer in place. Example: visible 4000, f 0.5, scroll 0, n
            // 3200 gives scroll 2000 - 1600 = 400.
            scrollTick = juce::jlimit (0, g.total - n, (int) ((float) g.visible * f) + scrollTick - (int) ((float) n * f));
            visibleTicks = n;
        }
        else
        {
            scrollTick = 0;
            visibleTicks = 0;
        }
        repaint();
        return;
    }

    // Shift turns the vertical wheel into horizontal scrolling. Without shift, only a purely
    // horizontal gesture scrolls.
    const float v = e.mods.isShiftDown() ? d : h;
    if (v != 0.0f && (e.mods.isShiftDown() || (h != 0.0f && d == 0.0f)))
    {
        if (g.visible < g.total)
            scrollTick = juce::jlimit (0, g.total - g.visible, scrollTick - (int) ((float) g.visible * v * 0.1f));
        repaint();
        return;
    }
    if (d == 0.0f)
        return;

    if (e.mods.isAltDown() && editable)
    {
        int n = noteAt (x, (float) e.getPosition().y);
        // A wheel over empty space falls back to the selected note.
        if (n < 0) n = selectedNote;
        if (n >= 0 && n < (int) ownNotes.size())
        {
            // Each event moves exactly one semitone, whatever the wheel's magnitude.
            const int step = d > 0 ? 1 : -1;
            edit ([n, step] (std::vector<ScoreNote>& notes)
            {
                if (n < (int) notes.size())
                    notes[(size_t) n].pitch = juce::jlimit (lowestEditPitch, highestEditPitch, notes[(size_t) n].pitch + step);
            });
            selectedNote = n;
            // Size is checked again because the edit has replaced the notes.
            if (onNotePreview && n < (int) ownNotes.size()) onNotePreview (ownNotes[(size_t) n].pitch);
            changed();
            return;
        }
    }

    int span = highPitch - lowPitch;
    if (span < 2) span = 1;
    // Fractions build up in wheelRemainder. Only whole semitones move the range, and the rest
    // carries over to the next event.
    wheelRemainder += std::max ((float) span * 0.25f, 2.0f) / 0.234375f * d;
    const int k = (int) wheelRemainder;
    if (k != 0)
    {
        // The clamp keeps the span unchanged and the range inside 0..127.
        lowPitch = juce::jlimit (0, 127 - span, lowPitch + k);
        highPitch = lowPitch + span;
        wheelRemainder -= (float) k;
    }
    repaint();
}

bool MidiRoll::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets the key go on to other handlers.
    if (! hasSelection())
        return false;

    const bool shift = key.getModifiers().isShiftDown();
    const int bar = beatsPerBar * ppq;
    const int code = key.getKeyCode();
    NoteChange change;
    const int index = selectedNote;

    // Up and down move the pitch by 1, or by 12 with shift, within the edit range. Left moves the
    // start by gridStep, or a bar with shift, never below 0. Right moves it the same way with no
    // upper bound.
    if (code == juce::KeyPress::upKey)
        change = [index, shift] (std::vector<ScoreNote>& n) { auto& p = n[(size_t) index].pitch; p = std::min (p + (shift ? 12 : 1), highestEditPitch); };
    else if (code == juce::KeyPress::downKey)
        change = [index, shift] (std::vector<ScoreNote>& n) { auto& p = n[(size_t) index].pitch; p = std::max (p - (shift ? 12 : 1), lowestEditPitch); };
    else if (code == juce::KeyPress::leftKey)
        change = [index, shift, bar] (std::vector<ScoreNote>& n) { auto& s = n[(size_t) index].start; s = std::max (s - (shift ? bar : gridStep), 0); };
    else if (code == juce::KeyPress::rightKey)
        change = [index, shift, bar] (std::vector<ScoreNote>& n) { n[(size_t) index].start += shift ? bar : gridStep; };
    else
        return false;

    // The wrapper checks the index before the chosen change runs. The inner lambdas do not check
    // it themselves.
    edit ([index, change] (std::vector<ScoreNote>& n) { if (index < (int) n.size()) change (n); });
    if (onNotePreview && hasSelection()) onNotePreview (ownNotes[(size_t) selectedNote].pitch);
    changed();
    return true;
}
