#include "host/exif_edit.h"

#include <algorithm>
#include <cstring>

namespace kvhost {
namespace {

constexpr uint16_t gps_pointer_tag = 0x8825;
constexpr size_t entry_bytes = 12;

// Reads and writes the block in its own byte order, inside its bounds.
class Block {
 public:
  explicit Block(std::vector<uint8_t>& bytes) : b_(bytes) {}

  bool read_order() {
    if (b_.size() < 8) return false;
    if (b_[0] == 'I' && b_[1] == 'I') little_ = true;
    else if (b_[0] == 'M' && b_[1] == 'M') little_ = false;
    else return false;
    return u16(2) == 42;
  }
  bool fits(uint64_t at, uint64_t count) const { return at <= b_.size() && count <= b_.size() - at; }
  uint16_t u16(size_t at) const {
    return little_ ? static_cast<uint16_t>(b_[at] | b_[at + 1] << 8) : static_cast<uint16_t>(b_[at] << 8 | b_[at + 1]);
  }
  uint32_t u32(size_t at) const {
    const uint32_t a = u16(at), b = u16(at + 2);
    return little_ ? (b << 16 | a) : (a << 16 | b);
  }
  void zero(size_t at, size_t count) { std::fill_n(b_.begin() + static_cast<std::ptrdiff_t>(at), count, uint8_t{0}); }
  uint8_t* at(size_t offset) { return b_.data() + offset; }

 private:
  std::vector<uint8_t>& b_;
  bool little_ = true;
};

size_t type_bytes(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
  }
}

// Zeros the GPS directory at offset and what its entries point to.
bool wipe_directory(Block& block, uint32_t offset) {
  if (!block.fits(offset, 2)) return false;
  const uint16_t count = block.u16(offset);
  const uint64_t size = 2 + uint64_t{count} * entry_bytes + 4;
  if (!block.fits(offset, size)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t entry = offset + 2 + size_t{i} * entry_bytes;
    const uint64_t bytes = uint64_t{type_bytes(block.u16(entry + 2))} * block.u32(entry + 4);
    if (bytes > 4) {
      const uint32_t value = block.u32(entry + 8);
      if (!block.fits(value, bytes)) return false;
      block.zero(value, static_cast<size_t>(bytes));
    }
  }
  block.zero(offset, static_cast<size_t>(size));
  return true;
}

}  // namespace

bool remove_gps(std::vector<uint8_t>& exif) {
  Block block(exif);
  if (!block.read_order()) return false;
  const uint32_t first = block.u32(4);
  if (!block.fits(first, 2)) return false;
  const uint16_t count = block.u16(first);
  const uint64_t directory_bytes = 2 + uint64_t{count} * entry_bytes + 4;
  if (!block.fits(first, directory_bytes)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t entry = first + 2 + size_t{i} * entry_bytes;
    if (block.u16(entry) != gps_pointer_tag) continue;
    std::vector<uint8_t> copy = exif;  // the block stays whole if the walk fails
    Block edited(copy);
    edited.read_order();
    if (!wipe_directory(edited, edited.u32(entry + 8))) return false;
    // The later entries and the next-directory offset move up one entry;
    // the count drops by one, and the freed entry at the end is zeroed.
    const size_t end = first + static_cast<size_t>(directory_bytes);
    std::memmove(edited.at(entry), edited.at(entry + entry_bytes), end - entry - entry_bytes);
    edited.zero(end - entry_bytes, entry_bytes);
    const uint16_t fewer = static_cast<uint16_t>(count - 1);
    const bool little = copy[0] == 'I';
    copy[first] = static_cast<uint8_t>(little ? fewer & 0xFF : fewer >> 8);
    copy[first + 1] = static_cast<uint8_t>(little ? fewer >> 8 : fewer & 0xFF);
    exif = std::move(copy);
    return true;
  }
  return true;
}

std::vector<uint8_t> orientation_exif(uint16_t orientation) {
  // Little-endian header, one directory of one SHORT entry, no next one.
  return {'I', 'I', 42, 0, 8, 0, 0, 0,
          1, 0,
          0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<uint8_t>(orientation & 0xFF), static_cast<uint8_t>(orientation >> 8), 0, 0,
          0, 0, 0, 0};
}

}  // namespace kvhost
