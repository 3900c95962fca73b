// Holds a file open, as another program on Windows would, until a second
// file appears (or 60 s pass): for the Windows build's tests of a listing
// that someone else has open. Prints "held" once the file is open.
// Usage: hold_open.exe FILE SHARE STOP_FILE
//   SHARE: FILE_SHARE_* bits that the holder allows others (7: reading,
//   writing and deleting, as most programs open files).

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  auto share = static_cast<DWORD>(std::atoi(argv[2]));
  HANDLE h = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (int waited = 0; waited < 60000; waited += 20) {
    if (GetFileAttributesA(argv[3]) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(20);
  }
  CloseHandle(h);
  return 0;
}
