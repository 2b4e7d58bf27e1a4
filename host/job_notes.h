// What a job adds to the plug-in's stream (the input's metadata) and what
// it has to tell the user about the input: what the host drops, and sizes
// that many decoders refuse.
#pragma once

#include <string>
#include <vector>

#include "host/file_procs.h"
#include "host/readers/image_reader.h"

namespace kvhost {

// Sides above this are legal JPEG, but libjpeg-turbo and others refuse them.
inline constexpr int32_t widely_decodable_side = 65500;

// Sets the output up to carry the metadata (none when keep_metadata is
// false; without the kinds in removed, MetadataKind bits) and returns the
// notes for the user, each one line.
std::vector<std::string> prepare_output(const ImageFormat& format, bool keep_metadata, uint32_t removed,
                                        OutputFile& output);

// "1-bit palette", "8-bit grey", "24-bit": how the rows reach the plug-in.
std::string bitmap_form(const ImageFormat& format);

}  // namespace kvhost
