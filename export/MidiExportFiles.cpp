#include "export/MidiExportFiles.h"

#include "language/Translation.h"
#include "platform/ShellFolders.h"

juce::String partMidiFileName (int32_t part)
{
    return "pista_" + juce::String (static_cast<int64_t> (part) + 1) + ".mid";
}

juce::File getOutputFolder()
{
    auto base = platform::shellFolder (platform::ShellFolder::documents);
    if (! base.isDirectory())
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (! base.isDirectory())
        base = juce::File::getCurrentWorkingDirectory();

    const auto folder = base.getChildFile (tr ("Quillmere"));
    for (int attempt = 0; attempt < 2 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory(); // creates missing parents too

    return folder.isDirectory() ? folder : base;
}

const char* midiWriteFailureText (MidiWriteFailure failure) noexcept
{
    switch (failure)
    {
        case MidiWriteFailure::none:               return "";
        case MidiWriteFailure::noNotes:            return "No hay notas que escribir en el MIDI";
        case MidiWriteFailure::unwritableMetre:    return "El MIDI no admite ese compás: el denominador debe ser una potencia de 2";
        case MidiWriteFailure::unwritableDivision: return "El MIDI no admite más de 32767 ticks por negra";
        case MidiWriteFailure::tooManyTracks:      return "El MIDI no admite tantas pistas";
        case MidiWriteFailure::cannotWrite:        return "No se ha podido escribir el archivo MIDI en la carpeta de salida";
    }
    return "";
}
