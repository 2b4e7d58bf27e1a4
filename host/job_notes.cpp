/*
 * Settles which metadata goes into the output and words the notes about what was dropped or may
 * not decode. prepare_output starts from the losses already recorded in the format, adds those of
 * the profile check and of segment building, and joins them into one note. It must run before the
 * plug-in's first write, because the output splices the segments in as the bytes pass through.
 */
#include "host/job_notes.h"

#include <algorithm>

#include "host/metadata_segments.h"
#include "host/readers/icc_profile_kind.h"

namespace kvhost {
namespace {

bool grey_output(const ImageFormat& format) {
  // 24-bit counts as colour whatever its pixels hold; an empty palette at another depth counts as
  // grey, since all_of is true for no entries.
  return format.bits != 24 && std::all_of(format.palette.begin(), format.palette.end(), [](const RGBQUAD& c) {
           return c.rgbRed == c.rgbGreen && c.rgbGreen == c.rgbBlue;
         });
}

// A profile goes with the output only when it describes the output's
// pixels: a grey one for a grey JPEG, an RGB one for a colour JPEG.
// Otherwise a colour-managed reader refuses the file or shows it wrong.
void fit_profile(const ImageFormat& format, ImageMetadata& metadata, std::vector<std::string>& losses) {
  if (metadata.icc_profile.empty()) return;
  const bool grey = grey_output(format);
  const ProfileSpace space = profile_space(metadata.icc_profile);
  if (space == (grey ? ProfileSpace::grey : ProfileSpace::rgb)) return;
  metadata.icc_profile.clear();
  if (space == ProfileSpace::unreadable || space == ProfileSpace::not_for_pixels) {
    losses.push_back("ICC profile (" + profile_space_name(space) + ")");
  } else {
    losses.push_back("ICC profile (" + profile_space_name(space) + ", the output is " + (grey ? "grey" : "RGB") + ")");
  }
}

}  // namespace

std::vector<std::string> prepare_output(const ImageFormat& format, bool keep_metadata, uint32_t removed,
                                        OutputFile& output) {
  std::vector<std::string> losses = format.losses;
  if (keep_metadata) {
    ImageMetadata metadata = format.metadata;
    // A profile the caller wants removed skips the check, so a mismatch is not listed as a loss.
    if ((removed & metadata_icc) == 0) fit_profile(format, metadata, losses);
    MetadataSegments segments = metadata_segments(metadata, removed);
    losses.insert(losses.end(), segments.losses.begin(), segments.losses.end());
    if (!segments.bytes.empty()) output.insert_after_app0(std::move(segments.bytes));
  }
  std::vector<std::string> notes;
  if (!losses.empty()) {
    std::string line = "dropped ";
    for (size_t i = 0; i < losses.size(); ++i) line += (i == 0 ? "" : ", ") + losses[i];
    notes.push_back(line);
  }
  // One side over the limit is enough; a side exactly at it gives no note.
  if (format.width > widely_decodable_side || format.height > widely_decodable_side) {
    notes.push_back(std::to_string(format.width) + "x" + std::to_string(format.height) + " is larger than " +
                    std::to_string(widely_decodable_side) +
                    " pixels a side: many decoders (libjpeg-turbo among them) refuse such files");
  }
  return notes;
}

std::string bitmap_form(const ImageFormat& format) {
  // Tested first: grey_output is false for 24 bits, which would otherwise read "24-bit palette".
  if (format.bits == 24) return "24-bit";
  return std::to_string(format.bits) + "-bit " + (grey_output(format) ? "grey" : "palette");
}

}  // namespace kvhost
