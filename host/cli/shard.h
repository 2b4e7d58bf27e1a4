// --shard K/N: the K-th of N parts of a batch, so that N copies of xdlhost
// started by a scheduler (a job array, GNU parallel on several hosts) each
// take their own part of one tree and together convert every file once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvhost::cli {

struct Shard {
  unsigned index = 1;  // 1..count
  unsigned count = 1;
};

// "K/N" with 1 <= K <= N; throws UsageError otherwise.
Shard parse_shard(const std::string& text);

// FNV-1a, 64 bits: stable across machines, builds and runs, so that every
// copy agrees on which part a file belongs to.
uint64_t fnv1a_64(std::string_view bytes);

// key: the input's path relative to the argument it came from, with '/'
// between folders, so that the same tree mounted in different places gives
// the same parts.
bool in_shard(const Shard& shard, std::string_view key);

}  // namespace kvhost::cli
