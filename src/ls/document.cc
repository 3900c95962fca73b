/*
 * Turns the bytes of a help document into the Analysis that the server's diagnostics are placed
 * with. Analyze goes through the bytes twice: CheckInMemory gives the messages, then a LineReader
 * over the same bytes gives the line offsets, entries and links. TopicKey and LowerCase make the
 * keys of the two lookup tables, which are filled last, from the gathered entries.
 */
#include "ls/document.h"

#include "checks/links.h"
#include "io/line_reader.h"
#include "run/memory_run.h"

namespace topicvet {

// The result is a view into `name`, so it must not outlive those bytes.
std::string_view TopicKey(std::string_view name) {
  return name.substr(0, name.size() < TopicNameMax ? name.size() : TopicNameMax);
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Analysis Analyze(std::string_view bytes, std::string_view file_name) {
  Analysis a;
  MemoryRunOptions quiet;
  quiet.keep_outputs = false;
  a.messages = CheckInMemory(bytes, file_name, quiet).messages;
  Io io;
  LineReader r;
  AttachInputMemory(r, bytes, file_name, kInBlockSize);
  Line line;
  LineRun run;
  Counter number = 0;
  while (NextLines(io, r, {}, run, line) != Handed::kEnd) {
    ++number;
    // Each line adds one element to each of these three lists, so line n stands at index n - 1 in
    // all of them.
    a.line_offsets.push_back(line.offset);
    a.line_lengths.push_back(static_cast<std::uint8_t>(line.text.size()));
    a.bad_link.push_back(0);
    std::string_view text = line.text;
    if (!text.empty() && text[0] == '.') {
      if (text != ".END" && text.starts_with(".ENTRY")) {
        // In ".ENTRY A" the name begins at offset 7, past the six characters of the command and
        // one separator. A bare ".ENTRY" gives an empty name placed at the end of the line.
        std::uint64_t begin = line.offset + (text.size() > 7 ? 7 : text.size());
        a.entries.push_back({number, begin, line.offset + text.size(),
                             std::string(text.size() > 7 ? text.substr(7)
                                                         : std::string_view{})});
      }
      continue;
    }
    if (!line.has_tilde) continue;
    LinkWalk walk(text, line.tildes);
    for (;;) {
      LinkPiece p = NextLinkPiece(walk);
      if (p.kind == LinkPieceKind::kEnd) break;
      if (p.kind == LinkPieceKind::kBadLink) {
        a.bad_link.back() = line.offset + p.text_end + 1;
        break;
      }
      if (p.kind != LinkPieceKind::kLink) continue;
      auto at = [&line](std::size_t offset) {
        return static_cast<std::uint32_t>(line.offset + offset);
      };
      a.links.push_back({static_cast<std::uint32_t>(number),
                         at(p.visible_begin), at(p.visible_end),
                         at(p.target_begin), at(p.target_end)});
    }
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    std::string key(TopicKey(a.entries[i].name));
    a.by_lower_case.emplace(LowerCase(key), key);
    // The key is moved from here, so the line above, which copies it, has to come first.
    a.definitions.emplace(std::move(key), i);
  }
  return a;
}

}  // namespace topicvet
