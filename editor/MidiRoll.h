#pragma once

#include "engine/ScoreTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The piano roll: one note list on a pitch-by-time grid with a keyboard
    strip, a bar ruler and three transport buttons. In view mode it shows a
    copy of a generated part; in edit mode the user creates, resizes,
    re-pitches, moves and deletes the notes of the base melody. It never
    talks to the processor: its owner sets the function members. Message
    thread only.

    Edits never touch the owner's list directly: each one is handed as a
    change to applyEdit, which the owner applies to its own list (under its
    lock, after recording its undo step) and answers with the list as it now
    stands; the roll shows that answer. Without applyEdit the roll edits its
    own copy. */
class MidiRoll : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    using NoteChange = std::function<void (std::vector<ScoreNote>&)>;

    MidiRoll();

    // Set by the owner.
    std::function<bool (juce::StringArray&)> filesForDrag; ///< paths for an outward drag
    std::function<void()> onNotesChanged;                   ///< after every edit; when empty the roll repaints
    std::function<std::vector<ScoreNote> (const NoteChange&)> applyEdit; ///< see the class comment
    int newNoteLength = 480;                                ///< ticks; at least 120 is used
    std::function<void()> onPlay, onPause, onStop;
    std::function<void (int pitch)> onNotePreview;          ///< a note was selected, created or re-pitched
    std::function<void (int tick)> onSeek;                  ///< the cursor was set in the ruler

    /** Edit mode on a copy of the owner's list. */
    void editNotes (const std::vector<ScoreNote>& notes, int ppq, int beatsPerBar);
    /** View mode on a copy of a list (empty allowed). */
    void showNotes (const std::vector<ScoreNote>& notes, int ppq, int beatsPerBar);
    /** Bar starts in ticks; empty draws a bar every beatsPerBar x ppq ticks. */
    void setBarStarts (std::vector<int> ticks);

    /** Centres the pitch window on the notes when some lie outside it, keeping its span. */
    void fitPitchRange();
    /** max(beatsPerBar x ppq x 4, the end of the last note); 1 when below 2. */
    int totalTicks() const;
    juce::Rectangle<float> noteBounds (const ScoreNote& note, int total) const;
    /** The topmost note whose rectangle, grown by 2 px, holds the point; -1 when none. */
    int noteAt (float x, float y) const;
    bool isOnRightEdge (float x, float y) const;
    /** The 1/16 (120-tick) grid position under x, at least 0. */
    int snapTick (float x) const;
    /** Sets the cursor from a ruler position, on the nearest beat. */
    void seekTo (float x);

    /** A bar number the ruler shows, and where (component pixels). */
    struct RulerNumber
    {
        int bar;
        juce::Rectangle<float> area;
    };
    /** The bar numbers the ruler draws, left to right: never two touching. */
    std::vector<RulerNumber> rulerNumbers() const;

    const std::vector<ScoreNote>& shownNotes() const noexcept { return ownNotes; }
    /** What the grid says while the list is empty (interface language). */
    juce::String emptyListText() const;
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getPauseButton() noexcept { return pauseButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }

    bool editable = false;
    /** View mode: the list is a part of a generated piece, so an empty one
        is a part that stays silent in it, not a piece still to generate. */
    bool showsPiecePart = false;
    int ppq = 480;
    int beatsPerBar = 4;
    int selectedNote = -1;
    int lowPitch = 60, highPitch = 72;   ///< pitch window, inclusive
    int scrollTick = 0;                  ///< first visible tick
    int visibleTicks = 0;                ///< visible span; 0 or less: the whole length
    int playPosition = -1;               ///< ticks; -1 while stopped
    int cursorTick = 0;
    bool seeking = false;

    static constexpr int stripWidth = 52;
    static constexpr int gridStep = 120;          ///< ticks: one sixteenth at 480 per quarter
    static constexpr int lowestEditPitch = 24;    ///< edits keep notes within 24..96
    static constexpr int highestEditPitch = 96;
    static constexpr int dragThreshold = 7;       ///< pixels of travel before an outward drag

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    struct Geometry
    {
        float strip, topBand, gridLeft, gridTop, gridW, gridH, rowH;
        juce::Rectangle<float> ruler;
        int total, visible;
    };
    Geometry geometry() const;
    Geometry geometry (int total) const; ///< with the length already known (a scan of every note)
    float tickToX (double tick, const Geometry&) const;
    void edit (const NoteChange& change);
    void changed();
    bool hasSelection() const;
    void paintKeyboard (juce::Graphics&, const Geometry&);
    void paintGrid (juce::Graphics&, const Geometry&);
    void paintRuler (juce::Graphics&, const Geometry&);
    /** (tick, bar number from 1) of each bar line in view. */
    std::vector<std::pair<int, int>> visibleBarLines (const Geometry&) const;
    static constexpr float rulerFontHeight = 11.0f;
    void paintNotes (juce::Graphics&, const Geometry&);

    std::vector<ScoreNote> ownNotes;
    std::vector<int> barStarts;
    bool moved = false, resizing = false, dragStarted = false;
    juce::Point<int> downPosition;
    float wheelRemainder = 0.0f;
    bool pitchZooming = false;
    int zoomStartY = 0, zoomStartSpan = 12, zoomCentre = 66;

    juce::TextButton playButton, pauseButton, stopButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiRoll)
};
