/*
 * Walks the bytes one UTF-8 sequence at a time: utf8_sequence measures and validates the next one,
 * and json_string copies it, escapes it or, when it is invalid, writes its first byte as a lone
 * surrogate and goes on from the byte after. Thus no input is refused.
 */
#include "host/cli/json_text.h"

#include <cstdint>
#include <cstdio>

namespace kvhost::cli {
namespace {

// The length of the valid UTF-8 sequence at the start of text, 0 if none:
// no overlong forms, no encoded surrogates, nothing above U+10FFFF.
size_t utf8_sequence(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // Needs a non-empty text; the loop in json_string sees to that.
  const uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;  // the bounds of the second byte
  // C0 and C1 could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80..9F would be an overlong form of something below U+0800, ED A0..BF a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 80..8F would be overlong (below U+10000), F4 90..BF above U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is checked first, as a sequence cut off by the end may have no second byte to read.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void append_escape(std::string& out, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  out += escape;
}

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  while (!bytes.empty()) {
    const size_t length = utf8_sequence(bytes);
    if (length == 0) {
      append_escape(out, 0xDC00 + static_cast<uint8_t>(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    const char first = bytes[0];
    if (length > 1) {
      out.append(bytes.substr(0, length));
    } else if (first == '"' || first == '\\') {
      out += '\\';
      out += first;
    } else if (first == '\n') {
      out += "\\n";
    } else if (first == '\t') {
      out += "\\t";
    } else if (first == '\r') {
      out += "\\r";
    } else if (static_cast<uint8_t>(first) < 0x20 || first == 0x7F) {
      append_escape(out, static_cast<uint8_t>(first));
    } else {
      out += first;
    }
    bytes.remove_prefix(length);
  }
  out += '"';
  return out;
}

}  // namespace kvhost::cli
