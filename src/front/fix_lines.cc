#include "front/fix_lines.h"

#include <algorithm>

#include "checks/topic_rules.h"
#include "io/ascii.h"
#include "io/help_syntax.h"
#include "io/line_reader.h"

namespace topicvet {
namespace {

/// The mentions of entries [first_entry, end_entry) and links
/// [first_link, end_link) of the text `a` analyses, in file order.
Mentions MentionListOf(const Analysis& a, std::string_view text,
                       std::size_t first_entry, std::size_t end_entry,
                       std::size_t first_link, std::size_t end_link) {
  Mentions list;
  list.reserve(end_entry - first_entry + end_link - first_link);
  std::size_t e = first_entry;
  std::size_t l = first_link;
  while (e < end_entry || l < end_link) {
    // An .ENTRY line holds no link: lines alone order them.
    if (e < end_entry &&
        (l == end_link ||
         a.entries[e].line < static_cast<Counter>(a.links[l].line))) {
      const EntrySite& site = a.entries[e++];
      auto line = static_cast<std::size_t>(site.line - 1);
      list.push_back(
          {std::string(TopicKey(site.name)),
           LowerAscii(text.substr(a.line_offsets[line], a.line_lengths[line])),
           true, IsCutName(site.name.size())});
    } else {
      std::string_view target = TargetOf(text, a.links[l++]);
      list.push_back({std::string(TopicKey(target)), LowerAscii(target), false,
                      IsCutName(target.size())});
    }
  }
  return list;
}

bool SameMentions(const Mentions& x, const Mentions& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const Mention& m, const Mention& n) {
                      return m.topic == n.topic && m.line == n.line &&
                             m.entry == n.entry && m.cut == n.cut;
                    });
}

/// Entries [first, end) of `a` that stand on line `line` (from 0).
std::pair<std::size_t, std::size_t> EntriesOn(const Analysis& a,
                                              std::size_t line) {
  auto number = static_cast<Counter>(line + 1);
  auto first = std::lower_bound(
      a.entries.begin(), a.entries.end(), number,
      [](const EntrySite& e, Counter n) { return e.line < n; });
  auto end = first;
  while (end != a.entries.end() && end->line == number) ++end;
  return {static_cast<std::size_t>(first - a.entries.begin()),
          static_cast<std::size_t>(end - a.entries.begin())};
}

/// Links [first, end) of `a` that stand on line `line` (from 0).
std::pair<std::size_t, std::size_t> LinksOn(const Analysis& a,
                                            std::size_t line) {
  auto number = static_cast<std::uint32_t>(line + 1);
  auto first = std::lower_bound(
      a.links.begin(), a.links.end(), number,
      [](const LinkSite& l, std::uint32_t n) { return l.line < n; });
  auto end = first;
  while (end != a.links.end() && end->line == number) ++end;
  return {static_cast<std::size_t>(first - a.links.begin()),
          static_cast<std::size_t>(end - a.links.begin())};
}

/// How the entry state reads line `i` of the text `a` analyses.
EntryLine EntryLineOf(const Analysis& a, std::size_t i) {
  return EntryLineOf(a.kinds[i], (a.marks[i] & kBadLinkMark) != 0);
}

}  // namespace

FixLines::FixLines(std::string_view base, const Analysis& a, bool hints)
    : base_(base), a_(a), hints_(hints) {
  std::size_t lines = a.kinds.size();
  state_before_.resize(lines + 1);
  State s;
  std::size_t entry = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    state_before_[i] = s;
    EntryLine kind = EntryLineOf(a, i);
    if (a.kinds[i] == LineKind::kText && (a.marks[i] & kTabMark) != 0) {
      ++tab_lines_;
    }
    if (kind == EntryLine::kEntry)
      s.entry = static_cast<std::uint32_t>(entry++);
    s.open = StepEntryState(s.open, kind).after;
  }
  state_before_[lines] = s;
  rows_ = a.rows.size();
  entries_ = a.entries.size();
  if (hints_) {
    for (std::uint32_t t = 0; t < a.topics.size(); ++t) {
      GroupLookalike(std::string(a.topics.Key(t)));
    }
  }
}

