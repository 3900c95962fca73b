#ifndef TOPICVET_TESTS_SUPPORT_HTML_CHECK_H_
#define TOPICVET_TESTS_SUPPORT_HTML_CHECK_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "html/site.h"

namespace topicvet {

/// What is wrong with `html` as the exporter writes it, or nothing: every
/// element closed in order (but the void ones and self-closed SVG), every
/// attribute value quoted, no '<', '>' or '&' in text or a value but as
/// markup and references, and every byte valid UTF-8 with no control
/// character but TAB and LF.
std::string HtmlProblem(std::string_view html);

/// The values of every href and xlink:href attribute, in order.
std::vector<std::string> HrefsOf(std::string_view html);

/// The values of every id attribute.
std::vector<std::string> IdsOf(std::string_view html);

/// The text between each <pre class="text"> and its </pre>, in order,
/// with every tag inside taken out (references stay as they are).
std::vector<std::string> PreTexts(std::string_view html);

/// An export's files in memory, by name; a sink that can be told to fail
/// at its n-th call.
class MemorySite : public SiteSink {
 public:
  bool Begin(std::string_view name, std::string& error) override;
  bool Write(std::string_view bytes, std::string& error) override;
  bool End(std::string& error) override;

  std::map<std::string, std::string> files;
  /// Begin calls, in order.
  std::vector<std::string> begun;
  /// Calls left before one fails; -1: none fails.
  int fail_after = -1;

 private:
  bool Counted(std::string& error);
  std::string name_;
  std::string bytes_;
};

}  // namespace topicvet

#endif  // TOPICVET_TESTS_SUPPORT_HTML_CHECK_H_
