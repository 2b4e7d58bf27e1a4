// Small edits of an EXIF block (the TIFF structure after "Exif\0\0"), done
// by hand: libexif would rebuild the whole block and drop the maker notes
// it does not know, where these keep every other byte where it was.
#pragma once

#include <cstdint>
#include <vector>

namespace kvhost {

// Removes the GPS directory: its entry in the first directory goes, and
// the GPS directory with every value it points to is overwritten with
// zeros, so that no coordinate is left in the bytes. False when the block
// cannot be walked (then it is left as it was). True also without GPS.
bool remove_gps(std::vector<uint8_t>& exif);

// A block that says nothing but the orientation (TIFF's values 1..8).
std::vector<uint8_t> orientation_exif(uint16_t orientation);

}  // namespace kvhost
