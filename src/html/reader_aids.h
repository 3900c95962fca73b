#ifndef TOPICVET_HTML_READER_AIDS_H_
#define TOPICVET_HTML_READER_AIDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/keyed_hash.h"

namespace topicvet {

/// Appends `utf8` (valid UTF-8) to `out` as a string of a script, in double
/// quotes: a quote and a backslash escaped, and every control character,
/// '<' and '>' (so that no "</script>" can end an element around it),
/// U+2028 and U+2029 (line ends to a script) as \u escapes.
void AppendScriptString(std::string& out, std::string_view utf8);

/// The words of `utf8` as the search takes them: each longest run of ASCII
/// letters and digits and of characters past ASCII, with its ASCII letters
/// in lower case; the others as written.
std::vector<std::string> SearchWords(std::string_view utf8);

/// What the pages' contents list and their search read, gathered as the
/// entries are rendered, in file order: each entry's address and title,
/// the first line of its text, and the words of its title and text.
class ReaderAids {
 public:
  /// Starts the entry whose page is `href`, titled `title` (UTF-8).
  void BeginEntry(std::string href, std::string title);
  /// A line of the entry's text as the page shows it (UTF-8).
  void AddLine(std::string_view utf8);

  /// contents.js: `topicvetContents`, the entries as [address, title].
  std::string ContentsScript() const;
  /// search.js: `topicvetSearch`, each entry's first line of text, and the
  /// words in the order of their bytes with the entries they are in (by
  /// number in file order, each given as its step from the one before).
  std::string SearchScript() const;
  /// The bytes of text the entries hold, for the index's measure.
  std::size_t TextBytes() const { return text_bytes_; }

 private:
  void AddWords(std::string_view utf8);

  struct Entry {
    std::string href;
    std::string title;
    std::string first_line;
  };
  std::vector<Entry> entries_;
  /// By word: the entries it is in, each once, in file order.
  KeyedMap<std::vector<std::uint32_t>> pages_of_;
  /// The words met last, by a cheap hash, and their entries in
  /// `pages_of_` (whose values stay where they are): most of a text's
  /// words are a few words met again.
  struct Recent {
    std::string word;
    std::uint32_t hash = 0;
    std::vector<std::uint32_t>* pages = nullptr;
  };
  static constexpr std::size_t kRecentWords = 4096;
  std::vector<Recent> recent_;
  std::string word_;
  std::size_t text_bytes_ = 0;
};

}  // namespace topicvet

#endif  // TOPICVET_HTML_READER_AIDS_H_
