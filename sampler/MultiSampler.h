#pragma once

#include "sampler/BankMap.h"
#include "sampler/PartSynth.h"
#include "sampler/PeakLimiter.h"
#include "sampler/SF2File.h"
#include "sampler/SamplerConfig.h"
#include "sampler/SamplerStatus.h"
#include "sampler/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <functional>
#include <mutex>
#include <vector>

/** The sampler articulation of a part (0..7). */
enum SamplerArticulation : int32_t
{
    articulationAuto = 0,
    articulationNormal,
    articulationStaccato,
    articulationLegato,
    articulationTremolo,
    articulationVibrato,
    articulationPortamento,
    articulationMarcato
};

/** The engine that sounds all 36 parts from one shared bank (a SoundFont 2
    file or an SFZ folder): one synthesiser with 32 sampled voices per part,
    per-part presets, second layers, gains, articulations and controller
    gains, one reverb and a master level.

    Threads: the audio thread calls render (and allNotesOff and resetReverb
    from the block processing); prepareToPlay and releaseResources come from
    the host, never while render runs; everything else is the message thread's.
    The audio thread never allocates, waits, reads a file or frees a bank
    here: buffers and event lists are sized in prepareToPlay, and a bank that
    goes out of use stays with the message thread until it can be freed there. */
class MultiSampler
{
public:
    static constexpr int numParts = fenwald::config::numSamplerParts;

    /** Whether construction looks for the default bank. Tests that give
        their own bank construct the engine without the search. */
    enum class StartupBank { searchDefault, none };

    /** [message thread] Builds the engine and starts the preset reader; when
        asked to, searches for the default bank and starts loading it on a
        background thread, so that construction returns at once (a host
        scanning plug-ins never waits for a bank). The engine is usable and
        silent until the bank arrives. */
    explicit MultiSampler (StartupBank startup = StartupBank::searchDefault);

    /** [message thread] Stops the preset reader (signal and join), stops
        every note and frees the synthesisers and the bank. */
    ~MultiSampler();

    /** [host thread, never while render runs] Stores the rate, gives it to
        the synthesisers and the reverb, and sizes the buffers and event lists
        for blocks of up to maximumBlockSize samples. */
    void prepareToPlay (double sampleRate, int maximumBlockSize);

    /** [host thread, never while render runs] Stops every note at once. */
    void releaseResources();

    /** [audio thread] Renders one block of every part. partOfEvent, when
        given, names the part of each message of midi in buffer order (a
        negative or missing entry: the message's channel - 1). Leaves midi
        empty when it rendered. A block longer than the prepared size is
        rendered in prepared-size pieces. */
    void render (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, const std::vector<int>* partOfEvent = nullptr);

    /** [any thread] Stops every note of every part at once, without tails;
        while a block renders on another thread, that render stops them at the
        start of its next block instead (the caller never waits). */
    void allNotesOff();

    /** [any thread] Asks the next render to release every note of a part
        (with tails): the last resort for a note-off that found no room. */
    void requestPartRelease (int part) noexcept
    {
        if (part >= 0 && part < numParts)
            partReleaseRequested[(size_t) part] = true;
    }

    /** [audio thread] Clears the reverb's tail. */
    void resetReverb();

    /** Set by the processor when playback starts or stops and when a WAV
        render starts; the next render recentres the pitch wheels and
        controller gains. Any thread. */
    std::atomic<bool> resetRequested { false };

    /** [message thread] Loads a .sf2 file or an SFZ file or folder and makes
        it the bank; on failure errorText holds why and the old bank stays. A
        bank that reads but cannot sound (checkBankSounds) is refused like
        one that cannot be read. A default bank still loading in the
        background is abandoned. */
    bool loadBank (const juce::File& fileOrFolder);

    /** [message thread] Waits up to timeoutMs for the default bank's
        background load to end; true when it has ended (loaded or failed) or
        none was started. */
    bool waitForStartupBank (int timeoutMs);

