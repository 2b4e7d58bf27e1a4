/*
 * Parses a BMP's headers, colour masks and palette into a BmpLayout and refuses values that
 * contradict each other or the file's size. The info header's size is read first, because it
 * decides how much header follows and how its fields are laid out; masks and palette are then
 * found by an offset that moves past each part. The pixels themselves are not read, only their
 * position and length are worked out.
 */
#include "host/readers/bmp_header.h"

#include <string>

#include "host/readers/image_reader.h"
#include "host/readers/input_error.h"

namespace kvhost {
namespace {

constexpr uint64_t file_header_size = 14;

// Assembled byte by byte as little-endian, so neither the machine's byte order nor the alignment
// of p matters.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t s32(const uint8_t* p) { return static_cast<int32_t>(u32(p)); }

std::string compression_name(uint32_t compression) {
  switch (compression) {
    case bmp_jpeg: return "4 (embedded JPEG)";
    case bmp_png: return "5 (embedded PNG)";
    case 11: case 12: case 13: return std::to_string(compression) + " (CMYK)";
    default: return std::to_string(compression);
  }
}

bool contiguous(uint32_t mask) {
  if (mask == 0) return true;
  // Adding the lowest set bit to an unbroken run carries out past its top, leaving no bit in
  // common with the mask: 0x03E0 + 0x0020 = 0x0400. With a gap a higher bit survives: 0x0500 +
  // 0x0100 = 0x0600, which still shares 0x0400. A run reaching bit 31 wraps to 0 and passes.
  const uint32_t low = mask & (~mask + 1);
  return ((mask + low) & mask) == 0;
}

// An uncompressed image of an unlisted depth breaks out to the general depth message at the end;
// the other cases return or throw on their own.
void check_depth_and_compression(const BmpLayout& layout) {
  const uint16_t bits = layout.bits;
  switch (layout.compression) {
    case BI_RGB:
      if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) return;
      break;
    case BI_RLE8:
      if (bits == 8) return;
      throw InputError("RLE8 compression with " + std::to_string(bits) + " bits per pixel");
    case BI_RLE4:
      if (bits == 4) return;
      throw InputError("RLE4 compression with " + std::to_string(bits) + " bits per pixel");
    case BI_BITFIELDS:
    case bmp_alpha_bitfields:
      if (bits == 16 || bits == 32) return;
      throw InputError("bit-field masks with " + std::to_string(bits) + " bits per pixel");
    default:
      throw InputError("unsupported BMP compression " + compression_name(layout.compression));
  }
  throw InputError("unsupported BMP depth of " + std::to_string(bits) + " bits per pixel");
}

// A zero mask passes every test here, so three zero masks get through and are refused by
// BitfieldConverter's constructor instead.
void check_masks(const BmpLayout& layout) {
  const uint64_t limit = layout.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  uint32_t seen = 0;
  for (uint32_t mask : layout.masks) {
    if (mask > limit) throw InputError("a colour mask does not fit 16-bit pixels");
    if (!contiguous(mask)) throw InputError("a colour mask has gaps between its bits");
    if ((seen & mask) != 0) throw InputError("colour masks overlap");
    seen |= mask;
  }
}

// Palette and 24-bit images keep their masks at zero.
void default_masks(BmpLayout& layout) {
  if (layout.bits == 16) layout.masks = {0x7C00u, 0x03E0u, 0x001Fu};  // 5-5-5
  if (layout.bits == 32) layout.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
}

}  // namespace

