/*
 * Builds the meter's window and keeps it in step with the processor. The constructor fills the
 * part and track menus and the correction and EQ controls from the processor's current values, and
 * wires each control back to a processor setter. A timer at 8 Hz then polls the processor and
 * rewrites each label only when its text changes. Labels that wrap can grow: preferredHeight adds
 * their heights to the fixed rows, fitMessages resizes or lays out again, and resized stacks the
 * rows in the order that sum assumes.
 */
#include "meter/MedidorEditor.h"

#include "meterlink/MedidorBlockOpen.h"

#include "engine/Arithmetic.h"
#include "engine/PartTable.h"
#include "language/Translation.h"
#include "meter/CalibrationTracker.h"
#include "meter/MedidorProcessor.h"
#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/PartCodes.h"

namespace
{
    constexpr int editorWidth = 440, editorHeight = 280;
    // Content width is 440 - 24 = 416 px, the width at which wrapped messages are measured.
    constexpr int contentWidth = editorWidth - 2 * 12;
    constexpr int lineHeight = 20;       ///< a one-line message
    /** Every row and gap but the two messages, the 12 px margins included. */
    constexpr int fixedRowsHeight = 2 * 12 + 24 + 4 + 24 + 4 + 24 + 6 + 30 + 6 + 24 + 4 + 22 + 6;
    constexpr int noticeGap = 6;         ///< above the state line, when it shows

    // Menu ids: 1 means automatic, and part p has id p + 2.
    constexpr int partChoiceAutomatic = 1;
    constexpr int firstPercussionChoice = 26; ///< ids 26..37: parts 24..35

    // The id must be a part (2 or more) outside the twelve ids that start at
    // firstPercussionChoice. Those parts, 24 to 35, offer no track choice.
    bool choiceHasTracks (int id) { return id >= 2 && ! (id >= firstPercussionChoice && id <= firstPercussionChoice + 11); }

    // Both sync states share one text, and any unknown value gives an empty line.
    const char* calibrationStateText (int32_t state)
    {
        switch (state)
        {
            case calibrationWaitingForSync: return "Calibración: esperando la sincronía";
            case calibrationSyncHeard:
            case calibrationWaitingForNote: return "Calibración: sincronizado, esperando su nota";
            case calibrationMeasuring: return "Calibración: midiendo…";
            case calibrationMeasured: return "Calibración: medida";
            case calibrationNotCalibration: return "Calibración: lo que suena no es la calibración";
            default: return "";
        }
    }

    // Zero and positive values get a "+", while negatives already carry their minus: 2.5 gives
    // "+2.5" and -1.5 gives "-1.5".
    juce::String signedOneDecimal (float value) { return (value >= 0.0f ? "+" : "") + juce::String (value, 1); }

    /** A host state the meter could not read, as the window tells it: that
        it was not read, where its bytes are kept as they came, and whether
        the host still gets them. Empty without one. */
    juce::String refusalText (const MedidorProcessor::StateRefusal& refusal)
    {
        if (! refusal.refused)
            return {};
        // Sentences are added in a fixed order. The place where the bytes are kept is added only
        // when a file was recorded, then the reason a copy failed, then whether the host still
        // holds the bytes.
        auto text = tr ("El medidor no ha podido leer el estado que le da el anfitrión y sigue con los ajustes que tenía.");
        // The file's name and its folder apart: the line breaks at blanks.
        if (refusal.kept != juce::File())
            text << tr (" Lo que no se ha podido leer se conserva tal cual como ") << refusal.kept.getFileName()
                 << tr (" en la carpeta ") << refusal.kept.getParentDirectory().getFullPathName() << ".";
        if (refusal.keptFailure.isNotEmpty())
            text << tr (" No se ha podido guardar una copia de lo que no se ha podido leer: ") << refusal.keptFailure << ".";
        if (refusal.handedBack)
            text << tr (" El anfitrión lo sigue guardando tal cual hasta que cambien la corrección, la parte o la medida del medidor.");
        return text;
    }
}

// A code splits as part = code % partsPerTrackType and type = code / partsPerTrackType. For
// example, code partsPerTrackType + 3 is part 3, type 1, and gets the "(corto)" suffix.
juce::String MedidorEditor::partDisplayNameFromBlock (int32_t code, uint32_t headerFlags)
{
    if (code < 0 || code >= partCodeCount)
        return {};
    const int32_t part = code % partsPerTrackType;
    const int32_t type = code / partsPerTrackType;
    auto name = partDisplayName (part);
    if (type == 1)
        return name + tr (" (corto)");
    if (type == 2)
        return name + tr (" (capa)");
    // Type 0 gets "(largo)" only when the header says the piece is split and the part is below
    // orchestralPartsWithTracks; otherwise it gets the plain name.
    if (trackTypeFlagsFromWord (headerFlags).split && part < orchestralPartsWithTracks)
        return name + tr (" (largo)");
    return name;
}

