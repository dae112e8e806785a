/*
 * Computes XXH3-128 hashes, in one call for bytes in memory and chunk by chunk for a file; equal
 * bytes give equal hashes either way. Both paths end in toBytes, which fixes the byte order. A
 * file that cannot be opened or read gives nullopt.
 */
#include "checkpoint/content_hash.h"

#include <xxhash.h>

#include <fstream>
#include <memory>
#include <vector>

namespace migrastat {
namespace {

ContentHash toBytes(XXH128_hash_t h) {
  // The canonical form is big-endian, so the array is the same on every host.
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, h);
  ContentHash out;
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = canonical.digest[k];
  return out;
}

struct StateDeleter {
  void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

// Hashes up to `limit` bytes of the stream; the number read in `count`.
std::optional<ContentHash> hashStream(std::istream& in, std::uint64_t limit, std::uint64_t& count) {
  std::unique_ptr<XXH3_state_t, StateDeleter> state(XXH3_createState());
  if (!state || XXH3_128bits_reset(state.get()) == XXH_ERROR) return std::nullopt;
  std::vector<char> buffer(1 << 16);
  count = 0;
  while (count < limit) {
    // A limit of 100000 is read as 65536 bytes, then 34464.
    const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), limit - count);
    in.read(buffer.data(), static_cast<std::streamsize>(want));
    // A short read at the end of the file sets the fail bit, yet its bytes count; the next read
    // then gets 0 and ends the loop.
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    XXH3_128bits_update(state.get(), buffer.data(), static_cast<std::size_t>(got));
    count += static_cast<std::uint64_t>(got);
  }
  if (in.bad()) return std::nullopt;
  return toBytes(XXH3_128bits_digest(state.get()));
}

}  // namespace

ContentHash hashBytes(std::string_view bytes) { return toBytes(XXH3_128bits(bytes.data(), bytes.size())); }

ContentIdentity identifyBytes(std::string_view bytes) { return {bytes.size(), hashBytes(bytes)}; }

std::optional<ContentIdentity> identifyFilePrefix(const std::string& path, std::uint64_t length) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::uint64_t count = 0;
  const auto hash = hashStream(in, length, count);
  // A file shorter than length ends the loop early, and the hash of its fewer bytes is dropped.
  if (!hash || count != length) return std::nullopt;
  return ContentIdentity{count, *hash};
}

}  // namespace migrastat
