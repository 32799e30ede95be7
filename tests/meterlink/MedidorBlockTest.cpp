// The shared block between processes: layout, opening, the clock, the slot
// protocol and the checks of what another process wrote.

#include "meterlink/MedidorBlockOpen.h"
#include "meterlink/MeterSlots.h"
#include "meterlink/SlotWords.h"
#include "meterlink/SteadyMillis.h"
#include "platform/MillisecondClock.h"
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <cstring>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

namespace
{
    /** A block of the test's own, removed at the end; the clock injected. */
    class SharedBlock : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            static int counter = 0;
            name = "/QuillmereMeterlinkTest." + std::to_string (::getpid()) + "." + std::to_string (++counter);
            platform::setMillisecondCounterSource ([this] { return now; });
        }

        void TearDown() override
        {
            platform::setMillisecondCounterSource ({});
            platform::removeSharedMemory (name);
        }

        MedidorSharedBlock* open() { return openMedidorBlock (name); }

        std::string name;
        uint32_t now = 1000000;
    };

    const uint8_t* bytesOf (const void* p) { return static_cast<const uint8_t*> (p); }
}

TEST_F (SharedBlock, IsStampedOnceAndSharedBetweenOpeners)
{
    auto* first = open();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (loadWord (first->magic), medidorMagic);
    // Little-endian bytes 33 44 45 4D at offset 0.
    EXPECT_EQ (std::memcmp (bytesOf (first), "\x33\x44\x45\x4D", 4), 0);

    auto* second = open();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (static_cast<void*> (first), static_cast<void*> (second)); // two views
    storeWord (first->slots[5].heartbeat, 1234u);
    EXPECT_EQ (loadWord (second->slots[5].heartbeat), 1234u);
    // Slot i starts at byte 8 + 208 i.
    EXPECT_EQ (bytesOf (&first->slots[5]) - bytesOf (first), 8 + 208 * 5);
}

TEST_F (SharedBlock, AForeignMagicIsRefused)
{
    auto* block = open();
    ASSERT_NE (block, nullptr);
    storeWord (block->magic, 0x12345678u);
    EXPECT_EQ (open(), nullptr);
}

TEST_F (SharedBlock, AnObjectOfAnotherSizeIsGrownNeverShrunk)
{
    auto* small = static_cast<uint8_t*> (platform::openSharedMemory (name, 100));
    ASSERT_NE (small, nullptr);
    small[0] = 0;
    auto* block = open();
    ASSERT_NE (block, nullptr);
    storeWord (block->slots[127].usedEqOn, 9u);
    EXPECT_EQ (loadWord (block->slots[127].usedEqOn), 9u);
}

TEST (SteadyClock, AgesAreSignedDifferencesThatSurviveTheWrap)
{
    struct Case { uint32_t now, beat; bool live, stale; };
    const Case cases[] = {
        { 10000, 7001, true, false },          // 2999 ms
        { 10000, 7000, false, false },         // 3000 ms
        { 5, 0xFFFFFFF0u, true, false },       // written before the wrap, read after: 21 ms
        { 1000, 1001, true, false },           // written after the reader took its time
        { 40000, 9999, false, true },          // 30001 ms
        { 40000, 10000, false, false },        // 30000 ms: not yet
        { 29000, 0xFFFFFFF0u, false, false },  // 29016 ms across the wrap
        { 31000, 0xFFFFFFF0u, false, true },   // 31016 ms across the wrap
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (heartbeatIsLive (c.now, c.beat), c.live) << c.now << " " << c.beat;
        EXPECT_EQ (heartbeatIsStale (c.now, c.beat), c.stale) << c.now << " " << c.beat;
    }
}