    /** [message thread] Loads a bank on the background loader that the
        default bank uses, so the window keeps painting while a large file
        is read: the old bank plays until the new one is in place. A load
        still running (the default bank's or an earlier choice) is
        abandoned. A failure keeps the old bank and leaves the reader's own
        error text. */
    void loadBankInBackground (const juce::File& fileOrFolder);
    /** [message thread] True while a bank is read on the background loader. */
    bool isLoadingInBackground() const;
    /** [any thread] How many banks have been put in place so far; a change
        means another bank is playing. */
    int getBankSerial() const noexcept { return bankSerial.load(); }
    /** [message thread] Called after every bank is put in place, on the
        thread that put it there (the message thread or the bank loader),
        never on the audio thread; empty removes it. Setting it waits for a
        call in progress to end. */
    void setBankListener (std::function<void()> listener);

    /** [message thread] Plays the bank that source has loaded (the same
        shared bank, never a copy) with source's bank map, per-part sounds,
        gains, articulations, reverb mix, master gain and articulation
        amount, as they are now. An engine for an offline render beside the
        live one. False, nothing changed, when source has no bank. */
    bool shareBankOf (const MultiSampler& source);

    /** [message thread] Loads the samples of every part's preset and layer
        preset now (SFZ banks; nothing to do for SoundFont 2). */
    void preloadPartPresets();

    /** [message thread] Frees banks that went out of use once no voice or
        block holds them any more; waits up to waitMs for the audio thread
        to let go. Returns how many banks are still held. */
    int releaseRetiredBanks (int waitMs = 0);

    /** [any thread] */
    bool hasBank() const;
    /** [any thread] The number of presets (at least 1 with a bank), 0 without. */
    int getNumPresets() const;
    /** [message thread] The preset's name; empty without a bank or for a bad index. */
    juce::String getPresetName (int index) const;
    /** [message thread] The full path of the bank, or errorText without a bank. */
    juce::String getBankName() const;
    /** [message thread] The full path of the loaded bank's file or folder;
        empty without a bank. */
    juce::String getBankPath() const;
    /** [message thread] Why the last load failed, translated into the
        interface language when called; a failed load keeps the old bank, so
        this is the only place its reason shows while a bank is loaded. */
    juce::String getErrorText() const;
    /** [message thread] The same reason, as pieces translated when shown. */
    fenwald::SamplerStatus getErrorStatus() const;
    /** [message thread] "file · N instrumentos" with a bank, followed by
        the banks the start-up search passed over and the load's warning
        when there are any, else errorText, translated into the interface
        language when called. */
    juce::String getStatusText() const;
    /** [message thread] One line for each bank the start-up search found
        before the one that plays and passed over, with why, translated into
        the interface language when called (the search runs before a window
        chooses its language). Empty without a bank and once a bank has been
        put in place otherwise: chosen, a project's, the download's. */
    juce::StringArray getPassedOverBanks() const;
    /** [message thread] What the loaded bank's load left out, translated:
        a bank map that could not be read, sample paths outside the bank's
        root, .sfz files too large to read. Empty when nothing was. */
    juce::String getLoadWarning() const;
    /** [message thread] The first preset named exactly so, -1 when none. */
    int findPresetByName (const juce::String& name) const;

    /** [message thread] Per-part setters; a part outside 0..35 is ignored.
        A preset or layer set here that is not the one the user chose by
        hand ends that choice. */
    void setPartPreset (int part, int preset);
    void setPartArticulation (int part, int articulation);
    void setPartGain (int part, float gain);
    void setPartLayer (int part, int preset, float mix);

    /** [message thread] The instrument numbers a part's preset and second
        layer stand for (layerInstrument -1: none known): every bank put in
        place later gives the part the presets of these numbers, as a
        generation would, unless the user chose the preset by hand. Until
        set, a part stands for its defaultInstrument and no layer instrument. */
    void setPartInstruments (int part, int instrument, int layerInstrument);
    /** [message thread] What setPartInstruments recorded; a part outside
        0..35 reads -1. Takes the engine lock: never the audio thread. */
    int getPartInstrument (int part) const;
    int getPartLayerInstrument (int part) const;
    /** [message thread] A part's preset or layer chosen by the user: a bank
        put in place later keeps the preset of that name when it has one. */
    void choosePartPreset (int part, int preset);
    void choosePartLayer (int part, int preset, float mix);
    /** [message thread] Every part's presets follow the rule again. */
    void forgetHandChoices();

