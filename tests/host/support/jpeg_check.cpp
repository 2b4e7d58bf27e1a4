/*
 * Decodes JPEG files with libjpeg and picks apart their segments, so that tests can check both
 * picture and metadata. decode_jpeg turns fatal decoder errors into a result with a message, and
 * psnr measures a decoded picture against its source. The segment readers use the raw bytes
 * without the decoder: each_segment walks the markers up to the scan and hands them to the
 * functions below it, while quantisation_segments has a walk of its own.
 */
#include "tests/host/support/jpeg_check.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

namespace hosttest {
namespace {

// manager must stay the first member: libjpeg passes on only a pointer to it, and on_fatal casts
// that pointer back to the whole Failure.
struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// error_exit must not return to libjpeg, and the default one would end the test process.
void on_fatal(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }

// Runs with no C++ objects alive between setjmp and the decoder's calls.
bool decode(const Bytes& file, DecodedJpeg& out, char (&message)[JMSG_LENGTH_MAX]) {
  jpeg_decompress_struct info{};
  Failure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_fatal;
  if (setjmp(failure.jump) != 0) {
    failure.manager.format_message(reinterpret_cast<j_common_ptr>(&info), message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  // Leaves 1 or 3 components per pixel, the two layouts psnr compares.
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  const size_t row_bytes = size_t(out.width) * size_t(out.components);
  out.samples.resize(row_bytes * size_t(out.height));
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the target row is worked out anew on each
    // pass.
    JSAMPROW row = out.samples.data() + row_bytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

DecodedJpeg decode_jpeg(const Bytes& file) {
  DecodedJpeg out;
  char message[JMSG_LENGTH_MAX] = {};
  if (file.empty()) {
    out.error = "empty file";
    return out;
  }
  out.ok = decode(file, out, message);
  if (!out.ok) out.error = message;
  return out;
}

// A size mismatch gives 0, the score of a very poor match, before any sample is read. A grey
// result is compared with the luma of the source pixel, one error per pixel instead of three.
double psnr(const Picture& picture, const DecodedJpeg& decoded) {
  if (decoded.width != picture.width || decoded.height != picture.height) return 0;
  double squared = 0;
  size_t count = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.at(x, y);
      const uint8_t* d = decoded.samples.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * size_t(decoded.components);
      if (decoded.components == 1) {
        const double e = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b - d[0];
        squared += e * e;
        ++count;
      } else {
        const double e[3] = {double(c.r) - d[0], double(c.g) - d[1], double(c.b) - d[2]};
        squared += e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        count += 3;
      }
    }
  }
  const double mse = squared / double(count);
  // Identical pictures would divide by zero, so they score 99. An error of 1 in every sample gives
  // a mean of 1 and about 48.1 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Keeps the marker and length bytes with each table, in file order, so results can be compared
// byte for byte. The length counts its own two bytes but not the marker's: length 67 means a
// segment of 69 bytes.
Bytes quantisation_segments(const Bytes& file) {
  Bytes out;
  size_t at = 2;  // after SOI
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    if (marker == 0xDB) out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + 2 + length));
    if (marker == 0xDA) break;  // the scan: no tables after it
    at += 2 + length;
  }
  return out;
}

}  // namespace hosttest

namespace hosttest {
namespace {

// Walks the segments before SOS: marker, payload offset, payload length.
template <class Visit>
void each_segment(const Bytes& file, Visit visit) {
  size_t at = 2;  // past SOI
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    const size_t length = size_t{file[at + 2]} << 8 | file[at + 3];
    // A length too small to cover its own field, or one reaching past the end of the file, ends
    // the walk, so visitors get payloads that lie wholly inside the file.
    if (length < 2 || at + 2 + length > file.size()) return;
    visit(marker, at + 4, length - 2);
    if (marker == 0xDA) return;
    at += 2 + length;
  }
}

}  // namespace

// SOI is not in the list; 0xDA comes last if the walk reaches the scan.
std::vector<uint8_t> segment_markers(const Bytes& file) {
  std::vector<uint8_t> markers;
  each_segment(file, [&](uint8_t marker, size_t, size_t) { markers.push_back(marker); });
  return markers;
}

std::vector<std::pair<uint8_t, Bytes>> segments_of(const Bytes& file) {
  std::vector<std::pair<uint8_t, Bytes>> segments;
  each_segment(file, [&](uint8_t marker, size_t at, size_t length) {
    segments.emplace_back(marker, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                                        file.begin() + static_cast<std::ptrdiff_t>(at + length)));
  });
  return segments;
}

Bytes exif_of(const Bytes& file) {
  Bytes exif;
  each_segment(file, [&](uint8_t marker, size_t at, size_t length) {
    static constexpr uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
    // Takes the first match only. The length is tested before the prefix, so the comparison stays
    // within the payload.
    if (marker == 0xE1 && exif.empty() && length > 6 && std::equal(prefix, prefix + 6, file.begin() + at)) {
      exif.assign(file.begin() + at + 6, file.begin() + at + length);
    }
  });
  return exif;
}

// Put together by hand rather than through libjpeg-turbo's reader, so that
// the sequence numbers and counts are checked too.
Bytes icc_profile_of(const Bytes& file) {
  std::vector<Bytes> chunks;
  size_t declared = 0;
  each_segment(file, [&](uint8_t marker, size_t at, size_t length) {
    static constexpr char name[] = "ICC_PROFILE";  // with its terminator: 12 bytes
    if (marker != 0xE2 || length < 14 || !std::equal(name, name + 12, file.begin() + at)) return;
    const size_t sequence = file[at + 12];
    declared = file[at + 13];
    if (sequence == 0) return;
    // Sequence numbers start at 1, and chunks are placed by number, so their order in the file
    // does not matter.
    if (chunks.size() < sequence) chunks.resize(sequence);
    chunks[sequence - 1].assign(file.begin() + at + 14, file.begin() + at + length);
  });
  Bytes profile;
  // The highest sequence number must equal the count in the last chunk read: chunks 1 and 2 of a
  // declared 3 give an empty profile, as does a file with no profile segments.
  if (chunks.size() != declared) return profile;
  for (const Bytes& chunk : chunks) profile.insert(profile.end(), chunk.begin(), chunk.end());
  return profile;
}

}  // namespace hosttest
