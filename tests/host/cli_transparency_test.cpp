// Transparency through the real CLI: whatever form the input keeps its
// alpha in (PNG alpha and tRNS, GIF, TIFF straight or premultiplied, BMP
// alpha masks, WebP), transparent areas come out as the background colour and
// the rest as ImageMagick's own decoding of the input flattened onto it.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/host/support/cli_fixture.h"
#include "tests/host/support/jpeg_check.h"
#include "tests/host/support/param_name.h"
#include "tests/host/support/picture.h"

namespace hosttest {
namespace {

// alpha_at and the tests divide the width at columns 16 and 32, so it cannot change alone. The
// ramp has 16 steps of 17: column 16 gives 0, column 17 gives 17 and column 31 gives 15 * 17 =
// 255.
constexpr int width = 48, height = 32;

// Left third transparent over magenta, middle third a ramp of alpha,
// right third opaque: the photo wherever it shows.
uint8_t alpha_at(int x) { return x < 16 ? 0 : x < 32 ? static_cast<uint8_t>((x - 16) * 17) : 255; }

// The master picture: other inputs are converted from this PNG, and it serves as a reference
// itself where ImageMagick cannot read the input.
Bytes rgba_png() {
  const Picture p = photo(width, height);
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The hidden colour is a loud one on purpose. If a reader ignored alpha, magenta would show
      // up in the left third instead of the background.
      const Rgb c = x < 16 ? Rgb{255, 0, 255} : p.at(x, y);
      rgba.insert(rgba.end(), {c.r, c.g, c.b, alpha_at(x)});
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer given, libpng only works out the size needed. The second call writes into a
  // buffer of that size and sets size to the bytes really used, to which the vector is then
  // trimmed.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  Bytes file(size);
  png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr);
  file.resize(size);
  return file;
}

// RGB with a tRNS key colour: magenta pixels are transparent.
Bytes keyed_png() {
  const Picture p = photo(width, height);
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over the file piece by piece, and each piece is appended to the vector behind the
  // I/O pointer. That vector must outlive the writer.
  png_set_write_fn(png, &file, [](png_structp s, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(s));
    out->insert(out->end(), data, data + length);
  }, [](png_structp) {});
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color_16 key{};
  key.red = 255, key.green = 0, key.blue = 255;
  // For an RGB image the transparent colour goes in the last argument, and the alpha table used by
  // palettes stays null. It has to be set before png_write_info, which writes the chunk ahead of
  // the pixels.
  png_set_tRNS(png, info, nullptr, 0, &key);
  png_write_info(png, info);
  std::vector<uint8_t> row(width * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb c = x < 16 ? Rgb{255, 0, 255} : p.at(x, y);
      // A photo pixel that happened to equal the key would turn transparent as well, so it is
      // moved one step away, to 255, 1, 255.
      if (x >= 16 && c == Rgb{255, 0, 255}) c.g = 1;  // only the left third is the key
      row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

// 32-bit BI_ALPHABITFIELDS after a 40-byte header: four masks, BGRA order.
Bytes alpha_bitfields_bmp(const Bytes& rgba) {
  // The pixels start at 14 + 40 + 16 = 70: file header, info header, then four masks of four bytes
  // from offset 54.
  const uint32_t pixels = width * height * 4, offset = 14 + 40 + 16;
  Bytes file(offset + pixels, 0);
  put16(file, 0, 0x4D42);
  put32(file, 2, offset + pixels);
  put32(file, 10, offset);
  put32(file, 14, 40);
  put32(file, 18, width);
  put32(file, 22, static_cast<uint32_t>(-height));  // top-down
  put16(file, 26, 1);
  put16(file, 28, 32);
  put32(file, 30, 6);
  put32(file, 34, pixels);
  const uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  for (int i = 0; i < 4; ++i) put32(file, 54 + 4 * i, masks[i]);
  for (uint32_t i = 0; i < width * height; ++i) {
    const uint8_t* p = rgba.data() + 4 * i;
    // Packs each pixel to fit the masks, with alpha in the top byte. Stored low byte first, it
    // lies in the file as blue, green, red, alpha: transparent magenta becomes 0x00FF00FF.
    put32(file, offset + 4 * i, uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
  }
  return file;
}

// What a shell command prints on its standard output.
Bytes command_output(const std::string& command) {
  // Stays empty if the pipe cannot be opened, so callers have to judge the result by its size.
  Bytes out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.insert(out.end(), buffer, buffer + n);
  pclose(pipe);
  return out;
}

// One way of storing alpha, with the step that turns the master PNG into such a file.
struct Carrier {
  const char* name;
  // From the RGBA PNG (its path) to the input, in the scratch folder;
  // returns the input's path.
  std::function<std::string(const std::string& png, const std::function<std::string(const std::string&, const Bytes&)>& put)> make;
  bool imagemagick_reads_it = true;  // else the RGBA PNG it was made from is the reference
};

// Writes next to the PNG by keeping its path up to the last slash. A failed conversion is recorded
// but does not stop the test, which still gets the path.
std::string with_convert(const std::string& png, const std::string& arguments, const std::string& output) {
  const std::string out = png.substr(0, png.rfind('/') + 1) + output;
  EXPECT_EQ(std::system(("convert '" + png + "' " + arguments + " '" + out + "'").c_str()), 0) << output;
  return out;
}

const Carrier carriers[] = {
    {"png_rgba", [](const std::string& png, const auto&) { return png; }},
    {"png_rgba16_interlaced",
     [](const std::string& png, const auto&) { return with_convert(png, "-depth 16 -interlace PNG", "PNG64:in.png"); }},
    {"png_grey_alpha", [](const std::string& png, const auto&) {
       return with_convert(png, "-colorspace Gray -type GrayscaleAlpha", "PNG:in.png");
     }},
    {"png_palette_trns", [](const std::string& png, const auto&) { return with_convert(png, "", "PNG8:in.png"); }},
    {"png_key_colour", [](const std::string&, const auto& put) { return put("in.png", keyed_png()); }},
    {"gif", [](const std::string& png, const auto&) { return with_convert(png, "", "in.gif"); }},
    {"tiff_straight", [](const std::string& png, const auto&) {
       return with_convert(png, "-define tiff:alpha=unassociated", "in.tif");
     }},
    {"tiff_premultiplied", [](const std::string& png, const auto&) {
       // Here the colours are stored already multiplied by alpha. Multiplying them again while
       // flattening would darken the ramp.
       return with_convert(png, "-define tiff:alpha=associated", "in.tif");
     }},
    {"tiff_grey_alpha", [](const std::string& png, const auto&) {
       return with_convert(png, "-colorspace Gray -type GrayscaleAlpha -define tiff:alpha=unassociated", "in.tif");
     }},
    {"tiff_planes_apart", [](const std::string& png, const auto&) {
       // Separate planes, read a strip of each plane at a time.
       return with_convert(png, "-interlace Plane -compress LZW -define tiff:alpha=unassociated", "in.tif");
     }},
    {"bmp_v5", [](const std::string& png, const auto&) { return with_convert(png, "", "BMP:in.bmp"); }},
    {"webp_lossless", [](const std::string& png, const auto&) {
       // The exact setting keeps the colours under fully transparent pixels, so the magenta stays
       // in the file; otherwise the encoder is free to replace it.
       return with_convert(png, "-define webp:lossless=true -define webp:exact=true", "in.webp");
     }},
    {"webp_lossy", [](const std::string& png, const auto&) { return with_convert(png, "-quality 95", "in.webp"); }},
    {"bmp_alpha_bitfields", [](const std::string& png, const auto& put) {
       // The PNG is unpacked to raw RGBA and wrapped in a hand-made BMP. The false marks that the
       // PNG, not this BMP, is given to ImageMagick for the reference.
       return put("in.bmp", alpha_bitfields_bmp(command_output("convert '" + png + "' -depth 8 rgba:-")));
     }, false},
};

class Transparency : public CliTest, public ::testing::WithParamInterface<Carrier> {};

// Converts each input onto three backgrounds and compares the decoded JPEG with a flattening
// computed here from ImageMagick's RGBA. The notice about transparency must appear once per run.
TEST_P(Transparency, IsFlattenedOntoTheBackgroundAndSaidOnce) {
  const std::string png = put("rgba.png", rgba_png());
  // put belongs to the fixture, so it is passed to the table's functions wrapped in a lambda.
  const std::string input = GetParam().make(png, [this](const std::string& name, const Bytes& bytes) {
    return put(name, bytes);
  });
  // ImageMagick's reading of the input: straight RGBA.
  const std::string reference = GetParam().imagemagick_reads_it ? input : png;
  const Bytes rgba = command_output("convert '" + reference + "' -depth 8 rgba:-");
  // Raw RGBA has no header, so 48 * 32 * 4 = 6144 bytes are due. The loops below index into it on
  // that assumption.
  ASSERT_EQ(rgba.size(), size_t{width} * height * 4) << input;
  struct Run {
    std::vector<std::string> arguments;
    Rgb background;
    const char* said;
  };
  // Covers the default, a value given as its own argument and one joined with an equals sign. The
  // hex colour is reported in lower case whatever the input.
  const Run runs[] = {{{}, {255, 255, 255}, "transparency flattened onto white"},
                      {{"--background", "#3366CC"}, {0x33, 0x66, 0xCC}, "transparency flattened onto #3366cc"},
                      {{"--background=black"}, {0, 0, 0}, "transparency flattened onto black"}};
  for (const Run& run : runs) {
    std::vector<std::string> arguments = {"convert", input, file("out.jpg"), "-q", "95"};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    const RunResult result = xdlhost(arguments);
    ASSERT_EQ(result.status, status_ok) << result.err;
    size_t said = 0;
    for (size_t at = result.err.find("transparency"); at != std::string::npos; at = result.err.find("transparency", at + 1)) ++said;
    EXPECT_EQ(said, 1u) << result.err;
    EXPECT_NE(result.err.find(run.said), std::string::npos) << result.err;

    const DecodedJpeg out = decode_jpeg(read_file(file("out.jpg")));
    ASSERT_TRUE(out.ok) << out.error;
    Picture expected;
    expected.width = width;
    expected.height = height;
    double off_background = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
        const double a = p[3] / 255.0;
        // Straight alpha over the background: a level of 200 with alpha 51 (0.2) over white gives
        // 200 * 0.2 + 255 * 0.8 = 244.
        const auto blend = [a](uint8_t c, uint8_t b) { return static_cast<uint8_t>(std::lround(c * a + b * (1 - a))); };
        expected.pixels.push_back(
            Rgb{blend(p[0], run.background.r), blend(p[1], run.background.g), blend(p[2], run.background.b)});
        // Stops two columns short of the edge at 16, where colour can bleed across when a JPEG's
        // chroma is reduced.
        if (x < 14 && out.components == 3) {
          const uint8_t* d = out.samples.data() + (size_t(y) * width + x) * 3;
          off_background += std::abs(d[0] - run.background.r) + std::abs(d[1] - run.background.g) +
                            std::abs(d[2] - run.background.b);
        } else if (x < 14) {
          // A grey JPEG has one sample per pixel. Its difference counts three times so that the
          // average below can use the same divisor as for colour.
          off_background += 3 * std::abs(out.samples[size_t(y) * width + x] - run.background.r);
        }
      }
    }
    // The average over 14 * 32 * 3 = 1344 channel values must stay below three levels, which
    // leaves room for JPEG rounding but not for a wrong colour.
    EXPECT_LT(off_background / (14.0 * height * 3), 3.0) << "the transparent third is the background";
    // The hard edges of the transparent third cost a few dB in any JPEG.
    EXPECT_GT(psnr(expected, out), 28.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Transparency, ::testing::ValuesIn(carriers), ParamName());

// Wrong lengths, digits that are not hex, an empty value and the unaccepted name red are usage
// errors, since the picture itself is fine, and the message has to point to the option.
TEST_F(CliTest, BackgroundIsAColourOrRefused) {
  const std::string input = put("in.png", rgba_png());
  for (const char* colour : {"red", "#12345", "#1234567", "#gg0000", ""}) {
    const RunResult run = xdlhost({"convert", input, file("out.jpg"), "--background", colour});
    EXPECT_EQ(run.status, status_usage) << colour;
    EXPECT_NE(run.err.find("--background"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace hosttest