MedidorEditor::MedidorEditor (MedidorProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (&owner)
{
    title.setText (MedidorProcessor::pluginName, juce::dontSendNotification);
    title.setFont (juce::Font (17.0f, juce::Font::bold));
    correctionLabel.setText (tr ("Corrección"), juce::dontSendNotification);
    connectionLine.setFont (juce::Font (12.0f));
    stateNotice.setFont (juce::Font (12.0f));
    stateNotice.setColour (juce::Label::textColourId, juce::Colour (0xffd9b13b));
    eqSummary.setFont (juce::Font (12.0f));

    // Every part except melodyGuidePart is listed, at id part + 2, so the mapping matches
    // choiceHasTracks and applyPartChoice.
    partChoice.addItem (tr ("Parte: automática (por la calibración)"), partChoiceAutomatic);
    for (int32_t part = 0; part < numParts; ++part)
        if (part != melodyGuidePart)
            partChoice.addItem (partDisplayName (part), part + 2);
    trackChoice.addItem (tr ("Pista única o larga"), 1);
    trackChoice.addItem (tr ("Pista corta"), 2);
    trackChoice.addItem (tr ("Pista de la capa"), 3);
    // This is the reverse of applyPartChoice. For example, fixed = 2 * partsPerTrackType + 5
    // selects part id 7 and track id 3, while -1 selects automatic and track id 1.
    const int32_t fixed = processor->getParteFija();
    partChoice.setSelectedId (fixed >= 0 ? fixed % partsPerTrackType + 2 : 1, juce::dontSendNotification);
    trackChoice.setSelectedId (fixed >= 0 ? fixed / partsPerTrackType + 1 : 1, juce::dontSendNotification);
    // Both menus call applyPartChoice, so changing either one recomputes the whole code.
    partChoice.onChange = [this] { applyPartChoice(); };
    trackChoice.onChange = [this] { applyPartChoice(); };

    correction.setSliderStyle (juce::Slider::LinearHorizontal);
    correction.setRange (-24.0, 24.0, 0.1);
    correction.setTextValueSuffix (" dB");
    correction.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 20);
    correction.setDoubleClickReturnValue (true, 0.0);
    // The value is set without notification, so loading the window does not call setGanancia back.
    correction.setValue (processor->getGanancia(), juce::dontSendNotification);
    correction.onValueChange = [this] { processor->setGanancia (static_cast<float> (correction.getValue())); };

    ecualizar.setButtonText (tr ("Ecualizar"));
    ecualizar.setToggleState (processor->getEqActiva(), juce::dontSendNotification);
    ecualizar.onClick = [this] { processor->setEqActiva (ecualizar.getToggleState()); };

    // The connection text is set before setSize, so the first height already counts its wrapping.
    updateConnectionLine();

    partChoice.setTooltip (tr ("Déjalo en automático si el medidor va en una pista de un solo instrumento. En un bus de grupo, elige la parte que tiene que medir."));
    trackChoice.setTooltip (tr ("Con la obra dividida en notas largas y cortas, cada instrumento tiene dos pistas (y tres con la capa), y cada una se mide por separado."));
    ecualizar.setTooltip (tr ("El paso alto por debajo del rango del instrumento y el color (cuerpo y brillo) frente a su familia. Lo manda el plugin principal con la calibración."));
    levelBar.setTooltip (tr ("Lo que oye ahora, en LUFS. La marca dorada es lo que midió en la calibración."));

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &title, &partChoice, &trackChoice, &levelLabel, &levelBar, &calibrationLine, &correctionLabel,
             &correction, &connectionLine, &ecualizar, &eqSummary, &stateNotice })
        addAndMakeVisible (c);

    setSize (editorWidth, preferredHeight());
    // Running the callback once fills every label at once instead of 125 ms later.
    timerCallback();
    startTimerHz (8);
}

// Stopping the timer first keeps a callback from running while the editor's members are destroyed.
MedidorEditor::~MedidorEditor() { stopTimer(); }

void MedidorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff15171e)); }

