#ifndef TOPICVET_LS_PREVIEW_H_
#define TOPICVET_LS_PREVIEW_H_

#include <map>
#include <string>
#include <string_view>

#include "io/system.h"
#include "ls/workspace.h"

namespace topicvet {

// "Preview this topic": topicvet-html --serve for the document's file,
// started once and owned by the server, and the page of the entry under
// the cursor opened in the client's browser.

inline constexpr std::string_view kPreviewTopic = "topicvet.previewTopic";

/// Starts previews of help sources; a test's stand-in replaces the one
/// that runs topicvet-html.
class PreviewStarter {
 public:
  virtual ~PreviewStarter() = default;
  /// The address of the preview of the file `path`, started when it is not
  /// running yet. False, with the reason in `error`, when it cannot start.
  virtual bool AddressOf(const std::string& path, std::string& address,
                         std::string& error) = 0;
};

/// Runs `command --serve PATH` once a file, as children that end with the
/// server: each is told to end when this is destroyed, and when the server
/// dies before it can.
class ChildPreviews : public PreviewStarter {
 public:
  /// `command`: topicvet-html's path, or its name to find on PATH.
  explicit ChildPreviews(std::string command) : command_(std::move(command)) {}
  ChildPreviews(const ChildPreviews&) = delete;
  ChildPreviews& operator=(const ChildPreviews&) = delete;
  ~ChildPreviews() override;

  bool AddressOf(const std::string& path, std::string& address,
                 std::string& error) override;

 private:
  struct Child {
    SysChild process;
    std::string address;
  };
  std::string command_;
  std::map<std::string, Child> children_;
};

/// topicvet-html beside the running server when it is there, else the name
/// to find on PATH.
std::string DefaultHtmlCommand();

/// workspace/executeCommand with kPreviewTopic: arguments a document and a
/// position. Asks the client to show the page of the entry at the position
/// (window/showDocument, in an external browser), and answers with its
/// address.
void PreviewTopic(ServerState& s, const json& id, const json& params);

/// The page of the site's folder for the entry of `a` at byte `offset`:
/// the index before the first entry.
std::string PageAt(const Analysis& a, std::uint64_t offset);

}  // namespace topicvet

#endif  // TOPICVET_LS_PREVIEW_H_
