/*
 * Steps the run on each timer tick, except the one tick that follows each noted outside step.
 */
#include "book/BookRunDriver.h"

namespace corvel
{

BookRunDriver::BookRunDriver (std::function<void()> step) : stepRun (std::move (step)) {}

BookRunDriver::~BookRunDriver()
{
    stopTimer();
}

void BookRunDriver::start()
{
    // Clears a flag left over from before a stop, so the first tick after starting does step.
    steppedOutside = false;
    startTimer (tickMilliseconds);
}

void BookRunDriver::stop()
{
    stopTimer();
}

void BookRunDriver::timerCallback()
{
    if (steppedOutside)
    {
        steppedOutside = false;
        return;
    }
    if (stepRun)
        stepRun();
}

} // namespace corvel
