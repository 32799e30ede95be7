/*
 * Builds and runs the balance tab. The constructor sets up the groups, the steps text, the
 * buttons, the two switches and the table columns, loads the switches from the processor under
 * stateLock, and starts a 500 ms timer. refresh, visibilityChanged and the timer all lead to
 * refreshMeters, and only while the tab is shown, so the meters are first read only when the tab
 * is looked at. The buttons call the processor's compute, publish and reset work and report the
 * result in the status line. Each switch change and each reset pushes an undo step under the lock
 * before changing the bounce state.
 */
#include "editor/EquilibrioView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/MelvaneLookAndFeel.h"
#include "language/Translation.h"
#include "meterlink/MedidorBlockOpen.h"

#include <cmath>

namespace
{
    // Spanish source text for the steps. It is passed through tr for the interface language.
    const char* const stepsSpanish =
        "1. Pon «Quillmere Medidor» como inserto en cada pista de instrumento de tu plantilla.\n"
        "2. Arrastra el MIDI de calibración a esas pistas, una pista por parte, como la obra.\n"
        "3. Reprodúcelo entero desde el principio: cada parte suena sola en su hueco.\n"
        "4. Pulsa «Calcular la corrección» y después «Aplicar a los medidores».\n"
        "La corrección iguala las librerías entre sí; la dinámica la sigue poniendo la partitura.";

    /** A group's interior: 10 px left and right, 22 at the top (its title), 8 at the bottom. */
    juce::Rectangle<int> interiorOf (const juce::GroupComponent& group)
    {
        // The group's bounds are in this view's coordinates, the same coordinates its sibling
        // children use, so the interior can be given straight to them. Each trim is capped at what
        // remains, so a group too small for its margins yields an empty area.
        auto r = group.getBounds();
        r.removeFromLeft (juce::jmin (10, r.getWidth()));
        r.removeFromRight (juce::jmin (10, r.getWidth()));
        r.removeFromTop (juce::jmin (22, r.getHeight()));
        r.removeFromBottom (juce::jmin (8, r.getHeight()));
        return r;
    }
}

