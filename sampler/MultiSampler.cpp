#include "sampler/MultiSampler.h"

#include "language/Translation.h"
#include "sampler/BankFolders.h"
#include "sampler/BankSound.h"
#include "sampler/GeneralMidiPresets.h"
#include "sampler/SharedBankCache.h"

#include <algorithm>
#include <thread>

namespace config = fenwald::config;

namespace
{
    bool validPart (int part) noexcept { return part >= 0 && part < MultiSampler::numParts; }
}

//==============================================================================
/** The preset reader: every 150 ms, loads the samples of the parts' presets
    ahead of playing (SFZ banks), so that a note rarely finds its preset not
    yet loaded. Stops by signal and is joined; never killed. */
class MultiSampler::LectorPresets : public juce::Thread
{
public:
    explicit LectorPresets (MultiSampler& engine) : juce::Thread ("Lector de presets SFZ"), owner (engine) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            owner.preloadPass (this);
            wait (config::presetReaderIntervalMs);
        }
    }

private:
    MultiSampler& owner;
};

//==============================================================================
/** Reads the default bank off the message thread: reading and parsing a
    large SoundFont takes a second or two. */
class MultiSampler::BankLoader : public juce::Thread
{
public:
    BankLoader (MultiSampler& engine, juce::File bankFile, int loadGeneration, bool chosenByUser = false)
        : juce::Thread ("Cargador de banco"), owner (engine), file (std::move (bankFile)), generation (loadGeneration),
          chosen (chosenByUser) {}

    void run() override
    {
        owner.loadStartupBank (file, generation, chosen);
        finished.signal();
    }

    juce::WaitableEvent finished { true };

private:
    MultiSampler& owner;
    const juce::File file;
    const int generation;
    const bool chosen;
};

//==============================================================================
MultiSampler::MultiSampler (StartupBank startup)
{
    for (int i = 0; i < numParts; ++i)
    {
        const auto p = (size_t) i;
        partSettings[p] = std::make_unique<fenwald::VoiceSettings>();
        partPreset[p] = 0;
        partGain[p] = 1.0f;
        partLayerPreset[p] = -1;
        partLayerMix[p] = 0.0f;
        partBankSelect[p] = 0;
        partArticulation[p] = 0;
        expressionValue[p] = -1;
        modulationValue[p] = -1;
        fineTuneOffset[p] = 0;
        rampedGain[p] = 1.0f;
    }

    juce::Reverb::Parameters parameters; // room 0.5, damping 0.5, wet 0.33, dry 0.4, width 1, not frozen
    reverb.setParameters (parameters);
    reverb.setSampleRate (44100.0);
    limiter.prepare (44100.0);

    const auto defaultBank = startup == StartupBank::searchDefault ? findDefaultBank() : juce::File();
    if (startup == StartupBank::searchDefault)
        if (const auto installed = fenwald::findInstalledBankFolder(); installed != juce::File() && installed != defaultBank)
            notePassedOver (passedOverNote (installed, fenwald::SamplerStatus().text ("No tiene ningún .sfz ni .sf2."), true),
                            loadGeneration.load());
    if (defaultBank == juce::File() || ! defaultBank.exists())
    {
        setErrorText (fenwald::SamplerStatus().text ("No se encontro Sonatina_Symphonic_Orchestra.sf2"));
    }
    else
    {
        bankLoader = std::make_unique<BankLoader> (*this, defaultBank, loadGeneration.load());
        bankLoader->startThread (juce::Thread::Priority::normal);
    }

    presetReader = std::make_unique<LectorPresets> (*this);
    presetReader->startThread (juce::Thread::Priority::low);
}

