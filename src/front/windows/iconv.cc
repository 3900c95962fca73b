#include "iconv.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/ascii.h"

namespace {

constexpr unsigned kUtf8 = 65001;

/// The code page that iconv's name `name` stands for, or 0.
unsigned CodePageOf(const char* name) {
  std::string n;
  for (const char* p = name; *p != 0; ++p) {
    if (*p == '-' || *p == '_' || *p == ' ') continue;
    n += topicvet::LowerAsciiByte(*p);
  }
  struct Named {
    const char* name;
    unsigned page;
  };
  static constexpr Named kNames[] = {
      {"utf8", kUtf8},    {"ascii", 20127},  {"usascii", 20127},
      {"latin1", 28591},  {"l1", 28591},     {"latin2", 28592},
      {"latin9", 28605},  {"koi8r", 20866},  {"koi8u", 21866},
      {"utf16", 1200},    {"utf16le", 1200}, {"utf16be", 1201},
      {"ucs2", 1200},     {"utf32", 12000},  {"utf32le", 12000},
      {"utf32be", 12001}, {"utf7", 65000},   {"shiftjis", 932},
      {"sjis", 932},      {"gbk", 936},      {"big5", 950},
      {"euckr", 51949},   {"eucjp", 20932},  {"macintosh", 10000},
  };
  for (const Named& named : kNames) {
    if (n == named.name) return named.page;
  }
  auto number_after = [&n](std::string_view prefix) -> unsigned {
    if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0) {
      return 0;
    }
    unsigned value = 0;
    for (std::size_t i = prefix.size(); i < n.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(n[i])) || value > 99999) {
        return 0;
      }
      value = value * 10 + static_cast<unsigned>(n[i] - '0');
    }
    return value;
  };
  if (unsigned part = number_after("iso8859"); part >= 1 && part <= 16) {
    return 28590 + part;
  }
  for (std::string_view prefix : {"windows", "cp", "ibm"}) {
    if (unsigned page = number_after(prefix); page != 0) return page;
  }
  return 0;
}

struct Converter {
  unsigned from;
  unsigned to;
};

/// The five bytes that windows-1252 leaves undefined, which Windows maps
/// to the C1 controls of their numbers and the C library of Linux refuses:
/// refused here too, both ways, so that both builds decode a source alike.
bool UndefinedIn1252(unsigned value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 ||
         value == 0x9D;
}

/// The length of the UTF-8 sequence at `p` (of `n` bytes), 0 when it is
/// none, or -1 when the input ends inside it.
int Utf8Sequence(const unsigned char* p, std::size_t n) {
  unsigned c = p[0];
  // The count of continuation bytes the lead byte calls for. This looks at the shape only: an
  // overlong form such as E0 80 80 passes here and is refused by MB_ERR_INVALID_CHARS in
  // DecodeOne.
  int more = c < 0x80                ? 0
             : c >= 0xC2 && c < 0xE0 ? 1
             : c >= 0xE0 && c < 0xF0 ? 2
             : c >= 0xF0 && c < 0xF5 ? 3
                                     : -1;
  if (more < 0) return 0;
  for (int k = 1; k <= more; ++k) {
    if (static_cast<std::size_t>(k) >= n) return -1;
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return more + 1;
}

/// The UTF-16 of one character at `p` in code page `page`, and the bytes
/// it takes; 0 when the bytes start none, -1 when the input ends inside.
int DecodeOne(unsigned page, const unsigned char* p, std::size_t n,
              wchar_t* wide, int& wide_len) {
  int longest = page == kUtf8                    ? 4
                : page == 12000 || page == 12001 ? 4
                : page == 1200 || page == 1201   ? 4
                                                 : 2;
  bool short_input = false;
  // The shortest length that Windows accepts wins: a byte refused alone in a double-byte page is
  // tried again together with the next one. For UTF-8 the lengths that do not match the lead byte
  // are skipped.
  for (int len = 1; len <= longest; ++len) {
    if (static_cast<std::size_t>(len) > n) {
      short_input = true;
      break;
    }
    if (page == kUtf8 && len != Utf8Sequence(p, n)) continue;
    // Room for two units is enough for one character: the four bytes F0 9F 98 80 give the pair
    // D83D DE00.
    wide_len =
        MultiByteToWideChar(page, MB_ERR_INVALID_CHARS,
                            reinterpret_cast<const char*>(p), len, wide, 2);
    if (wide_len > 0) return len;
  }
  if (page == kUtf8 && Utf8Sequence(p, n) < 0) return -1;
  return short_input ? -1 : 0;
}

}  // namespace

