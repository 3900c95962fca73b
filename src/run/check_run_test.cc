#include "run/check_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "run/memory_run.h"
#include "state/run_state.h"
#include "support/fault_plan.h"
#include "support/line_harness.h"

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

/// A help source of every kind of line: lengths around the 64-byte words
/// and the 255-byte cut, links, escapes, bad links, tabs, commands, bare CR
/// and LF ends, NUL and high bytes. The same bytes for the same seed.
std::string MixedSource(std::uint64_t seed, std::size_t lines) {
  const std::string_view kPieces[] = {
      "word ", "~vis~Target~", "\\~",      "~",  "\t", " ",   ".",
      "\xff",  {"\0", 1},      "~a~Topic", "\r", "\n", ".END"};
  const char* const kLines[] = {".ENTRY Name", ".ENTRY Other", ".END",
                                ".END ",       ".bad",         ""};
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    std::uint64_t r = next();
    if (r % 7 == 0) {
      s += kLines[r / 7 % 6];
    } else {
      // Many lengths near the 255-byte cut and the 64-byte words.
      std::size_t length = r % 3 == 0   ? 250 + r / 3 % 12
                           : r % 3 == 1 ? r / 3 % 130
                                        : r / 3 % 400;
      for (std::size_t end = s.size() + length; s.size() < end;) {
        std::uint64_t pick = next() % 400;
        // A CR or LF inside a line is rare, so that long lines stay long.
        if (pick < 13 && (pick < 10 || pick % 7 == 0 || next() % 8 == 0)) {
          s += kPieces[pick];
        } else {
          s += static_cast<char>('a' + pick % 26);
        }
      }
    }
    s += (r & 15) == 0 ? "\r" : "\r\n";
  }
  return s;
}

// The shapes of pipeline a run is checked with beside the run on one
// thread: a ring of one block and one spare buffer makes the threads wait
// on each other at every step.
const PipelineShape kShapes[] = {{0, 1, 1}, {0, 2, 1}, {0, 3, 2}, {0, 8, 6}};

TEST(CheckRunTest, OutputDoesNotDependOnBlockSizeOrThreads) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    std::string source = kSource + MixedSource(seed, 400);
    // A block of one byte never holds a whole line, so every line goes
    // through the reader byte by byte: the reference for the others.
    MemoryRun byte_by_byte = CheckInMemory(source, "H.SRC", {.block_size = 1});
    for (std::size_t block : {2, 7, 63, 64, 65, 100, 4096, 256 * 1024}) {
      MemoryRun run = CheckInMemory(source, "H.SRC", {.block_size = block});
      ASSERT_EQ(run.standard_output, byte_by_byte.standard_output)
          << "seed " << seed << ", block " << block;
      ASSERT_EQ(run.listing, byte_by_byte.listing)
          << "seed " << seed << ", block " << block;
    }
    // The helpers hand each other every block, a wake-up each: a shorter
    // source, and blocks of one byte for one source only, keep them quick.
    std::string shorter = kSource + MixedSource(seed, 60);
    MemoryRun reference = CheckInMemory(shorter, "H.SRC", {.block_size = 1});
    for (std::size_t block : {1, 7, 64, 65, 4096, 256 * 1024}) {
      if (block == 1 && seed > 1) continue;
      for (const PipelineShape& shape : kShapes) {
        MemoryRun run =
            CheckInMemory(shorter, "H.SRC",
                          {.block_size = block,
                           .out_buffer_size = block < 64 ? 64 : block,
                           .helpers = true,
                           .shape = shape});
        SCOPED_TRACE("seed " + std::to_string(seed) + ", block " +
                     std::to_string(block) + ", ring " +
                     std::to_string(shape.blocks));
        ASSERT_EQ(run.standard_output, reference.standard_output);
        ASSERT_EQ(run.listing, reference.listing);
        ASSERT_EQ(run.status, 0);
      }
    }
  }
}

