/*
 * Keeps the options as a list, answers the plug-in's lookups from it and records the keys looked
 * up. answer_option notes a key before searching, so keys that were not set are recorded too;
 * unasked_option_warnings compares that record with the entries and so is useful only after the
 * plug-in has asked. Copies of a block share the record, which has a lock; the entries have none,
 * so set must not run during lookups on other threads.
 */
#include "host/options.h"

#include <cstring>

namespace kvhost {

std::optional<std::string> OptionBlock::set(const std::string& key, const std::string& value) {
  if (key.empty()) return "an option needs a key";
  // The plug-in's key arrives as a C string and could never match one containing a NUL; a value
  // would seem to end there.
  if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
    return "option " + key + " contains a NUL character";
  }
  if (value.size() > max_option_value) {
    return "the value of option " + key + " is " + std::to_string(value.size()) +
           " characters long; the plug-in takes at most " + std::to_string(max_option_value);
  }
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = value;
      return std::nullopt;
    }
  }
  entries_.emplace_back(key, value);
  return std::nullopt;
}

// The pointer leads into entries_, so a later set may change or move what it points to.
const std::string* OptionBlock::find(const std::string& key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

void OptionBlock::note_asked(const char* key) const {
  // Held across search and append, so that two threads asking for the same new key cannot both add
  // it.
  std::lock_guard guard(asked_->lock);
  for (const auto& known : asked_->keys) {
    if (known == key) return;
  }
  asked_->keys.emplace_back(key);
}

std::vector<std::string> OptionBlock::asked() const {
  std::lock_guard guard(asked_->lock);
  return asked_->keys;
}

std::vector<std::string> unasked_option_warnings(const OptionBlock& block) {
  const std::vector<std::string> asked = block.asked();
  std::vector<std::string> warnings;
  if (asked.empty()) return warnings;
  std::string asked_list;
  for (const auto& key : asked) asked_list += (asked_list.empty() ? "" : ", ") + key;
  for (const auto& [key, value] : block.entries()) {
    bool was_asked = false;
    for (const auto& known : asked) was_asked = was_asked || known == key;
    if (!was_asked) {
      warnings.push_back("option " + key + " was not used: the plug-in asked only for " + asked_list +
                         " (keys are matched exactly, case included)");
    }
  }
  return warnings;
}

int32_t answer_option(const void* option_block, const char* key, char* text) noexcept {
  if (option_block == nullptr || key == nullptr || text == nullptr) return 1;
  try {
    const auto* block = static_cast<const OptionBlock*>(option_block);
    block->note_asked(key);
    const std::string* value = block->find(key);
    if (value == nullptr) return 1;
    // set() has made sure the value and its terminator fit the 128 bytes.
    std::memcpy(text, value->c_str(), value->size() + 1);
    return 0;
  } catch (...) {
    return 1;  // nothing may be thrown into the plug-in
  }
}

std::optional<std::pair<std::string, std::string>> split_option(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  // "A=b=c" gives "A" and "b=c"; "=5" gives an empty key, which set refuses.
  return std::make_pair(text.substr(0, equals), text.substr(equals + 1));
}

}  // namespace kvhost