MultiSampler::~MultiSampler()
{
    // A default bank still loading is abandoned: the loader sees the new
    // generation and installs nothing; its read ends on its own.
    ++loadGeneration;
    if (bankLoader != nullptr)
        bankLoader->stopThread (-1);
    bankLoader.reset();
    for (auto& loader : abandonedLoaders)
        loader->stopThread (-1);
    abandonedLoaders.clear();
    setBankListener (nullptr);

    presetReader->signalThreadShouldExit();
    presetReader->notify();
    // The reader reads only regular files and looks for the exit signal
    // between presets, so it ends within one preset's decoding; it is never
    // left running behind the engine it reads.
    if (! presetReader->waitForThreadToExit (config::presetReaderStopWaitMs))
        presetReader->waitForThreadToExit (-1);
    presetReader.reset();

    allNotesOff();
    for (auto& part : parts)
        part.reset();
    auto lastBank = std::atomic_exchange (&bank, fenwald::SharedBank());
    renderBank.reset();
    fenwald::SharedBankCache::instance().stopUsing (lastBank);
    lastBank.reset();
    retiredBanks.clear();
    fenwald::SharedBankCache::instance().releaseUnused();
    for (auto& settings : partSettings)
        settings.reset();
}

//==============================================================================
void MultiSampler::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const std::lock_guard<std::mutex> guard (setupMutex);

    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    sampleRate = rate;

    if (synthsBuilt.load())
        for (auto& part : parts)
            part->synth.setCurrentPlaybackSampleRate (rate);

    reverb.setSampleRate (rate);
    limiter.prepare (rate);

    const int size = std::max (maximumBlockSize, 0);
    if (mixBuffer.getNumChannels() != 2 || mixBuffer.getNumSamples() != size)
        mixBuffer.setSize (2, size);
    if (partBuffer.getNumChannels() != 2 || partBuffer.getNumSamples() != size)
        partBuffer.setSize (2, size);
    mixBuffer.clear();
    partBuffer.clear();

    blockEvents.reserve ((size_t) config::maxEventsPerBlock);
    partEvents.reserve ((size_t) config::maxEventsPerBlock);
    emptyMidi.clear();

    preparedBlockSize = size;
    prepared = size > 0;
}

void MultiSampler::releaseResources()
{
    allNotesOff();
    prepared = false;
}

void MultiSampler::allNotesOff()
{
    if (! synthsBuilt.load())
        return;

    // Never waits: a block in flight on another thread stops the notes itself.
    int expected = gateFree;
    if (! renderGate.compare_exchange_strong (expected, gateChanging, std::memory_order_acquire))
    {
        allNotesOffRequested = true;
        return;
    }
    cutAllNotes();
    renderGate.store (gateFree, std::memory_order_release);
}

void MultiSampler::resetReverb()
{
    reverb.reset();
    limiter.reset();
}

//==============================================================================
void MultiSampler::buildSynths (const fenwald::SharedBank& forBank)
{
    if (synthsBuilt.load())
        return;

    // Built and given the current rate before the audio thread can see them:
    // render reads the parts only once synthsBuilt is set, after this.
    const std::lock_guard<std::mutex> guard (setupMutex);
    for (int i = 0; i < numParts; ++i)
    {
        auto synth = std::make_unique<fenwald::PartSynth> (i, forBank, partSettings[(size_t) i].get(),
                                                           &articulationAmount, config::voicesPerPart);
        synth->synth.setCurrentPlaybackSampleRate (sampleRate.load());
        parts[(size_t) i] = std::move (synth);
    }
    synthsBuilt = true;
}

void MultiSampler::choosePresetsFor (const fenwald::SF2File& newBank)
{
    const int count = std::max (1, newBank.getNumPresets());
    const auto named = [&newBank] (const juce::String& name)
    {
        if (name.isNotEmpty())
            for (size_t i = 0; i < newBank.presets.size(); ++i)
                if (newBank.presets[i].name == name)
                    return (int) i;
        return -1;
    };

    const juce::ScopedLock guard (lock);
    for (int p = 0; p < numParts; ++p)
    {
        const auto i = (size_t) p;
        int preset = named (handPresetName[i]);
        if (preset < 0)
        {
            // A choice by hand this bank lacks gives way to the rule for good.
            handPresetName[i].clear();
            preset = bankMap.presetForInstrument (p, partInstrument[i]);
        }
        partPreset[i] = juce::jlimit (0, count - 1, preset);

        // A layer keeps sounding in the new bank, as the same instrument:
        // its number in the old bank names something else in this one.
        if (partLayerPreset[i].load() < 0)
            continue;
        int layer = named (handLayerName[i]);
        if (layer < 0)
        {
            handLayerName[i].clear();
            layer = partLayerInstrument[i] >= 0 ? bankMap.presetForInstrument (p, partLayerInstrument[i])
                                                : partLayerPreset[i].load();
        }
        partLayerPreset[i] = juce::jlimit (0, count - 1, layer);
    }
}

