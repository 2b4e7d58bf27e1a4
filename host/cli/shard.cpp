/*
 * Splits a batch by a hash of each key, so that a copy can tell its own part without asking the
 * others. parse_shard refuses a count of zero, by which in_shard could not divide.
 */
#include "host/cli/shard.h"

#include <charconv>

#include "host/cli/arguments.h"

namespace kvhost::cli {
namespace {

constexpr unsigned most_shards = 1000000;

}  // namespace

Shard parse_shard(const std::string& text) {
  Shard shard;
  const char* end = text.data() + text.size();
  const auto [slash, index_error] = std::from_chars(text.data(), end, shard.index);
  // An index too large for unsigned fails here too, as from_chars reports it out of range.
  bool good = index_error == std::errc() && slash != end && *slash == '/';
  if (good) {
    const auto [stop, count_error] = std::from_chars(slash + 1, end, shard.count);
    good = count_error == std::errc() && stop == end;
  }
  if (!good || shard.count == 0 || shard.count > most_shards || shard.index == 0 || shard.index > shard.count) {
    throw UsageError("--shard needs K/N with 1 <= K <= N <= " + std::to_string(most_shards) + ", not '" + text + "'");
  }
  return shard;
}

uint64_t fnv1a_64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;  // the offset basis
  for (const char byte : bytes) {
    // A signed char above 127 would otherwise flip the upper bits as well, and the hash would
    // differ between machines.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;  // the 64-bit FNV prime
  }
  return hash;
}

bool in_shard(const Shard& shard, std::string_view key) {
  // Remainders start at 0 and index at 1: shard 3/8 takes the keys whose hash leaves 2.
  return fnv1a_64(key) % shard.count == shard.index - 1;
}

}  // namespace kvhost::cli