    /** [any thread] Per-part getters; a part outside 0..35 reads the default. */
    int getPartPreset (int part) const;
    int getPartArticulation (int part) const;
    float getPartGain (int part) const;
    int getPartLayerPreset (int part) const;
    float getPartLayerMix (int part) const;
    int getPartBankSelect (int part) const;

    /** [message thread] The engine-wide levels the project and the recipes
        carry, clamped: reverb mix 0..1, master gain 0..2, articulation
        amount 0.2..2. */
    void setReverbMix (float mix);
    void setMasterGain (float gain);
    void setArticulationAmount (float amount);
    float getReverbMix() const { return reverbMix.load(); }
    float getMasterGain() const { return masterGain.load(); }
    float getArticulationAmount() const { return articulationAmount.load(); }

    /** [any thread] The display name of an articulation (values outside 1..7 give "auto"). */
    static juce::String articulationName (int articulation);

    /** [message thread] The default bank of this machine (see fenwald::findDefaultBankIn). */
    static juce::File findDefaultBank();

    /** [message thread] Reads the bank map "mapa.json" beside a bank. */
    void readBankMap (const juce::File& bankPath, const fenwald::SF2File& bank);

    /** [message thread] The preset for a part's instrument number by the
        bank map, the bank's General MIDI numbers, or its preset positions. */
    int presetForInstrument (int part, int instrument) const;
    /** [any thread] True while the bank's own "mapa.json" chooses the presets. */
    bool isBankMapLoaded() const;
    /** [any thread] Which rule turned the instrument numbers into presets
        of the loaded bank: its map, its General MIDI numbers, or positions. */
    fenwald::PresetRule getPresetRule() const;
    /** [message thread] That rule as the sound panel tells it, translated;
        empty without a bank. */
    juce::String getPresetRuleText() const;

    /** [audio thread] Bank select and program change of one message, for the
        given part (the message's own part, from the part list or its channel). */
    void handleBankAndProgram (const juce::MidiMessage& message, int part);

    /** One MIDI event of one part within a block. */
    struct PartEvent
    {
        int position = 0; ///< sample within the block
        juce::MidiMessage message;
    };

    /** [audio thread] The automatic articulation of the note-on at index: a
        note that ends within the list gets the release and attack of its
        length; a note that outlasts the block starts with the bank's own
        (scale 1) and gets the release of its real length at its note-off.
        False when the event is not a note-on. */
    bool chooseAutoArticulation (int part, const std::vector<PartEvent>& events, int index, int blockLength);

    /** [audio thread] Adds count samples of partBuffer from first into the mix
        with the part's gain and the ramped controller gain. */
    void mixPartSegment (int part, int first, int count);

    /** [audio thread, or tests] The part's articulation settings. */
    fenwald::VoiceSettings& getPartSettings (int part) { return *partSettings[(size_t) juce::jlimit (0, numParts - 1, part)]; }
    /** [audio thread, or tests] The current controller gain of a part. */
    float getRampedGain (int part) const { return rampedGain[(size_t) juce::jlimit (0, numParts - 1, part)]; }
    /** [tests] The synthesiser of a part; null before the first bank. */
    fenwald::PartSynth* getPartSynth (int part) const;
    /** [tests] A copy of the current bank pointer. */
    fenwald::SharedBank getBank() const;

private:
    class LectorPresets;

    class BankLoader;

