// Content bundles from a static HTTP server: a signed manifest that names each bundle file with its size
// and SHA-256, and the bundles themselves, tar archives read with libarchive.
//
//   manifest.json      {"format": 1, "files": [{"name": "scenes.tar", "size": 1234, "sha256": "<hex>"}]}
//   manifest.json.sig  the 64-byte Ed25519 signature of manifest.json's bytes
//
// Nothing from the server is trusted before the signature checks against the public key the game holds,
// and no bundle is kept before its size and hash match the manifest. Extraction refuses absolute paths,
// "..", links, special files and entries or totals beyond the caps.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sv::bundle {

struct FileEntry {
  uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

struct Manifest {
  int format = 1;
  std::map<std::string, FileEntry> files;  // by file name
};

using PublicKey = std::array<uint8_t, 32>;

// Parses a hex public key (64 characters).
std::optional<PublicKey> ParsePublicKey(std::string_view hex);
// Checks `signature` over `manifestBytes` and reads the manifest. False with the reason otherwise.
bool VerifyManifest(std::span<const uint8_t> manifestBytes, std::span<const uint8_t> signature,
                    const PublicKey& key, Manifest& out, std::string* why);
// Lower-case hex SHA-256 of a file's bytes; empty when it cannot be read.
std::string Sha256File(const std::filesystem::path& file);
// Checks a downloaded file against its manifest entry.
bool MatchesEntry(const std::filesystem::path& file, const FileEntry& entry, std::string* why);

struct ExtractLimits {
  uint64_t maxEntryBytes = 64ull << 20;
  uint64_t maxTotalBytes = 256ull << 20;
  int maxEntries = 10000;
};

// Extracts the tar archive `archive` into the folder `dest`, replacing what was there only when the whole
// archive extracted cleanly (it is written beside `dest` first). False with the reason otherwise, and
// nothing changes at `dest`.
bool Extract(const std::filesystem::path& archive, const std::filesystem::path& dest,
             const ExtractLimits& limits, std::string* why);

}  // namespace sv::bundle
