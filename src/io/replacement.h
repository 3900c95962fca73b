#ifndef TOPICVET_IO_REPLACEMENT_H_
#define TOPICVET_IO_REPLACEMENT_H_

#include <string>
#include <string_view>

#include "io/io.h"
#include "io/system.h"

namespace topicvet {

/// A new file that takes the place of a name in a folder whole or not at
/// all: written as a temporary beside it, under a fresh name that nothing
/// else holds (SysCreateTemporary), then renamed over the name. One that is
/// not put in place is removed when it goes, so that a failure leaves the
/// old file as it was and nothing beside it.
class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { Discard(); }

  /// Makes the temporary beside `name` in the folder `dir_fd` (AT_FDCWD:
  /// the working folder), with `mode`: its descriptor, or -1 with errno.
  /// The descriptor is the caller's to close.
  int Create(Io& io, int dir_fd, std::string_view name, mode_t mode);

  /// Takes as its temporary `temporary`, a file just made beside `name` in
  /// the folder `dir_fd` by a caller that names its temporaries its own
  /// way: it is put in place, or removed, as one Create made.
  void Adopt(int dir_fd, std::string_view name, std::string_view temporary);

  /// Renames the temporary over the name: 0, or the errno of the failure,
  /// after the temporary is removed; with `keep_on_failure`, a temporary
  /// that cannot be put in place stays where it is, the caller's to name.
  int PutInPlace(Io& io, bool keep_on_failure = false);

  /// Removes the temporary, when there is one that is not in place.
  void Discard();

  /// The temporary's name, made or last tried.
  const std::string& temporary() const { return temporary_; }
  /// Whether a temporary is made and not yet put in place or removed.
  bool made() const { return made_; }

 private:
  int dir_fd_ = AT_FDCWD;
  std::string name_;
  std::string temporary_;
  bool made_ = false;
};

}  // namespace topicvet

#endif  // TOPICVET_IO_REPLACEMENT_H_