    /** The bank of a file or folder, read but not yet in use; null with
        errorText set when it is refused or cannot be read (then *unreadable,
        when given, tells the reader's refusal from a bank too large or one
        that cannot sound). Any thread. */
    fenwald::SharedBank readBank (const juce::File& fileOrFolder, bool* unreadable = nullptr);
    /** Makes a read bank, with its bank map already read, the engine's;
        loadMutex held (nothing is read or parsed under it). A bank the
        start-up search did not find clears the start-up notes. */
    void installBank (fenwald::SharedBank newBank, const juce::File& fileOrFolder, fenwald::BankMap map,
                      bool foundByStartupSearch);
    /** Hands a bank this engine no longer plays to whoever frees it: the
        process's cache, or this engine's retired list. */
    void retire (fenwald::SharedBank oldBank);
    /** [any thread] The bank map beside a bank, read and parsed. */
    static fenwald::BankMap readBankMapOf (const juce::File& bankPath, const fenwald::SF2File& forBank);
    /** What the load of this bank left out, translated; lock held. */
    juce::String loadWarningOf (const fenwald::SF2File& current) const;
    /** [bank loader thread] Reads the default (or a chosen) bank and
        installs it unless a later load came first. */
    void loadStartupBank (const juce::File& file, int generation, bool keepReaderError = false);
    /** "El banco [instalado en] <path> no se pudo cargar: <reason>". */
    static fenwald::SamplerStatus passedOverNote (const juce::File& bankFile, fenwald::SamplerStatus reason, bool installed);
    /** Adds a note to the start-up notes the status shows beside the bank,
        unless a load after the search's (of that generation) came first. */
    void notePassedOver (const fenwald::SamplerStatus& note, int generation);

    void buildSynths (const fenwald::SharedBank& forBank);
    /** [message thread or bank loader] Gives newBank to every part's sound and
        to the render and stops every note, with the audio thread kept out of
        render meanwhile; returns the engine's previous bank. */
    fenwald::SharedBank switchBank (fenwald::SharedBank newBank);
    /** Stops every note of every part now; only the render's own thread, or
        one that keeps the render out. */
    void cutAllNotes();
    /** One preloading pass; the preset reader passes itself so that a stop
        request ends the pass between two presets. */
    void preloadPass (const juce::Thread* reader);
    /** Every part's preset and layer for a bank about to be put in place,
        whose map is already the engine's: a choice by hand the bank has by
        name, else the preset of the part's instrument numbers. */
    void choosePresetsFor (const fenwald::SF2File& newBank);
    void setErrorText (fenwald::SamplerStatus status);
    void renderPiece (juce::AudioBuffer<float>& output, int offset, int length, int firstEvent, int endEvent);
    void renderPart (int part, int length, int firstEvent, int endEvent, int offset);
    void handlePartController (int part, const juce::MidiMessage& message);
    void renderStretch (fenwald::PartSynth& partSynth, int first, int count);
    void writeArticulationSettings (int part, const std::vector<PartEvent>& events, int index, int blockLength);
    /** [audio thread] At a note-off of an automatically articulated note:
        the release scale of its real length, given to the voices that play it. */
    void applyAutoRelease (int part, const juce::MidiMessage& noteOff, juce::int64 atSample);
    static size_t autoNoteIndex (int part, int channel, int key) noexcept
    {
        return ((size_t) part * 16 + (size_t) (channel - 1)) * 128 + (size_t) key;
    }

    /** One message of the block with its part. */
    struct BlockEvent
    {
        int position = 0;
        int part = 0;
        juce::MidiMessage message;
    };

    std::unique_ptr<LectorPresets> presetReader;
    std::unique_ptr<BankLoader> bankLoader;
    std::vector<std::unique_ptr<BankLoader>> abandonedLoaders; // message thread; joined when finished or at the end
    std::atomic<int> bankSerial { 0 };
    std::function<void()> bankListener;   // under listenerMutex
    std::mutex listenerMutex;
    std::mutex loadMutex;                 // one bank install at a time: message thread and bank loader
    std::atomic<int> loadGeneration { 0 }; // counts loads; the loader installs only if none came after it
    fenwald::BankMap bankMap;
    fenwald::SharedBank bank; // read and replaced with std::atomic_load / std::atomic_store
    std::vector<fenwald::SharedBank> retiredBanks; // message thread and bank loader, under retiredMutex
    std::mutex retiredMutex;

    // The voices point at the settings: the settings outlive the synthesisers.
    std::array<std::unique_ptr<fenwald::VoiceSettings>, numParts> partSettings;
    std::array<std::unique_ptr<fenwald::PartSynth>, numParts> parts;
    std::atomic<bool> synthsBuilt { false }; // the parts array is complete and never replaced

