// TIFF through libtiff: one page (the first unless asked), in strips or
// tiles. 1-bit pages stay 1-bit, palettes stay palettes (2-bit ones widened
// to 4), grey becomes a grey palette (4 or 8 bits), RGB becomes 24-bit BGR;
// 16-bit samples are scaled to 8 bits. Other grey, RGB, palette and CMYK
// pages (integers of any depth, floats, wide palettes, separate planes) are
// read sample by sample (tiff_pixels.h); what is left (YCbCr, Lab, ...) goes
// through libtiff's RGBA interface, a strip or a row of tiles at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"
#include "host/readers/transparency.h"

namespace kvhost {

// page counts from 1. Throws InputError.
std::unique_ptr<ImageReader> open_tiff(ByteSource& source, uint32_t page, const Background& background = {});

}  // namespace kvhost