TEST_F (SharedBlock, ClaimsEverySlotThenTakesOverOnlyAStaleOne)
{
    auto* block = open();
    ASSERT_NE (block, nullptr);
    std::vector<MeterSlotClaim> claims;
    for (int i = 0; i < medidorSlotCount; ++i)
    {
        claims.push_back (claimMeterSlot (block, now));
        ASSERT_EQ (claims.back().slot, &block->slots[i]);
        EXPECT_EQ (loadInt (block->slots[i].servedCode), -1);
        EXPECT_EQ (loadFloat (block->slots[i].measuredLufs), -1000.0f);
        EXPECT_EQ (loadFloat (block->slots[i].levelLufs), -200.0f);
    }
    EXPECT_EQ (claimMeterSlot (block, now + 29000).slot, nullptr);

    // Everybody beats at +29 s except the meter of slot 7.
    now += 29000;
    for (int i = 0; i < medidorSlotCount; ++i)
        if (i != 7)
            ASSERT_TRUE (beatMeterSlot (claims[static_cast<size_t> (i)], now));
    EXPECT_EQ (claimMeterSlot (block, now + 1000).slot, nullptr);  // 30000 ms: not yet

    now += 1001;
    auto newcomer = claimMeterSlot (block, now);
    ASSERT_EQ (newcomer.slot, &block->slots[7]);
    EXPECT_EQ (loadWord (block->slots[7].inUse), 1u);

    // The old owner wakes up: its beat and its release must not touch the
    // newcomer's claim.
    auto& old = claims[7];
    EXPECT_FALSE (ownsMeterSlot (old));
    EXPECT_FALSE (beatMeterSlot (old, now + 10));
    storeInt (block->slots[7].measuredCode, 12);
    releaseMeterSlot (old, now + 20);
    EXPECT_EQ (loadWord (block->slots[7].inUse), 1u);
    EXPECT_EQ (loadInt (block->slots[7].measuredCode), 12);
    EXPECT_EQ (loadWord (block->slots[7].heartbeat), now);
    EXPECT_TRUE (ownsMeterSlot (newcomer));

    // The newcomer's own release frees the slot.
    releaseMeterSlot (newcomer, now + 30);
    EXPECT_EQ (loadWord (block->slots[7].inUse), 0u);
    EXPECT_EQ (loadInt (block->slots[7].measuredCode), -1);
    EXPECT_EQ (claimMeterSlot (block, now + 40).slot, &block->slots[7]);
}

TEST_F (SharedBlock, ListsLiveSlotsOnlyAndRefusesWhatIsNotANumber)
{
    auto* block = open();
    ASSERT_NE (block, nullptr);
    auto a = claimMeterSlot (block, now - 2999);
    auto b = claimMeterSlot (block, now - 3000);
    auto c = claimMeterSlot (block, now + 5);  // beat after the reader's clock
    ASSERT_NE (c.slot, nullptr);
    storeInt (a.slot->measuredCode, 11);
    storeFloat (a.slot->measuredLufs, -14.5f);
    storeWord (a.slot->bandsValid, 1);
    for (int k = 0; k < medidorBandCount; ++k)
        storeFloat (a.slot->bandLevelsDb[k], -30.0f - k);
    storeInt (c.slot->measuredCode, 500);  // out of range
    storeInt (c.slot->servedCode, -9);
    storeFloat (c.slot->measuredLufs, std::numeric_limits<float>::quiet_NaN());
    storeFloat (c.slot->levelLufs, std::numeric_limits<float>::infinity());
    storeFloat (c.slot->appliedGainDb, 1e30f);
    storeWord (c.slot->bandsValid, 1);
    storeFloat (c.slot->bandLevelsDb[3], -std::numeric_limits<float>::infinity());

    const auto readings = readLiveSlots (*block, now);
    ASSERT_EQ (readings.size(), 2u);
    EXPECT_EQ (readings[0].measuredCode, 11);
    EXPECT_EQ (readings[0].measuredLufs, -14.5f);
    ASSERT_EQ (readings[0].bandLevels.size(), 31u);
    EXPECT_EQ (readings[0].bandLevels[30], -60.0);
    EXPECT_EQ (readings[1].measuredCode, -1);
    EXPECT_EQ (readings[1].code, -1);
    EXPECT_EQ (readings[1].measuredLufs, -1000.0f);
    EXPECT_EQ (readings[1].levelLufs, -200.0f);
    EXPECT_EQ (readings[1].appliedGainDb, 0.0f);
    EXPECT_TRUE (readings[1].bandLevels.empty());
    (void) b;
}

TEST_F (SharedBlock, CommandWordsAreWrittenBeforeTheSequence)
{
    auto* block = open();
    ASSERT_NE (block, nullptr);
    auto& slot = block->slots[0];
    storeWord (slot.commandSeq, 41);
    postSlotCommand (slot, { 1.5f, 80.0f, 300.0f, -2.0f, 4000.0f, 1.0f, false });
    EXPECT_EQ (loadWord (slot.commandSeq), 42u);
    const auto command = readSlotCommand (slot);
    EXPECT_EQ (command.gainDb, 1.5f);
    EXPECT_EQ (command.highPassHz, 80.0f);
    EXPECT_EQ (command.bodyHz, 300.0f);
    EXPECT_EQ (command.bodyDb, -2.0f);
    EXPECT_EQ (command.brightHz, 4000.0f);
    EXPECT_EQ (command.brightDb, 1.0f);
    EXPECT_FALSE (command.eqOn);
}

