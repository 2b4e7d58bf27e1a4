// Pieces of a baseline JPEG stream, for comparing two encoders' output.
#pragma once

#include <cstdint>
#include <vector>

namespace testhost {

// The entropy-coded data: from the end of the SOS segment to the EOI
// marker, both excluded. Empty when there is no SOS or no EOI.
std::vector<uint8_t> scan_data(const std::vector<uint8_t>& jpeg);

// The 64 entries of each DQT table, in the order the segments carry them.
std::vector<uint8_t> quantisation_tables(const std::vector<uint8_t>& jpeg);

}  // namespace testhost
