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
    carries another magic, or whose permissions are not 0600; *problem, when
    given, then says why in a Spanish sentence for the user (passed through
    the translation table where it is shown). The
    view stays mapped for the life of the process. Any thread. */
MedidorSharedBlock* openMedidorBlock (const std::string& objectName, std::string* problem = nullptr);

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

/** Why the process's block could not be opened or was given up, as a
    Spanish sentence for the user (translated where it is shown); empty while
    the block is usable or before the first getMedidorBlock. Any thread. */
std::string medidorBlockProblem();

/** Whether the block may be touched: it is the process's block and its
    object still holds the whole block. Another process of the same user can
    cut the object short, and touching the cut pages would kill the host with
    SIGBUS; once that is seen the block is given up for good (its memory
    becomes private zeroes) and medidorBlockProblem says so. Every user of the
    block asks this before touching it. No allocation, no lock: safe on the
    audio thread. */
bool medidorBlockIntact (const MedidorSharedBlock* block) noexcept;

/** getMedidorBlock when the block is intact, else null. Not for the audio
    thread on its first call (see getMedidorBlock). */
MedidorSharedBlock* usableMedidorBlock();

/** The file of the process's shared-memory object ("/dev/shm/..."), shown
    beside medidorBlockProblem so the user can remove it. */
std::string medidorBlockFile();