void FixLines::GroupByTopic() {
  // The base's mentions grouped by topic, for the facts of a topic that a
  // trial first touches: made when one first does, since most checks
  // change no mention.
  std::size_t topics = a_.topics.size();
  by_topic_first_.assign(topics + 1, 0);
  for (std::uint32_t t : a_.entry_topics) ++by_topic_first_[t + 1];
  for (std::uint32_t t : a_.link_topics) ++by_topic_first_[t + 1];
  for (std::size_t t = 0; t < topics; ++t) {
    by_topic_first_[t + 1] += by_topic_first_[t];
  }
  by_topic_.resize(a_.entry_topics.size() + a_.link_topics.size());
  std::vector<std::uint32_t> at(by_topic_first_.begin(),
                                by_topic_first_.end() - 1);
  for (std::size_t i = 0; i < a_.entry_topics.size(); ++i) {
    by_topic_[at[a_.entry_topics[i]]++] = static_cast<std::uint32_t>(i);
  }
  for (std::size_t k = 0; k < a_.link_topics.size(); ++k) {
    by_topic_[at[a_.link_topics[k]]++] =
        static_cast<std::uint32_t>(a_.entries.size() + k);
  }
}

std::size_t FixLines::LineOf(std::uint64_t begin, std::uint64_t end) const {
  const std::vector<std::uint64_t>& offsets = a_.line_offsets;
  std::size_t lines = offsets.size();
  auto after = std::upper_bound(offsets.begin(), offsets.end(), begin);
  if (after == offsets.begin()) return lines;
  auto line = static_cast<std::size_t>(after - offsets.begin()) - 1;
  std::uint64_t line_end = line + 1 < lines ? offsets[line + 1] : a_.input_end;
  return begin <= line_end && end <= line_end ? line : lines;
}

std::size_t FixLines::LineOf(std::uint64_t begin, std::uint64_t end,
                             std::size_t guess) const {
  const std::vector<std::uint64_t>& offsets = a_.line_offsets;
  if (guess < offsets.size() && offsets[guess] <= begin) {
    // The line LineOf finds is the last that begins at `begin` or before.
    bool last = guess + 1 == offsets.size() || offsets[guess + 1] > begin;
    if (last) {
      std::uint64_t line_end =
          guess + 1 < offsets.size() ? offsets[guess + 1] : a_.input_end;
      return begin <= line_end && end <= line_end ? guess : offsets.size();
    }
  }
  return LineOf(begin, end);
}

std::string_view FixLines::BytesOf(std::size_t line) const {
  std::uint64_t begin = a_.line_offsets[line];
  std::uint64_t end = line + 1 < a_.line_offsets.size()
                          ? a_.line_offsets[line + 1]
                          : a_.input_end;
  return base_.substr(begin, end - begin);
}

FixLines::Line FixLines::ReadLine(const Analysis& a, std::string_view bytes,
                                  std::size_t i) const {
  Line l;
  l.kind = EntryLineOf(a, i);
  l.tab = a.kinds[i] == LineKind::kText && (a.marks[i] & kTabMark) != 0;
  std::string_view kept = bytes.substr(a.line_offsets[i], a.line_lengths[i]);
  if (l.kind == EntryLine::kBadCommand ||
      (hints_ && l.kind == EntryLine::kEntry)) {
    l.quote = LowerAscii(kept);
  }
  if (hints_) {
    l.misspelt_end = l.kind == EntryLine::kBadCommand && IsMisspeltEnd(kept);
    std::size_t begin = a.line_offsets[i];
    std::size_t raw_end = RawLineEnd(
        bytes.substr(0, std::min<std::size_t>(a.input_end, bytes.size())),
        begin, a.line_lengths[i]);
    std::size_t kept_end = begin + a.line_lengths[i];
    if (raw_end > kept_end) {
      l.cut = true;
      l.cut_quote = LowerAscii(bytes.substr(kept_end, raw_end - kept_end));
    }
  }
  return l;
}

FixLines::Line FixLines::BaseLine(std::size_t line) const {
  Line l = ReadLine(a_, base_, line);
  if (l.kind == EntryLine::kEntry) {
    l.entry = static_cast<std::uint32_t>(EntriesOn(a_, line).first);
  }
  return l;
}

const std::vector<FixLines::Line>& FixLines::LinesOf(
    std::size_t line, std::vector<Line>& base) const {
  auto it = made_.find(line);
  if (it != made_.end()) return it->second->lines;
  base.assign(1, BaseLine(line));
  return base;
}

const Mentions& FixLines::MentionsNow(std::size_t line) {
  auto it = made_.find(line);
  if (it != made_.end()) return it->second->mentions;
  auto [at, fresh] = base_mentions_.try_emplace(line);
  if (fresh) {
    auto [first_entry, end_entry] = EntriesOn(a_, line);
    auto [first_link, end_link] = LinksOn(a_, line);
    at->second =
        MentionListOf(a_, base_, first_entry, end_entry, first_link, end_link);
    NumberTopics(at->second);
  }
  return at->second;
}

