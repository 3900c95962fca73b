#include "checks/topic_table.h"

#include <bit>
#include <cstring>

#include "state/report.h"

namespace topicvet {
namespace {

constexpr std::size_t kInitialIndexSize = 2048;

std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::uint64_t Load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

/// The stored form of `name`, built in registers: loads that overlap cover
/// every length of a size class without a loop, and reading only inside the
/// name keeps them safe.
inline TopicName MakeName(std::string_view name) {
  std::size_t len = name.size() < TopicNameMax ? name.size() : TopicNameMax;
  const char* p = name.data();
  TopicName n;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t a = 0, b = 0;
    if (len >= 8) {
      a = Load8(p);
      if (len > 8) b = Load8(p + len - 8) >> (8 * (16 - len));
    } else if (len >= 4) {
      a = Load4(p) | Load4(p + len - 4) << (8 * (len - 4));
    } else if (len > 0) {
      a = static_cast<unsigned char>(p[0]) |
          std::uint64_t{static_cast<unsigned char>(p[len / 2])}
              << (8 * (len / 2)) |
          std::uint64_t{static_cast<unsigned char>(p[len - 1])}
              << (8 * (len - 1));
    }
    n.words[0] = a;
    n.words[1] = b | std::uint64_t{len} << 56;
  } else {
    char* bytes = reinterpret_cast<char*>(n.words);
    for (std::size_t i = 0; i < len; ++i) bytes[i] = p[i];
    bytes[TopicNameMax] = static_cast<char>(len);
  }
  return n;
}

bool SameName(const TopicName& x, const TopicName& y) {
  return ((x.words[0] ^ y.words[0]) | (x.words[1] ^ y.words[1])) == 0;
}

std::size_t Hash(const TopicName& n) {
  std::uint64_t h =
      n.words[0] * 0x9E3779B97F4A7C15ull ^ n.words[1] * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

/// The index slot that holds `name`, or the empty slot where it belongs.
inline std::size_t Slot(const TopicTable& t, const TopicName& name) {
  std::size_t mask = t.Index.size() - 1;
  for (std::size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
    const TopicTable::Slot& slot = t.Index[i];
    if (slot.row_plus_one == 0 || SameName(slot.name, name)) return i;
  }
}

void GrowIndex(TopicTable& t) {
  t.Index.assign(t.Index.size() * 2, TopicTable::Slot{});
  for (std::size_t row = 0; row < t.TopicNames.size(); ++row) {
    const TopicName& name = t.TopicNames[row];
    t.Index[Slot(t, name)] = {name, static_cast<std::uint32_t>(row + 1)};
  }
}

}  // namespace

void ResetTopicTable(TopicTable& t) {
  t.TopicNames.clear();
  t.TopicDefined.clear();
  t.TopicUsed.clear();
  t.TopicFirstLine.clear();
  t.TopicNames.reserve(MaxTopics);
  t.TopicDefined.reserve(MaxTopics);
  t.TopicUsed.reserve(MaxTopics);
  t.TopicFirstLine.reserve(MaxTopics);
  t.TopicCount = 0;
  t.Index.assign(kInitialIndexSize, TopicTable::Slot{});
}

std::int64_t FindTopic(const TopicTable& t, std::string_view name) {
  if (t.Index.empty()) return -1;
  std::uint32_t entry = t.Index[Slot(t, MakeName(name))].row_plus_one;
  return static_cast<std::int64_t>(entry) - 1;
}

void AddTopic(RunState& rs, std::string_view name, bool defining) {
  TopicTable& t = rs.Topics;
  TopicName short_name = MakeName(name);
  std::size_t slot = Slot(t, short_name);
  if (std::uint32_t entry = t.Index[slot].row_plus_one; entry != 0) {
    std::size_t row = entry - 1;
    if (defining && t.TopicDefined[row]) {
      std::string_view line = rs.CurrentLine.text;
      WriteLocated(rs, MessageKind::kDoublyDefined, rs.LineNumber,
                   {"Entry \"", line, "\" doubly defined"}, line);
    }
    if (defining)
      t.TopicDefined[row] = true;
    else
      t.TopicUsed[row] = true;
    return;
  }

  t.TopicNames.push_back(short_name);
  t.TopicDefined.push_back(defining);
  t.TopicUsed.push_back(!defining);
  t.TopicFirstLine.push_back(rs.LineNumber);
  t.TopicCount = static_cast<Counter>(t.TopicNames.size());
  t.Index[slot] = {short_name, static_cast<std::uint32_t>(t.TopicNames.size())};
  // Keep the index at most half full, so that probes stay short.
  if (t.TopicNames.size() * 2 > t.Index.size()) GrowIndex(t);

  if (name.size() > TopicNameMax) {
    WriteUnlocated(rs, MessageKind::kTooLongName,
                   {"Error: topic has too long a name (", short_name.view(), ")"},
                   short_name.view());
  }
}

}  // namespace topicvet
