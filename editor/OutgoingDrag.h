#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** File drags that the window starts outward, to the host or a DAW. On
    Linux a drag released over the window that started it comes back to that
    window as a drop of the very files it carries; the window asks here and
    refuses them, so its own files never replace the user's melody. A drop
    from outside is never refused. Message thread. */
namespace outgoing_drag
{

/** Starts an outward drag of files (not movable) from source, which must be
    handling a mouse press or drag. True when the platform started it; the
    drag counts as running until the platform reports its end or source is
    deleted. */
bool start (const juce::StringArray& files, juce::Component& source);

/** True when files are exactly those of a drag started here that is still
    running. */
bool isOwn (const juce::StringArray& files);

/** [tests] What starts the platform's drag: it receives the files, the
    source and the function to call once the drag has ended, and answers
    whether it started. Empty puts back JUCE's external drag. */
using Starter = std::function<bool (const juce::StringArray&, juce::Component&, std::function<void()>)>;
void setStarterForTests (Starter starter);

} // namespace outgoing_drag
