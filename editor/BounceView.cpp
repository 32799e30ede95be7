// The export view's construction, the part selector and the refresh.

#include "editor/BounceView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "engine/PartTable.h"
#include "language/Translation.h"

namespace
{
    // Translates the text and sets it without notification. A positive fontHeight also sets that
    // font and lets the label squeeze its text to 80% of its width before cutting it. The default
    // 0 leaves the label's font as it is.
    void setUpLabel (juce::Label& label, const char* text, float fontHeight = 0.0f)
    {
        label.setText (tr (text), juce::dontSendNotification);
        if (fontHeight > 0.0f)
        {
            label.setFont (juce::Font (fontHeight));
            label.setMinimumHorizontalScale (0.8f);
        }
    }
}

// The order matters: the widgets get their texts first and the part box its items. Then the stored
// part is selected, and the option widgets are filled before their handlers are wired. refresh
// comes last because it reads the selection that was just set.
MelvaneEditor::BounceView::BounceView (MelvaneProcessor& owner)
    : processor (&owner)
{
    buildWidgets();

    // These are the widgets that live as long as the view. The per-part technique and span rows
    // are held in their own vectors and are not part of this list.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &optionsGroup, &partGroup, &techniquesGroup, &spansGroup, &summaryGroup, &splitToggle, &oneChannelToggle,
             &vibratoToggle, &vibratoCcEditor, &bendToggle, &bendRangeEditor, &layerToggle, &semitonesLabel, &addSpanButton,
             &defaultKeysButton, &writeGuideButton, &saveMapButton, &loadMapButton, &partBox, &rangeLabel, &rangeToLabel,
             &rangeLowEditor, &rangeHighEditor, &leadEditor, &lengthEditor, &leadLabel, &lengthLabel, &keyMapLabel,
             &noSpansLabel, &statusLabel, &mapWarningsLabel, &summaryEditor, &summaryTable })
        addAndMakeVisible (c);

    buildSummaryTable();

    // Item ids run from 1 to numParts, so id 0 still means nothing is selected. Each text is the
    // part's display name, a middle dot and its 1-based number: part 0 gets id 1 and ends in "·
    // 1".
    for (int i = 0; i < numParts; ++i)
        partBox.addItem (partDisplayName (i) + juce::String::fromUTF8 (" · ") + juce::String (i + 1), i + 1);
    int part;
    {
        // bouncePart is processor state, so it is read under the state lock, and the lock is
        // released before any widget is touched.
        const StateLock lock (processor->stateLock);
        part = processor->bouncePart;
    }
    // The stored part is clamped to 0..numParts-1 before one is added, so a stale value still
    // selects a real item. A stored -3 selects id 1, and a value past the end selects the last
    // item.
    partBox.setSelectedId (juce::jlimit (0, numParts - 1, part) + 1, juce::dontSendNotification);
    // showOptions writes the widgets without notification, and the handlers are attached only
    // afterwards. Construction therefore never writes the processor back.
    showOptions();
    wireOptions();
    refresh();
}

MelvaneEditor::BounceView::~BounceView()
{
    // The table's model is this view, so it is detached before the view's members go away.
    summaryTable.setModel (nullptr);
    // The focus-lost callbacks commit a row into the processor. Clearing them before the rows are
    // cleared means destroying a focused editor runs no commit while the view is being torn down.
    for (auto& row : techniqueRows)
        row->noteEditor.onFocusLost = nullptr;
    for (auto& row : spanRows)
        row->barEditor.onFocusLost = nullptr;
    techniqueRows.clear();
    spanRows.clear();
}