bool MultiSampler::waitForStartupBank (int timeoutMs)
{
    return bankLoader == nullptr || bankLoader->finished.wait ((double) timeoutMs);
}

void MultiSampler::loadBankInBackground (const juce::File& fileOrFolder)
{
    releaseRetiredBanks();
    // Loaders that have ended are joined at once; one still reading an
    // abandoned file finishes on its own and installs nothing.
    abandonedLoaders.erase (std::remove_if (abandonedLoaders.begin(), abandonedLoaders.end(),
                                            [] (const std::unique_ptr<BankLoader>& loader)
                                            {
                                                if (! loader->finished.wait (0.0))
                                                    return false;
                                                loader->stopThread (-1);
                                                return true;
                                            }),
                            abandonedLoaders.end());
    const int generation = ++loadGeneration;
    if (bankLoader != nullptr)
        abandonedLoaders.push_back (std::move (bankLoader));
    bankLoader = std::make_unique<BankLoader> (*this, fileOrFolder, generation, true);
    bankLoader->startThread (juce::Thread::Priority::normal);
}

bool MultiSampler::isLoadingInBackground() const
{
    return bankLoader != nullptr && ! bankLoader->finished.wait (0.0);
}

void MultiSampler::setBankListener (std::function<void()> listener)
{
    const std::lock_guard<std::mutex> guard (listenerMutex);
    bankListener = std::move (listener);
}

fenwald::SamplerStatus MultiSampler::passedOverNote (const juce::File& bankFile, fenwald::SamplerStatus reason, bool installed)
{
    auto note = fenwald::SamplerStatus().text (installed ? "El banco instalado en " : "El banco ")
                    .literal (bankFile.getFullPathName())
                    .text (" no se pudo cargar: ");
    note.append (reason);
    return note;
}

void MultiSampler::notePassedOver (const fenwald::SamplerStatus& note, int generation)
{
    // Under the lock that the install clearing the notes takes: a search
    // that a later load overtook adds nothing after that load's bank is in.
    const juce::ScopedLock guard (lock);
    if (loadGeneration.load() == generation)
        startupNotes.push_back (note);
}

void MultiSampler::loadStartupBank (const juce::File& file, int generation, bool keepReaderError)
{
    auto chosen = file;
    bool unreadable = false;
    auto newBank = readBank (chosen, &unreadable);
    fenwald::SamplerStatus failure;
    if (newBank == nullptr && ! keepReaderError)
    {
        // The bank found first holds files the reader refuses, or nothing
        // that sounds: the search goes on to the next bank that can sound,
        // and the status names each one passed over and why.
        const auto installed = fenwald::findInstalledBankFolder();
        const auto firstNote = passedOverNote (file, getErrorStatus(), file == installed);
        // Nothing loads: a file the reader could not read says so, as it
        // always has; one read and refused says why.
        failure = unreadable && file != installed ? fenwald::SamplerStatus().text ("No se pudo leer ").literal (file.getFileName())
                                                  : firstNote;
        notePassedOver (firstNote, generation);
        fenwald::forEachDefaultBank (fenwald::BankSearchPlaces::current(), false, [&] (const juce::File& next)
        {
            if (loadGeneration.load() != generation)
                return true; // a later load came first: no more reading
            if (next == file || ! next.exists())
                return false;
            if ((newBank = readBank (next)) != nullptr)
            {
                chosen = next;
                return true;
            }
            const auto note = passedOverNote (next, getErrorStatus(), next == installed);
            failure.text (" · ").append (note);
            notePassedOver (note, generation);
            return false;
        });
    }
    // Read and parsed, bank and map, before the install lock is taken: a
    // load from the message thread never waits for this thread's reading.
    fenwald::BankMap map;
    if (newBank != nullptr && loadGeneration.load() == generation)
        map = readBankMapOf (chosen, *newBank);

    const std::lock_guard<std::mutex> guard (loadMutex);
    if (loadGeneration.load() != generation)
        return; // the user or the project loaded a bank meanwhile, or the engine is going
    if (newBank == nullptr)
    {
        // A bank the user chose keeps the reader's reason; the default
        // search says which banks it could not use.
        if (! keepReaderError)
            setErrorText (std::move (failure));
        return;
    }
    installBank (std::move (newBank), chosen, std::move (map), ! keepReaderError);
}