TEST_F (SharedBlock, TwoProcessesSeeEachOthersSlots)
{
    auto* block = open();
    ASSERT_NE (block, nullptr);
    auto mine = claimMeterSlot (block, now);
    ASSERT_EQ (mine.slot, &block->slots[0]);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The other process: its own view of the block, a meter in slot 1
        // that publishes a measurement and waits for the main side's command.
        auto* view = openMedidorBlock (name);
        if (view == nullptr)
            ::_exit (2);
        auto claim = claimMeterSlot (view, 7);
        if (claim.slot != &view->slots[1])
            ::_exit (3);
        const uint32_t seen = loadWord (claim.slot->commandSeq);
        storeFloat (claim.slot->measuredLufs, -18.25f);
        storeWord (view->slots[0].usedEqOn, 1); // a word of the parent's slot
        storeInt (claim.slot->measuredCode, 40); // last: the parent waits for it, then reads the others
        for (int i = 0; i < 400 && loadWord (claim.slot->commandSeq) == seen; ++i)
            ::usleep (10000);
        ::_exit (readSlotCommand (*claim.slot).gainDb == -3.5f ? 0 : 4);
    }

    int i = 0;
    while (loadInt (block->slots[1].measuredCode) != 40 && i++ < 400)
        ::usleep (10000);
    EXPECT_EQ (loadWord (block->slots[1].inUse), 1u);
    EXPECT_EQ (loadFloat (block->slots[1].measuredLufs), -18.25f);
    EXPECT_EQ (loadWord (block->slots[0].usedEqOn), 1u);
    postSlotCommand (block->slots[1], { -3.5f, 0, 0, 0, 0, 0, true });

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST (MedidorBlockName, IsPerUserAndDerivedFromTheProductName)
{
    EXPECT_STREQ (medidorBlockName(), "QuillmereMedidores3");
    EXPECT_EQ (medidorBlockObjectName(), "/QuillmereMedidores3." + std::to_string (::geteuid()));
}

