// Every kind of bad or hostile input and output fault of host/README.md's
// table, one row each: the exit status and the message xdlhost gives, and
// its peak resident memory within the row's bound. Each row runs on the
// native xdlhost; a row whose input reaches the Win32 host runs again on
// xdlhost.exe under Wine when the Win32 build starts this program
// (tests/win32). The time and memory of every run are printed for the table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/library_files.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// How a row is run beyond its arguments.
struct RowRun {
  std::vector<std::string> arguments;
  RunOptions options;
  std::function<void()> alongside;  // runs on a thread while xdlhost does
};

struct HostileRow {
  const char* name;
  std::function<RowRun(const fs::path& scratch)> setup;
  int status;           // 0: converted, the output there, nothing printed but the note in message
  const char* message;  // part of what xdlhost prints
  long max_rss_kib;     // the bound on its peak resident memory
  bool on_win32;        // the input reaches the Win32 host too
  // Where the 32-bit Windows host answers otherwise (a documented lower
  // bound); the 64-bit one answers as the native host does.
  int win32_status = -1;
  const char* win32_message = nullptr;
};

Bytes good_bmp() { return bmp_file(photo(40, 30), {}); }

std::string put(const fs::path& scratch, const std::string& name, const Bytes& bytes) {
  write_file(scratch / name, bytes);
  return (scratch / name).string();
}

// The same BMP header with fields changed: offset, field, value.
Bytes bmp_with(Bytes bmp, std::initializer_list<std::pair<size_t, uint32_t>> fields) {
  for (auto [offset, value] : fields) put32(bmp, offset, value);
  return bmp;
}

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Bytes be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes png_chunk(const char* type, const Bytes& data) {
  Bytes chunk;
  chunk.reserve(12 + data.size());  // also keeps g++ 12 from a false array-bounds warning here
  append(chunk, be32(static_cast<uint32_t>(data.size())));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), uInt(data.size()));
  const Bytes tail = be32(static_cast<uint32_t>(crc));
  chunk.insert(chunk.end(), tail.begin(), tail.end());
  return chunk;
}

// A PNG announcing 60000 x 60000 RGB pixels whose one IDAT inflates a
// hundredfold: 48 KiB that would become 50 MB, and then run short.
Bytes zlib_bomb_png() {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header = be32(60000);
  const Bytes height = be32(60000);
  header.insert(header.end(), height.begin(), height.end());
  header.insert(header.end(), {8, 2, 0, 0, 0});
  const Bytes zeros(50'000'000, 0);
  uLongf packed_size = compressBound(uLong(zeros.size()));
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, zeros.data(), uLong(zeros.size()), 9);
  packed.resize(packed_size);
  for (const Bytes& chunk : {png_chunk("IHDR", header), png_chunk("IDAT", packed), png_chunk("IEND", {})}) {
    png.insert(png.end(), chunk.begin(), chunk.end());
  }
  return png;
}

Bytes jpeg_segment(uint8_t marker, const Bytes& data) {
  Bytes segment = {0xFF, marker};
  append(segment, be16(uint32_t(data.size()) + 2));
  append(segment, data);
  return segment;
}

// The headers of a progressive grey JPEG of 32768 x 32768 and its first
// scan's header, then nothing: 2 GiB of coefficients announced in a few
// dozen bytes (libjpeg holds them all before the first row comes out).
Bytes progressive_jpeg_bomb() {
  Bytes jpeg = {0xFF, 0xD8};
  Bytes table = {0};
  table.resize(65, 1);
  append(jpeg, jpeg_segment(0xDB, table));
  append(jpeg, jpeg_segment(0xC2, {8, 0x80, 0x00, 0x80, 0x00, 1, 1, 0x11, 0}));
  Bytes huffman = {0x00, 0, 1};
  huffman.resize(17, 0);
  huffman.push_back(0);
  append(jpeg, jpeg_segment(0xC4, huffman));
  append(jpeg, jpeg_segment(0xDA, {1, 1, 0x00, 0, 0, 0}));
  append(jpeg, {0, 0, 0, 0, 0xFF, 0xD9});
  return jpeg;
}

