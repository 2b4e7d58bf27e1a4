#include "host/readers/pnm_header.h"

#include <string>

#include "host/readers/image_reader.h"
#include "host/readers/input_error.h"

namespace kvhost {
namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The header's fields: whitespace and #-comments between decimal numbers.
class HeaderScanner {
 public:
  explicit HeaderScanner(ByteSource& source) : cursor_(source, 2) {}

  uint64_t number(const char* what) {
    uint8_t c = skip_space_and_comments();
    if (c < '0' || c > '9') throw InputError(std::string("bad PNM header: no ") + what);
    uint64_t value = 0;
    while (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > UINT32_MAX) throw InputError(std::string("bad PNM header: ") + what + " too large");
      if (!cursor_.read_byte(c)) throw InputError("truncated PNM header");
    }
    // Exactly one whitespace character ends a field (after the last one it
    // is the last byte before the samples), or a comment, which runs to the
    // end of its line ("4#c\n 4", as Netpbm reads it).
    if (c == '#') {
      skip_comment();
    } else if (!is_space(c)) {
      throw InputError(std::string("bad PNM header after ") + what);
    }
    return value;
  }

  uint64_t position() const { return cursor_.position(); }

 private:
  uint8_t skip_space_and_comments() {
    uint8_t c = 0;
    while (true) {
      if (!cursor_.read_byte(c)) throw InputError("truncated PNM header");
      if (c == '#') {
        skip_comment();
      } else if (!is_space(c)) {
        return c;
      }
    }
  }

  // From after the '#' through the end of its line.
  void skip_comment() {
    uint8_t c = 0;
    do {
      if (!cursor_.read_byte(c)) throw InputError("truncated PNM header");
    } while (c != '\n' && c != '\r');
  }

  ByteCursor cursor_;
};

}  // namespace

PnmHeader read_pnm_header(ByteSource& source) {
  uint8_t magic[2] = {};
  if (!source.read_at(0, magic, 2) || magic[0] != 'P') throw InputError("not a PNM file");
  if (magic[1] == '7') throw InputError("PAM files (P7) are not supported (only P1-P6)");
  if (magic[1] < '1' || magic[1] > '6') throw InputError("not a PNM file");

  PnmHeader header;
  header.kind = static_cast<char>(magic[1]);
  HeaderScanner scanner(source);
  const uint64_t width = scanner.number("width");
  const uint64_t height = scanner.number("height");
  const uint64_t maxval = header.bitmap() ? 1 : scanner.number("maxval");
  check_dimensions(static_cast<int64_t>(width), static_cast<int64_t>(height));
  if (maxval < 1 || maxval > 65535) throw InputError("bad PNM maxval " + std::to_string(maxval));
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  header.maxval = static_cast<uint32_t>(maxval);
  header.data_offset = scanner.position();
  return header;
}

}  // namespace kvhost
