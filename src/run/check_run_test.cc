#include "run/check_run.h"

#include <gtest/gtest.h>

#include <string>

#include "run/memory_run.h"

namespace topicvet {
namespace {

// Exercises every message and both kinds of listing line.
const char kSource[] =
    ".END\r\n"
    "outside\r\n"
    ".ENTRY Intro\r\n"
    "See ~the index~Index~ and\t~more~ThisNameIsLongerThan15~.\r\n"
    ".END\r\n"
    ".ENTRY Empty\r\n"
    "~bad\r\n"
    ".END\r\n"
    ".bogus\r\n"
    ".ENTRY Intro\r\n"
    "again\r\n";

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(CheckRunTest, OutputDoesNotDependOnBlockSize) {
  MemoryRun whole = CheckInMemory(kSource, "H.SRC");
  for (std::size_t block : {1, 2, 7, 100}) {
    MemoryRun run = CheckInMemory(kSource, "H.SRC", block);
    EXPECT_EQ(run.standard_output, whole.standard_output) << block;
    EXPECT_EQ(run.listing, whole.listing) << block;
  }
}

// A failure at each I/O operation in turn, from the listing's creation to the
// last line of the summary: the runtime-error line comes last, what came
// before it is what a clean run wrote up to there, and the status is the
// error number.
TEST(CheckRunTest, AFailureAtAnyOperationEndsTheRunCleanly) {
  MemoryRun clean = CheckInMemory(kSource, "H.SRC", 8);
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.operations, 20);
  for (std::int64_t op = 0; op < clean.operations; ++op) {
    FaultPlan faults;
    faults.fail_at = op;
    faults.error = 28;
    MemoryRun run = CheckInMemory(kSource, "H.SRC", 8, faults);
    SCOPED_TRACE("failing operation " + std::to_string(op));
    EXPECT_EQ(run.status, 28);
    std::string out = run.standard_output;
    std::string err = run.standard_error;
    const std::string tail = " (No space left on device).\r\n";
    std::string& report = err.empty() ? out : err;
    std::size_t at = report.rfind("Runtime error 028 at ");
    ASSERT_NE(at, std::string::npos) << out << err;
    EXPECT_TRUE(report.ends_with(tail)) << report;
    EXPECT_EQ(report.find("\r\n", at), report.size() - 2);
    if (err.empty()) out.resize(at);
    EXPECT_TRUE(StartsWith(clean.standard_output, out)) << out;
    EXPECT_TRUE(StartsWith(clean.listing, run.listing)) << run.listing;
  }
}

TEST(CheckRunTest, StatusIsTheErrorNumberCappedAt255) {
  FaultPlan faults;
  faults.fail_at = 0;
  faults.error = 300;
  MemoryRun run = CheckInMemory(kSource, "H.SRC", 8, faults);
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(StartsWith(run.standard_output,
                         "Runtime error 255 at create topicvet.out ("));
}

}  // namespace
}  // namespace topicvet
