// The parts of xdlhost batch that decide without running a job: JSON text
// of the report, input lists, shards, the weighted progress, the tally and
// the processor count.
#include <gtest/gtest.h>

#include <sched.h>

#include <set>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/cli/batch_progress.h"
#include "host/cli/batch_tally.h"
#include "host/cli/input_list.h"
#include "host/cli/json_text.h"
#include "host/cli/run_report.h"
#include "host/cli/shard.h"
#include "host/processor_count.h"

namespace {

using namespace kvhost::cli;

TEST(JsonText, EscapesWhatJsonMustAndKeepsNamesRecoverable) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"plain.bmp", "\"plain.bmp\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
      {std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'), "\"\\u0001\\u001f\\u007f\\u0000\""},
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x93\xB7", "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x93\xB7\""},  // kept as UTF-8
      // Not UTF-8: each byte on its own as \udcXX.
      {"\xFF.bmp", "\"\\udcff.bmp\""},
      {"\xC3", "\"\\udcc3\""},                                // cut short
      {"\xC0\xAF", "\"\\udcc0\\udcaf\""},                     // overlong '/'
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},          // a surrogate in UTF-8
      {"\xF4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // above U+10FFFF
      {"\xE6\x97x", "\"\\udce6\\udc97x\""},                   // a sequence broken by ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.bytes), c.json) << c.bytes;
}

TEST(JsonText, ReportLineHasEveryField) {
  ReportLine line{"in/a.bmp", "", "failed", 3, "in/a.bmp: empty file", 0, 12};
  EXPECT_EQ(report_text(line),
            "{\"input\":\"in/a.bmp\",\"output\":null,\"status\":\"failed\",\"exit\":3,"
            "\"message\":\"in/a.bmp: empty file\",\"bytes\":0,\"milliseconds\":12}\n");
}

TEST(InputList, SplitsLinesAndNulSeparatedNames) {
  struct Case {
    std::string text;
    bool nul;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a.bmp\nb c.png\n", false, {"a.bmp", "b c.png"}},
      {"a.bmp\r\nb.png\r\n\r\n\nc.gif", false, {"a.bmp", "b.png", "c.gif"}},  // Windows lines, blanks, no last new line
      {"\xEF\xBB\xBF" "first.bmp\n", false, {"first.bmp"}},                    // a byte order mark
      {std::string("new\nline.bmp\0plain.bmp\0\0", 24), true, {"new\nline.bmp", "plain.bmp"}},
      {std::string("trail\r\0", 7), true, {"trail\r"}},  // NUL-separated names are taken whole
      {"", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_input_list(c.text, c.nul), c.names) << c.text;
  EXPECT_THROW(split_input_list(std::string("\xFF\xFE" "a\0", 4), false), InputListError);
}

TEST(Shard, ParsesOnlyAPartOfItsCount) {
  EXPECT_EQ(parse_shard("1/1").count, 1u);
  const Shard shard = parse_shard("3/8");
  EXPECT_EQ(shard.index, 3u);
  EXPECT_EQ(shard.count, 8u);
  for (const char* bad : {"0/4", "5/4", "1/0", "4", "1/", "/4", "1/4x", "-1/4", " 1/4", "1/1000001"}) {
    EXPECT_THROW(parse_shard(bad), UsageError) << bad;
  }
}

// The hash is the contract between copies on different machines and
// versions: FNV-1a's published values.
TEST(Shard, HashIsFnv1a64) {
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ull);
}

TEST(Shard, EveryFileFallsInExactlyOnePart) {
  for (const unsigned count : {2u, 3u, 7u}) {
    std::vector<size_t> sizes(count);
    for (int file = 0; file < 3000; ++file) {
      const std::string key = "2024/" + std::to_string(file % 12) + "/IMG_" + std::to_string(file) + ".JPG";
      unsigned parts = 0;
      for (unsigned k = 1; k <= count; ++k) {
        if (in_shard({k, count}, key)) {
          ++parts;
          ++sizes[k - 1];
        }
      }
      EXPECT_EQ(parts, 1u) << key;
    }
    for (const size_t size : sizes) EXPECT_GT(size, 3000 / count / 2) << count << " parts: a part far too small";
  }
}

