/*
 * Lets one thread abort another's network transfer: cancel sets the flag and, under the same lock,
 * aborts whatever transfer a StreamRegistration has placed in current. A transfer registered after
 * cancel is aborted at once.
 */
#include "net/CancelToken.h"

namespace net
{

bool CancelToken::isCancelled() const
{
    const juce::ScopedLock sl (lock);
    return cancelled;
}

void CancelToken::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;
    if (current != nullptr)
        current->abort();
}

void CancelToken::reset()
{
    const juce::ScopedLock sl (lock);
    cancelled = false;
    current = nullptr;
}

StreamRegistration::StreamRegistration (CancelToken* t, AbortableTransfer& transfer) : token (t)
{
    if (token == nullptr)
        return;
    const juce::ScopedLock sl (token->lock);
    token->current = &transfer;
    if (token->cancelled)
        transfer.abort();
}

StreamRegistration::~StreamRegistration()
{
    if (token == nullptr)
        return;
    const juce::ScopedLock sl (token->lock);
    // Cleared under the lock, so a later cancel no longer reaches this transfer.
    token->current = nullptr;
}

} // namespace net