EquilibrioView::EquilibrioView (MelvaneProcessor& owner)
    : processor (&owner)
{
    calibrationGroup.setText (tr ("Cómo se calibra"));
    metersGroup.setText (tr ("Lo que miden los medidores"));
    stepsText.setText (tr (stepsSpanish), juce::dontSendNotification);
    stepsText.setJustificationType (juce::Justification::topLeft);
    // A scale of 1.0 keeps the label from squeezing the text sideways, so long steps wrap instead.
    // stepsHeightFor measures that wrapped height.
    stepsText.setMinimumHorizontalScale (1.0f);

    dragButton.setButtonText (tr ("Arrastrar el MIDI de calibración"));
    dragButton.setTooltip (tr ("Una pista por parte: un golpe de sincronía en todas a la vez y luego cada parte sola, en mf. "
                               "El medidor sabe qué parte es por la distancia entre las dos, así que da igual el tempo del proyecto y dónde lo sueltes."));
    // The drag button asks for its file at mouse down, so the calibration MIDI is written again
    // for each drag.
    dragButton.filesForDrag = [this] (juce::StringArray& files) { return writeCalibrationMidi (files); };

    computeButton.setButtonText (tr ("Calcular la corrección"));
    computeButton.setTooltip (tr ("Calcular la corrección"));
    markPrimaryButton (computeButton);
    // The same dark text colour is used whether the button is off or on.
    computeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff1b1608));
    computeButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff1b1608));
    computeButton.onClick = [this] { computeCorrection(); };
    sendButton.setButtonText (tr ("Aplicar a los medidores"));
    sendButton.setTooltip (tr ("Aplicar a los medidores"));
    sendButton.onClick = [this] { sendCorrectionToMeters(); };
    resetButton.setButtonText (tr ("Corrección a cero"));
    resetButton.setTooltip (tr ("Corrección a cero"));
    resetButton.onClick = [this] { resetCorrection(); };

    cc7Switch.setButtonText (tr ("Escribir la corrección como CC7 en el MIDI exportado"));
    cc7Switch.setTooltip (tr ("El MIDI que se arrastra lleva un CC7 al principio de cada pista con la corrección (100 es 0 dB). "
                              "Sirve sin medidores, pero solo deja subir 4 dB."));
    cc7Switch.onClick = [this]
    {
        // The undo step is pushed under the same lock, before the flag changes.
        const StateLock lock (processor->stateLock);
        processor->pushUndoStep (tr ("equilibrio"), false);
        processor->bounce.equilibrioCC7 = cc7Switch.getToggleState();
    };
    eqSwitch.setButtonText (tr ("Ecualizar: paso alto por el rango y color frente a su familia"));
    eqSwitch.setTooltip (tr ("Con la corrección de volumen, cada medidor recibe un paso alto suave por debajo de la nota más grave "
                             "del instrumento y, si se ha medido, el cuerpo y el brillo que lo igualan con los de su familia (+-4 dB como mucho)."));
    // The flag reaches the meters with the next send.
    eqSwitch.onClick = [this]
    {
        const StateLock lock (processor->stateLock);
        processor->pushUndoStep (tr ("equilibrio"), false);
        processor->bounce.ecualizar = eqSwitch.getToggleState();
    };

    // Each column gives its id, its untranslated header, and its default, minimum and maximum
    // widths.
    const struct { Column id; const char* name; int width, minimum, maximum; } columns[] = {
        { trackColumn, "Pista", 190, 66, 400 },       { meterColumn, "Medidor", 150, 70, 220 },
        { measuredColumn, "Medido", 84, 48, 120 },    { targetColumn, "Objetivo", 64, 40, 100 },
        { correctionColumn, "Corrección", 150, 60, 260 }, { highPassColumn, "Paso alto", 70, 40, 100 },
        { colourColumn, "Color", 170, 30, 400 } };
    auto& header = table.getHeader();
    for (const auto& c : columns)
        header.addColumn (tr (c.name), c.id, c.width, c.minimum, c.maximum, tableColumnFlags);
    styleTable (table);
    // The table calls back into this view for its rows and cells. The destructor clears this model
    // again.
    table.setModel (this);

    statusLine.setJustificationType (juce::Justification::centredLeft);
    countLine.setJustificationType (juce::Justification::centredLeft);
    countLine.setFont (juce::Font (12.0f));

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &calibrationGroup, &metersGroup, &stepsText, &dragButton, &computeButton, &sendButton, &resetButton,
             &cc7Switch, &eqSwitch, &table, &statusLine, &countLine })
        addAndMakeVisible (c);

    {
        const StateLock lock (processor->stateLock);
        // dontSendNotification keeps the loading from firing onClick, which would push an undo
        // step.
        cc7Switch.setToggleState (processor->bounce.equilibrioCC7, juce::dontSendNotification);
        eqSwitch.setToggleState (processor->bounce.ecualizar, juce::dontSendNotification);
    }
    // A view that is still being constructed usually has no parent yet, so this normally skips the
    // first read and leaves it to visibilityChanged or the timer.
    if (isShownInWindow())
        refreshMeters();
    // Polls every 500 ms. timerCallback reads only while the view is showing.
    startTimer (500);
}

EquilibrioView::~EquilibrioView()
{
    // The timer is stopped and the model cleared first, so neither calls back into the view while
    // its members are being destroyed.
    stopTimer();
    table.setModel (nullptr);
}

void EquilibrioView::refresh()
{
    {
        const StateLock lock (processor->stateLock);
        cc7Switch.setToggleState (processor->bounce.equilibrioCC7, juce::dontSendNotification);
        eqSwitch.setToggleState (processor->bounce.ecualizar, juce::dontSendNotification);
    }
    if (isShownInWindow())
        refreshMeters();
}