FixLines::MadePtr FixLines::Classify(std::size_t line,
                                     const std::string& bytes) {
  auto [kept, fresh] = read_.try_emplace(line);
  if (!fresh && kept->second.first == bytes) return kept->second.second;
  // What a line reads as needs no decision of its own: the trial decides.
  ReadUndecidedInto(read_again_, bytes, reader_);
  const Analysis& r = read_again_;
  auto made = std::make_shared<Made>();
  Made& m = *made;
  std::size_t entry = 0;
  for (std::size_t i = 0; i < r.kinds.size(); ++i) {
    Line l = ReadLine(r, bytes, i);
    if (l.kind == EntryLine::kEntry) {
      names_.push_back(r.entries[entry++].name);
      l.entry =
          static_cast<std::uint32_t>(a_.entries.size() + names_.size() - 1);
    }
    m.lines.push_back(std::move(l));
  }
  m.mentions = MentionListOf(r, bytes, 0, r.entries.size(), 0, r.links.size());
  NumberTopics(m.mentions);
  // Most lines made are text that holds nothing the rules read, one made
  // as another: one reading serves them all.
  MadePtr reading = std::move(made);
  if (m.lines.size() == 1 && m.mentions.empty() && IsPlain(m.lines.front())) {
    if (plain_ == nullptr) plain_ = reading;
    reading = plain_;
  }
  kept->second = {bytes, reading};
  return reading;
}

bool FixLines::IsPlain(const Line& l) {
  return l.kind == EntryLine::kText && !l.tab && l.quote.empty() &&
         !l.misspelt_end && !l.cut && l.cut_quote.empty();
}

const std::string& FixLines::NameOf(std::uint32_t entry) const {
  return entry < a_.entries.size() ? a_.entries[entry].name
                                   : names_[entry - a_.entries.size()];
}

bool FixLines::SameState(const State& x, const State& y) const {
  return x.open == y.open &&
         (x.open != EntryOpen::kEmpty || NameOf(x.entry) == NameOf(y.entry));
}

void FixLines::Step(const std::vector<Line>& lines, State& state, int sign,
                    MessageDelta& delta, std::int64_t& tabs) const {
  for (const Line& l : lines) {
    if (l.tab) tabs += sign;
    if (hints_) {
      if (l.kind == EntryLine::kEntry && state.open != EntryOpen::kOutside) {
        delta[HintIdOf(HintKind::kOpenEntry, l.quote)] += sign;
      }
      if (l.misspelt_end) {
        delta[HintIdOf(HintKind::kMisspeltEnd, l.quote)] += sign;
      }
      if (l.cut) delta[HintIdOf(HintKind::kCutLine, l.cut_quote)] += sign;
    }
    EntryStep step = StepEntryState(state.open, l.kind);
    if (step.says) {
      std::string quote;
      if (step.said == MessageKind::kEmptyEntry) {
        quote = LowerAscii(NameOf(state.entry));
      } else if (step.said == MessageKind::kBadCommand) {
        quote = l.quote;
      }
      delta[IdOf(step.said, std::move(quote))] += sign;
    }
    state.open = step.after;
    if (l.kind == EntryLine::kEntry) state.entry = l.entry;
  }
}

void FixLines::NumberTopics(Mentions& list) const {
  for (Mention& m : list) m.base_topic = a_.topics.Find(m.topic);
}

FixLines::Facts& FixLines::FactsOf(const Mention& m) {
  if (m.base_topic != TopicIds::kNone) return BaseFactsOf(m.base_topic);
  return NewFactsOf(m.topic);
}

FixLines::Facts& FixLines::FactsOf(const std::string& topic) {
  // The base's topics by their numbers; only those that lines made anew
  // name first, by their names.
  std::uint32_t id = a_.topics.Find(topic);
  if (id == TopicIds::kNone) return NewFactsOf(topic);
  return BaseFactsOf(id);
}

FixLines::Facts& FixLines::NewFactsOf(const std::string& topic) {
  auto [it, fresh] = new_facts_.try_emplace(topic);
  if (fresh && hints_) GroupLookalike(topic);
  return it->second;
}

