// xdlhost batch with 16 conversions at a time over a few hundred inputs of
// every kind, some of them damaged: the same files, bytes and status as the
// same batch converted one at a time. In the tsan build xdlhost itself runs
// under ThreadSanitizer, and a report makes it exit with a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/support/cli_fixture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// Input i: a format variant and a size that both change with i.
Bytes mixed_input(int i) {
  const int width = 1 + (i * 29) % 97;
  const int height = 1 + (i * 41) % 83;
  switch (i % 12) {
    case 0: return bmp_file(photo(width, height), {});
    case 1: return bmp_file(indexed(width, height, 1), {.bits = 1});
    case 2: return bmp_file(indexed(width, height, 4), {.bits = 4, .compression = BmpCompression::rle4});
    case 3: return bmp_file(indexed(width, height, 8), {.bits = 8, .compression = BmpCompression::rle8});
    case 4: return bmp_file(photo(width, height), {.bits = 16});
    case 5: return bmp_file(photo(width, height), {.bits = 32, .header_size = 124, .top_down = true});
    case 6: return pnm_file(grey_photo(width, height), true);
    case 7: return pnm_file(photo(width, height), false, 1000);
    case 8: return png_file(photo(width, height), {});
    case 9: return png_file(indexed(width, height, 8), {.kind = PngKind::palette, .bit_depth = 8, .interlaced = true});
    case 10: return png_file(grey_photo(width, height), {.kind = PngKind::grey_alpha, .bit_depth = 16, .interlaced = false});
    default: {
      // Damaged: a BMP cut inside its pixel data.
      Bytes cut = bmp_file(photo(width + 8, height + 8), {});
      cut.resize(cut.size() / 2);
      return cut;
    }
  }
}

class BatchThreads : public CliTest {};

TEST_F(BatchThreads, SixteenAtOnceEqualOneAtATime) {
  constexpr int input_count = 264;
  std::vector<std::string> inputs;
  for (int i = 0; i < input_count; ++i) {
    inputs.push_back(put("in-" + std::to_string(i) + (i % 12 < 6 || i % 12 == 11 ? ".bmp" : i % 12 < 8 ? ".pnm" : ".png"),
                         mixed_input(i)));
  }
  auto batch = [&](const std::string& jobs, const std::string& folder) {
    std::vector<std::string> arguments = {"batch", "-j", jobs, "--quiet", "-o", file(folder)};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    return xdlhost(arguments);
  };
  const RunResult alone = batch("1", "alone");
  ASSERT_EQ(alone.status, status_input) << "the damaged inputs fail, the rest convert:\n" << alone.err;
  for (int round = 0; round < 3; ++round) {
    const std::string folder = "threaded-" + std::to_string(round);
    const RunResult threaded = batch("16", folder);
    EXPECT_EQ(threaded.status, alone.status) << threaded.err;
    EXPECT_EQ(threaded.err.find("ThreadSanitizer"), std::string::npos) << threaded.err;
    for (int i = 0; i < input_count; ++i) {
      const std::string name = "in-" + std::to_string(i) + ".jpg";
      const bool converted = fs::exists(dir_ / "alone" / name);
      EXPECT_EQ(converted, i % 12 != 11) << name;
      ASSERT_EQ(fs::exists(dir_ / folder / name), converted) << name << ", round " << round;
      if (converted) {
        EXPECT_TRUE(read_file(dir_ / folder / name) == read_file(dir_ / "alone" / name)) << name;
      }
    }
  }
}

}  // namespace
}  // namespace hosttest
