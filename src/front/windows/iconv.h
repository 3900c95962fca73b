#ifndef TOPICVET_FRONT_WINDOWS_ICONV_H_
#define TOPICVET_FRONT_WINDOWS_ICONV_H_

// iconv(3) for the Windows build, over Windows' own code pages: Debian
// packages no iconv for MinGW-w64. It converts between UTF-8 and one code
// page, named as iconv names them ("latin1", "ISO-8859-15", "CP1252",
// "windows-1251", "KOI8-R", "UTF-16LE", ...), which is all the companions
// ask of it. The build puts this folder on the include path on Windows
// only.

#include <cstddef>

using iconv_t = void*;

/// A converter from `from` to `to`, one of which is UTF-8; (iconv_t) -1 with
/// EINVAL when Windows lacks the other.
iconv_t iconv_open(const char* to, const char* from);

/// Converts whole characters, as iconv(3) does: EILSEQ at a byte that
/// starts none, EINVAL at one left open by the input's end, E2BIG when the
/// output has no room for the next. A null `in` resets (no code page kept
/// here has a state).
std::size_t iconv(iconv_t cd, char** in, std::size_t* in_left, char** out,
                  std::size_t* out_left);

int iconv_close(iconv_t cd);

#endif  // TOPICVET_FRONT_WINDOWS_ICONV_H_
