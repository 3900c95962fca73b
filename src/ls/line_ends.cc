#include "ls/line_ends.h"

#include <cstdint>
#include <vector>

#include "io/help_syntax.h"
#include "io/system.h"

namespace topicvet {
namespace {

/// Past this, a file that has shown no CR LF is taken to have none: the
/// look at the disk stays bounded whatever the file.
constexpr std::size_t kMostBytesRead = std::size_t{64} << 20;

}  // namespace

DiskLineEnds ReadDiskLineEnds(const std::string& path) {
  // Non-blocking, so that a FIFO under the name cannot hold the server.
  Io io;
  int fd =
      SysOpen(io, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return DiskLineEnds::kNoFile;
  SysStatus st;
  if (SysFstat(io, fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SysClose(io, fd);
    return DiskLineEnds::kNoFile;
  }
  DiskLineEnds found = DiskLineEnds::kNoCrLf;
  char buffer[65536];
  bool cr_before = false;
  for (std::size_t total = 0; total < kMostBytesRead;) {
    ssize_t got = SysRead(io, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
    for (ssize_t i = 0; i < got; ++i) {
      if (cr_before && buffer[i] == kLf) {
        found = DiskLineEnds::kCrLf;
        break;
      }
      cr_before = buffer[i] == kCr;
    }
    if (found == DiskLineEnds::kCrLf) break;
  }
  SysClose(io, fd);
  return found;
}

EncodedText DosBytes(const Decoder& d, std::string_view text) {
  std::string dos;
  std::vector<std::uint32_t> dos_to_text;
  std::vector<std::uint32_t> text_to_dos(text.size() + 1);
  dos.reserve(text.size() + text.size() / 16);
  dos_to_text.reserve(dos.capacity() + 1);
  for (std::size_t j = 0; j < text.size(); ++j) {
    text_to_dos[j] = static_cast<std::uint32_t>(dos.size());
    if (text[j] == kLf) {
      dos += kCr;
      dos_to_text.push_back(static_cast<std::uint32_t>(j));
    }
    dos += text[j];
    dos_to_text.push_back(static_cast<std::uint32_t>(j));
  }
  text_to_dos[text.size()] = static_cast<std::uint32_t>(dos.size());
  dos_to_text.push_back(static_cast<std::uint32_t>(text.size()));

  EncodedText e = FromUtf8(d, dos);
  // UTF-8, or an encoding that could not be opened and leaves the text as
  // it is: the DOS text's own maps are the whole story.
  if (e.same_as_text || e.utf8_offset.empty()) {
    e.same_as_text = false;
    e.bytes = std::move(dos);
    e.utf8_offset = std::move(dos_to_text);
    e.byte_offset = std::move(text_to_dos);
    return e;
  }
  // The encoding's maps count in the DOS text: carry them to the buffer's.
  for (std::uint32_t& at : e.utf8_offset) at = dos_to_text[at];
  for (std::size_t j = 0; j <= text.size(); ++j) {
    text_to_dos[j] = e.byte_offset[text_to_dos[j]];
  }
  e.byte_offset = std::move(text_to_dos);
  for (std::uint32_t& at : e.substituted) at = dos_to_text[at];
  return e;
}

}  // namespace topicvet
