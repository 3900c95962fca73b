#ifndef TOPICVET_TESTS_SUPPORT_FAULT_PLAN_H_
#define TOPICVET_TESTS_SUPPORT_FAULT_PLAN_H_

#include <cstdint>

#include "io/io.h"

namespace topicvet {

/// Makes one chosen system call of a run fail, so that tests can walk every
/// one of them. Calls are counted from 0 in the order they happen; a run in
/// memory counts its stand-ins for them the same way.
class FaultPlan : public SystemCallFaults {
 public:
  FaultPlan() = default;
  FaultPlan(std::int64_t fail_at, int error)
      : fail_at_(fail_at), error_(error) {}

  bool FailNext(int& error) override {
    if (count_++ != fail_at_) return false;
    error = error_;
    return true;
  }

  /// Calls asked about so far.
  std::int64_t count() const { return count_; }

 private:
  std::int64_t fail_at_ = -1;  ///< index of the call that fails; -1: none
  int error_ = 28;             ///< errno it fails with (ENOSPC)
  std::int64_t count_ = 0;
};

}  // namespace topicvet

#endif  // TOPICVET_TESTS_SUPPORT_FAULT_PLAN_H_
