#pragma once

#include "meter/CalibrationListener.h"
#include "meter/CorrectionEq.h"
#include "meterlink/MeterSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/** The audio processor of the meter plug-in "Quillmere Medidor", one per
    instrument track of the user's DAW. It measures the K-weighted loudness of
    its input, recognises and measures its part while the DAW plays the
    calibration file, publishes what it measured in its slot of the shared
    block, and applies the gain and equaliser correction that the main
    plug-in sends (and keeps them in its saved state, so it corrects without
    the main plug-in too). Input equals output, mono or stereo; no parameters.

    Threads: the host's audio thread calls processBlock (and prepareToPlay
    while processing is held); everything else runs on the message thread.
    The fields the editor and the timer read are single atomics; the audio
    thread takes no lock and allocates nothing. */
class MedidorProcessor : public juce::AudioProcessor,
                         private juce::Timer
{
public:
    static constexpr const char* pluginName = "Quillmere Medidor";

    /** [message thread] Claims a slot of the shared block when it can (an
        instance that gets none tries again at every heartbeat) and starts
        the 500 ms heartbeat. */
    MedidorProcessor();
    /** [message thread] Stops the heartbeat and releases the slot. */
    ~MedidorProcessor() override;

    const juce::String getName() const override { return pluginName; }

    /** [audio or host thread] Designs the measuring filters, resets the
        equaliser and the gain ramp, and restarts the calibration. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** [audio or host thread] */
    void releaseResources() override {}
    /** [audio thread] Measures, listens, applies commands, gain and equaliser,
        publishes. A block of zero samples does nothing. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Main input and output with the same channel set, mono or stereo. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    /** [message thread] Applies the language saved by the main plug-in first. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** [message thread] The "Medidor" tree of the correction and the part
        choice; or, while a state the meter could not read is handed back
        (see getStateRefusal), that state's bytes as they came. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** [message thread] Data that is not empty and does not read as a
        "Medidor" tree changes none of the meter's settings and is kept (see
        keepRefusedState); every value is checked to be a finite number (else
        the current one stays), then clamped. Empty data changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** What became of the last host state the meter could not read, since
        the last one it read. */
    struct StateRefusal
    {
        bool refused = false;      ///< such a state came
        juce::File kept;           ///< its bytes as they came, in the data folder; empty when the copy failed
        juce::String keptFailure;  ///< "<path>: <reason>" of the copy the disk refused, else empty
        bool handedBack = false;   ///< the host's next copy is those bytes
    };
    /** [message thread] */
    StateRefusal getStateRefusal() const;

    /** [message thread] The 500 ms heartbeat: moves to the block the name
        opens when that is another one (see followMedidorBlockName), beats in
        the slot (a slot that another meter took over is given up) or,
        without one, tries to claim one; then publishes. */
    void heartbeat();
    /** [any thread] Writes the status words into the slot this instance
        still owns; nothing without one. */
    void publishToSlot() noexcept;

    // Read access for the editor. [any thread]
    float getLevel() const noexcept { return level.load(); }
    float getMedido() const noexcept { return medido.load(); }
    int32_t getParteMedida() const noexcept { return parteMedida.load(); }
    int32_t getParteFija() const noexcept { return parteFija.load(); }
    int32_t getCalibrationState() const noexcept { return calibrationState.load(); }
    float getGanancia() const noexcept { return ganancia.load(); }
    bool getEqActiva() const noexcept { return eqActiva.load(); }
    float getPasoAlto() const noexcept { return pasoAlto.load(); }
    float getCuerpoHz() const noexcept { return cuerpoHz.load(); }
    float getCuerpoDb() const noexcept { return cuerpoDb.load(); }
    float getBrilloHz() const noexcept { return brilloHz.load(); }
    float getBrilloDb() const noexcept { return brilloDb.load(); }
    /** Holds a slot of a block that is still whole. */
    bool isConnected() const noexcept;
    /** Holds a slot, its block is the one the block's name opens, and a main
        plug-in has read that block within the last 3000 ms: the main
        plug-in sees this meter. [message thread] */
    bool isSeenByMainSide() const noexcept;
    /** Why the meter has no connection, as a Spanish sentence for the user:
        the block's problem, or that all 128 places are held (it keeps
        trying); empty while connected. [message thread] */
    std::string getConnectionProblem() const;
    /** True while the part chosen is a short or layer track that the
        calibration file does not hold: the meter then measures nothing. */
    bool isPinnedToInactiveTrack() const noexcept { return pinnedToInactiveTrack.load(); }
    /** True when the calibration playing holds short or layer tracks that the
        shared block does not announce (it was written in another session):
        the calibration must be written again from the main plug-in. */
    bool calibrationLayoutUnknown() const noexcept { return layoutUnknown.load(); }
    /** The calibration flags word of the shared block (split and layer
        bits), 0 without one. */
    uint32_t getHeaderFlags() const noexcept;
    /** Whether the main plug-in has written a calibration file since the
        shared block was made: until then the flags say nothing of the file
        the DAW plays (a new session), and a track they lack may be in it. */
    bool calibrationWrittenThisSession() const noexcept;
    /** Samples of the gain ramp at the prepared rate (50 ms). */
    int32_t getGainRampLength() const noexcept { return rampLength; }

    // The editor's writes. [message thread]
    void setGanancia (float gainDb) noexcept;
    void setEqActiva (bool on) noexcept;
    /** A PartCode -1..107; restarts the calibration listener. */
    void setParteFija (int32_t code) noexcept;

private:
    void timerCallback() override { heartbeat(); }
    void tryToClaimSlot();
    void applyCommands() noexcept;
    void publishMeasurement (uint32_t flags) noexcept;
    void applyGain (juce::AudioBuffer<float>& buffer) noexcept;
    bool ownsSlot (const MedidorSlot* held) const noexcept;
    /** The "Medidor" tree of the current settings, as a save writes it. [any thread but audio] */
    void writeOwnState (juce::MemoryBlock& destination) const;
    /** A host state that did not read: its bytes go to the data folder's
        "Quillmere/estados-rechazados" (beside the main plug-in's), and to
        the host in place of the meter's own state while the meter holds
        nothing of the user's (what a save would write is what it wrote when
        the meter was made) and until what a save would write differs from
        that. A meter holding the user's work keeps saving it. [message thread] */
    void keepRefusedState (const void* data, size_t size);

    // Correction settings (shared).
    std::atomic<float> pasoAlto { 0.0f };
    std::atomic<float> cuerpoHz { 0.0f };
    std::atomic<float> cuerpoDb { 0.0f };
    std::atomic<float> brilloHz { 0.0f };
    std::atomic<float> brilloDb { 0.0f };
    std::atomic<bool> eqActiva { true };
    std::atomic<int32_t> eqVersion { 1 };   ///< incremented after every change of the five settings
    std::atomic<float> ganancia { 0.0f };   ///< dB, within -24..24
    std::atomic<float> level { -200.0f };   ///< LUFS, smoothed
    std::atomic<float> medido { -1000.0f }; ///< LUFS of the last measurement, -1000 none
    std::atomic<int32_t> parteFija { -1 };
    std::atomic<int32_t> parteMedida { -1 };
    std::atomic<int32_t> calibrationState { 0 };
    std::atomic<int32_t> candidateCode { -1 };
    std::atomic<bool> pinnedToInactiveTrack { false };
    std::atomic<bool> layoutUnknown { false };

    // A host state that did not read. Message thread and the host's save.
    mutable std::mutex refusalLock;
    juce::MemoryBlock stateWhenMade;        ///< what a save wrote at construction: nothing of the user's
    juce::MemoryBlock refusedBytes;         ///< handed back while a save would still write stateWhenMade
    StateRefusal refusal;

    // The slot: the message thread owns the claim; the audio thread sees the
    // slot and the heartbeat it was last given through the two atomics.
    // The block changes only on the message thread (a move to the object the
    // name opens now); the audio thread loads it.
    std::atomic<MedidorSharedBlock*> block { nullptr };
    MeterSlotClaim claim;
    std::atomic<MedidorSlot*> slot { nullptr };
    std::atomic<uint32_t> slotBeat { 0 };
    std::atomic<uint32_t> commandSeqSeen { 0 }; ///< set with a claim (message thread), then audio thread

    // Audio thread.
    uint32_t headerFlagsSeen = 0;
    int32_t lastPublishedIndex = -1;
    double lastPublishedLoudness;
    double rate = 48000.0;
    double smoothedMeanSquare = 0.0;
    CalibrationListener listener;
    std::vector<CorrectionEqState> eqStates;
    int32_t eqVersionApplied = 0;
    std::atomic<bool> partChoiceDirty { true };
    float rampCurrent = 1.0f;
    float rampTarget = 1.0f;
    int32_t rampStepsLeft = 0;
    float rampFactor = 1.0f;
    int32_t rampLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MedidorProcessor)
};