// The calibration line takes at least one line height and the connection line at least two. The
// notice adds its gap only when it has text. For example, with heights of 20, 60 and 40 the result
// is 202 + 20 + 60 + 46 = 328.
int MedidorEditor::preferredHeight() const
{
    const int calibration = juce::jmax (lineHeight, calibrationLine.heightFor (contentWidth));
    const int connection = juce::jmax (2 * lineHeight, connectionLine.heightFor (contentWidth));
    const int notice = stateNotice.getText().isEmpty() ? 0 : noticeGap + stateNotice.heightFor (contentWidth);
    return juce::jmax (editorHeight, fixedRowsHeight + calibration + connection + notice);
}

void MedidorEditor::fitMessages()
{
    // setSize lays out again only when the size changes. When the height is unchanged, resized is
    // called directly, so rows still move to fit the new text heights.
    if (const int wanted = preferredHeight(); wanted != getHeight())
        setSize (editorWidth, wanted);
    else
        resized();
}

void MedidorEditor::resized()
{
    auto area = getLocalBounds().reduced (12);
    title.setBounds (area.removeFromTop (24));
    area.removeFromTop (4);
    partChoice.setBounds (area.removeFromTop (24));
    area.removeFromTop (4);
    trackChoice.setBounds (area.removeFromTop (24));
    area.removeFromTop (6);
    auto row = area.removeFromTop (30);
    levelLabel.setBounds (row.getX(), row.getY(), 150, 20);
    // The bar starts 6 px after the 150 px label and its width is clamped at 0, so a narrow row
    // cannot give it a negative width.
    levelBar.setBounds (row.getX() + 156, row.getY() + 2, juce::jmax (0, row.getWidth() - 156), 28);
    calibrationLine.setBounds (area.removeFromTop (juce::jmax (lineHeight, calibrationLine.heightFor (area.getWidth()))));
    area.removeFromTop (6);
    row = area.removeFromTop (24);
    correctionLabel.setBounds (row.removeFromLeft (90));
    correction.setBounds (row);
    area.removeFromTop (4);
    row = area.removeFromTop (22);
    ecualizar.setBounds (row.removeFromLeft (110));
    eqSummary.setBounds (row);
    area.removeFromTop (6);
    connectionLine.setBounds (area.removeFromTop (juce::jmax (2 * lineHeight, connectionLine.heightFor (area.getWidth()))));
    // An empty notice gets empty bounds and no gap, matching the 0 that preferredHeight counts for
    // it.
    if (stateNotice.getText().isEmpty())
    {
        stateNotice.setBounds ({});
        return;
    }
    area.removeFromTop (noticeGap);
    stateNotice.setBounds (area.removeFromTop (stateNotice.heightFor (area.getWidth())));
}

void MedidorEditor::updateStateNotice()
{
    const auto text = refusalText (processor->getStateRefusal());
    // Comparing texts first keeps the window from resizing on every timer tick.
    if (stateNotice.getText() != text)
    {
        stateNotice.setText (text, juce::dontSendNotification);
        stateNotice.setTooltip (text);
        fitMessages();
    }
}

void MedidorEditor::updateConnectionLine()
{
    juce::String text;
    if (processor->isSeenByMainSide())
    {
        text = tr ("Conectado: el plugin principal ve este medidor.");
    }
    else
    {
        text = tr ("Sin conexión con el plugin principal: aplica su corrección guardada.");
        // A reported problem takes precedence over the message that the main plug-in is not
        // reading this meter. The block's file path is added after either one whenever the block
        // reports a problem.
        if (const auto problem = processor->getConnectionProblem(); ! problem.empty())
            text << " " << tr (problem.c_str());
        else if (processor->isConnected())
            // A place in the block, but no main plug-in reads that block.
            text << " " << tr ("El plugin principal no está leyendo este medidor: lo lee mientras tiene su pestaña Equilibrio a la vista.");
        // The block itself is the trouble: say where, so the user can put it right.
        if (! medidorBlockProblem().empty())
            text << " " << tr ("Bloque: ") << juce::String (medidorBlockFile());
    }
    if (connectionLine.getText() != text)
    {
        connectionLine.setText (text, juce::dontSendNotification);
        connectionLine.setTooltip (text);
        fitMessages();
    }
}