FixLines::Facts& FixLines::BaseFactsOf(std::uint32_t id) {
  if (facts_.empty()) facts_.resize(a_.topics.size());
  if (facts_[id] != nullptr) return *facts_[id];
  facts_[id] = std::make_unique<Facts>();
  Facts& f = *facts_[id];
  // A topic no trial has touched has its base mentions, none of them on a
  // line made anew: that line's trial touched the topics it mentioned.
  if (by_topic_first_.empty()) GroupByTopic();
  for (std::uint32_t k = by_topic_first_[id]; k < by_topic_first_[id + 1];
       ++k) {
    std::uint32_t m = by_topic_[k];
    if (m < a_.entries.size()) {
      const EntrySite& e = a_.entries[m];
      auto line = static_cast<std::size_t>(e.line - 1);
      f.mentions.emplace(std::pair{line, std::size_t{0}},
                         IsCutName(e.name.size()));
      f.definitions.emplace(std::pair{line, std::size_t{0}},
                            LowerAscii(base_.substr(a_.line_offsets[line],
                                                    a_.line_lengths[line])));
    } else {
      std::size_t link = m - a_.entries.size();
      const LinkSite& l = a_.links[link];
      std::size_t line = l.line - 1;
      std::size_t first = LinksOn(a_, line).first;
      f.mentions.emplace(std::pair{line, link - first},
                         IsCutName(l.target_end - l.target_begin));
      if (hints_) {
        f.targets.emplace(std::pair{line, link - first},
                          LowerAscii(TargetOf(base_, l)));
      }
    }
  }
  return f;
}

void FixLines::Put(std::size_t line, const Mentions& list, int sign) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Mention& m = list[i];
    Facts& f = FactsOf(m);
    std::pair<std::size_t, std::size_t> at{line, i};
    if (sign > 0) {
      if (f.mentions.empty()) ++rows_;
      f.mentions.emplace(at, m.cut);
      if (m.entry) {
        f.definitions.emplace(at, m.line);
        ++entries_;
      } else if (hints_) {
        f.targets.emplace(at, m.line);
      }
    } else {
      f.mentions.erase(at);
      if (f.mentions.empty()) --rows_;
      if (m.entry) {
        f.definitions.erase(at);
        --entries_;
      } else {
        f.targets.erase(at);
      }
    }
  }
}

void FixLines::Say(const std::vector<const Mentions*>& lists, int sign,
                   MessageDelta& delta) {
  const std::uint64_t telling = ++says_;
  for (const Mentions* list : lists) {
    for (const Mention& m : *list) {
      Facts& f = FactsOf(m);
      if (f.told == telling) continue;
      f.told = telling;
      if (f.mentions.empty()) continue;
      // The row the topic table would hold at the input's end, from its
      // mentions in line order: the first makes it, each one after it
      // steps it.
      std::string key = LowerAscii(m.topic);
      bool defined = !f.definitions.empty();
      bool used = f.definitions.size() != f.mentions.size();
      if (SaysUndefinedEntry(defined)) {
        delta[IdOf(MessageKind::kUndefinedEntry, key)] += sign;
      }
      if (SaysNeverUsed(used)) {
        delta[IdOf(MessageKind::kNeverUsed, key)] += sign;
      }
      // The row keeps the first mention's name, cut or not.
      if (f.mentions.begin()->second) {
        delta[IdOf(MessageKind::kTooLongName, key)] += sign;
      }
      // Every definition after the first finds the row defined.
      if (defined && StepLaterMention(true, true).says) {
        for (auto d = std::next(f.definitions.begin());
             d != f.definitions.end(); ++d) {
          delta[IdOf(MessageKind::kDoublyDefined, d->second)] += sign;
        }
      }
    }
  }
  if (SaysUndefinedEntries(entries_, rows_)) {
    delta[IdOf(MessageKind::kUndefinedEntries, "")] += sign;
  }
  if (hints_) {
    SayLookalikes(HintKind::kTargetCase, lists, sign, delta);
    SayLookalikes(HintKind::kTrailingBlank, lists, sign, delta);
  }
}

std::string FixLines::LookalikeKey(HintKind kind, std::string_view topic) {
  return kind == HintKind::kTargetCase
             ? LowerAscii(topic)
             : std::string(SplitTrailingBlanks(topic).first);
}

void FixLines::GroupLookalike(const std::string& topic) {
  case_groups_[LookalikeKey(HintKind::kTargetCase, topic)].push_back(topic);
  blank_groups_[LookalikeKey(HintKind::kTrailingBlank, topic)].push_back(topic);
}

