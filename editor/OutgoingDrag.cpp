/*
 * Remembers the outward file drag this window has running, so files dropped back onto the window
 * can be recognised as its own. start fills a shared record, raises its serial and gives the
 * platform, or a test starter, a callback that clears the record only if no newer drag has
 * replaced it. isOwn compares incoming paths with the record, in order.
 */
#include "editor/OutgoingDrag.h"

namespace outgoing_drag
{

namespace
{
    struct Running
    {
        juce::StringArray files;
        juce::Component::SafePointer<juce::Component> source;
        int serial = 0;
    };

    Running& running()
    {
        static Running drag;
        return drag;
    }

    Starter& starter()
    {
        static Starter s;
        return s;
    }

    // Order counts: the same paths in a different order do not match, and each pair is compared as
    // juce::File rather than as raw text.
    bool sameFiles (const juce::StringArray& a, const juce::StringArray& b)
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (juce::File (a[i]) != juce::File (b[i]))
                return false;
        return true;
    }
}

bool start (const juce::StringArray& files, juce::Component& source)
{
    auto& drag = running();
    const int serial = ++drag.serial;
    drag.files = files;
    drag.source = &source;

    // The platform may report the end before this returns; the serial keeps
    // a late report of an older drag from ending a newer one.
    auto ended = [serial]
    {
        auto& d = running();
        if (d.serial == serial)
        {
            d.files.clear();
            d.source = nullptr;
        }
    };
    // With no test starter set, JUCE's external drag runs with the files not movable.
    const bool started = starter() ? starter() (files, source, ended)
                                   : juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, ended);
    // A drag that never started clears its record at once, so isOwn cannot match stale files.
    if (! started)
        ended();
    return started;
}

bool isOwn (const juce::StringArray& files)
{
    const auto& drag = running();
    return drag.source != nullptr && ! drag.files.isEmpty() && sameFiles (drag.files, files);
}

void setStarterForTests (Starter s)
{
    starter() = std::move (s);
}

} // namespace outgoing_drag