// A small progressive JPEG whose first scan (the DC coefficients, which
// decode the same whatever came before) comes 150 times more: libjpeg
// decodes every one, warning of the odd progression, a pass over the image
// each time.
Bytes jpeg_scan_bomb() {
  const Bytes jpeg = jpeg_file(photo(64, 64), {.progressive = true});
  size_t first = 2;
  while (!(jpeg[first] == 0xFF && jpeg[first + 1] == 0xDA)) first += 2 + (size_t{jpeg[first + 2]} << 8 | jpeg[first + 3]);
  size_t end = first + 2;  // the next marker: not a stuffed zero, not a restart
  while (!(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) ++end;
  Bytes bomb(jpeg.begin(), jpeg.begin() + long(end));
  for (int copy = 0; copy < 150; ++copy) bomb.insert(bomb.end(), jpeg.begin() + long(first), jpeg.begin() + long(end));
  bomb.insert(bomb.end(), jpeg.begin() + long(end), jpeg.end());
  return bomb;
}

// A little-endian TIFF of one strip, its directory from (tag, type, count,
// value) entries; `strip` goes after it and the strip tags point at it.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t count, value;
};

Bytes le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes one_strip_tiff(std::vector<TiffEntry> entries, const Bytes& strip) {
  entries.push_back({273, 4, 1, 0});  // StripOffsets, set below
  entries.push_back({279, 4, 1, uint32_t(strip.size())});
  std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  const uint32_t strip_offset = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
  Bytes tiff = {'I', 'I', 42, 0};
  append(tiff, le32(8));
  append(tiff, le16(uint32_t(entries.size())));
  for (TiffEntry e : entries) {
    if (e.tag == 273) e.value = strip_offset;
    append(tiff, le16(e.tag));
    append(tiff, le16(e.type));
    append(tiff, le32(e.count));
    append(tiff, le32(e.type == 3 ? e.value & 0xFFFF : e.value));  // a SHORT sits in the low half
  }
  append(tiff, le32(0));
  append(tiff, strip);
  return tiff;
}