// A tiny file done and a large one just begun is hardly any of the work,
// however many files are done.
TEST(BatchProgress, WeighsFilesByTheirPixels) {
  BatchProgress progress({1000, 1000, 50000});
  progress.begin(0, 100 * 100);
  progress.done(0);
  EXPECT_NEAR(progress.fraction(), 1.0 / 52, 1e-9) << "before the others begin, sizes stand for pixels";
  progress.begin(1, 100 * 100);
  progress.done(1);
  progress.begin(2, 4000 * 3000);
  progress.update(2, 25);
  EXPECT_EQ(progress.files_done(), 2u);
  const double total = 2 * 10000.0 + 12e6;
  EXPECT_NEAR(progress.fraction(), (20000 + 3e6) / total, 1e-9);
  progress.done(2);
  progress.done(2);  // counted once
  EXPECT_EQ(progress.files_done(), 3u);
  EXPECT_DOUBLE_EQ(progress.fraction(), 1.0);
}

// A file not yet begun weighs its bytes at the pixels per byte seen so far.
TEST(BatchProgress, EstimatesUnbegunFilesFromTheBegunOnes) {
  BatchProgress progress({2000, 6000});
  progress.begin(0, 1000);  // half a pixel a byte
  progress.update(0, 100);
  EXPECT_NEAR(progress.fraction(), 1000.0 / (1000 + 3000), 1e-9);
}

TEST(BatchProgress, TimeLeftAtTheRateSoFar) {
  EXPECT_FALSE(seconds_left(0.0, 30.0));
  EXPECT_FALSE(seconds_left(0.5, 0.5)) << "under a second: no rate yet";
  EXPECT_DOUBLE_EQ(*seconds_left(0.25, 10.0), 30.0);
  EXPECT_DOUBLE_EQ(*seconds_left(1.0, 10.0), 0.0);
  EXPECT_EQ(time_left_text(0), "0:00 left");
  EXPECT_EQ(time_left_text(41.2), "0:42 left");
  EXPECT_EQ(time_left_text(725), "12:05 left");
  EXPECT_EQ(time_left_text(3723), "1:02:03 left");
}

TEST(BatchTally, NamesClashesAndCountsWhatWasUpToDate) {
  using kvhost::JobResult;
  using kvhost::Outcome;
  using kvhost::Skip;
  std::vector<JobResult> results(6);
  results[1].skipped = Skip::up_to_date;
  results[2].skipped = Skip::up_to_date;
  results[3] = {Outcome::usage_error, "clash"};
  results[3].skipped = Skip::clash;
  results[4] = {Outcome::usage_error, "clash"};
  results[4].skipped = Skip::clash;
  results[5] = {Outcome::cancelled, "cancelled"};
  results[5].skipped = Skip::cancelled;
  EXPECT_EQ(batch_tally({"a.bmp", "b.bmp", "c.bmp", "x.png", "x.tif", "z.bmp"}, results),
            "batch: 1 converted, 0 failed, 5 skipped (2 up to date; sharing an output: x.png x.tif; "
            "cancelled before they began: z.bmp)");
  results.resize(3);
  EXPECT_EQ(batch_tally({"a.bmp", "b.bmp", "c.bmp"}, results), "batch: 1 converted, 0 failed, 2 skipped (2 up to date)");
  EXPECT_FALSE(anything_went_wrong(results)) << "up to date is not a failure";
}

// The count follows the affinity mask (taskset), not the machine.
TEST(ProcessorCount, FollowsTheAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  int wanted = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && wanted < 2; ++cpu) {
    if (CPU_ISSET(cpu, &original)) {
      CPU_SET(cpu, &narrowed);
      ++wanted;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
  const unsigned narrowed_count = kvhost::available_processors();
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(narrowed_count, static_cast<unsigned>(wanted));
}

}  // namespace
