#include "export/DawGuide.h"

#include "language/Translation.h"

juce::String formatGuideRow (const std::vector<int>& widths, const std::vector<juce::String>& cells)
{
    juce::String line;
    const size_t count = std::min (widths.size(), cells.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            line << " | ";
        line << cells[i];
        if (i + 1 < count)
            line << juce::String::repeatedString (" ", std::max (0, widths[i] - cells[i].length()));
    }
    return line;
}

juce::String buildDawGuide (const juce::String& bounceNotes, const std::vector<ExportSummaryRow>& rows, bool withLayers)
{
    const std::vector<juce::String> headers { tr ("PISTA"), tr ("parte"), tr ("notas"), tr ("registro"),
                                              tr ("vel min/med/max"), tr ("articulacion"), tr ("canal"), "keyswitches" };
    std::vector<int> widths;
    for (size_t i = 0; i < headers.size(); ++i)
    {
        int width = headers[i].length();
        for (const auto& row : rows)
            if (i < row.cells.size())
                width = std::max (width, row.cells[i].length());
        widths.push_back (width);
    }

    juce::String text = bounceNotes;
    text << formatGuideRow (widths, headers) << "\n";
    for (size_t i = 0; i < widths.size(); ++i)
        text << (i > 0 ? "-+-" : "") << juce::String::repeatedString ("-", widths[i]);
    text << "\n";
    for (const auto& row : rows)
    {
        text << formatGuideRow (widths, row.cells) << "\n";
        for (const auto& warning : row.warnings)
            text << "  ! " << warning << "\n";
    }

    text << tr ("\nQUE HAY QUE HACER EN LA DAW\n")
         << tr ("  1. Una pista por linea. En cada una, el patch del instrumento de esa\n")
         << tr ("     parte, con la articulacion que indica la guia.\n")
         << tr ("  2. Las pistas (largo) y (corto) del mismo instrumento son patches\n")
         << tr ("     distintos: eso es lo que permite usar la biblioteca de nota corta en\n")
         << tr ("     unas y la de sustain en otras, con reverb propia para cada grupo.\n")
         << tr ("  3. Las keyswitches ya estan escritas en el MIDI. No hay que anadirlas.\n");
    if (withLayers)
        text << tr ("  -. Las pistas (capa) van DEBAJO de su instrumento: un patch corto\n")
             << tr ("     (spiccato o staccato), unos dB por debajo del largo. Solo tocan en\n")
             << tr ("     los ataques que lo piden y en las escalas rapidas ligadas.\n");
    text << tr ("  4. Tempo, compas y armadura viajan por seccion, cada uno en su tick.\n")
         << tr ("  5. El script de Reaper (orchestra_reaper.lua) BORRA todas las pistas del\n")
         << tr ("     proyecto abierto: ejecutalo en un proyecto nuevo y vacio.\n");
    return text;
}