Bytes deflated(size_t zeros) {
  const Bytes plain(zeros, 0);
  uLongf size = compressBound(uLong(plain.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, plain.data(), uLong(plain.size()), 9);
  packed.resize(size);
  return packed;
}

// YCbCr (2 x 2 subsampled) in one Deflate strip of 65535 x 1024: libtiff
// decodes it only through its RGBA interface, which holds the strip as
// libtiff decodes it (96 MiB), its raster of 32-bit pixels and the host's
// band of rows (256 MiB each).
Bytes ycbcr_rgba_path_tiff() {
  return one_strip_tiff({{256, 4, 1, 65535}, {257, 4, 1, 1024}, {258, 3, 1, 8}, {259, 3, 1, 8}, {262, 3, 1, 6},
                         {277, 3, 1, 3}, {278, 4, 1, 1024}, {284, 3, 1, 1}},
                        deflated(4096));
}

// `length` zero bytes through zlib at its fastest level, a chunk at a time.
Bytes deflated_zeros(uint64_t length) {
  z_stream stream{};
  deflateInit(&stream, 1);
  const Bytes zeros(1 << 20, 0);
  Bytes packed, out(1 << 16);
  for (uint64_t left = length;;) {
    const auto chunk = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
    left -= chunk;
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = chunk;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status;
    do {
      stream.next_out = out.data();
      stream.avail_out = uInt(out.size());
      status = deflate(&stream, flush);
      packed.insert(packed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH && status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return packed;
}

// An interlaced black RGB PNG of side x side: decoded whole, 3 * side^2
// bytes (768 MiB for 16384).
Bytes large_interlaced_png(uint32_t side) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header = be32(side);
  append(header, be32(side));
  append(header, {8, 2, 0, 0, 1});
  // Adam7's seven passes: first column and row, steps across and down.
  static constexpr uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t filtered = 0;  // every row of every pass: a filter byte and its samples
  for (const auto& p : passes) {
    const uint64_t columns = (side - p[0] + p[2] - 1) / p[2], rows = (side - p[1] + p[3] - 1) / p[3];
    if (columns != 0) filtered += rows * (1 + 3 * columns);
  }
  for (const Bytes& chunk : {png_chunk("IHDR", header), png_chunk("IDAT", deflated_zeros(filtered)), png_chunk("IEND", {})}) {
    append(png, chunk);
  }
  return png;
}

// An interlaced GIF of one black frame, width x height, its LZW codes made
// as giflib's encoder makes them for pixels all 0 (with 8-bit codes): each
// code the longest run in the table so far, the table cleared when full.
Bytes large_interlaced_gif(uint32_t width, uint32_t height) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  append(gif, le16(width));
  append(gif, le16(height));
  append(gif, {0xF7, 0, 0});  // a global table of 256 colours
  gif.resize(gif.size() + 3 * 256, 0);
  gif.push_back(0x2C);
  append(gif, le16(0));
  append(gif, le16(0));
  append(gif, le16(width));
  append(gif, le16(height));
  gif.push_back(0x40);  // interlaced, no local table
  gif.push_back(8);     // the minimum code size
  constexpr uint32_t clear = 256, end = 257, last_code = 4095;
  Bytes codes;
  uint64_t bits = 0;
  int filled = 0;
  uint32_t next = end + 1, width_bits = 9, limit = 1u << 9;
  auto output = [&](uint32_t code) {
    bits |= uint64_t{code} << filled;
    for (filled += int(width_bits); filled >= 8; filled -= 8, bits >>= 8) codes.push_back(uint8_t(bits));
    if (next >= limit && code <= last_code) limit = 1u << ++width_bits;
  };
  output(clear);
  uint64_t left = uint64_t{width} * height;
  while (left > 0) {
    const uint64_t run = std::min<uint64_t>(left, next - end);  // the longest run the table holds
    left -= run;
    output(run == 1 ? 0 : end + uint32_t(run) - 1);
    if (left == 0) break;
    if (next >= last_code) {
      output(clear);
      next = end + 1;
      width_bits = 9;
      limit = 1u << 9;
    } else {
      ++next;
    }
  }
  output(end);
  if (filled > 0) codes.push_back(uint8_t(bits));
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t count = std::min<size_t>(255, codes.size() - at);
    gif.push_back(uint8_t(count));
    gif.insert(gif.end(), codes.begin() + long(at), codes.begin() + long(at + count));
  }
  append(gif, {0, 0x3B});
  return gif;
}

// 16-bit RGB in one Deflate strip of width x height: more than 2^31 bytes
// decoded for 16384 x 21846, which a 32-bit libtiff cannot size.
Bytes huge_strip_tiff(uint32_t width, uint32_t height) {
  return one_strip_tiff({{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 16}, {259, 3, 1, 8}, {262, 3, 1, 2},
                         {277, 3, 1, 3}, {278, 4, 1, height}, {284, 3, 1, 1}},
                        deflated_zeros(uint64_t{width} * height * 6));
}

RowRun convert(const std::string& input, const fs::path& scratch) {
  return {{"convert", input, (scratch / "out.jpg").string()}, {}, {}};
}

RowRun convert_file(const fs::path& scratch, const std::string& name, const Bytes& bytes) {
  return convert(put(scratch, name, bytes), scratch);
}

const HostileRow rows[] = {
    {"truncated_header", [](const fs::path& s) { Bytes b = good_bmp(); b.resize(30); return convert_file(s, "t.bmp", b); },
     3, "truncated BMP header", 32768, true},
    {"oversized_header", [](const fs::path& s) { return convert_file(s, "h.bmp", bmp_with(good_bmp(), {{14, 200}})); },
     3, "unsupported BMP header of 200 bytes", 32768, true},
    {"offset_past_the_end", [](const fs::path& s) { return convert_file(s, "o.bmp", bmp_with(good_bmp(), {{10, 1u << 30}})); },
     3, "offset lies past the end of the file", 32768, true},
    {"palette_count", [](const fs::path& s) {
       return convert_file(s, "p.bmp", bmp_with(bmp_file(indexed(8, 8, 8), {.bits = 8}), {{bmp_offset_colours_used, 100000}}));
     }, 3, "palette of 100000 colours", 32768, true},
    {"area_overflowing_32_bits", [](const fs::path& s) {
       return convert_file(s, "a.bmp", bmp_with(good_bmp(), {{bmp_offset_width, 65537}, {bmp_offset_height, 65537}}));
     }, 3, "image too large (65537x65537)", 32768, true},
    {"sides_of_65535", [](const fs::path& s) {
       return convert_file(s, "m.bmp", bmp_with(good_bmp(), {{bmp_offset_width, 65535}, {bmp_offset_height, 65535}}));
     }, 3, "the pixels need 12884705280 bytes", 32768, true},
    {"rle_sides_of_65535", [](const fs::path& s) {
       const Bytes rle = bmp_file(indexed(8, 8, 8), {.bits = 8, .compression = BmpCompression::rle8});
       return convert_file(s, "r.bmp", bmp_with(rle, {{bmp_offset_width, 65535}, {bmp_offset_height, 65535}}));
     }, 3, "RLE bitmap too large", 32768, true},
    {"rle_run_past_the_row", [](const fs::path& s) {
       const Bytes rle = bmp_file(indexed(8, 4, 8), {.bits = 8, .compression = BmpCompression::rle8});
       return convert_file(s, "run.bmp", with_pixel_data(rle, {0x20, 0x05, 0, 0, 0, 1}));
     }, 3, "RLE run past the end of a row", 32768, true},
    {"rle_delta_past_the_image", [](const fs::path& s) {
       const Bytes rle = bmp_file(indexed(8, 4, 8), {.bits = 8, .compression = BmpCompression::rle8});
       return convert_file(s, "delta.bmp", with_pixel_data(rle, {0, 2, 0, 9, 0, 1}));
     }, 3, "RLE delta moves past the image", 32768, true},
    {"png_bad_crc", [](const fs::path& s) {
       Bytes png = png_file(photo(8, 8), {});
       png[29] ^= 0xFF;  // the IHDR's CRC
       return convert_file(s, "c.png", png);
     }, 3, "CRC error", 32768, true},
    {"png_zlib_bomb", [](const fs::path& s) { return convert_file(s, "bomb.png", zlib_bomb_png()); },
     3, "damaged PNG", 65536, true},
    {"jpeg_progressive_bomb", [](const fs::path& s) { return convert_file(s, "bomb.jpg", progressive_jpeg_bomb()); },
     3, "JPEG too large: its coefficients are held whole (progressive or several scans), and would take 2048 MiB",
     32768, true},
    {"jpeg_scan_bomb", [](const fs::path& s) { return convert_file(s, "scans.jpg", jpeg_scan_bomb()); },
     3, "JPEG with more than 100 scans", 32768, true},
    {"tiff_ycbcr_rgba_path", [](const fs::path& s) { return convert_file(s, "ycbcr.tif", ycbcr_rgba_path_tiff()); },
     3, "TIFF strips too large (607 MiB held at once)", 32768, true},
    {"png_interlaced_16384", [](const fs::path& s) { return convert_file(s, "big.png", large_interlaced_png(16384)); },
     0, "", 1433600, true},
    {"gif_interlaced_32768x32760", [](const fs::path& s) {
       return convert_file(s, "big.gif", large_interlaced_gif(32768, 32760));
     }, 0, "", 1433600, true},
    {"tiff_strip_over_2_gib", [](const fs::path& s) { return convert_file(s, "strip.tif", huge_strip_tiff(16384, 21846)); },
     0, "dropped 16-bit samples", 65536, true, 3, "TIFF too large for the 32-bit xdlhost: a strip or tile of more than 2 GiB"},
    {"pnm_maxval_0", [](const fs::path& s) {
       Bytes pgm = {'P', '5', '\n', '4', ' ', '4', '\n', '0', '\n'};
       pgm.resize(pgm.size() + 16);
       return convert_file(s, "z.pgm", pgm);
     }, 3, "bad PNM maxval 0", 32768, true},
    {"pnm_maxval_65536", [](const fs::path& s) {
       const std::string text = "P5\n4 4\n65536\n";
       Bytes pgm(text.begin(), text.end());
       pgm.resize(pgm.size() + 32);
       return convert_file(s, "big.pgm", pgm);
     }, 3, "bad PNM maxval 65536", 32768, true},
    {"empty_file", [](const fs::path& s) { return convert_file(s, "empty.bmp", {}); }, 3, "empty file", 32768, true},
    {"a_directory", [](const fs::path& s) {
       fs::create_directory(s / "folder.bmp");
       return convert((s / "folder.bmp").string(), s);
     }, 3, "is a directory", 32768, true},
    {"a_fifo", [](const fs::path& s) {
       // A FIFO is read as a stream; a writer gives it a bitmap cut short.
       const fs::path fifo = s / "pipe.bmp";
       mkfifo(fifo.c_str(), 0600);
       RowRun setup = convert(fifo.string(), s);
       setup.alongside = [fifo] {
         Bytes cut = good_bmp();
         cut.resize(cut.size() / 2);
         const int fd = open(fifo.c_str(), O_WRONLY);
         if (fd >= 0) {
           (void)!write(fd, cut.data(), cut.size());
           close(fd);
         }
       };
       return setup;
     }, 3, "truncated", 32768, false},
    {"dev_zero", [](const fs::path& s) { return convert("/dev/zero", s); },
     3, "more than 1024 MiB", 32768, false},
    {"output_to_dev_full", [](const fs::path& s) {
       return RowRun{{"convert", put(s, "in.bmp", good_bmp()), "/dev/full"}, {}, {}};
     }, 4, "writing failed", 32768, true},
    {"output_in_a_read_only_folder", [](const fs::path& s) {
       // Root may write anywhere it has write bits for; /proc takes no new
       // files from anyone.
       fs::path folder = s / "read-only";
       fs::create_directory(folder);
       chmod(folder.c_str(), 0555);
       if (geteuid() == 0) folder = "/proc";
       return RowRun{{"convert", put(s, "in.bmp", good_bmp()), (folder / "out.jpg").string()}, {}, {}};
     }, 4, "out.jpg", 32768, true},
    {"a_folder_as_output", [](const fs::path& s) {
       fs::create_directory(s / "out.jpg");
       return convert_file(s, "in.bmp", good_bmp());
     }, 4, "out.jpg", 32768, true},
    {"disk_full_mid_write", [](const fs::path& s) {
       // Files of at most 8 KiB (RLIMIT_FSIZE): the header goes out, the
       // coded data of a noisy picture at quality 100 does not.
       Picture noise = photo(300, 200);
       for (size_t i = 0; i < noise.pixels.size(); ++i) noise.pixels[i].g = uint8_t(i * 2654435761u >> 11);
       RowRun setup{{"convert", put(s, "noise.bmp", bmp_file(noise, {})), (s / "out.jpg").string(), "-q", "100"}, {}, {}};
       setup.options.wrapper = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\""};
       return setup;
     }, 4, "writing failed", 32768, false},
    {"standard_output_closed", [](const fs::path& s) {
       RowRun setup{{"convert", put(s, "in.bmp", good_bmp()), "-"}, {}, {}};
       setup.options.close_standard_output = true;
       return setup;
     }, 4, "standard output", 32768, false},
};

