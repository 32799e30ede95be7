#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Nodes that are not files, made in a test's own folder: a FIFO, a device
// node and a Unix socket. Never the system's own devices: the character
// device made here is a second name for the null device (1:3), the block
// device one with a number kept for local use (240:0) that no driver takes.

namespace testing_support
{

enum class NodeKind
{
    fifo,
    characterDevice,
    blockDevice,
    socket
};

inline const char* nodeName (NodeKind kind)
{
    switch (kind)
    {
        case NodeKind::fifo:            return "a FIFO";
        case NodeKind::characterDevice: return "a character device";
        case NodeKind::blockDevice:     return "a block device";
        case NodeKind::socket:          return "a Unix socket";
    }
    return "";
}

/** Makes the node at the path; an empty string, or why it could not be made
    (a device node needs root). A socket's file stays after its descriptor
    is closed, with no one listening, as a program that died leaves it. */
inline std::string makeNode (const juce::File& at, NodeKind kind)
{
    const auto path = at.getFullPathName().toStdString();
    int made = -1;
    switch (kind)
    {
        case NodeKind::fifo:            made = ::mkfifo (path.c_str(), 0600); break;
        case NodeKind::characterDevice: made = ::mknod (path.c_str(), S_IFCHR | 0666, makedev (1, 3)); break;
        case NodeKind::blockDevice:     made = ::mknod (path.c_str(), S_IFBLK | 0660, makedev (240, 0)); break;
        case NodeKind::socket:
        {
            const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0)
                break;
            // Bound by its name inside the folder: a long folder path does not fit sun_path.
            char* here = ::getcwd (nullptr, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto name = at.getFileName().toStdString();
            name.copy (address.sun_path, sizeof (address.sun_path) - 1);
            made = here != nullptr && ::chdir (at.getParentDirectory().getFullPathName().toRawUTF8()) == 0
                       ? ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address))
                       : -1;
            const int error = errno;
            if (here != nullptr)
                (void) ::chdir (here);
            std::free (here);
            ::close (fd);
            errno = error;
            break;
        }
    }
    return made == 0 ? std::string() : std::string (nodeName (kind)) + ": " + std::strerror (errno);
}

/** What makes a node the same one: its type and permissions, inode and
    device number, as lstat gives them. */
inline std::string nodeIdentity (const juce::File& node)
{
    struct stat info {};
    if (::lstat (node.getFullPathName().toRawUTF8(), &info) != 0)
        return "missing";
    return "mode " + std::to_string (info.st_mode) + ", inode " + std::to_string (info.st_ino) + ", device "
         + std::to_string (major (info.st_rdev)) + ":" + std::to_string (minor (info.st_rdev));
}

/** Ends a hang on a FIFO: when a call is still blocked on it after the
    bound (an open for writing waits for a reader, an open for reading for a
    writer), the FIFO is opened at both ends for a moment at a time, which
    lets either open return, and drained, so that a reader then sees its end;
    stuck() then says that it had to. */
class FifoWatch
{
public:
    FifoWatch (const juce::File& fifo, std::chrono::seconds bound)
        : path (fifo.getFullPathName().toStdString()),
          watcher ([this, bound]
          {
              const auto end = std::chrono::steady_clock::now() + bound;
              while (! finished && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for (std::chrono::milliseconds (20));
              if (finished)
                  return;
              hung = true;
              char buffer[65536];
              while (! finished)
              {
                  const int fd = ::open (path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
                  while (fd >= 0 && ! finished && std::chrono::steady_clock::now() < until)
                      if (::read (fd, buffer, sizeof (buffer)) <= 0)
                          std::this_thread::sleep_for (std::chrono::milliseconds (5));
                  if (fd >= 0)
                      ::close (fd);
                  std::this_thread::sleep_for (std::chrono::milliseconds (20));
              }
          })
    {
    }

    ~FifoWatch() { done(); }

    /** The watched call has returned. */
    void done()
    {
        finished = true;
        if (watcher.joinable())
            watcher.join();
    }

    bool stuck() const { return hung; }

    FifoWatch (const FifoWatch&) = delete;
    FifoWatch& operator= (const FifoWatch&) = delete;

private:
    std::string path;
    std::atomic<bool> finished { false }, hung { false };
    std::thread watcher;
};

} // namespace testing_support
