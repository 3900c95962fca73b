#ifndef TOPICVET_IO_LISTING_FILE_H_
#define TOPICVET_IO_LISTING_FILE_H_

#include <cerrno>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/out_stream.h"
#include "io/replacement.h"
#include "io/system.h"

namespace topicvet {

/// A run refuses to write over its input with this error and reason, in
/// the runtime-error line; the companions refuse it with the same words.
inline constexpr int kSameFileError = EEXIST;
inline constexpr std::string_view kIsTheInput = "it is the file being checked";

/// How the listing reaches its name.
struct ListingPlace {
  /// The name the user knows, in the current directory.
  std::string name;
  /// Where it is written until it is complete: a new file beside it, put in
  /// its place by rename(2) so that a failed run leaves the last listing as
  /// it was. None is made when the listing is written through its own name.
  Replacement temporary;
  /// The rename will replace a listing that is there.
  bool replaces = false;
  /// The temporary file holds room on disk for a listing the input's size,
  /// given back past its end when it is closed.
  bool reserved = false;
};

/// Opens the listing `name` for writing into `s`, once the caller has
/// refused a `name` that stat(2) finds to be the input, whose status is
/// `input`; a file written through is checked again once it is open. A missing
/// file or a regular file of one link is written to a temporary file beside it,
/// made with the old file's mode or the umask's. A symbolic link, a device, a
/// FIFO, a file of several links, or a file in a directory this user may not
/// write is written through as it is, truncated once it is known not to be the
/// input. False, with the failure or the refusal recorded, when the listing
/// cannot be opened. `buffer`, when given, is the stream's, as AttachStream
/// takes it.
bool OpenListing(Io& io, ListingPlace& f, OutStream& s, const char* name,
                 const SysStatus& input, char* buffer = nullptr);

/// Closes the listing's stream `s`, once its writes are out, giving back
/// the room past its end that it held. False, with the failure recorded,
/// when a write or the close fails.
bool CloseListing(Io& io, ListingPlace& f, OutStream& s);

/// Puts a complete and closed listing in its place. False, with the failure
/// recorded, when it cannot.
bool CommitListing(Io& io, ListingPlace& f);

/// Removes the temporary listing, if one is left, after a failure or an
/// interrupt.
void DiscardListing(ListingPlace& f);

/// Whether `a` and `b` are the same file.
inline bool SameFile(const SysStatus& a, const SysStatus& b) {
  return SysSameFile(a, b);
}

}  // namespace topicvet

#endif  // TOPICVET_IO_LISTING_FILE_H_
