#pragma once
// Hashes of bytes and of files (XXH3-128), which tell a checkpoint that the
// genotype file, the report and the trace are the ones it names.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace migrastat {

// A 128-bit hash (XXH3-128) of a run of bytes, high half first.
using ContentHash = std::array<std::uint8_t, 16>;

ContentHash hashBytes(std::string_view bytes);

// What identifies the bytes of a file, or of the part of it a run wrote:
// how many there are and their hash.
struct ContentIdentity {
  std::uint64_t size = 0;
  ContentHash hash{};
  bool operator==(const ContentIdentity&) const = default;
};

ContentIdentity identifyBytes(std::string_view bytes);

// The identity of the first `length` bytes of the file; nullopt when it
// cannot be read or holds fewer bytes.
std::optional<ContentIdentity> identifyFilePrefix(const std::string& path, std::uint64_t length);

}  // namespace migrastat