class HostileInput : public testing::TestWithParam<HostileRow> {
 protected:
  // Runs the row on the built xdlhost, or on the one `program` starts with
  // `plugin`; checks it and prints what it measured.
  void check_row(const char* host, const std::vector<std::string>& program = {}, const std::string& plugin = {},
                 bool thirty_two_bits = false) {
    const HostileRow& row = GetParam();
    ScratchDir scratch;
    RowRun setup = row.setup(scratch.path());
    setup.options.program = program;
    if (!plugin.empty()) setup.arguments.insert(setup.arguments.end(), {"--plugin", plugin});
    const bool native = program.empty();
    setup.options.measure_peak_rss = native;  // Wine's own processes would be measured
    std::thread alongside;
    if (setup.alongside) alongside = std::thread(setup.alongside);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = run_xdlhost(setup.arguments, scratch.path(), setup.options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (alongside.joinable()) alongside.join();

    const bool win32_differs = thirty_two_bits && row.win32_status >= 0;
    const int status = win32_differs ? row.win32_status : row.status;
    const char* message = win32_differs ? row.win32_message : row.message;
    EXPECT_EQ(run.status, status) << run.err;
    if (native) {
      EXPECT_LE(run.peak_rss_kib, row.max_rss_kib + build_overhead_rss_kib());
    }
    const auto lines = std::count(run.err.begin(), run.err.end(), '\n');
    if (status == 0) {
      EXPECT_LE(lines, *message == 0 ? 0 : 1) << "no more than its note: " << run.err;
      EXPECT_GT(fs::file_size(scratch / "out.jpg"), 1000u) << "no JPEG";
    } else {
      EXPECT_EQ(lines, 1) << "one line: " << run.err;
      EXPECT_FALSE(fs::is_regular_file(scratch / "out.jpg")) << "a failed conversion left its output";
    }
    EXPECT_NE(run.err.find(message), std::string::npos) << "the message: " << run.err;
    std::printf("hostile %-30s %-6s status %d, %.2f s, peak %ld KiB\n", row.name, host, run.status, seconds,
                run.peak_rss_kib);
  }
};

TEST_P(HostileInput, NativeHost) { check_row("native"); }

// XDLHOST_WIN32="WINE_RUN PREFIX XDLHOST_EXE KXF BITS", set by the Windows
// builds (BITS 32 or 64).
TEST_P(HostileInput, Win32HostUnderWine) {
  const char* win32 = std::getenv("XDLHOST_WIN32");
  if (win32 == nullptr) GTEST_SKIP() << "run by the Win32 build (tests/win32)";
  if (!GetParam().on_win32) GTEST_SKIP() << "this input does not reach the Win32 host";
  std::vector<std::string> words;
  std::string rest = win32;
  for (size_t at; (at = rest.find(' ')) != std::string::npos; rest.erase(0, at + 1)) words.push_back(rest.substr(0, at));
  words.push_back(rest);
  ASSERT_EQ(words.size(), 5u) << "XDLHOST_WIN32 needs WINE_RUN PREFIX XDLHOST_EXE KXF BITS";
  check_row("wine", {words[0], "--prefix", words[1], words[2]}, words[3], words[4] == "32");
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileInput, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<HostileRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace hosttest
