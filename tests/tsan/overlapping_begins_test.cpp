// Begins that overlap on several threads, each job with a quality of its
// own: every output must carry the quantisation tables of its own quality.
// The getter copies its text a byte at a time and yields between bytes, as a
// slow host's might, so that begins sharing one option buffer would see each
// other's text (or a torn mix of two) often enough to show.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "job/jpgstate.h"
#include "job/process_state.h"
#include "stream/header.h"
#include "tests/support/bitmap.h"
#include "tests/support/jpeg_parts.h"
#include "tests/support/test_host.h"

namespace {

constexpr int thread_count = 8;
constexpr int jobs_per_thread = 1500;
// Lengths and digits differ, so that a text overwritten half-way reads as
// some other number.
constexpr std::array<const char*, thread_count> qualities = {"2", "80", "100", "37", "9", "64", "95", "51"};

int32_t XDL_CALL slow_getter(void* option_block, const char* key, char* text) {
  if (std::strcmp(key, "LOSSY_QUALITY") != 0) return 1;
  const char* value = static_cast<const char*>(option_block);
  for (size_t i = 0;; ++i) {
    text[i] = value[i];
    if (value[i] == '\0') return 0;
    std::this_thread::yield();
  }
}

// Each thread writes into its own output only.
struct Output {
  std::vector<uint8_t> bytes;
};
int32_t XDL_CDECL open_output(void* target, uint32_t, uint32_t* handle) {
  *handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target) & 0xFFFFFFFFu);
  return 1;
}
thread_local Output* current_output = nullptr;
int32_t XDL_CDECL close_output(uint32_t) { return 0; }
int32_t XDL_CDECL no_call() { return 0; }
int32_t XDL_CDECL write_output(uint32_t, const void* bytes, uint32_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  current_output->bytes.insert(current_output->bytes.end(), p, p + count);
  return static_cast<int32_t>(count);
}
int32_t XDL_CDECL seek_output(uint32_t, int32_t, int32_t) {
  return static_cast<int32_t>(current_output->bytes.size());
}
XDLFILEPROCS output_procs = {open_output, close_output, no_call, write_output, seek_output};

std::vector<uint8_t> tables_for(const char* quality) {
  JPGSTATE job{};
  scale_qtables(&job, std::atoi(quality));
  std::vector<uint8_t> tables(sizeof job.qtable);
  std::memcpy(tables.data(), job.qtable, sizeof job.qtable);
  return tables;
}

TEST(OverlappingBegins, EachJobKeepsItsOwnQuality) {
  testhost::register_host();
  const XDLOPTGETPROC registered = option_getter;
  option_getter = slow_getter;

  // A colour job, so that the stream carries both tables.
  const testhost::TestBitmap bitmap =
      testhost::make_bgr(8, 8, [](int32_t x, int32_t y) { return testhost::Rgb{uint8_t(x * 30), uint8_t(y * 30), 90}; });
  const std::vector<uint8_t> info = bitmap.info();
  std::latch start(thread_count);
  std::array<int, thread_count> wrong{};
  std::array<int, thread_count> failed{};
  std::array<int, thread_count> first_wrong_dc{};
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      const std::vector<uint8_t> expected = tables_for(qualities[t]);
      Output output;
      current_output = &output;
      char option_block[8];
      std::snprintf(option_block, sizeof option_block, "%s", qualities[t]);
      start.arrive_and_wait();
      for (int n = 0; n < jobs_per_thread; ++n) {
        output.bytes.clear();
        int32_t out_word = 0;
        XDLJOB job = KVXDLbegin_write(reinterpret_cast<void*>(uintptr_t(t + 1)), &output_procs, "overlap.jpg",
                                      reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), option_block,
                                      &out_word);
        if (job == nullptr) {
          ++failed[t];
          continue;
        }
        XDLPROGRESS progress{};
        KVXDLwrite_block(job, 8, bitmap.stride(), bitmap.pixels.data(), &progress);
        XDLENDINFO end{};
        KVXDLend_write(job, &end);
        const std::vector<uint8_t> tables = testhost::quantisation_tables(output.bytes);
        if (tables != expected) {
          if (wrong[t]++ == 0) first_wrong_dc[t] = tables.empty() ? -1 : tables[0];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  option_getter = registered;

  for (int t = 0; t < thread_count; ++t) {
    EXPECT_EQ(failed[t], 0) << "quality " << qualities[t];
    EXPECT_EQ(wrong[t], 0) << "quality " << qualities[t] << ": " << wrong[t] << " of " << jobs_per_thread
                           << " jobs carried other tables, the first with luma DQT[0] = " << first_wrong_dc[t];
  }
}

}  // namespace
