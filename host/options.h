// The option block: key/value pairs handed to the plug-in as an opaque
// pointer and answered through TavXOptBlkGet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

// The plug-in's option text buffer holds 128 bytes with the terminator.
inline constexpr size_t max_option_value = 127;

inline constexpr const char* quality_key = "LOSSY_QUALITY";

class OptionBlock {
 public:
  // Adds or replaces a value. Returns a message when it cannot be stored
  // (empty key, or a value the plug-in's buffer cannot hold).
  [[nodiscard]] std::optional<std::string> set(const std::string& key, const std::string& value);
  const std::string* find(const std::string& key) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The body of TavXOptBlkGet: 0 when the key was found and its value copied,
// with its terminator, into text (128 bytes); 1 when it was not.
int32_t answer_option(const void* option_block, const char* key, char* text) noexcept;

// "KEY=VALUE" split at the first '='; nullopt without one.
std::optional<std::pair<std::string, std::string>> split_option(const std::string& text);

}  // namespace kvhost
