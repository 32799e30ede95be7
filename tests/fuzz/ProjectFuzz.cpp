// Fuzz target: a project file (".melvaneproj") as the file reader takes it:
// the text's checks, JUCE's parse, then the document reader. The document's
// "banco" is left out (a document naming a folder would make every input a
// bank load; the bank readers have their own targets).

#include "tests/fuzz/ProjectInvariants.h"

#include "core/ProjectFile.h"
#include "textguard/XmlGuard.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzing::checkRead ([data, size] (MelvaneProcessor& p)
    {
        textguard::Refusal why = textguard::Refusal::none;
        const auto xml = textguard::parseXmlBytes (data, size, &why, projectXmlLimits());
        if (xml == nullptr)
            return;
        if (! unpackLongTexts (*xml).empty())
            return;
        auto document = juce::ValueTree::fromXml (*xml);
        document.removeProperty ("banco", nullptr);
        p.restoreFromProjectXml (document);
    });
    return 0;
}