TEST_F (SharedBlock, AnObjectOpenToOthersOrOfAnotherUserIsRefusedWithItsReason)
{
    struct Case { const char* what; std::function<void (int fd)> spoil; const char* problem; };
    const Case cases[] = {
        { "mode 0666", [] (int fd) { ASSERT_EQ (::fchmod (fd, 0666), 0); },
          "El bloque compartido de los medidores tiene permisos abiertos a otros usuarios; bórralo y vuelve a abrir el DAW." },
        { "mode 0640", [] (int fd) { ASSERT_EQ (::fchmod (fd, 0640), 0); },
          "El bloque compartido de los medidores tiene permisos abiertos a otros usuarios; bórralo y vuelve a abrir el DAW." },
        { "another owner", [] (int fd) {
              // Made by another user first (only the superuser can give an
              // object away; otherwise the other user's object is simply not
              // ours to open).
              if (::geteuid() == 0)
                  ASSERT_EQ (::fchown (fd, 12345, 12345), 0);
              else
                  ASSERT_EQ (::fchmod (fd, 0), 0);
          },
          nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        platform::removeSharedMemory (name);
        const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE (fd, 0);
        c.spoil (fd);
        ::close (fd);
        std::string problem;
        EXPECT_EQ (openMedidorBlock (name, &problem), nullptr);
        if (c.problem != nullptr)
            EXPECT_EQ (problem, c.problem);
        else if (::geteuid() == 0)
            EXPECT_EQ (problem, "El bloque compartido de los medidores es de otro usuario, que no te deja usarlo; solo ese usuario o un administrador pueden borrarlo: pídeselo y vuelve a abrir el DAW.");
        else
            EXPECT_FALSE (problem.empty());
    }

    // A sound object opens with no reason given.
    platform::removeSharedMemory (name);
    std::string problem = "x";
    EXPECT_NE (openMedidorBlock (name, &problem), nullptr);
    EXPECT_TRUE (problem.empty());
}

TEST_F (SharedBlock, EachOwnerAndModeSaysWhatItIsAndWhatToDo)
{
    // The opener is an ordinary user (nobody, 65534): the kernel then checks
    // its permissions as it checks a musician's. "Another user" is uid 12345.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to make objects of two users";
    constexpr uid_t opener = 65534, other = 12345;
    const std::string otherClosed = "El bloque compartido de los medidores es de otro usuario, que no te deja usarlo; solo ese usuario o un administrador pueden borrarlo: pídeselo y vuelve a abrir el DAW.";
    const std::string otherOpen = "El bloque compartido de los medidores es de otro usuario, que deja cambiarlo a los demás; solo ese usuario o un administrador pueden borrarlo: pídeselo y vuelve a abrir el DAW.";
    const std::string openToOthers = "El bloque compartido de los medidores tiene permisos abiertos a otros usuarios; bórralo y vuelve a abrir el DAW.";
    struct Case { uid_t owner; mode_t mode; std::string problem; };
    const Case cases[] = {
        { other, 0600, otherClosed },  { other, 0666, otherOpen }, { other, 0644, otherClosed },
        { opener, 0666, openToOthers }, { opener, 0640, openToOthers },
        // Nobody else can use these: put back to 0600 and used.
        { opener, 0700, "" }, { opener, 0400, "" }, { opener, 0000, "" }, { opener, 0600, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("owner " + std::to_string (c.owner) + " mode " + std::to_string (c.mode));
        platform::removeSharedMemory (name);
        const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::fchown (fd, c.owner, c.owner), 0);
        ASSERT_EQ (::fchmod (fd, c.mode), 0);
        ::close (fd);

        int pipeEnds[2];
        ASSERT_EQ (::pipe (pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            ::close (pipeEnds[0]);
            if (::setgroups (0, nullptr) != 0 || ::setresgid (opener, opener, opener) != 0
                || ::setresuid (opener, opener, opener) != 0)
                ::_exit (2);
            std::string problem;
            const bool opened = openMedidorBlock (name, &problem) != nullptr;
            struct stat info {};
            const auto mode = ::stat (("/dev/shm" + name).c_str(), &info) == 0 ? (info.st_mode & 07777) : 07777u;
            const auto answer = std::to_string (opened) + " " + std::to_string (mode) + " " + problem;
            (void) ! ::write (pipeEnds[1], answer.data(), answer.size());
            ::_exit (0);
        }
        ::close (pipeEnds[1]);
        std::string answer;
        char buffer[512];
        for (ssize_t got; (got = ::read (pipeEnds[0], buffer, sizeof (buffer))) > 0;)
            answer.append (buffer, static_cast<size_t> (got));
        ::close (pipeEnds[0]);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;

        const bool opens = c.problem.empty();
        // What the opener finds: refused with its reason, or opened with the
        // mode put back to 0600; another user's object keeps its mode.
        const auto expectedMode = opens ? 0600u : static_cast<unsigned> (c.mode);
        EXPECT_EQ (answer, std::to_string (opens) + " " + std::to_string (expectedMode) + " " + c.problem);
    }
}

TEST_F (SharedBlock, ABlockCutShortByAnotherProgramIsGivenUpWithoutAFault)
{
    // In a child process: a fault there shows as a signal, not as the end
    // of this test program.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        auto* block = open();
        if (block == nullptr || ! medidorBlockIntact (block))
            ::_exit (2);
        auto claim = claimMeterSlot (block, now);
        // The same user's "truncate -s 0" of the object.
        const int fd = ::shm_open (name.c_str(), O_RDWR, 0600);
        if (fd < 0 || ::ftruncate (fd, 0) != 0)
            ::_exit (3);
        ::close (fd);
        if (medidorBlockIntact (block) || medidorBlockIntact (block))
            ::_exit (4);
        // What still points into it reads zeroes and writes nowhere.
        storeWord (claim.slot->heartbeat, 5u);
        if (loadWord (block->magic) != 0)
            ::_exit (5);
        ::_exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST_F (SharedBlock, AViewKnowsWhetherItsNameStillOpensIt)
{
    // Removed, then made again by another opener: the first view holds an
    // object nobody who opens the name meets any more.
    auto* first = open();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (platform::sharedMemoryIsNamed (first, name));
    ASSERT_TRUE (platform::removeSharedMemory (name));
    EXPECT_FALSE (platform::sharedMemoryIsNamed (first, name));
    auto* second = open();
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (platform::sharedMemoryIsNamed (second, name));
    EXPECT_FALSE (platform::sharedMemoryIsNamed (first, name));
    EXPECT_FALSE (platform::sharedMemoryIsNamed (first, name + "x"));
    EXPECT_FALSE (platform::sharedMemoryIsNamed (nullptr, name));

    // A block of the earlier size (before mainReadBeat) is grown, its slots
    // where they were, and the new word starts at 0.
    ASSERT_TRUE (platform::removeSharedMemory (name));
    const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::ftruncate (fd, 26632), 0);
    const uint32_t stamp = medidorMagic, inUse = 1;
    ASSERT_EQ (::pwrite (fd, &stamp, 4, 0), 4);
    ASSERT_EQ (::pwrite (fd, &inUse, 4, 8 + 5 * 208), 4);
    auto* grown = open();
    ASSERT_NE (grown, nullptr);
    struct stat info {};
    ASSERT_EQ (::fstat (fd, &info), 0);
    EXPECT_EQ (info.st_size, 26636);
    ::close (fd);
    EXPECT_EQ (loadWord (grown->slots[5].inUse), 1u);
    EXPECT_EQ (loadWord (grown->mainReadBeat), 0u);
    EXPECT_FALSE (mainSideReads (*grown, now));
    storeWord (grown->mainReadBeat, now - 2999);
    EXPECT_TRUE (mainSideReads (*grown, now));
    storeWord (grown->mainReadBeat, now - 3000);
    EXPECT_FALSE (mainSideReads (*grown, now));
}
