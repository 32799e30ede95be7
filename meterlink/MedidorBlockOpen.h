#pragma once

#include "meterlink/MedidorBlock.h"

#include <string>

/** "QuillmereMedidores3": the block's name, from which each user's
    shared-memory object name is derived. */
const char* medidorBlockName() noexcept;

/** The shared-memory object name of the current user:
    "/QuillmereMedidores3." followed by the numeric user id, so two users of
    one machine never share (or refuse each other's) block. */
std::string medidorBlockObjectName();

/** Opens (creating when missing) the shared-memory object of that name,
    26,632 bytes, stamps the magic by a compare-and-exchange from 0, and
    returns the block only when its first word then holds the magic. Null
    when the object cannot be opened or mapped, belongs to another user, or
    carries another magic. The view stays mapped for the life of the process.
    Any thread. */
MedidorSharedBlock* openMedidorBlock (const std::string& objectName);

/** The process's block: the first call opens the current user's object (or
    the one named by useMedidorBlockObjectName) once, under std::call_once;
    every later call returns the same result, null included: a failed open
    is never retried. Any thread; the first call should not be on the audio
    thread (it maps memory). */
MedidorSharedBlock* getMedidorBlock();

/** Tests name their own object before the first getMedidorBlock of the
    process, so they never touch the user's real block; later calls change
    nothing. Message thread. */
void useMedidorBlockObjectName (const std::string& objectName);