    // The hand-over between the render and the other threads, without a lock
    // the audio thread could wait on: render enters only when it finds the
    // gate free and leaves it free; a thread that changes what render reads
    // (the sounds' and the render's bank, the voices) takes the gate when no
    // block is in flight, waiting for the block to end if need be. A render
    // that finds the gate taken outputs silence for that block.
    enum RenderGate : int { gateFree = 0, gateRendering = 1, gateChanging = 2 };
    std::atomic<int> renderGate { gateFree };
    std::atomic<bool> allNotesOffRequested { false }; // allNotesOff came while a block rendered
    class RenderExclusion;
    fenwald::SharedBank renderBank; // the bank render plays: written only under the gate

    std::array<std::atomic<int>, numParts> partPreset {};
    std::array<std::atomic<float>, numParts> partGain {};
    std::array<std::atomic<int>, numParts> partLayerPreset {};
    std::array<std::atomic<float>, numParts> partLayerMix {};
    std::array<std::atomic<int>, numParts> partBankSelect {};
    std::array<std::atomic<int>, numParts> partArticulation {};
    std::array<std::atomic<bool>, numParts> partReleaseRequested {};

    juce::Random random { fenwald::config::randomSeed };
    std::array<int, numParts> expressionValue {};
    std::array<int, numParts> modulationValue {};
    std::array<int, numParts> fineTuneOffset {};
    std::array<float, numParts> rampedGain {};

    juce::AudioBuffer<float> mixBuffer;
    juce::AudioBuffer<float> partBuffer;
    juce::MidiBuffer emptyMidi;
    std::vector<BlockEvent> blockEvents;  // reserved in prepareToPlay
    std::vector<PartEvent> partEvents;    // reserved in prepareToPlay
    int preparedBlockSize = 0;
    // The engine's sample clock and, per part, channel and key, the clock at
    // which an automatically articulated note started, in 32 bits (the clock
    // modulo 2^32, noAutoNote: none): a length is read right up to 27 hours
    // at 44.1 kHz, in half the memory of the whole clock. Audio thread.
    static constexpr uint32_t noAutoNote = 0xFFFFFFFFu;
    static uint32_t autoNoteClock (juce::int64 sample) noexcept
    {
        const auto clock = (uint32_t) (uint64_t) sample;
        return clock == noAutoNote ? clock - 1 : clock;
    }
    juce::int64 pieceStartSample = 0;
    std::vector<uint32_t> autoNoteStart = std::vector<uint32_t> ((size_t) numParts * 16 * 128, noAutoNote);
    float passGain = 1.0f;  // the part's gain, read once per part pass
    int rampLength = 1;     // samples of a controller-gain ramp

    juce::Reverb reverb;
    fenwald::PeakLimiter limiter;
    std::atomic<float> reverbMix { 0.16f };
    std::atomic<float> masterGain { 1.0f };
    const float masterLevelDb = fenwald::config::masterLevelDb;
    std::atomic<float> articulationAmount { 1.0f };

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<bool> prepared { false };
    std::mutex setupMutex; // prepareToPlay against a bank load building synthesisers; never the audio thread

    juce::CriticalSection lock; // guards errorText, bankFile, bankMap and the name reads
    fenwald::SamplerStatus errorText;
    /** Why each bank the start-up search found first was passed over, in
        the order found (shown after the name of the bank that plays
        instead); guarded by lock. */
    std::vector<fenwald::SamplerStatus> startupNotes;
    juce::File bankFile;        // what this engine loaded its bank from
    // What each part's sounds stand for, kept across banks; guarded by lock.
    std::array<int, numParts> partInstrument = fenwald::defaultInstrument;
    std::array<int, numParts> partLayerInstrument = filledArray (-1);
    std::array<juce::String, numParts> handPresetName;  // empty: not chosen by hand
    std::array<juce::String, numParts> handLayerName;
    static std::array<int, numParts> filledArray (int value)
    {
        std::array<int, numParts> values;
        values.fill (value);
        return values;
    }

    JUCE_DECLARE_NON_COPYABLE (MultiSampler)
};
