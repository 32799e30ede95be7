#include "core/MelvaneProcessor.h"

#include "book/SesionLibro.h"
#include "core/ProjectDocumentElements.h"
#include "core/ProjectFile.h"
#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "language/Translation.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

namespace
{
    std::atomic<EditorFactory> editorFactory { nullptr };
}

MelvaneProcessor::MelvaneProcessor (MultiSampler::StartupBank startupBank)
    : juce::AudioProcessor (BusesProperties().withOutput ("Orquesta", juce::AudioChannelSet::stereo(), true)),
      sampler (startupBank)
{
    // The interface language is set before any editor exists.
    applySavedLanguage (productName);

    baseMelody.ppq = 480;
    baseMelody.beats = 4;
    baseMelody.scale = 0;
    baseMelody.root = -1;

    initBounceSettings();
    loadRecipes();
    standForDefaultInstruments();

    // The views learn of every bank put in place, the default bank arriving
    // in the background included; one that arrived before this line is
    // reported too.
    contentRelay = std::make_unique<ContentRelay> (*this);
    sampler.setBankListener ([this] { notifyContentChanged (bankChanged); });
    if (sampler.hasBank())
        notifyContentChanged (bankChanged);

    // The book session comes last: it installs its generation hook into a
    // processor whose members are all in place.
    bookSession = std::make_unique<corvel::SesionLibro> (static_cast<corvel::SessionHost&> (*this));

    const StateLock lock (stateLock);
    usersProjectWhenMade = usersProject();
}

MelvaneProcessor::~MelvaneProcessor()
{
    flushWaitingRecipesSave();
    // The session goes first, so that no hook it installed outlives it.
    bookSession.reset();
    // A bank loader finishing now must not post into a processor that is going.
    sampler.setBankListener (nullptr);
    contentRelay.reset();
}

void MelvaneProcessor::notifyContentChanged (int changes)
{
    if (contentRelay == nullptr || changes == 0)
        return;
    contentRelay->pending.fetch_or (changes);
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread && (changes & bankChanged) == 0)
        deliverContentChanges();
    else
        contentRelay->triggerAsyncUpdate();
}

void MelvaneProcessor::deliverContentChanges()
{
    const int changes = contentRelay != nullptr ? contentRelay->pending.exchange (0) : 0;
    if (changes == 0)
        return;
    if ((changes & bankChanged) != 0 && sampler.hasBank())
    {
        applySoundsAwaitingBank();
        // A bank put in place by the background loader retired the old one;
        // it is freed here, on the message thread, once nothing plays it.
        sampler.releaseRetiredBanks();
    }
    if (contentChangedHook)
        contentChangedHook (changes);
}

bool MelvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void MelvaneProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    {
        // A refused state is the host's only copy of the user's work: it goes
        // back as it came until this instance holds work of its own.
        const StateLock lock (stateLock);
        if (handsBackRefusedState())
        {
            destination = refusedHostState.bytes;
            return;
        }
    }
    writeHostState (destination);
}

namespace
{
    /** The XML checks read a document as this program's when the bytes
        hold JUCE's binary form with the project's root element right at the
        start: such a state that does not parse (cut short, a byte damaged)
        is a refused project, not somebody else's data. */
    bool looksLikeProjectState (const void* data, size_t size)
    {
        auto head = textguard::xmlTextOfBinary (data, size).substr (0, 512);
        if (head.substr (0, 5) == "<?xml")
        {
            const auto end = head.find ("?>");
            if (end == std::string_view::npos)
                return false;
            head.remove_prefix (end + 2);
        }
        while (! head.empty() && (head.front() == ' ' || head.front() == '\n' || head.front() == '\r' || head.front() == '\t'))
            head.remove_prefix (1);
        const auto root = std::string ("<") + projectRootTag;
        return head.substr (0, root.size()) == root;
    }
}

void MelvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto size = sizeInBytes > 0 ? static_cast<size_t> (sizeInBytes) : size_t { 0 };
    if (sizeInBytes > maxHostStateBytes)
    {
        keepRefusedHostState (data, size, "El estado que guarda el anfitrión es demasiado grande: el proyecto no cambia.");
        return;
    }

    // Checked before JUCE parses it: a deep or self-referencing document
    // would take the host down with the plug-in.
    textguard::Refusal refusal = textguard::Refusal::none;
    auto xml = textguard::parseXmlFromBinary (data, size, &refusal, projectXmlLimits());
    if (xml == nullptr || ! xml->hasTagName (projectRootTag))
    {
        // An empty state holds nothing. Anything else that is not read (a
        // damaged header, another program's data, not XML at all) may be
        // the user's work all the same: it is kept as a refused one is.
        if (size == 0)
            return;
        auto failure = projectRefusalText (refusal);
        if (failure.empty() && xml == nullptr && looksLikeProjectState (data, size))
            failure = projectRefusalText (textguard::Refusal::unsupported);
        if (failure.empty())
            failure = "El estado que guarda el anfitrión no se puede leer: no es un proyecto de este programa o está dañado.";
        keepRefusedHostState (data, size, std::move (failure));
        return;
    }
    if (auto failure = unpackLongTexts (*xml); ! failure.empty())
    {
        keepRefusedHostState (data, size, std::move (failure));
        return;
    }
    // What the writer left out of this state to keep it readable.
    const int32_t leftOut = juce::jlimit (0, maxVariationSlots, xml->getIntAttribute (variationsLeftOutKey, 0));
    const int32_t chapterOut = juce::jlimit (0, 2, xml->getIntAttribute (chapterLeftOutKey, 0));

    // The restore takes the state lock itself, after reading the saved bank.
    if (! restoreFromProjectXml (juce::ValueTree::fromXml (*xml)))
    {
        std::string failure;
        {
            const StateLock lock (stateLock);
            failure = projectReadFailure;
        }
        keepRefusedHostState (data, size, std::move (failure));
        return;
    }
    {
        const StateLock lock (stateLock);
        unshownLoadNotice = {};
        unshownLoadNotice.variationsLeftOut = leftOut;
        unshownLoadNotice.chapterLeftOut = static_cast<HostStateChapter> (chapterOut);
    }
    notifyContentChanged (projectReplaced);
}

MelvaneProcessor::LoadNotice MelvaneProcessor::takeLoadNotice()
{
    const StateLock lock (stateLock);
    return std::exchange (unshownLoadNotice, {});
}

void MelvaneProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

bool MelvaneProcessor::hasEditor() const
{
    return editorFactory.load() != nullptr;
}

juce::AudioProcessorEditor* MelvaneProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

void MelvaneProcessor::setGenerationHook (GenerationHook hook)
{
    generationHook = std::move (hook);
}
