/*
 * Tells whether a graphical display server accepts connections: Wayland is tried first, then X11.
 * X11 is reached over a local socket (abstract name first, then the file) or over TCP. Each check
 * only connects and closes; nothing is sent.
 */
#include "core/platform/Display.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr int kTcpWaitMilliseconds = 2000;
constexpr int kFirstX11Port = 6000;

// Connects to a local socket; a leading '@' names one in the abstract namespace.
bool UnixSocketAnswers(const std::string& path) {
  sockaddr_un address{};
  // sun_path must hold the whole path; a path of exactly its size is rejected.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  // A leading NUL puts the name in the abstract namespace.
  if (path[0] == '@') address.sun_path[0] = '\0';
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The length covers only the path's bytes, since an abstract name is matched with its exact
  // length.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return answered;
}

bool TcpPortAnswers(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) return false;
  bool answered = false;
  for (const addrinfo* a = addresses; a && !answered; a = a->ai_next) {
    // Non-blocking, so an unreachable host waits at most kTcpWaitMilliseconds in poll rather than
    // the system's connect timeout.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      answered = true;
    } else if (errno == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      // Writability only shows that the connect finished; SO_ERROR tells whether it succeeded.
      answered = ::poll(&wait, 1, kTcpWaitMilliseconds) == 1 &&
                 ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
  }
  ::freeaddrinfo(addresses);
  return answered;
}

bool WaylandAnswers() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return false;
  // An absolute WAYLAND_DISPLAY is used as is; otherwise it is relative to XDG_RUNTIME_DIR.
  if (*display == '/') return UnixSocketAnswers(display);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && UnixSocketAnswers(std::string(runtime) + "/" + display);
}

// DISPLAY is [host]:number[.screen]; no host (or "unix") is the local socket.
bool X11Answers() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  const std::string text = display;
  // atoi stops at '.', so the screen is ignored. Example: "localhost:10.0" gives host "localhost"
  // and port 6010. ":0" gives the socket /tmp/.X11-unix/X0.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = text.substr(0, colon);
  const int number = std::atoi(text.c_str() + colon + 1);
  if (host.empty() || host == "unix") {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    return UnixSocketAnswers("@" + socket) || UnixSocketAnswers(socket);
  }
  return TcpPortAnswers(host, kFirstX11Port + number);
}

}  // namespace

bool GraphicalDisplayReachable() { return WaylandAnswers() || X11Answers(); }

// Always true on this system.
bool HasChartProgram() { return true; }

// The locale of messages as the C library picks it.
bool UserInterfaceIsChinese() {
  // The first variable that is set and non-empty decides. LC_ALL="C" gives false even when LANG
  // starts with "zh".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* locale = std::getenv(name);
    if (locale && *locale) return std::strncmp(locale, "zh", 2) == 0;
  }
  return false;
}

}  // namespace platform
