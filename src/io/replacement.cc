#include "io/replacement.h"

#include <cerrno>

namespace topicvet {

int Replacement::Create(Io& io, int dir_fd, std::string_view name,
                        mode_t mode) {
  Discard();
  dir_fd_ = dir_fd;
  name_ = name;
  int fd = SysCreateTemporary(io, dir_fd, name, mode, temporary_);
  // A name not made here may be anyone's: it is never removed.
  made_ = fd >= 0;
  return fd;
}

void Replacement::Adopt(int dir_fd, std::string_view name,
                        std::string_view temporary) {
  Discard();
  dir_fd_ = dir_fd;
  name_ = name;
  temporary_ = temporary;
  made_ = true;
}

int Replacement::PutInPlace(Io& io, bool keep_on_failure) {
  if (SysRenameAt(io, dir_fd_, temporary_.c_str(), name_.c_str()) != 0) {
    int error = errno;
    if (keep_on_failure) {
      made_ = false;
    } else {
      Discard();
    }
    return error;
  }
  made_ = false;
  return 0;
}

void Replacement::Discard() {
  if (!made_) return;
  Io quiet;
  SysRemoveAt(quiet, dir_fd_, temporary_.c_str());
  made_ = false;
}

}  // namespace topicvet
