#include "front/document.h"

#include "io/help_syntax.h"
#include "io/line_reader.h"
#include "run/memory_run.h"

namespace topicvet {

std::string_view TopicKey(std::string_view name) {
  return name.substr(0,
                     name.size() < TopicNameMax ? name.size() : TopicNameMax);
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const EntrySite* DefinitionOf(const Analysis& a, std::string_view key) {
  auto it = a.definitions.find(std::string(key));
  return it == a.definitions.end() ? nullptr : &a.entries[it->second];
}

LineKind KindOf(std::string_view kept) {
  if (!IsCommandLine(kept)) return LineKind::kText;
  switch (CommandOf(kept)) {
    case CommandKind::kEnd:
      return LineKind::kEnd;
    case CommandKind::kEntry:
      return LineKind::kEntry;
    case CommandKind::kBad:
      break;
  }
  return LineKind::kBadCommand;
}

TopicHere TopicAt(const Analysis& a, std::string_view bytes,
                  std::uint64_t offset) {
  for (const EntrySite& e : a.entries) {
    std::uint64_t line_begin =
        a.line_offsets[static_cast<std::size_t>(e.line - 1)];
    if (offset >= line_begin && offset <= e.end) {
      return {true, std::string(TopicKey(e.name)), e.begin, e.end};
    }
  }
  for (const LinkSite& l : a.links) {
    if (offset >= l.open() && offset <= l.target_end) {
      return {true, std::string(TopicKey(TargetOf(bytes, l))), l.target_begin,
              l.target_end};
    }
  }
  return {};
}

Analysis Analyze(std::string_view bytes, std::string_view file_name,
                 RunTopics* topics) {
  Analysis a;
  MemoryRunOptions quiet;
  quiet.keep_outputs = false;
  quiet.graph = topics != nullptr;
  MemoryRun checked = CheckInMemory(bytes, file_name, quiet);
  a.messages = std::move(checked.messages);
  if (topics != nullptr) {
    topics->names = std::move(checked.topics);
    topics->graph = std::move(checked.graph);
  }
  Io io;
  LineReader r;
  AttachInputMemory(r, bytes, file_name, kInBlockSize);
  Line line;
  LineRun run;
  Counter number = 0;
  EntryState state;
  while (NextLines(io, r, {}, run, line) != Handed::kEnd) {
    ++number;
    a.line_offsets.push_back(line.offset);
    a.line_lengths.push_back(static_cast<std::uint8_t>(line.text.size()));
    a.bad_link.push_back(0);
    a.open_before.push_back(state.open);
    std::string_view text = line.text;
    LineKind kind = KindOf(text);
    a.kinds.push_back(kind);
    if (kind == LineKind::kEntry) {
      a.entries.push_back({number, line.offset + EntryNameOffset(text),
                           line.offset + text.size(),
                           std::string(EntryNameOf(text))});
    }
    if (kind == LineKind::kText && line.has_tilde) {
      LinkWalk walk(text, line.tildes);
      while (!walk.done) {
        LinkPiece p = NextLinkPiece(walk);
        if (p.kind == LinkPieceKind::kBadLink) {
          a.bad_link.back() = line.offset + p.text_end + 1;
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
    state.Apply(kind, a.bad_link.back() != 0);
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    std::string key(TopicKey(a.entries[i].name));
    a.by_lower_case.emplace(LowerCase(key), key);
    a.definitions.emplace(std::move(key), i);
  }
  return a;
}

}  // namespace topicvet