void FixLines::SayLookalikes(HintKind kind,
                             const std::vector<const Mentions*>& lists,
                             int sign, MessageDelta& delta) {
  // A link to no topic, where a topic that looks like it is defined: each
  // link of each undefined topic of a group that holds a defined one.
  const KeyedMap<std::vector<std::string>>& groups_of =
      kind == HintKind::kTargetCase ? case_groups_ : blank_groups_;
  KeyedSet groups;
  for (const Mentions* list : lists) {
    for (const Mention& m : *list) {
      std::string group = LookalikeKey(kind, m.topic);
      if (!groups.insert(group).second) continue;
      auto grouped = groups_of.find(group);
      if (grouped == groups_of.end()) continue;
      // A copy: looking a topic's facts up may group a new one.
      std::vector<std::string> topics = grouped->second;
      bool defined = false;
      for (const std::string& t : topics) {
        defined = defined || !FactsOf(t).definitions.empty();
      }
      if (!defined) continue;
      for (const std::string& t : topics) {
        const Facts& f = FactsOf(t);
        if (!f.definitions.empty()) continue;
        for (const auto& [at, target] : f.targets) {
          delta[HintIdOf(kind, target)] += sign;
        }
      }
    }
  }
}

void FixLines::Try(
    const std::vector<std::pair<std::size_t, const std::string*>>& made,
    MessageDelta& delta) {
  trial_.clear();
  trial_states_.clear();
  trial_old_.clear();
  for (const auto& [line, bytes] : made) {
    trial_.emplace_back(line, Classify(line, *bytes));
  }
  // The entry state's messages: each run of lines made anew and the lines
  // after it, until the state is as it was.
  std::int64_t tabs = 0;
  const std::size_t lines = a_.kinds.size();
  std::vector<Line> base_line;
  for (auto it = trial_.begin(); it != trial_.end();) {
    std::size_t j = it->first;
    State now = state_before_[j];
    for (;; ++j) {
      const std::vector<Line>& before = LinesOf(j, base_line);
      const std::vector<Line>* after = &before;
      if (it != trial_.end() && it->first == j) {
        after = &it->second->lines;
        ++it;
      }
      State was = state_before_[j];
      Step(before, was, -1, delta, tabs);
      Step(*after, now, 1, delta, tabs);
      trial_states_.emplace_back(j + 1, now);
      if (j + 1 == lines) {
        if (EndsInsideAnEntry(was.open) != EndsInsideAnEntry(now.open)) {
          delta[IdOf(MessageKind::kMissingEnd, "")] +=
              EndsInsideAnEntry(now.open) ? 1 : -1;
        }
        break;
      }
      bool made_next = it != trial_.end() && it->first == j + 1;
      if (!made_next && SameState(now, state_before_[j + 1])) break;
    }
  }
  trial_tab_lines_ =
      static_cast<std::size_t>(static_cast<std::int64_t>(tab_lines_) + tabs);
  if ((tab_lines_ > 0) != (trial_tab_lines_ > 0)) {
    delta[IdOf(MessageKind::kTabs, "")] += trial_tab_lines_ > 0 ? 1 : -1;
  }
  // The topic table's, on the topics of the mentions that change.
  std::vector<const Mentions*> named;
  for (auto& [line, m] : trial_) {
    const Mentions& now = MentionsNow(line);
    trial_old_.push_back(&now);
    if (!SameMentions(now, m->mentions)) {
      named.push_back(&now);
      named.push_back(&m->mentions);
    }
  }
  if (named.empty()) return;
  Say(named, -1, delta);
  std::size_t k = 0;
  for (auto& [line, m] : trial_) {
    if (!SameMentions(*trial_old_[k], m->mentions)) {
      Put(line, *trial_old_[k], -1);
      Put(line, m->mentions, 1);
    }
    ++k;
  }
  Say(named, 1, delta);
}

void FixLines::Take() {
  for (const auto& [at, state] : trial_states_) state_before_[at] = state;
  for (auto& [line, m] : trial_) made_[line] = m;
  tab_lines_ = trial_tab_lines_;
  trial_.clear();
  trial_states_.clear();
  trial_old_.clear();
}

void FixLines::Drop() {
  std::size_t k = 0;
  for (auto& [line, m] : trial_) {
    if (!SameMentions(*trial_old_[k], m->mentions)) {
      Put(line, m->mentions, -1);
      Put(line, *trial_old_[k], 1);
    }
    ++k;
  }
  trial_.clear();
  trial_states_.clear();
  trial_old_.clear();
}

}  // namespace topicvet
