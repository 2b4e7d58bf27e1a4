/*
 * Collects what the host drops from an input and words it for the user, while the metadata that
 * can be kept is handed to the output.
 */
#include "host/job_notes.h"

#include <algorithm>

#include "host/metadata_segments.h"

namespace kvhost {

std::vector<std::string> prepare_output(const ImageFormat& format, bool keep_metadata, OutputFile& output) {
  std::vector<std::string> losses = format.losses;
  if (keep_metadata) {
    MetadataSegments segments = metadata_segments(format.metadata);
    losses.insert(losses.end(), segments.losses.begin(), segments.losses.end());
    // The losses were copied out above; the bytes are moved, so segments must not be used after
    // this.
    if (!segments.bytes.empty()) output.insert_after_app0(std::move(segments.bytes));
  }
  std::vector<std::string> notes;
  if (!losses.empty()) {
    std::string line = "dropped ";
    for (size_t i = 0; i < losses.size(); ++i) line += (i == 0 ? "" : ", ") + losses[i];
    notes.push_back(line);
  }
  // A side of exactly 65500 passes; 65501x10 gets the note.
  if (format.width > widely_decodable_side || format.height > widely_decodable_side) {
    notes.push_back(std::to_string(format.width) + "x" + std::to_string(format.height) + " is larger than " +
                    std::to_string(widely_decodable_side) +
                    " pixels a side: many decoders (libjpeg-turbo among them) refuse such files");
  }
  return notes;
}

std::string bitmap_form(const ImageFormat& format) {
  if (format.bits == 24) return "24-bit";
  // An empty palette counts as grey, since all_of holds for no entries: 8 bits without a palette
  // give "8-bit grey".
  const bool grey = std::all_of(format.palette.begin(), format.palette.end(), [](const RGBQUAD& c) {
    return c.rgbRed == c.rgbGreen && c.rgbGreen == c.rgbBlue;
  });
  return std::to_string(format.bits) + "-bit " + (grey ? "grey" : "palette");
}

}  // namespace kvhost