bool EquilibrioView::isShownInWindow() const
{
    // The shared block is opened by the first reading of the meters: a
    // window whose balance tab was never looked at leaves it alone.
    if (getParentComponent() == nullptr)
        return false;
    // The loop checks this view and each parent, stopping below the topmost component, whose own
    // visibility is not checked. A hidden tab anywhere on that path counts as not shown.
    for (const juce::Component* c = this; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

void EquilibrioView::timerCallback()
{
    // isShowing, a JUCE check, stops the 500 ms reads while the view is not on screen.
    if (isShowing())
        refreshMeters();
}

void EquilibrioView::visibilityChanged()
{
    // On becoming visible, both switches and the table are brought up to date at once.
    if (isShownInWindow())
        refresh();
}

void EquilibrioView::setStatus (const juce::String& text)
{
    statusLine.setText (text, juce::dontSendNotification);
    // The tooltip repeats the text so a status cut off by the label's width can still be read.
    statusLine.setTooltip (text);
}

bool EquilibrioView::writeCalibrationMidi (juce::StringArray& files)
{
    // On success the status line is left as it was. Only the failure path below writes to it.
    if (processor->writeCalibrationMidi())
    {
        juce::File written;
        {
            const StateLock lock (processor->stateLock);
            // The path is copied under the lock. The file check happens after the lock is
            // released.
            written = processor->lastCalibrationMidiPath;
        }
        // A reported success whose file is not on disk falls through to the failure message.
        if (written.existsAsFile())
        {
            files.add (written.getFullPathName());
            return true;
        }
    }
    // A file the disk refused is named with the system's reason.
    const auto detail = processor->midiExportFailureDetail;
    // Without a detail, the message stands alone with no colon.
    setStatus (tr ("No se ha podido escribir el MIDI de calibración") + (detail.isNotEmpty() ? ": " + detail : juce::String()));
    return false;
}

void EquilibrioView::computeCorrection()
{
    // The count of measured parts chooses the message. Zero or a negative count asks the user to
    // play the calibration MIDI.
    const int measured = processor->computeBalanceCorrection();
    auto text = measured <= 0 ? tr ("Ningún medidor ha medido nada todavía: reproduce el MIDI de calibración.")
                              : tr ("Corrección calculada con ") + juce::String (measured) + tr (" partes medidas.");
    // A track beyond the +-24 dB a meter can apply ends away from its
    // target: name it and by how much, so the user turns its track up or
    // down in the DAW.
    if (measured > 0)
    {
        juce::StringArray limited;
        // A positive shortfall means the track ends below its target. signedTenths of the
        // magnitude, with its "+" cut off, gives the number. For example, a shortfall of -3.26
        // reads "3.3 dB por encima de su objetivo". Shortfalls under 0.05, which would show as
        // 0.0, are left out.
        for (const auto& [code, shortfall] : processor->getBalanceLimitedTracks())
            if (std::abs (shortfall) >= 0.05) // shown to 0.1 dB
                limited.add (processor->bounceTrackLabel (code) + " (" + signedTenths (std::abs (shortfall)).substring (1)
                             + (shortfall > 0.0 ? tr (" dB por debajo de su objetivo") : tr (" dB por encima de su objetivo"))
                             + ")");
        if (! limited.isEmpty())
            text << " " << tr ("Al tope de ±24 dB: ") << limited.joinIntoString (", ") << ".";
    }
    setStatus (text);
    // Rebuilds the table so the new corrections show at once, then lets the editor update its undo
    // button.
    refreshMeters();
    if (auto* editor = findParentComponentOfClass<MelvaneEditor>())
        editor->updateUndoButton();
}

void EquilibrioView::sendCorrectionToMeters()
{
    // The returned count of meters reached chooses the message. Zero or below means no open meter
    // knows its part.
    const int sent = processor->publishBalanceToMeters();
    auto text = sent <= 0 ? tr ("No hay ningún medidor abierto que sepa su parte.")
                          : tr ("Corrección enviada a ") + juce::String (sent) + tr (" medidores.");
    // A block given up while sending (another program cut it short): say so.
    if (const auto problem = medidorBlockProblem(); ! problem.empty())
        text << " " << tr (problem.c_str());
    setStatus (text);
}

void EquilibrioView::resetCorrection()
{
    {
        const StateLock lock (processor->stateLock);
        processor->pushUndoStep (tr ("equilibrio"), false);
        // Gains and EQ are cleared under one lock with a single undo step, so one undo restores
        // both.
        processor->bounce.equilibrio.fill (0.0);
        processor->bounce.eq.fill (EqRow {});
    }
    // The meters keep what they were sent until the next send.
    setStatus (tr ("Corrección a cero. Pulsa «Aplicar a los medidores» para quitarla también de ellos."));
    refreshMeters();
    if (auto* editor = findParentComponentOfClass<MelvaneEditor>())
        editor->updateUndoButton();
}

int EquilibrioView::stepsHeightFor (int width) const
{
    // The text is laid out with the label's own font at its inner width. The result adds the
    // border and 4 px of slack.
    const auto border = stepsText.getBorderSize();
    juce::AttributedString text;
    text.setText (stepsText.getText());
    text.setFont (getLookAndFeel().getLabelFont (const_cast<juce::Label&> (stepsText)));
    text.setJustification (juce::Justification::topLeft);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (1, width - border.getLeftAndRight()));
    return (int) std::ceil (layout.getHeight()) + border.getTopAndBottom() + 4;
}

void EquilibrioView::resized()
{
    auto area = getLocalBounds().reduced (10);
    const int width = area.getWidth();

    // 150 px hold the steps at the default width; a narrow window wraps them
    // onto more lines, and the group grows rather than cut the last step off.
    calibrationGroup.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), juce::jmax (150, stepsHeightFor (width - 20) + 62))));
    auto inside = interiorOf (calibrationGroup);
    dragButton.setBounds (inside.removeFromBottom (juce::jmin (28, inside.getHeight())));
    inside.removeFromBottom (juce::jmin (4, inside.getHeight()));
    stepsText.setBounds (inside);
    area.removeFromTop (juce::jmin (6, area.getHeight()));

    // The lower controls are stacked upward from the bottom. Each take is capped at the height
    // that remains, so a short window squeezes them rather than overlapping.
    auto take = [&area] (int h) { return area.removeFromBottom (juce::jmin (h, area.getHeight())); };
    statusLine.setBounds (take (20));
    take (4);
    auto row = take (26);
    // The buttons share the width minus two 4 px gaps, and the reset button takes whatever is
    // left. At 600 px the widths are 197, 197 and 198.
    const int third = (width - 8) / 3;
    computeButton.setBounds (row.removeFromLeft (juce::jmin (third, row.getWidth())));
    row.removeFromLeft (juce::jmin (4, row.getWidth()));
    sendButton.setBounds (row.removeFromLeft (juce::jmin (third, row.getWidth())));
    row.removeFromLeft (juce::jmin (4, row.getWidth()));
    resetButton.setBounds (row);
    take (4);
    row = take (24);
    // The CC7 switch takes half the width and the EQ switch takes the rest.
    cc7Switch.setBounds (row.removeFromLeft (juce::jmin (width / 2, row.getWidth())));
    eqSwitch.setBounds (row);
    take (4);

    // The meters group fills whatever height is left between the calibration group and the
    // controls.
    metersGroup.setBounds (area);
    inside = interiorOf (metersGroup);
    // The count line sits under the table, with 2 px between them.
    countLine.setBounds (inside.removeFromBottom (juce::jmin (18, inside.getHeight())));
    inside.removeFromBottom (juce::jmin (2, inside.getHeight()));
    table.setBounds (inside);
}
