// Holds a file open, as another program on Windows would, until its
// standard input ends: for the Windows build's tests of a listing that
// someone else has open. Prints "held" once the file is open.
// Usage: hold_open.exe FILE [SHARE]
//   SHARE: FILE_SHARE_* bits that the holder allows others (default 7:
//   reading, writing and deleting, as most programs open files).

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  DWORD share = argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) : 7;
  HANDLE h = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char c = 0;
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) &&
         n > 0) {
  }
  CloseHandle(h);
  return 0;
}