// The index's keyed hash, which takes over when names collide under the
// fixed one, finds the same rows: outputs do not depend on the key.
TEST(CheckRunTest, OutputDoesNotDependOnTheHashKey) {
  std::string source = kSource + MixedSource(3, 2000) + ".ENTRY Many\r\n";
  for (int i = 0; i < 5000; ++i) {
    source += "~x~T" + std::to_string(i * 7919 % 5003) + "~ ~y~Many~\r\n";
  }
  // Line by line, as the read loop hands them out, so that the key can be
  // set before the first name.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < source.size();) {
    std::size_t cr = source.find("\r\n", at);
    lines.push_back(source.substr(at, cr - at));
    at = cr + 2;
  }
  auto check = [&lines](const HashKey* key) {
    LineHarness h;
    StartHarness(h);
    if (key != nullptr) UseHashKey(h, *key);
    for (const std::string& line : lines) Feed(h, line);
    std::vector<std::string> topics;
    for (const TopicName& name : h.rs->Topics.TopicNames) {
      topics.emplace_back(name.view());
    }
    return std::make_tuple(h.out, h.listing, topics);
  };
  auto fixed = check(nullptr);
  for (HashKey key :
       {HashKey{1, 2}, HashKey{0x0123456789abcdefull, 0xfedcba9876543210ull}}) {
    EXPECT_EQ(check(&key), fixed) << key.k0;
  }
}

TEST(CheckRunTest, AFileNameLargerThanTheBufferIsWrittenWhole) {
  std::string name(std::size_t{300} * 1024, 'n');
  MemoryRun run = CheckInMemory(".bad\r\n", name);
  EXPECT_TRUE(
      StartsWith(run.standard_output, name + "(1): Bad command: .bad\r\n"));
}

// A failure at each system call in turn, from the listing's creation to the
// last line of the summary: the runtime-error line comes last, what came
// before it is what a clean run wrote up to there, and the status is the
// error number. Output buffers of 1 and 64 bytes make every line, and every
// piece of a line, a write of its own; 4096 bytes let lines be built in
// place in the buffer. With the helpers, which fail the reads and writes
// they make, a failure leaves exactly what it leaves on one thread.
TEST(CheckRunTest, AFailureAtAnyCallEndsTheRunCleanly) {
  for (std::size_t buffer : {1, 64, 4096}) {
    MemoryRunOptions options{.block_size = 8, .out_buffer_size = buffer};
    MemoryRun clean = CheckInMemory(kSource, "H.SRC", options);
    ASSERT_EQ(clean.status, 0);
    FaultPlan counter;
    options.faults = &counter;
    ASSERT_EQ(CheckInMemory(kSource, "H.SRC", options).standard_output,
              clean.standard_output);
    ASSERT_GT(counter.count(), 20);
    for (std::int64_t op = 0; op < counter.count(); ++op) {
      FaultPlan plan(op, 28);
      options.faults = &plan;
      MemoryRun run = CheckInMemory(kSource, "H.SRC", options);
      SCOPED_TRACE("buffer " + std::to_string(buffer) + ", failing call " +
                   std::to_string(op));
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
      for (const PipelineShape& shape : kShapes) {
        MemoryRunOptions threaded = options;
        threaded.helpers = true;
        threaded.shape = shape;
        FaultPlan same(op, 28);
        threaded.faults = &same;
        MemoryRun helped = CheckInMemory(kSource, "H.SRC", threaded);
        SCOPED_TRACE("ring " + std::to_string(shape.blocks));
        EXPECT_EQ(helped.standard_output, run.standard_output);
        EXPECT_EQ(helped.standard_error, run.standard_error);
        EXPECT_EQ(helped.listing, run.listing);
        EXPECT_EQ(helped.status, run.status);
      }
    }
  }
}

TEST(CheckRunTest, StatusIsTheErrorNumberCappedAt255) {
  FaultPlan plan(0, 300);
  MemoryRun run =
      CheckInMemory(kSource, "H.SRC", {.block_size = 8, .faults = &plan});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(StartsWith(run.standard_output,
                         "Runtime error 255 at create topicvet.out ("));
}

}  // namespace
}  // namespace topicvet
