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
    later calls return the block in use, which changes only when
    followMedidorBlockName moves to a new object of the same name. A failed
    first open is never retried: null for the life of the process. Any thread
    (an atomic load after the first call); the first call should not be on
    the audio thread (it maps memory). */
MedidorSharedBlock* getMedidorBlock();

/** The block in use, after making sure that its name still opens it: when
    the object was removed, or removed and made again (a second host, a
    cleaner of /dev/shm), the block in use would be one nobody else sees, so
    the name is opened again (creating the object when missing) and the new
    block is used from then on. The old one stays mapped, as every block
    does, so a pointer into it never faults. When the new one cannot be
    opened the old one stays in use and medidorBlockProblem says why; after
    40 such moves the process stays where it is and says so. Null when the
    first open failed. Message thread (a stat and an fstat, an open when the
    name moved); never the audio thread. */
MedidorSharedBlock* followMedidorBlockName();

/** Whether the block's name still opens this block (the same object in
    /dev/shm). Message thread: two stat calls. */
bool medidorBlockIsNamed (const MedidorSharedBlock* block) noexcept;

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

/** followMedidorBlockName when that block is intact, else null. Message
    thread; never the audio thread. */
MedidorSharedBlock* usableMedidorBlock();

/** The file of the process's shared-memory object ("/dev/shm/..."), shown
    beside medidorBlockProblem so the user can remove it. */
std::string medidorBlockFile();
