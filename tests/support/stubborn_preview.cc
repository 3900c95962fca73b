// A stand-in for topicvet-html --serve that does not stop when asked: it
// prints an address and takes no Ctrl-C nor Ctrl-Break, for the Windows
// build's test that topicvet-ls ends such a preview after a second rather
// than wait on it.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

BOOL WINAPI Ignore(DWORD) { return TRUE; }

}  // namespace

int main() {
  SetConsoleCtrlHandler(Ignore, TRUE);
  // The address's line ends as topicvet-html's does, with LF alone.
  _setmode(_fileno(stdout), _O_BINARY);
  std::printf("http://127.0.0.1:1/\n");
  std::fflush(stdout);
  Sleep(60000);
  return 0;
}
