// The one table of image formats xdlhost knows: those it reads in this
// build, those whose library it was built without, and those it only
// recognises, to name them in a refusal with a way to convert them. Sniffing
// (open_image), the refusal of an unknown file and the usage's list of
// formats all come from here, so a new format is one more entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/readers/byte_source.h"
#include "host/readers/image_reader.h"
#include "host/readers/transparency.h"

namespace kvhost {

struct ReadOptions {
  uint32_t page = 1;      // of a multi-page TIFF, from 1
  Background background;  // what transparent pixels are flattened onto
};

// How many leading bytes a signature test may look at; shorter files pass
// what they have.
inline constexpr size_t signature_bytes = 32;

using OpenReader = std::unique_ptr<ImageReader> (*)(ByteSource& source, const ReadOptions& options);

struct FormatEntry {
  std::string_view name;        // in messages: "TIFF"
  std::string_view usage_name;  // in the usage's list: "PNM (P1-P6)"
  std::string_view extensions;  // the usual file name endings, space separated
  bool (*signature)(std::span<const uint8_t> head);
  OpenReader open;              // null: recognised, not read by this build
  std::string_view refusal;     // when open is null: why, and what converts it
  bool paged = false;           // --page applies
};

// Every entry, readable ones first, in the order signatures are tried.
std::span<const FormatEntry> image_formats();

// The entry whose signature the leading bytes match, or null.
const FormatEntry* format_of_signature(std::span<const uint8_t> head);

// The entry a file name's ending suggests, or null.
const FormatEntry* format_of_name(std::string_view file_name);

// The formats this build reads, as a list for sentences:
// "BMP, PNM (P1-P6), PNG or WebP" (usage names) or "BMP, PNM, PNG or WebP".
std::string readable_formats(bool usage_names);

}  // namespace kvhost
