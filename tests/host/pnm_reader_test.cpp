// The PGM/PPM reader: header syntax, refusals, and how samples are scaled.
#include <gtest/gtest.h>

#include "host/readers/input_error.h"
#include "host/readers/pnm_reader.h"

namespace hosttest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes text(const std::string& s, const Bytes& samples) {
  Bytes file = text(s);
  file.insert(file.end(), samples.begin(), samples.end());
  return file;
}

// Opens the file from memory and returns the reader's message. Only InputError is caught, so
// another exception fails the test; "(accepted)" contains none of the expected reasons, so a file
// let through fails too.
std::string refusal(const std::string& file) {
  kvhost::MemorySource source(text(file), "test.pnm");
  try {
    kvhost::PnmReader::open(source);
  } catch (const kvhost::InputError& error) {
    return error.what();
  }
  return "(accepted)";
}

TEST(PnmHeader, CommentsAndWhitespaceAnywhereBetweenFields) {
  // A comment may also follow a number directly, as Netpbm reads it.
  for (const char* header : {"P5 2 1 255\n", "P5\n# a comment\n2\t1\r\n# another\n255\n", "P5#c\n2 1 255 ",
                             "P5 2#c\n 1 255\n", "P5 2 1#c\n255\n", "P5 2 1 255#c\n"}) {
    // The two samples follow the header directly. If the reader took one byte too many or too few
    // as header, the first sample would not be 'a'.
    kvhost::MemorySource source(text(std::string(header) + "ab"), "test.pgm");
    auto reader = kvhost::PnmReader::open(source);
    EXPECT_EQ(reader->format().width, 2) << header;
    EXPECT_EQ(reader->format().height, 1) << header;
    const kvhost::BlockView block = reader->next_block(1);
    EXPECT_EQ(block.rows[0], 'a');
    EXPECT_EQ(block.rows[1], 'b');
  }
}

TEST(PnmHeader, Refusals) {
  // No block is read here, so each refusal has to come from open() itself, including the one for
  // missing samples: 2 x 2 grey needs 4 bytes and has 3, and 2 x 1 colour at 16 bits needs 12 and
  // has 11.
  const std::pair<const char*, const char*> cases[] = {
      {"P5 0 1 255\n", "bad image size"},
      {"P5 70000 1 255\n", "image too large"},
      {"P6 99999999999 1 255\n", "width too large"},
      {"P5 2 x 255\n", "no height"},
      {"P5 2 1 0\n", "bad PNM maxval"},
      {"P5 2 1 65536\n", "bad PNM maxval"},
      {"P5 2 1 255", "truncated PNM header"},
      {"P5 2 1 255x", "bad PNM header after maxval"},
      {"P5 2 2 255\nabc", "truncated PNM"},
      {"P6 2 1 65535\n0123456789a", "truncated PNM"},
      {"P2 2 1 255\n1 2", "ASCII PNM"},
      {"P4 8 1\n\x01", "PBM bitmaps"},
      {"P7\nWIDTH 1\n", "PAM files"},
      {"PX", "not a PNM file"},
  };
  for (const auto& [file, reason] : cases) {
    const std::string why = refusal(file);
    // Looks for the reason as a part of the message, which may say more.
    EXPECT_NE(why.find(reason), std::string::npos) << file << " -> " << why;
  }
}

TEST(PnmSamples, AreScaledToEightBitsInBlueGreenRedOrder) {
  // maxval 15: 0, 15 and 8 become 0, 255 and 136; 20 is above maxval: 255.
  kvhost::MemorySource grey(text("P5 4 1 15\n", {0, 15, 8, 20}), "test.pgm");
  auto grey_reader = kvhost::PnmReader::open(grey);
  const kvhost::BlockView g = grey_reader->next_block(1);
  // 8 of 15 is 8 * 255 / 15 = 136 exactly.
  EXPECT_EQ(Bytes(g.rows, g.rows + 4), (Bytes{0, 255, 136, 255}));

  // 16-bit samples, most significant byte first.
  kvhost::MemorySource colour(text("P6 1 1 65535\n", {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}), "test.ppm");
  auto reader = kvhost::PnmReader::open(colour);
  EXPECT_EQ(reader->format().bits, 24);
  const kvhost::BlockView c = reader->next_block(1);
  // The file holds red 65535, green 32768 and blue 0. Green becomes 32768 * 255 / 65535 = 127.502,
  // rounded to 128, and blue comes first in the block.
  EXPECT_EQ(Bytes(c.rows, c.rows + 3), (Bytes{0, 128, 255}));
}

}  // namespace
}  // namespace hosttest