void MedidorEditor::applyPartChoice()
{
    const int p = partChoice.getSelectedId();
    // The track id is limited to 1 to 3, so an empty selection (id 0) counts as the single or long
    // track.
    const int t = juce::jlimit (1, 3, trackChoice.getSelectedId());
    trackChoice.setEnabled (choiceHasTracks (p));
    // Automatic gives -1, and a part without tracks gives its index alone. Otherwise the code is
    // part + partsPerTrackType * (track - 1); for example, id 5 with track 2 gives 3 +
    // partsPerTrackType.
    if (p < 2)
        processor->setParteFija (-1);
    else if (! choiceHasTracks (p))
        processor->setParteFija (p - 2);
    else
        processor->setParteFija ((p - 2) + partsPerTrackType * (t - 1));
}

void MedidorEditor::timerCallback()
{
    updateConnectionLine();
    updateStateNotice();
    // The short and layer tracks are offered only while the calibration file
    // holds them.
    const int p = partChoice.getSelectedId();
    const auto flags = trackTypeFlagsFromWord (processor->getHeaderFlags());
    trackChoice.setEnabled (choiceHasTracks (p));
    // Until a calibration is written in this session the flags know nothing
    // of the file: the track the user pinned stays on offer.
    const bool unknown = ! processor->calibrationWrittenThisSession();
    const int track = trackChoice.getSelectedId();
    // Items 2 and 3 follow the header flags. While no calibration has been written this session,
    // an item the user already selected stays enabled.
    trackChoice.setItemEnabled (2, flags.split || (unknown && track == 2));
    trackChoice.setItemEnabled (3, flags.layer || (unknown && track == 3));

    const float level = processor->getLevel();
    // Levels at -90 or below show the silence text instead of a number.
    levelLabel.setText (tr ("Oye: ") + (level > -90.0f ? juce::String (level, 1) + " LUFS" : tr ("silencio")),
                        juce::dontSendNotification);

    const float medido = processor->getMedido();
    // The bar repaints only when its level or its mark moves by more than 0.05, not on every tick.
    if (std::abs (level - levelBar.level) > 0.05f || std::abs (medido - levelBar.mark) > 0.05f)
    {
        levelBar.level = level;
        levelBar.mark = medido;
        levelBar.repaint();
    }

    const int32_t state = processor->getCalibrationState();
    const int32_t measured = processor->getParteMedida();
    juce::String line = tr (calibrationStateText (state));
    // The order of precedence is: an unknown layout, then a pin to an inactive track, then a
    // finished measurement. Only when none applies does the plain state text show.
    if (processor->calibrationLayoutUnknown())
        line = tr ("Calibración: es de otra sesión y el medidor no sabe leerla; vuelve a escribirla con el botón de calibración del plugin principal.");
    else if (processor->isPinnedToInactiveTrack())
        // A new session's block announces no track but the long ones until
        // the calibration is written again: the file may well hold this one.
        line = processor->calibrationWrittenThisSession()
                   ? tr ("Calibración: esa pista no está en la calibración")
                   : tr ("Calibración: no se ha escrito en esta sesión y el medidor no sabe si tiene esa pista; vuelve a escribirla con el botón de calibración del plugin principal.");
    else if (measured >= 0 && medido > -200.0f && state != calibrationMeasuring)
        line = tr ("Medido: ") + partDisplayNameFromBlock (measured, processor->getHeaderFlags()) + ", "
             + juce::String (medido, 1) + " LUFS";
    if (calibrationLine.getText() != line)
    {
        calibrationLine.setText (line, juce::dontSendNotification);
        fitMessages();
    }

    const float gain = processor->getGanancia();
    // The slider is not overwritten while the user holds it, and differences of 0.05 dB or less
    // are ignored.
    if (! correction.isMouseButtonDown() && std::abs (correction.getValue() - gain) > 0.05)
        correction.setValue (gain, juce::dontSendNotification);
    ecualizar.setToggleState (processor->getEqActiva(), juce::dontSendNotification);

    juce::String summary;
    // Entries are joined by commas. The high-pass frequency is rounded to whole Hz, and an empty
    // summary shows the no-EQ-yet text.
    if (processor->getPasoAlto() > 0.0f)
        summary << tr ("paso alto ") << roundHalfAway (processor->getPasoAlto()) << " Hz";
    if (processor->getCuerpoDb() != 0.0f)
        summary << (summary.isEmpty() ? "" : ", ") << tr ("cuerpo ") << signedOneDecimal (processor->getCuerpoDb()) << " dB";
    if (processor->getBrilloDb() != 0.0f)
        summary << (summary.isEmpty() ? "" : ", ") << tr ("brillo ") << signedOneDecimal (processor->getBrilloDb()) << " dB";
    eqSummary.setText (summary.isEmpty() ? tr ("sin ecualización todavía") : summary, juce::dontSendNotification);
}
