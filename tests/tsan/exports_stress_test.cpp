// Many jobs at once through the exported procedures, as a threaded host runs
// them: begins one at a time (the recording test host's getter logs to one
// shared list; overlapping begins are tests/tsan/overlapping_begins_test.cpp),
// blocks and ends in parallel. Each output must be the bytes of the same job run
// alone. Built with ThreadSanitizer (preset tsan) this is also the race test.
#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bitmap.h"
#include "tests/support/encode.h"

namespace {

constexpr size_t job_count = 16;

// One output per thread, found by its handle; each thread touches its own
// only, so the procedures need no lock (the recording test host logs every
// call to one shared list).
struct Sink {
  std::vector<uint8_t> bytes;
  int closes = 0;
};
std::array<Sink, job_count> sinks;

Sink& sink_of(uint32_t handle) { return sinks.at(handle - 1); }

int32_t XDL_CDECL open_sink(void* target, uint32_t, uint32_t* handle) {
  *handle = static_cast<uint32_t>(static_cast<Sink*>(target) - sinks.data()) + 1;
  return 1;
}
int32_t XDL_CDECL close_sink(uint32_t handle) {
  sink_of(handle).closes++;
  return 0;
}
int32_t XDL_CDECL unused() { return 0; }
int32_t XDL_CDECL write_sink(uint32_t handle, const void* bytes, uint32_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  sink_of(handle).bytes.insert(sink_of(handle).bytes.end(), p, p + count);
  return static_cast<int32_t>(count);
}
int32_t XDL_CDECL seek_sink(uint32_t handle, int32_t, int32_t) {
  return static_cast<int32_t>(sink_of(handle).bytes.size());
}
XDLFILEPROCS sink_procs = {open_sink, close_sink, unused, write_sink, seek_sink};

struct Job {
  testhost::TestBitmap bitmap;
  std::string quality;
  std::vector<uint32_t> blocks;
};

// Every depth, odd and even sides, one and three components, several qualities.
std::vector<Job> mixed_jobs() {
  std::vector<Job> jobs;
  for (size_t i = 0; i < job_count; ++i) {
    const auto width = static_cast<int32_t>(1 + (i * 137) % 600);
    const auto height = static_cast<int32_t>(1 + (i * 53) % 200);
    const uint16_t bits = std::array<uint16_t, 4>{24, 8, 4, 1}[i % 4];
    testhost::TestBitmap bitmap;
    if (bits == 24) {
      bitmap = testhost::make_bgr(width, height, [&](int32_t x, int32_t y) {
        return testhost::photo_like(x, y, width, height);
      });
    } else {
      auto palette = i % 8 < 4 ? testhost::grey_palette(bits) : testhost::colour_palette(bits, uint32_t(i));
      bitmap = testhost::make_indexed(width, height, bits, palette,
                                      [&](int32_t x, int32_t y) { return int((x * 7 + y * 3 + int(i)) % (1 << bits)); });
    }
    jobs.push_back({bitmap, std::to_string(5 + i * 6), testhost::random_blocks(height, uint32_t(i))});
  }
  return jobs;
}

std::mutex begin_lock;

// One job from begin to end into its sink; false if a call refused it.
bool run_job(const Job& job, Sink& sink, std::latch& start) {
  sink = Sink{};
  testhost::OptionBlock options;
  options.values["LOSSY_QUALITY"] = job.quality;
  const std::vector<uint8_t> info = job.bitmap.info();
  int32_t out_word = 0;
  start.arrive_and_wait();  // all threads begin together
  XDLJOB handle = nullptr;
  {
    std::lock_guard guard(begin_lock);
    handle = KVXDLbegin_write(&sink, &sink_procs, "threaded.jpg",
                              reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), &options, &out_word);
  }
  if (handle == nullptr) return false;
  XDLPROGRESS progress{};
  int32_t top = 0;
  bool all_taken = true;
  for (uint32_t rows : job.blocks) {
    const uint8_t* lowest = job.bitmap.row_from_top(top + static_cast<int32_t>(rows) - 1);
    all_taken &= KVXDLwrite_block(handle, rows, job.bitmap.stride(), lowest, &progress) == XDL_BLOCK_OK;
    top += static_cast<int32_t>(rows);
  }
  XDLENDINFO end{};
  KVXDLend_write(handle, &end);
  return all_taken && end.file_size == sink.bytes.size() && sink.closes == 1;
}

void run_rounds(int rounds) {
  testhost::register_host();  // the option getter, so that each job reads its quality
  const std::vector<Job> jobs = mixed_jobs();
  std::vector<std::vector<uint8_t>> alone;
  for (const Job& job : jobs) {
    testhost::EncodeOptions options = testhost::at_quality(job.quality);
    options.blocks = job.blocks;
    alone.push_back(testhost::encode(job.bitmap, options).bytes);
    ASSERT_FALSE(alone.back().empty());
  }
  for (int round = 0; round < rounds; ++round) {
    std::latch start(job_count);
    std::array<bool, job_count> finished{};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < job_count; ++i) {
      threads.emplace_back([&, i] { finished[i] = run_job(jobs[i], sinks[i], start); });
    }
    for (auto& thread : threads) thread.join();
    for (size_t i = 0; i < job_count; ++i) {
      EXPECT_TRUE(finished[i]) << "job " << i << ", round " << round;
      EXPECT_TRUE(sinks[i].bytes == alone[i]) << "job " << i << ", round " << round;
    }
  }
}

TEST(ThreadedJobs, SixteenAtOnceGiveTheBytesOfEachAlone) { run_rounds(6); }

}  // namespace
