// The option block: key/value pairs handed to the plug-in as an opaque
// pointer and answered through TavXOptBlkGet.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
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

  // The keys the plug-in has asked for through this block (any job, any
  // thread), each once, in the order first asked.
  void note_asked(const char* key) const;
  std::vector<std::string> asked() const;

 private:
  struct Asked {
    std::mutex lock;
    std::vector<std::string> keys;
  };
  std::vector<std::pair<std::string, std::string>> entries_;
  std::shared_ptr<Asked> asked_ = std::make_shared<Asked>();
};

// A warning for each key that was set but that the plug-in, having asked for
// others, never asked for: a misspelt key (lossy_quality, PROGRESSIVE) would
// otherwise be ignored without a word. None when it asked for nothing.
std::vector<std::string> unasked_option_warnings(const OptionBlock& block);

// The body of TavXOptBlkGet: 0 when the key was found and its value copied,
// with its terminator, into text (128 bytes); 1 when it was not.
int32_t answer_option(const void* option_block, const char* key, char* text) noexcept;

// "KEY=VALUE" split at the first '='; nullopt without one.
std::optional<std::pair<std::string, std::string>> split_option(const std::string& text);

}  // namespace kvhost