bool MultiSampler::loadBank (const juce::File& fileOrFolder)
{
    ++loadGeneration;
    releaseRetiredBanks();
    auto newBank = readBank (fileOrFolder);
    if (newBank == nullptr)
        return false;
    auto map = readBankMapOf (fileOrFolder, *newBank);

    const std::lock_guard<std::mutex> guard (loadMutex);
    ++loadGeneration;
    installBank (std::move (newBank), fileOrFolder, std::move (map), false);
    releaseRetiredBanks (config::retiredBankWaitMs);
    return true;
}

fenwald::SharedBank MultiSampler::readBank (const juce::File& fileOrFolder, bool* unreadable)
{
    if (unreadable != nullptr)
        *unreadable = false;

    // Bytes against bytes, before anything is read: a file one byte over
    // the limit is refused, though its size in whole MB equals it.
    const auto sizeBytes = fileOrFolder.isDirectory() ? (juce::int64) 0 : fileOrFolder.getSize();
    const auto sizeMb = sizeBytes / 1048576;
    if (sizeBytes > config::bankSizeLimitMb * 1048576)
    {
        setErrorText (fenwald::SamplerStatus()
                          .literal (fileOrFolder.getFileName())
                          .text (" pesa ")
                          .literal (juce::String (sizeMb))
                          .text (" MB y el limite son ")
                          .literal (juce::String (config::bankSizeLimitMb))
                          .text (". Un banco mas pequeno, o menos partes sonando a la vez."));
        return {};
    }

    // Another engine of this process may hold this very bank already.
    auto& cache = fenwald::SharedBankCache::instance();
    if (auto shared = cache.find (fileOrFolder))
        return shared;

    auto newBank = std::make_shared<fenwald::SF2File>();
    fenwald::SamplerStatus loaderError; // translated when shown: the window may choose its language later
    if (! newBank->load (fileOrFolder, loaderError))
    {
        if (unreadable != nullptr)
            *unreadable = true;
        setErrorText (std::move (loaderError));
        return {};
    }
    // A bank whose samples are missing or silent would silence every part
    // in place of one that plays: refused, with the first missing sample.
    if (auto silence = fenwald::silentBankReason (fenwald::checkBankSounds (*newBank)); ! silence.isEmpty())
    {
        setErrorText (std::move (silence));
        return {};
    }
    return cache.add (fileOrFolder, std::move (newBank));
}

void MultiSampler::installBank (fenwald::SharedBank newBank, const juce::File& fileOrFolder, fenwald::BankMap map,
                                bool foundByStartupSearch)
{
    // The map and the presets are in place before the audio thread can see
    // the new bank, so its first block plays the right presets.
    {
        const juce::ScopedLock guard (lock);
        bankMap = std::move (map);
        bankFile = fileOrFolder;
        // What the start-up search passed over was said of the bank it found
        // instead; a bank put in place otherwise (chosen, a project's, the
        // download's) makes it old news.
        if (! foundByStartupSearch)
            startupNotes.clear();
    }
    choosePresetsFor (*newBank);
    fenwald::SharedBankCache::instance().use (newBank);

    buildSynths (newBank);
    // Every note is cut with the swap, so no voice keeps the old bank alive.
    auto oldBank = switchBank (newBank);

    retire (std::move (oldBank));

    setErrorText ({});
    preloadPartPresets();

    ++bankSerial;
    const std::lock_guard<std::mutex> listenerGuard (listenerMutex);
    if (bankListener)
        bankListener();
}

void MultiSampler::retire (fenwald::SharedBank oldBank)
{
    if (oldBank == nullptr)
        return;

    // A bank the process's cache lists is the cache's to free, on the message
    // thread, once no engine uses it and no voice or block holds it: this
    // engine only says it no longer uses it. Any other waits here until only
    // this list holds it.
    auto& cache = fenwald::SharedBankCache::instance();
    cache.stopUsing (oldBank);
    if (cache.holds (oldBank))
        return;
    const std::lock_guard<std::mutex> retiredGuard (retiredMutex);
    retiredBanks.push_back (std::move (oldBank));
}