void MelvaneEditor::BounceView::buildWidgets()
{
    splitToggle.setButtonText (tr ("Dividir en notas largas y cortas"));
    oneChannelToggle.setButtonText (tr ("Un solo canal para todas las pistas"));
    vibratoToggle.setButtonText (tr ("Vibrato en el CC"));
    bendToggle.setButtonText (tr ("Afinación por pitch bend, ±"));
    layerToggle.setButtonText (tr ("Capa corta bajo lo largo"));

    setUpLabel (semitonesLabel, "semitonos");
    setUpLabel (leadLabel, "Keyswitch, en ticks: antelación", 13.0f);
    setUpLabel (lengthLabel, "duración", 13.0f);
    lengthLabel.setJustificationType (juce::Justification::centredRight);
    setUpLabel (keyMapLabel, "Mapa de teclas", 13.0f);
    setUpLabel (noSpansLabel, "Sin tramos: cada nota toma la técnica que le toca por su duración.");
    noSpansLabel.setFont (juce::Font (12.0f));
    noSpansLabel.setJustificationType (juce::Justification::topLeft);
    noSpansLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb9ae95));
    setUpLabel (rangeLabel, "Rango");
    setUpLabel (rangeToLabel, "a");
    // 18 px wide: no border, so that "to" fits as well as "a".
    rangeToLabel.setBorderSize ({});
    rangeToLabel.setJustificationType (juce::Justification::centred);
    setUpLabel (statusLabel, "Técnica = una tecla que cambia el patch. Tramo = desde qué compás.");
    statusLabel.setFont (juce::Font (12.0f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    mapWarningsLabel.setComponentID ("melvane.exporta.avisoMapa");
    mapWarningsLabel.setFont (juce::Font (11.0f));
    mapWarningsLabel.setJustificationType (juce::Justification::topLeft);

    addSpanButton.setButtonText (tr ("+ tramo"));
    defaultKeysButton.setButtonText (tr ("Poner C-1…E-1"));
    writeGuideButton.setButtonText (tr ("Guardar como texto"));
    saveMapButton.setButtonText (tr ("Guardar mapa…"));
    loadMapButton.setButtonText (tr ("Cargar mapa…"));

    // These limits only restrict typing: at most three digits for the controller and two for the
    // bend range. The numeric bounds are applied when the value is committed.
    vibratoCcEditor.setInputRestrictions (3, "0123456789");
    bendRangeEditor.setInputRestrictions (2, "0123456789");
    for (auto* editor : { &vibratoCcEditor, &bendRangeEditor, &leadEditor, &lengthEditor, &rangeLowEditor, &rangeHighEditor })
        editor->setJustification (juce::Justification::centred);
    leadEditor.setFont (juce::Font (12.0f));
    lengthEditor.setFont (juce::Font (12.0f));

    optionsGroup.setText (tr ("Para todas las pistas"));
    optionsGroup.setComponentID ("melvane.exporta.opciones");
    partGroup.setText (tr ("Instrumento"));
    partGroup.setComponentID ("melvane.exporta.parte");
    techniquesGroup.setText (tr ("Técnicas y sus teclas"));
    techniquesGroup.setComponentID ("melvane.exporta.tecnicas");
    // The "subgrupo" property marks the two groups that are laid out inside the instrument group,
    // unlike the three top-level groups.
    techniquesGroup.getProperties().set ("subgrupo", true);
    spansGroup.setText (tr ("Dónde se usa, por compás"));
    spansGroup.setComponentID ("melvane.exporta.tramos");
    spansGroup.getProperties().set ("subgrupo", true);
    summaryGroup.setText (tr ("Lo que se va a exportar"));
    summaryGroup.setComponentID ("melvane.exporta.resumen");

    oneChannelToggle.setTooltip (tr ("En una DAW el canal no enruta nada: cada pista es una pista. Ponerlo todo en el mismo funciona igual tengas o no el filtrado por canal activado."));
    // One tooltip text is shared by the toggle and its number editor, so both explain the same
    // setting. The same holds for the bend and range tooltips below.
    const auto vibratoTip = tr ("La curva de vibrato: entra tras el ataque de cada nota tenida y crece con la tensión. El 21 es el de Spitfire, Cinematic Studio y muchas otras; si tu librería usa otro, cámbialo. Desmarcado, no se exporta.");
    vibratoToggle.setTooltip (vibratoTip);
    vibratoCcEditor.setTooltip (vibratoTip);
    const auto bendTip = tr ("La afinación de cada nota: unos cents arriba o abajo, y los vientos entran un poco por debajo. Va en el pitch bend, así que el rango tiene que ser el mismo que el del patch (casi siempre ±2): con otro, los cents salen multiplicados. Desmarcado, no se exporta.");
    bendToggle.setTooltip (bendTip);
    bendRangeEditor.setTooltip (bendTip);
    layerToggle.setTooltip (tr ("Una pista más por instrumento, «(capa)», para un patch corto (spiccato o staccato) debajo del largo: una nota corta y más suave en el ataque de las notas largas que lo piden (tras un silencio, un acento, un salto grande) y doblando las escalas rápidas ligadas. Da definición al legato."));
    leadEditor.setTooltip (tr ("Ticks de antelación de la keyswitch. Cuanto más, más tiempo tiene la librería para conmutar. A 120 BPM suele hacer falta 30 o 40; a 60, 10 bastan."));
    lengthEditor.setTooltip (tr ("Ticks que dura la nota de keyswitch. Veinte es un corchea a 120 BPM, que es lo que suele necesitar Kontakt para registrar el cambio."));
    const auto rangeTip = tr ("El rango de notas que acepta este instrumento en tu librería, como en Cubase (C3 = 60). La orquestación lleva a una octava que entre lo que se salga, y la calibración toca dentro de él. Vacío: el de la plantilla, en gris.");
    rangeLabel.setTooltip (rangeTip);
    rangeLowEditor.setTooltip (rangeTip);
    rangeHighEditor.setTooltip (rangeTip);
    defaultKeysButton.setTooltip (tr ("Las cinco técnicas en C-1 a E-1, por orden (notas 12 a 16). Es el mapa más habitual; luego cambias lo que haga falta."));
    writeGuideButton.setTooltip (tr ("Escribe este resumen en bounce.txt, en la carpeta de las exportaciones, para tenerlo a mano al montar las pistas."));
    saveMapButton.setTooltip (tr ("Guarda las keyswitches de todos los instrumentos y las notas de la percusión en un fichero de texto, para cargarlas en otra obra."));
    loadMapButton.setTooltip (tr ("Carga keyswitches y notas de percusión de un fichero. Lo que el fichero no trae se queda como está."));
    partBox.setTooltip (tr ("El instrumento cuyo rango, técnicas y tramos se editan abajo."));
    addSpanButton.setTooltip (tr ("Añade un tramo cuatro compases después del último: desde ese compás suena la técnica que elijas."));
    splitToggle.setTooltip (tr ("Cada instrumento en dos pistas: las notas largas en una y las cortas en otra, para usar un patch de sustain y otro de notas cortas."));
}

// Every editor works on the part this returns. Reading the two per-part lists needs the state
// lock.
int MelvaneEditor::BounceView::shownPart() const
{
    const StateLock lock (processor->stateLock);
    // The part is limited by the shorter of the two lists, so it indexes both. With exportPart 30,
    // 36 technique lists and 24 span lists, the result is 23.
    const int lists = (int) juce::jmin (processor->bounce.bounceTechs.size(), processor->bounce.bounceSpans.size());
    // Empty lists or a negative part fall back to part 0.
    if (lists == 0 || exportPart < 0)
        return 0;
    return juce::jmin (exportPart, lists - 1);
}

// Unlike onPartChosen, this does not store the part in the processor or call resized. It only
// rebuilds the editors and the summary from what partBox shows.
void MelvaneEditor::BounceView::refresh()
{
    const int id = partBox.getSelectedId();
    // Id 0 (nothing selected) maps to part 0. Any other id is clamped to the item count and made
    // 0-based, so id 5 gives part 4.
    exportPart = id > 0 ? juce::jlimit (1, partBox.getNumItems(), id) - 1 : 0;
    rebuildTechniqueRows();
    rebuildRangeEditors();
    rebuildSpanRows();
    updateMapWarnings();
    rebuildSummary();
}

void MelvaneEditor::BounceView::onPartChosen()
{
    // Id 0 would give -1, and the clamp turns it into part 0.
    exportPart = juce::jlimit (0, numParts - 1, partBox.getSelectedId() - 1);
    {
        const StateLock lock (processor->stateLock);
        // The constructor reads bouncePart back, so storing it here reopens the view on the part
        // last chosen.
        processor->bouncePart = exportPart;
    }
    rebuildTechniqueRows();
    rebuildRangeEditors();
    rebuildSpanRows();
    updateMapWarnings();
    // The layout depends on the part: a percussion part and its number of rows change the column
    // and row arrangement. So the rows are placed again before the summary is rebuilt.
    resized();
    rebuildSummary();
}
