/*
 * Converts text between a named encoding and UTF-8 through iconv, and judges whether an encoding
 * can serve for help sources. Names for UTF-8 itself are handled without iconv. Input that cannot
 * be converted does not stop the work: decoding puts in a replacement or reports the offset, and
 * encoding writes '?' and notes where. Each iconv descriptor is opened and closed within one call,
 * so no shift state passes from one call to the next.
 */
#include "front/encoding.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "front/utf8.h"

namespace topicvet {
namespace {

/// iconv_open's failure, (iconv_t) -1, compared without making a pointer
/// out of an integer.
bool Failed(iconv_t cd) { return reinterpret_cast<std::intptr_t>(cd) == -1; }

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsUtf8Name(const std::string& encoding) {
  return strcasecmp(encoding.c_str(), "utf-8") == 0 ||
         strcasecmp(encoding.c_str(), "utf8") == 0;
}

std::string ValidUtf8(std::string_view bytes) {
  // Most texts shown are valid already, and most of those are ASCII.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  // A length of zero means that no valid character begins here. Only that byte is replaced and the
  // next is tried afresh, so "a", 0xFF, "b" becomes five bytes, three of them the replacement.
  for (std::size_t i = 0; i < n;) {
    std::size_t len = Utf8Length(p + i, n - i);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(bytes.data() + i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace

bool KnownEncoding(const std::string& encoding) {
  if (IsUtf8Name(encoding)) return true;
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (Failed(cd)) return false;
  iconv_close(cd);
  return true;
}

std::string EncodingProblem(const std::string& encoding) {
  if (encoding.empty()) return "an encoding must be named";
  if (IsUtf8Name(encoding)) return "";
  if (!KnownEncoding(encoding)) return "unknown encoding '" + encoding + "'";
  std::string ascii;
  // NUL is among the 128, so the result is compared by its length and not as a C string. UTF-16 is
  // refused here, since it does not keep an ASCII character as one byte.
  for (int c = 0; c < 128; ++c) ascii += static_cast<char>(c);
  // Both ways: what the checker reads, and what the editor server writes.
  for (auto [to, from] : {std::pair{"UTF-8", encoding.c_str()},
                          std::pair{encoding.c_str(), "UTF-8"}}) {
    iconv_t cd = iconv_open(to, from);
    if (Failed(cd)) return "unknown encoding '" + encoding + "'";
    std::string in = ascii;
    char* from_bytes = in.data();
    std::size_t left = in.size();
    char out[1024];
    char* to_bytes = out;
    std::size_t room = sizeof out;
    std::size_t done = iconv(cd, &from_bytes, &left, &to_bytes, &room);
    if (done != static_cast<std::size_t>(-1)) {
      // Flush a stateful encoding's closing bytes.
      done = iconv(cd, nullptr, nullptr, &to_bytes, &room);
    }
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || left != 0 ||
        std::string_view(out, static_cast<std::size_t>(to_bytes - out)) !=
            ascii) {
      return "encoding '" + encoding +
             "' does not write ASCII as ASCII, which a help source needs";
    }
  }
  return "";
}

/// Decodes `bytes` from the encoding `cd` opens into UTF-8, handing each
/// piece to `piece` and the offset of each byte the encoding lacks to
/// `invalid`, which is then skipped.
template <typename Piece, typename Invalid>
void DecodeBytes(iconv_t cd, std::string_view bytes, Piece piece,
                 Invalid invalid) {
  std::string in(bytes);
  char* from = in.data();
  std::size_t left = in.size();
  char buffer[1024];
  while (left > 0) {
    char* to = buffer;
    std::size_t room = sizeof buffer;
    std::size_t done = iconv(cd, &from, &left, &to, &room);
    // Handed over before the error is looked at, so that good text ahead of a bad byte comes out
    // before its replacement. A full buffer (E2BIG) only means another round from where iconv
    // stopped.
    piece(std::string_view(buffer, static_cast<std::size_t>(to - buffer)));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A byte the encoding does not have, or a sequence it leaves open.
      invalid(static_cast<std::uint64_t>(from - in.data()));
      // Passing over one byte makes sure that the loop ends, even on a sequence cut short by the
      // end of the input. The reset below then drops any shift state left from before the bad
      // byte.
      ++from;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

std::string ToUtf8(const Decoder& d, std::string_view bytes) {
  if (IsUtf8Name(d.encoding)) return ValidUtf8(bytes);
  iconv_t cd = iconv_open("UTF-8", d.encoding.c_str());
  if (Failed(cd)) return ValidUtf8(bytes);
  std::string out;
  DecodeBytes(
      cd, bytes, [&out](std::string_view piece) { out += piece; },
      [&out](std::uint64_t) { out += kReplacement; });
  iconv_close(cd);
  // The result is checked once more, so what is returned passes IsValidUtf8 whatever iconv wrote.
  return ValidUtf8(out);
}

std::vector<std::uint64_t> InvalidByteOffsets(const Decoder& d,
                                              std::string_view bytes) {
  std::vector<std::uint64_t> offsets;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (IsUtf8Name(d.encoding)) {
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t len = Utf8Length(p + i, bytes.size() - i);
      if (len == 0) {
        offsets.push_back(i);
        len = 1;
      }
      i += len;
    }
    return offsets;
  }
  iconv_t cd = iconv_open("UTF-8", d.encoding.c_str());
  // An encoding that cannot be opened gives an empty list, the same answer as text without bad
  // bytes; KnownEncoding tells the two apart.
  if (Failed(cd)) return offsets;
  DecodeBytes(
      cd, bytes, [](std::string_view) {},
      [&offsets](std::uint64_t at) { offsets.push_back(at); });
  iconv_close(cd);
  return offsets;
}

EncodedText FromUtf8(const Decoder& d, std::string_view utf8) {
  EncodedText out;
  if (IsUtf8Name(d.encoding)) {
    out.same_as_text = true;
    return out;
  }
  iconv_t cd = iconv_open(d.encoding.c_str(), "UTF-8");
  if (Failed(cd)) {
    out.bytes = utf8;
    return out;
  }
  // The two maps lead both ways and have one slot more for the end. In Latin-1, an e-acute and a
  // tilde are 3 bytes of UTF-8 and 2 encoded, so byte_offset is {0, 0, 1, 2} and utf8_offset {0,
  // 2, 3}.
  out.byte_offset.resize(utf8.size() + 1);
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len = Utf8Length(p + i, utf8.size() - i);
    // A stray byte is tried alone, fails to convert and becomes '?' like a character the encoding
    // lacks.
    if (len == 0) len = 1;
    auto at = static_cast<std::uint32_t>(out.bytes.size());
    for (std::size_t k = 0; k < len; ++k) out.byte_offset[i + k] = at;
    std::string piece(utf8.substr(i, len));
    char* from = piece.data();
    std::size_t left = piece.size();
    char buffer[16];
    char* to = buffer;
    std::size_t room = sizeof buffer;
    if (iconv(cd, &from, &left, &to, &room) == static_cast<std::size_t>(-1)) {
      // A character the encoding lacks: checked as '?', and told.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out.substituted.push_back(static_cast<std::uint32_t>(i));
      out.bytes += '?';
    } else {
      out.bytes.append(buffer, static_cast<std::size_t>(to - buffer));
    }
    // Fills in only the bytes just added, so each byte of a character that encodes to several
    // points back to where that character begins.
    out.utf8_offset.resize(out.bytes.size(), static_cast<std::uint32_t>(i));
    i += len;
  }
  out.byte_offset[utf8.size()] = static_cast<std::uint32_t>(out.bytes.size());
  out.utf8_offset.push_back(static_cast<std::uint32_t>(utf8.size()));
  iconv_close(cd);
  return out;
}

}  // namespace topicvet