BmpLayout read_bmp_layout(ByteSource& source) {
  const uint64_t file_size = source.size();
  // The file header, the info header's size and the largest header we know,
  // masks included, is as much as we ever need before the palette.
  uint8_t head[file_header_size + 124] = {};
  // These 18 bytes are the file header and the four that state the info header's size.
  if (file_size < file_header_size + 4 || !source.read_at(0, head, file_header_size + 4)) {
    throw InputError("truncated BMP header");
  }
  if (head[0] != 'B' || head[1] != 'M') throw InputError("not a BMP file");
  BmpLayout layout;
  layout.pixel_offset = u32(head + 10);
  layout.header_size = u32(head + 14);
  const uint32_t size = layout.header_size;
  // This list also bounds the next read: 124 is the largest size accepted and exactly what head
  // has room for.
  if (size != 12 && size != 40 && size != 52 && size != 56 && size != 108 && size != 124) {
    throw InputError("unsupported BMP header of " + std::to_string(size) + " bytes");
  }
  if (!source.read_at(0, head, file_header_size + size)) throw InputError("truncated BMP header");

  const uint8_t* info = head + file_header_size;
  int64_t height = 0;
  // The 12-byte header has unsigned 16-bit dimensions and no compression field, so such an image
  // stays BI_RGB and is never top-down.
  if (size == 12) {
    layout.width = u16(info + 4);
    height = u16(info + 6);
    layout.bits = u16(info + 10);
    if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 24) {
      throw InputError("unsupported BMP depth of " + std::to_string(layout.bits) + " bits per pixel");
    }
  } else {
    layout.width = s32(info + 4);
    height = s32(info + 8);
    layout.bits = u16(info + 14);
    layout.compression = u32(info + 16);
    layout.x_pels_per_metre = s32(info + 24);
    layout.y_pels_per_metre = s32(info + 28);
    check_depth_and_compression(layout);
  }
  layout.top_down = height < 0;
  if (layout.top_down) height = -height;  // int64: INT32_MIN negates safely
  // The check gets the 64-bit height, since INT32_MIN negated is 2147483648, one more than int32_t
  // can hold; the narrowing comes after it.
  check_dimensions(layout.width, height);
  layout.height = static_cast<int32_t>(height);
  const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
  if (rle && layout.top_down) throw InputError("a top-down BMP cannot be RLE compressed");

  // Masks lie at the same place whether inside a V2+ header or after a
  // 40-byte one; the palette comes after them.
  uint64_t palette_offset = file_header_size + size;
  const bool bitfields = layout.compression == BI_BITFIELDS || layout.compression == bmp_alpha_bitfields;
  if (bitfields) {
    // The alpha variant has a fourth mask, which after a 40-byte header makes 16 bytes to skip
    // instead of 12.
    const uint32_t mask_count = layout.compression == bmp_alpha_bitfields ? 4 : 3;
    uint32_t alpha = 0;
    if (size == 40) {
      uint8_t masks[16];
      if (!source.read_at(palette_offset, masks, 4 * mask_count)) throw InputError("truncated BMP colour masks");
      for (size_t i = 0; i < 3; ++i) layout.masks[i] = u32(masks + 4 * i);
      if (mask_count == 4) alpha = u32(masks + 12);
      // With a 40-byte header the palette offset goes from 54 to 66 for three masks, or to 70 for
      // four.
      palette_offset += 4 * mask_count;
    } else {
      for (size_t i = 0; i < 3; ++i) layout.masks[i] = u32(info + 40 + 4 * i);
      // 56-byte and larger headers hold an alpha mask after the colour ones.
      if (size >= 56) alpha = u32(info + 52);
    }
    check_masks(layout);
    // Unlike a faulty colour mask, a faulty alpha mask does not refuse the file: it is flagged,
    // alpha_mask stays 0 and the colours are still usable.
    if (alpha != 0) {
      const uint64_t limit = layout.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
      const uint32_t colour = layout.masks[0] | layout.masks[1] | layout.masks[2];
      layout.bad_alpha_mask = alpha > limit || !contiguous(alpha) || (alpha & colour) != 0;
      if (!layout.bad_alpha_mask) layout.alpha_mask = alpha;
    }
  } else {
    default_masks(layout);
  }

  if (layout.bits <= 8) {
    const uint32_t full = 1u << layout.bits;
    const uint32_t entry_size = size == 12 ? 3 : 4;
    // The 12-byte header has no colour count, so its palette is full; elsewhere a count of 0 means
    // the same, such as 256 entries for 8 bits.
    uint32_t count = size == 12 ? full : u32(info + 32);
    if (count == 0) count = full;
    // Bounding the count here keeps the allocation below at no more than 1024 bytes.
    if (count > full) {
      throw InputError("palette of " + std::to_string(count) + " colours for a " +
                       std::to_string(layout.bits) + "-bit image");
    }
    // For a 40-byte header and 256 colours this is 54 + 256 * 4 = 1078, the lowest pixel offset
    // accepted.
    const uint64_t palette_end = palette_offset + uint64_t{count} * entry_size;
    if (palette_end > file_size) throw InputError("truncated BMP palette");
    if (layout.pixel_offset < palette_end) throw InputError("BMP pixel data offset lies inside the palette");
    std::vector<uint8_t> raw(size_t{count} * entry_size);
    if (!source.read_at(palette_offset, raw.data(), raw.size())) throw InputError("truncated BMP palette");
    layout.palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = raw.data() + size_t{i} * entry_size;
      // Entries are stored blue, green, red; the fourth byte, where there is one, is dropped.
      layout.palette[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
  } else if (layout.pixel_offset < palette_offset) {
    throw InputError("BMP pixel data offset lies inside the header");
  }

  // Once this holds, the subtraction below cannot wrap and at least one byte is available.
  if (layout.pixel_offset >= file_size) throw InputError("BMP pixel data offset lies past the end of the file");
  const uint64_t available = file_size - layout.pixel_offset;
  if (rle) {
    const uint32_t stated = size == 12 ? 0 : u32(info + 20);
    // The length of RLE data cannot be derived from the dimensions, so the header's figure is
    // used, and the rest of the file when that figure is 0 or too large.
    layout.pixel_bytes = stated != 0 && stated < available ? stated : available;
    return layout;
  }
  layout.file_stride = row_stride(layout.width, layout.bits);
  layout.pixel_bytes = uint64_t{layout.file_stride} * static_cast<uint64_t>(layout.height);
  // Bytes left over after the last row are accepted; only a shortage is an error.
  if (layout.pixel_bytes > available) {
    throw InputError("truncated BMP: the pixels need " + std::to_string(layout.pixel_bytes) +
                     " bytes, the file holds " + std::to_string(available));
  }
  return layout;
}

}  // namespace kvhost
