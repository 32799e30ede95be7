#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace corvel
{

/** Keeps a whole-book run moving on the message thread when nothing else
    steps it. The chapter view steps the run on its own 4 Hz timer while it is
    open; the driver ticks a little slower than that view and stands aside on
    any tick that follows an outside step, so an open view and the driver
    never step the run twice per view tick, and a closed view does not pause
    the run. Message thread. */
class BookRunDriver : private juce::Timer
{
public:
    /** The driver's own step: one transition of the run. */
    explicit BookRunDriver (std::function<void()> stepRun);
    ~BookRunDriver() override;

    /** Milliseconds between the driver's ticks: longer than the chapter
        view's 250 ms by enough margin that every driver tick finds an
        outside step before it while the view ticks. */
    static constexpr int tickMilliseconds = 400;

    void start();
    void stop();
    bool isRunning() const { return isTimerRunning(); }

    /** Someone else stepped the run: the driver's next tick does nothing. */
    void noteOutsideStep() { steppedOutside = true; }

private:
    void timerCallback() override;

    std::function<void()> stepRun;
    bool steppedOutside = false;
};

} // namespace corvel
