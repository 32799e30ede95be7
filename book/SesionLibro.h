#pragma once

#include "book/SessionHost.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

namespace corvel
{

/** The book workflow's session, owned by the processor, which creates it last
    and destroys it first. This is the part of the session that the processor
    and the project document rely on: the generation hook and the chapter
    state; opening books, analysing chapters and composing their music join it
    with the book workflow. Message thread. */
class SesionLibro
{
public:
    explicit SesionLibro (SessionHost& owner);
    ~SesionLibro();

    /** The body of the processor's generation hook: -1 while the session holds
        no chapter music to recompose, so the driver orchestrates as usual. */
    int32_t chapterRegenerationHook (int32_t seed);

    /** The chapter state as a "Capitulo" element; no attributes without a chapter text. */
    juce::ValueTree writeState() const;

    /** Replaces the chapter state from a "Capitulo" element; an invalid tree,
        or one without "texto", leaves the session as it is. */
    void readState (const juce::ValueTree& capitulo);

    /** Shared with callbacks posted to the message thread: false once the session is gone. */
    std::shared_ptr<bool> livenessToken() const { return alive; }

private:
    SessionHost& host;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    juce::NamedValueSet chapterState; ///< the chapter's attributes, exactly as read

    JUCE_DECLARE_NON_COPYABLE (SesionLibro)
};

} // namespace corvel
