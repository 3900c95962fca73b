#ifndef TOPICVET_CI_FIX_FILES_H_
#define TOPICVET_CI_FIX_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/system.h"

namespace topicvet {

// topicvet-ci --fix and --diff: help sources rewritten in place with their
// fixes, all of them or none, and the fixes shown as a unified diff.

/// One help source and its fixed bytes.
struct FileFix {
  std::string path;
  std::string original;
  std::string fixed;
  /// The file as it was read, to see that nothing replaced it since.
  SysStatus read_as = {};
};

/// Reads the help source `path` whole into `fix.original`. False, with the
/// reason in `error`, when it cannot be read, or cannot be replaced safely
/// by a rename: a symbolic link (which a rename would replace by a file), a
/// file with several hard links (which would part from the others), or
/// anything but a regular file. Without `replacing`, as for a diff, any
/// file that can be read is read.
bool ReadForFixing(Io& io, const std::string& path, FileFix& fix,
                   std::string& error, bool replacing = true);

/// Replaces every file of `fixes` whose fixed bytes differ by them, keeping
/// its mode: each is written to a temporary file beside it first, and only
/// when all are written are they renamed over the files; a rename that
/// fails puts back the files renamed before it. So a failure leaves every
/// file as it was. False, with the reason in `error`, on a failure.
bool ReplaceFixedFiles(Io& io, const std::vector<FileFix>& fixes,
                       std::string& error);

/// Whether the diff can be made: the library that computes it is built in.
bool CanDiff();

/// A unified diff from `before` to `after` of the file `path`, with three
/// lines of context, lines split at LF as diff(1) and patch(1) split them
/// (a CR stays in its line): empty when they are the same.
std::string UnifiedDiff(std::string_view path, std::string_view before,
                        std::string_view after);

}  // namespace topicvet

#endif  // TOPICVET_CI_FIX_FILES_H_