void MultiSampler::preloadPartPresets()
{
    preloadPass (nullptr);
}

void MultiSampler::preloadPass (const juce::Thread* reader)
{
    const auto current = std::atomic_load (&bank);
    if (current == nullptr || ! current->isLazy())
        return;

    for (int p = 0; p < numParts; ++p)
    {
        if (reader != nullptr && reader->threadShouldExit())
            return;
        current->loadPreset (partPreset[(size_t) p].load());
        if (const int layer = partLayerPreset[(size_t) p].load(); layer >= 0)
            current->loadPreset (layer);
    }
}

int MultiSampler::releaseRetiredBanks (int waitMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        int left = 0;
        {
            const std::lock_guard<std::mutex> retiredGuard (retiredMutex);
            // Held only by this list: no voice, block or reader reaches it
            // any more, and it is freed here, on the message thread.
            retiredBanks.erase (std::remove_if (retiredBanks.begin(), retiredBanks.end(),
                                                [] (const fenwald::SharedBank& b) { return b.use_count() <= 1; }),
                                retiredBanks.end());
            left = (int) retiredBanks.size();
        }
        // Banks no engine uses, freed once the voices and blocks that still
        // play them let go.
        left += fenwald::SharedBankCache::instance().releaseUnused();

        if (left == 0 || (int) (juce::Time::getMillisecondCounter() - start) >= waitMs)
            return left;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

//==============================================================================
fenwald::SharedBank MultiSampler::getBank() const
{
    return std::atomic_load (&bank);
}

fenwald::PartSynth* MultiSampler::getPartSynth (int part) const
{
    return validPart (part) && synthsBuilt.load() ? parts[(size_t) part].get() : nullptr;
}

bool MultiSampler::hasBank() const
{
    return std::atomic_load (&bank) != nullptr;
}

int MultiSampler::getNumPresets() const
{
    const auto current = std::atomic_load (&bank);
    return current != nullptr ? std::max (1, current->getNumPresets()) : 0;
}

juce::String MultiSampler::getPresetName (int index) const
{
    const juce::ScopedLock guard (lock);
    const auto current = std::atomic_load (&bank);
    if (current == nullptr || index < 0 || index >= current->getNumPresets())
        return {};
    return current->presets[(size_t) index].name;
}

juce::String MultiSampler::getBankName() const
{
    const juce::ScopedLock guard (lock);
    if (std::atomic_load (&bank) != nullptr)
        return bankFile.getFullPathName();
    return errorText.toDisplay();
}

juce::String MultiSampler::getBankPath() const
{
    // The path this engine was given: a bank shared with another engine
    // that reached the same file by another path keeps that engine's path.
    const juce::ScopedLock guard (lock);
    if (std::atomic_load (&bank) != nullptr)
        return bankFile.getFullPathName();
    return {};
}

juce::String MultiSampler::getErrorText() const
{
    const juce::ScopedLock guard (lock);
    return errorText.toDisplay();
}

fenwald::SamplerStatus MultiSampler::getErrorStatus() const
{
    const juce::ScopedLock guard (lock);
    return errorText;
}

juce::String MultiSampler::getStatusText() const
{
    const juce::ScopedLock guard (lock);
    if (const auto current = std::atomic_load (&bank))
    {
        auto status = bankFile.getFileName() + tr (" · ") + juce::String (getNumPresets()) + tr (" instrumentos");
        // Why the banks found before this one were passed over, then what
        // this load left out.
        for (const auto& note : startupNotes)
            status << tr (" · ") << note.toDisplay();
        const auto warning = loadWarningOf (*current);
        return warning.isEmpty() ? status : status + tr (" · ") + warning;
    }
    return errorText.toDisplay();
}

juce::StringArray MultiSampler::getPassedOverBanks() const
{
    const juce::ScopedLock guard (lock);
    juce::StringArray notes;
    if (std::atomic_load (&bank) != nullptr)
        for (const auto& note : startupNotes)
            notes.add (note.toDisplay());
    return notes;
}

juce::String MultiSampler::getLoadWarning() const
{
    const juce::ScopedLock guard (lock);
    const auto current = std::atomic_load (&bank);
    return current != nullptr ? loadWarningOf (*current) : juce::String();
}

juce::String MultiSampler::loadWarningOf (const fenwald::SF2File& current) const
{
    juce::StringArray notes;
    if (bankMap.refused)
        notes.add (tr ("mapa.json no se pudo leer y no se usa"));
    if (current.pathsOutsideRootCount > 0)
    {
        auto note = tr ("muestras fuera de la carpeta del banco, omitidas: ") + current.pathsOutsideRoot.joinIntoString (", ");
        if (const int more = current.pathsOutsideRootCount - current.pathsOutsideRoot.size(); more > 0)
            note << tr (" y ") << juce::String (more) << tr (" mas");
        notes.add (note);
    }
    if (! current.refusedFiles.isEmpty())
        notes.add (tr ("archivos SFZ demasiado grandes, omitidos: ") + current.refusedFiles.joinIntoString (", "));
    if (! current.filesWithLongPaths.isEmpty())
        notes.add (tr ("muestras con rutas de más de 4096 bytes, omitidas: ") + current.filesWithLongPaths.joinIntoString (", "));
    return notes.joinIntoString (tr (" · "));
}

void MultiSampler::setErrorText (fenwald::SamplerStatus status)
{
    const juce::ScopedLock guard (lock);
    errorText = std::move (status);
}

int MultiSampler::findPresetByName (const juce::String& name) const
{
    const auto current = std::atomic_load (&bank);
    if (name.isEmpty() || current == nullptr)
        return -1;

    for (size_t i = 0; i < current->presets.size(); ++i)
        if (current->presets[i].name == name)
            return (int) i;
    return -1;
}

//==============================================================================
void MultiSampler::setPartPreset (int part, int preset)
{
    const int count = getNumPresets();
    if (! validPart (part) || count == 0)
        return;
    partPreset[(size_t) part] = juce::jlimit (0, count - 1, preset);
    const juce::ScopedLock guard (lock);
    if (auto& hand = handPresetName[(size_t) part]; hand.isNotEmpty() && hand != getPresetName (partPreset[(size_t) part].load()))
        hand.clear();
}

void MultiSampler::setPartArticulation (int part, int articulation)
{
    if (validPart (part))
        partArticulation[(size_t) part] = juce::jlimit (0, 7, articulation);
}

void MultiSampler::setPartGain (int part, float gain)
{
    if (validPart (part))
        partGain[(size_t) part] = juce::jlimit (0.0f, 2.0f, gain);
}

void MultiSampler::setPartLayer (int part, int preset, float mix)
{
    if (! validPart (part))
        return;
    const float limited = juce::jlimit (0.0f, 1.0f, mix);
    partLayerMix[(size_t) part] = limited;
    partLayerPreset[(size_t) part] = (limited > 0.001f && preset >= 0) ? preset : -1;
    const juce::ScopedLock guard (lock);
    const int layer = partLayerPreset[(size_t) part].load();
    if (auto& hand = handLayerName[(size_t) part]; hand.isNotEmpty() && (layer < 0 || hand != getPresetName (layer)))
        hand.clear();
}

void MultiSampler::setPartInstruments (int part, int instrument, int layerInstrument)
{
    if (! validPart (part))
        return;
    const juce::ScopedLock guard (lock);
    partInstrument[(size_t) part] = instrument;
    partLayerInstrument[(size_t) part] = layerInstrument;
}

int MultiSampler::getPartInstrument (int part) const
{
    const juce::ScopedLock guard (lock);
    return validPart (part) ? partInstrument[(size_t) part] : -1;
}

int MultiSampler::getPartLayerInstrument (int part) const
{
    const juce::ScopedLock guard (lock);
    return validPart (part) ? partLayerInstrument[(size_t) part] : -1;
}

void MultiSampler::forgetHandChoices()
{
    const juce::ScopedLock guard (lock);
    for (auto& name : handPresetName)
        name.clear();
    for (auto& name : handLayerName)
        name.clear();
}

void MultiSampler::choosePartPreset (int part, int preset)
{
    setPartPreset (part, preset);
    if (! validPart (part) || ! hasBank())
        return;
    const juce::ScopedLock guard (lock);
    handPresetName[(size_t) part] = getPresetName (partPreset[(size_t) part].load());
}

void MultiSampler::choosePartLayer (int part, int preset, float mix)
{
    setPartLayer (part, preset, mix);
    if (! validPart (part) || ! hasBank())
        return;
    const juce::ScopedLock guard (lock);
    const int layer = partLayerPreset[(size_t) part].load();
    handLayerName[(size_t) part] = layer >= 0 ? getPresetName (layer) : juce::String();
}

int MultiSampler::getPartPreset (int part) const { return validPart (part) ? partPreset[(size_t) part].load() : 0; }
int MultiSampler::getPartArticulation (int part) const { return validPart (part) ? partArticulation[(size_t) part].load() : 0; }
float MultiSampler::getPartGain (int part) const { return validPart (part) ? partGain[(size_t) part].load() : 1.0f; }
int MultiSampler::getPartLayerPreset (int part) const { return validPart (part) ? partLayerPreset[(size_t) part].load() : -1; }
float MultiSampler::getPartLayerMix (int part) const { return validPart (part) ? partLayerMix[(size_t) part].load() : 0.0f; }
int MultiSampler::getPartBankSelect (int part) const { return validPart (part) ? partBankSelect[(size_t) part].load() : 0; }

void MultiSampler::setReverbMix (float mix) { reverbMix = juce::jlimit (0.0f, 1.0f, mix); }
void MultiSampler::setMasterGain (float gain) { masterGain = juce::jlimit (0.0f, 2.0f, gain); }
void MultiSampler::setArticulationAmount (float amount) { articulationAmount = juce::jlimit (0.2f, 2.0f, amount); }

juce::String MultiSampler::articulationName (int articulation)
{
    switch (articulation)
    {
        case articulationNormal:     return "normal";
        case articulationStaccato:   return "staccato";
        case articulationLegato:     return "legato";
        case articulationTremolo:    return "tremolo";
        case articulationVibrato:    return tr ("vibrato");
        case articulationPortamento: return "portamento";
        case articulationMarcato:    return "marcato";
        default:                     return "auto";
    }
}

//==============================================================================
juce::File MultiSampler::findDefaultBank()
{
    return fenwald::findDefaultBankIn (fenwald::BankSearchPlaces::current());
}

fenwald::BankMap MultiSampler::readBankMapOf (const juce::File& bankPath, const fenwald::SF2File& forBank)
{
    juce::StringArray names;
    names.ensureStorageAllocated ((int) forBank.presets.size());
    for (const auto& preset : forBank.presets)
        names.add (preset.name);
    auto map = fenwald::readBankMapFile (bankPath, names);
    if (map.loaded || forBank.isLazy())
        return map;

    // A General MIDI SoundFont without a map: its program numbers say which
    // preset is which instrument, where its positions say nothing. A map
    // that could not be read is still reported.
    auto generalMidi = fenwald::generalMidiBankMap (forBank.presets);
    if (! generalMidi.loaded)
        return map;
    generalMidi.refused = map.refused;
    return generalMidi;
}

void MultiSampler::readBankMap (const juce::File& bankPath, const fenwald::SF2File& forBank)
{
    auto map = readBankMapOf (bankPath, forBank);
    const juce::ScopedLock guard (lock); // the default bank's loader writes it off the message thread
    bankMap = std::move (map);
}

int MultiSampler::presetForInstrument (int part, int instrument) const
{
    const juce::ScopedLock guard (lock);
    return bankMap.presetForInstrument (part, instrument);
}

bool MultiSampler::isBankMapLoaded() const
{
    const juce::ScopedLock guard (lock);
    return bankMap.rule == fenwald::PresetRule::bankMap;
}

fenwald::PresetRule MultiSampler::getPresetRule() const
{
    const juce::ScopedLock guard (lock);
    return bankMap.rule;
}

juce::String MultiSampler::getPresetRuleText() const
{
    if (! hasBank())
        return {};
    switch (getPresetRule())
    {
        case fenwald::PresetRule::bankMap:     return tr ("instrumentos según mapa.json");
        case fenwald::PresetRule::generalMidi: return tr ("instrumentos según sus números General MIDI");
        case fenwald::PresetRule::position:    break;
    }
    return tr ("instrumentos según su posición en el banco (sin mapa.json ni números General MIDI)");
}
