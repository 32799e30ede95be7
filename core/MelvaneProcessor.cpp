#include "core/MelvaneProcessor.h"

#include "book/SesionLibro.h"
#include "core/StateLock.h"
#include "language/Translation.h"

#include <atomic>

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

    // The book session comes last: it installs its generation hook into a
    // processor whose members are all in place.
    bookSession = std::make_unique<corvel::SesionLibro> (static_cast<corvel::SessionHost&> (*this));
}

MelvaneProcessor::~MelvaneProcessor()
{
    // The session goes first, so that no hook it installed outlives it.
    bookSession.reset();
}

void MelvaneProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const StateLock lock (stateLock);
    hostState = createProjectXml();
    if (auto xml = hostState.createXml())
        copyXmlToBinary (*xml, destination);
}

void MelvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("MelvaneProject"))
        return; // not this program's state: keep the project as it is

    const StateLock lock (stateLock);
    restoreFromProjectXml (juce::ValueTree::fromXml (*xml));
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
