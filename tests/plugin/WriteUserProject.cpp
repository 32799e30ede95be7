// Writes a user's project as the plug-in hands it to its host (its host
// state) to the file the first argument names: a book chapter long enough to
// be kept as a long text, and a piece generated from a 32-note melody. The
// tests of the built plug-in and program link no processor: they hand these
// bytes to them as a DAW's song or a saved state file would.
// Run it in a home of its own: the processor reads its settings there.

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "tests/core/LongChapterText.h"
#include "tests/core/MinorMelody.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <state file>" << std::endl;
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    {
        const StateLock lock (p.stateLock);
        p.baseMelody = melody_fixtures::dMinorMelody();
        p.tempo = 97;
        p.getBookSession()->setChapter (chapter_text::longChapter (18000), "Faro");
    }
    if (! p.generate())
    {
        std::cerr << "the piece was not generated: " << p.generationFailure << std::endl;
        return 1;
    }
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (! file.replaceWithData (state.getData(), state.getSize()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
