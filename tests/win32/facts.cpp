// Writes, one per line, the values of the plug-in's arithmetic that depend
// on the machine: the nine colour tables (double products truncated), the
// header densities (double products rounded), the quality option text read
// into a wrapping 32-bit value, and progress percentages formed in 64 bits.
// Built natively and for Win32 from this one source; the two files must be
// equal line for line.
//
//   kvjf_facts DIR      writes DIR/facts.txt
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "intake/color.h"
#include "plugin/options.h"
#include "job/process_state.h"
#include "stream/header.h"

namespace {

// Writes four groups of computed values as plain text, so that a difference between two builds
// shows as a differing line. Colour tables, densities and quality texts come straight from the
// plug-in's functions. Percentages can only be seen through the progress procedure, so a real job
// is run whose output goes to file procedures that accept everything and keep nothing.
// note_percent leaves each percentage in last_percent, where percentages picks it up after the
// block is written.
int32_t XDL_CDECL sink_open(void*, uint32_t, uint32_t* handle) {
  *handle = 1;
  return 1;
}
int32_t XDL_CDECL sink_close(uint32_t) { return 0; }
int32_t XDL_CDECL sink_spare() { return 0; }
int32_t XDL_CDECL sink_write(uint32_t, const void*, uint32_t count) { return static_cast<int32_t>(count); }
int32_t XDL_CDECL sink_seek(uint32_t, int32_t, int32_t) { return 0; }
XDLFILEPROCS sink = {sink_open, sink_close, sink_spare, sink_write, sink_seek};

int32_t last_percent = 0;
int32_t XDL_CALL note_percent(int32_t, int32_t percent, uintptr_t) {
  last_percent = percent;
  return 1;
}

void colour_tables(FILE* out) {
  build_color_tables();
  const struct {
    const char* name;
    const int32_t* table;
  } tables[] = {{"y_b", colortables.y_b},   {"y_g", colortables.y_g},   {"y_r", colortables.y_r},
                {"cb_b", colortables.cb_b}, {"cb_g", colortables.cb_g}, {"cb_r", colortables.cb_r},
                {"cr_b", colortables.cr_b}, {"cr_g", colortables.cr_g}, {"cr_r", colortables.cr_r}};
  for (const auto& t : tables) {
    for (int c = 0; c < 256; ++c) std::fprintf(out, "colour %s %d %d\n", t.name, c, static_cast<int>(t.table[c]));
  }
}

void densities(FILE* out) {
  std::vector<int32_t> ppm;
  for (int32_t v = -200; v <= 40000; ++v) ppm.push_back(v);
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
  for (int32_t v : {1000000, 2000000, 2580000, 2580001, 65535 * 40, 2147483647, -2147483647 - 1, -40000})
    ppm.push_back(v);
  for (int32_t v : ppm) std::fprintf(out, "density %d %u\n", static_cast<int>(v), static_cast<unsigned>(density_dpi(v)));
}

void qualities(FILE* out) {
  const char* texts[] = {"75", "0", "100", "101", "  85x", "\t\n+42", "-5", "abc", "", "+", "-",
                         "2147483647", "2147483648", "-2147483648", "4294967296", "4294967346",
                         "99999999999", "18446744073709551666", "000000000000000000000070"};
  // Texts are listed by number because some contain a tab and a newline, which would break the
  // rule of one value per line. Inserting a text in the middle renumbers those after it.
  int n = 0;
  for (const char* text : texts) {
    // Zero-filled, so the bytes after a short text are the same in every build.
    char buffer[option_text_size] = {};
    std::snprintf(buffer, sizeof buffer, "%s", text);
    std::fprintf(out, "quality text %d -> %d\n", n++, static_cast<int>(parse_decimal(buffer, option_text_size)));
  }
}

void percentages(FILE* out) {
  static const uint8_t info[40] = {40, 0, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 24, 0};  // 8 x 65535, 24 bits
  // One row of 8 pixels at 3 bytes each; every case passes this same row.
  static uint8_t row[24] = {};
  int32_t out_word = 0;
  XDLJOB job = KVXDLbegin_write(nullptr, &sink, "facts.jpg", reinterpret_cast<const BITMAPINFOHEADER*>(info),
                                nullptr, &out_word);
  // The failure goes into the file as a line, so it shows up in the comparison.
  if (job == nullptr) {
    std::fprintf(out, "percent: no job\n");
    return;
  }
  struct Case {
    int32_t reported, stride, total;
  };
  // Several cases sit around the 32-bit limit of 2147483647: 21474836 * 100 is 2147483600 and
  // fits, 21474837 * 100 is 2147483700 and does not. Likewise 2147483000 + 600 fits, but + 1000
  // does not.
  const Case cases[] = {{0, 100, 1000},         {250, 50, 1000},         {0, 1, 3},
                        {0, 2, 3},              {21474836, 1, 1},        {21474837, 0, 1},
                        {2147483000, 600, 3},   {2147483000, 1000, 7},   {-2147483647, -1, 1},
                        {1000, 24, -7},         {1000, 24, 0},           {2000000000, 24, 1}};
  for (const Case& c : cases) {
    XDLPROGRESS p{};
    p.bytes_reported = c.reported;
    p.bytes_total = c.total;
    // With a stride of 0 no bytes are added, and only an interval of -1 lies below 0 pending
    // bytes.
    p.report_interval = c.stride == 0 ? -1 : 0;
    p.progress_proc = note_percent;
    // A mark that stays in the output line if the block brings no progress call.
    last_percent = -999;
    const int32_t result = KVXDLwrite_block(job, 1, c.stride, row, &p);
    std::fprintf(out, "percent %d %d %d -> %d %d %d\n", static_cast<int>(c.reported), static_cast<int>(c.stride),
                 static_cast<int>(c.total), static_cast<int>(result), static_cast<int>(p.bytes_reported),
                 static_cast<int>(last_percent));
  }
  XDLENDINFO end{};
  KVXDLend_write(job, &end);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvjf_facts DIR\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  const std::string path = (std::filesystem::path(argv[1]) / "facts.txt").string();
  // Binary mode, as text mode on Windows would write CR LF and the files would differ in every
  // line.
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  colour_tables(out);
  densities(out);
  qualities(out);
  percentages(out);
  // Closing flushes what is still buffered, so a failed write may only show here.
  return std::fclose(out) == 0 ? 0 : 1;
}
