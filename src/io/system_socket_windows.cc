// The one socket call of the system layer, apart from the rest so that only
// a program that listens loads Windows' sockets library.

#include <winsock2.h>

#include <cerrno>

#include "io/system.h"

namespace topicvet {

void SysKeepPortOwn(std::intptr_t socket) {
  // Windows' SO_REUSEADDR lets another server bind the same port and take
  // its connections; this one keeps it, and Windows binds a port again at
  // once after its server ends.
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof yes);
}

int SysSocketError() {
  switch (WSAGetLastError()) {
    case WSAEADDRINUSE:
      return EADDRINUSE;
    case WSAEACCES:
      return EACCES;
    case WSAEADDRNOTAVAIL:
      return EADDRNOTAVAIL;
    case WSAENOBUFS:
      return ENOBUFS;
    case WSAEMFILE:
      return EMFILE;
    default:
      return EIO;
  }
}

}  // namespace topicvet