iconv_t iconv_open(const char* to, const char* from) {
  unsigned to_page = CodePageOf(to);
  unsigned from_page = CodePageOf(from);
  // MultiByteToWideChar has no UTF-16 or UTF-32 of its own: those need no
  // converter of Windows' to be told apart, and the companions refuse them.
  auto known = [](unsigned page) {
    return page == kUtf8 || page == 1200 || page == 1201 || page == 12000 ||
           page == 12001 || IsValidCodePage(page) != 0;
  };
  // At least one side must be UTF-8; UTF-8 to UTF-8 is accepted as well.
  if (to_page == 0 || from_page == 0 || !known(to_page) || !known(from_page) ||
      (to_page != kUtf8 && from_page != kUtf8)) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
  }
  return new Converter{from_page, to_page};
}

int iconv_close(iconv_t cd) {
  // `cd` must come from a successful iconv_open and be closed once: the -1 of a failed open is no
  // pointer that can be deleted.
  delete static_cast<Converter*>(cd);
  return 0;
}

namespace {

/// UTF-16 of the wide encodings, whose bytes MultiByteToWideChar does not
/// take: converted by hand, one unit (or pair) at a time.
bool IsWide(unsigned page) {
  return page == 1200 || page == 1201 || page == 12000 || page == 12001;
}

// Holds only for the pages IsWide accepts, where both UTF-32 numbers are 12000 or more and both
// UTF-16 numbers are below.
int WideUnitBytes(unsigned page) { return page >= 12000 ? 4 : 2; }

bool BigEndian(unsigned page) { return page == 1201 || page == 12001; }

}  // namespace

std::size_t iconv(iconv_t cd, char** in, std::size_t* in_left, char** out,
                  std::size_t* out_left) {
  if (in == nullptr || *in == nullptr) return 0;
  auto* c = static_cast<Converter*>(cd);
  auto fail = [](int error) {
    errno = error;
    return static_cast<std::size_t>(-1);
  };
  while (*in_left > 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(*in);
    wchar_t wide[2];
    int wide_len = 0;
    int used = 0;
    if (IsWide(c->from)) {
      int unit = WideUnitBytes(c->from);
      if (*in_left < static_cast<std::size_t>(unit)) return fail(EINVAL);
      std::uint32_t v = 0;
      for (int k = 0; k < unit; ++k) {
        int shift = BigEndian(c->from) ? 8 * (unit - 1 - k) : 8 * k;
        v |= static_cast<std::uint32_t>(p[k]) << shift;
      }
      if (v > 0x10FFFF) return fail(EILSEQ);
      if (v >= 0x10000) {
        wide[0] = static_cast<wchar_t>(0xD800 + ((v - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
        wide_len = 2;
      } else {
        wide[0] = static_cast<wchar_t>(v);
        wide_len = 1;
      }
      used = unit;
    } else {
      used = DecodeOne(c->from, p, *in_left, wide, wide_len);
      if (used < 0) return fail(EINVAL);
      if (used == 0 || (c->from == 1252 && UndefinedIn1252(p[0]))) {
        return fail(EILSEQ);
      }
    }
    char bytes[8];
    int made = 0;
    if (IsWide(c->to)) {
      std::uint32_t v = static_cast<std::uint16_t>(wide[0]);
      if (wide_len == 2) {
        v = 0x10000 + ((v - 0xD800) << 10) +
            (static_cast<std::uint16_t>(wide[1]) - 0xDC00);
      }
      int unit = WideUnitBytes(c->to);
      for (int k = 0; k < unit; ++k) {
        int shift = BigEndian(c->to) ? 8 * (unit - 1 - k) : 8 * k;
        bytes[k] = static_cast<char>(v >> shift);
      }
      made = unit;
    } else if (c->to == 1252 && wide_len == 1 &&
               UndefinedIn1252(static_cast<std::uint16_t>(wide[0]))) {
      return fail(EILSEQ);
    } else {
      BOOL defaulted = FALSE;
      bool utf8 = c->to == kUtf8;
      made = WideCharToMultiByte(c->to, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide,
                                 wide_len, bytes, sizeof bytes, nullptr,
                                 utf8 ? nullptr : &defaulted);
      if (made <= 0 || defaulted) return fail(EILSEQ);
    }
    if (*out_left < static_cast<std::size_t>(made)) return fail(E2BIG);
    std::memcpy(*out, bytes, static_cast<std::size_t>(made));
    *out += made;
    *out_left -= static_cast<std::size_t>(made);
    *in += used;
    *in_left -= static_cast<std::size_t>(used);
  }
  return 0;
}
