/*
 * Checks signed content and unpacks it. VerifyManifest turns signed JSON into a table of file
 * names, sizes and SHA-256 hashes, MatchesEntry compares a file on disk with one row of it, and
 * Extract unpacks a tar archive, plain or gzipped, into a folder. Extract looks at neither
 * signature nor hash, so a caller that relies on them must run the other two first. Failures come
 * back as false with an optional reason, and Extract builds its result beside the destination
 * before swapping it in.
 */
#include "engine/content/Bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

namespace sv::bundle {

namespace fs = std::filesystem;

namespace {

// Runs before each use of libsodium here. call_once makes it happen once even when several threads
// arrive together.
void InitSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();  // libsodium cannot run without a random source: nothing is safe
  });
}

// Writes lower-case digits, 0x3f as "3f". MatchesEntry compares text exactly, so the manifest's
// hashes have to be lower case too.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 15];
  }
  return out;
}

// Accepts relative names with forward slashes. Only a whole ".." part is refused: "a/../b" fails
// while "a..b" passes. The leading slash matters because joining an absolute path to a folder with
// fs::path drops the folder.
bool SafeEntryName(const std::string& name) {
  if (name.empty() || name.size() > 512 || name.front() == '/' || name.find('\\') != std::string::npos)
    return false;
  if (name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Gives each extraction in this process its own staging folder, even on several threads.
std::atomic<uint64_t> gExtractCounter{0};

}  // namespace

std::optional<PublicKey> ParsePublicKey(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  PublicKey key{};
  for (size_t i = 0; i < 32; ++i) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The digits "a5" give 10 * 16 + 5 = 165.
    key[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return key;
}

bool VerifyManifest(std::span<const uint8_t> manifestBytes, std::span<const uint8_t> signature,
                    const PublicKey& key, Manifest& out, std::string* why) {
  InitSodium();
  // The verify call takes no signature length and reads crypto_sign_BYTES bytes, so a shorter span
  // must be turned away first.
  if (signature.size() != crypto_sign_BYTES) {
    if (why) *why = "the manifest's signature is " + std::to_string(signature.size()) + " bytes, not 64";
    return false;
  }
  // Covers the raw bytes and comes before parsing, so text that was not signed with the key never
  // reaches the JSON parser.
  if (crypto_sign_verify_detached(signature.data(), manifestBytes.data(), manifestBytes.size(), key.data()) !=
      0) {
    if (why) *why = "the manifest's signature does not match the content key";
    return false;
  }
  // With exceptions switched off, bad JSON comes back as a discarded value.
  auto doc = nlohmann::json::parse(manifestBytes.begin(), manifestBytes.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("files") || !doc["files"].is_array()) {
    if (why) *why = "the manifest is not a list of files";
    return false;
  }
  Manifest m;
  if (auto it = doc.find("format"); it != doc.end() && it->is_number_integer()) m.format = it->get<int>();
  for (const auto& f : doc["files"]) {
    // The types are checked before get, which throws on a mismatch. A negative or fractional size
    // is not an unsigned number and is refused here.
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("size") ||
        !f["size"].is_number_unsigned() || !f.contains("sha256") || !f["sha256"].is_string()) {
      if (why) *why = "a manifest entry lacks its name, size or sha256";
      return false;
    }
    std::string name = f["name"].get<std::string>();
    std::string sha = f["sha256"].get<std::string>();
    if (name.find('/') != std::string::npos || !SafeEntryName(name) || sha.size() != 64) {
      if (why) *why = "the manifest entry \"" + name + "\" is not a plain file name with a SHA-256";
      return false;
    }
    // If a name occurs twice, the later entry replaces the earlier one.
    m.files[name] = FileEntry{f["size"].get<uint64_t>(), sha};
  }
  // The caller's manifest changes only once every entry has passed.
  out = std::move(m);
  return true;
}

std::string Sha256File(const fs::path& file) {
  InitSodium();
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count. A file of 100000 bytes is hashed as 65536 and then 34464.
    std::streamsize n = in.gcount();
    if (n > 0)
      crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<size_t>(n));
  }
  // The loop ends both at the end of the file and on a read error; only bad() tells them apart,
  // and a partial hash must not be returned.
  if (in.bad()) return {};
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&st, digest);
  return Hex(digest, sizeof digest);
}

bool MatchesEntry(const fs::path& file, const FileEntry& entry, std::string* why) {
  std::error_code ec;
  // The size is compared first because it costs no reading; a file of the wrong length is never
  // hashed.
  uint64_t size = fs::file_size(file, ec);
  if (ec || size != entry.size) {
    if (why)
      *why = "it is " + (ec ? std::string("unreadable") : std::to_string(size) + " bytes") +
             ", the manifest says " + std::to_string(entry.size);
    return false;
  }
  std::string sha = Sha256File(file);
  if (sha != entry.sha256) {
    if (why) *why = "its SHA-256 " + sha + " is not the manifest's " + entry.sha256;
    return false;
  }
  return true;
}

bool Extract(const fs::path& archivePath, const fs::path& dest, const ExtractLimits& limits,
             std::string* why) {
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  fs::path staging = dest;
  // The suffix makes staging a sibling of dest, not a child, so the final step can be a rename
  // within the same parent folder.
  staging += ".extract-" + std::to_string(++gExtractCounter);
  std::error_code ec;
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) return fail("cannot create " + staging.string());
  struct Cleanup {
    fs::path dir;
    bool keep = false;
    ~Cleanup() {
      std::error_code e;
      // Runs on every early return, so a failed extraction leaves no partial folder. The archive
      // reader is declared later and is therefore closed before this.
      if (!keep) fs::remove_all(dir, e);
    }
  } cleanup{staging};

  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_none(a);
  struct Closer {
    archive* a;
    ~Closer() { archive_read_free(a); }
  } closer{a};
  if (archive_read_open_filename(a, archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
    return fail(archivePath.filename().string() + " is not a readable archive: " + archive_error_string(a));

  uint64_t total = 0;
  int entries = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK)
      return fail(archivePath.filename().string() + " is damaged: " + archive_error_string(a));
    if (++entries > limits.maxEntries)
      return fail("it holds more than " + std::to_string(limits.maxEntries) + " entries");
    const char* raw = archive_entry_pathname(entry);
    // Leading "./" is stripped, so "././a" becomes "a". A lone "./", the archive's root folder, is
    // kept, since stripping it would leave an empty name that SafeEntryName refuses.
    std::string name = raw ? raw : "";
    while (name.size() > 2 && name.compare(0, 2, "./") == 0) name.erase(0, 2);
    if (!SafeEntryName(name)) return fail("the entry \"" + name + "\" points outside its folder");
    mode_t type = archive_entry_filetype(entry);
    // A link could lead a later entry's write out of the staging folder, so only plain files and
    // folders are accepted.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
        (type != AE_IFREG && type != AE_IFDIR))
      return fail("the entry \"" + name + "\" is a link or a special file");
    fs::path out = staging / name;
    if (type == AE_IFDIR) {
      fs::create_directories(out, ec);
      continue;
    }
    // Fails early on the size the header declares. The header may give none, so the bytes are
    // counted again while reading.
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) > limits.maxEntryBytes)
      return fail("the entry \"" + name + "\" is larger than " + std::to_string(limits.maxEntryBytes) +
                  " bytes");
    // An archive may hold a file without listing its folder first.
    fs::create_directories(out.parent_path(), ec);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return fail("cannot write " + out.string());
    uint64_t written = 0;
    char buf[1 << 15];
    for (;;) {
      la_ssize_t n = archive_read_data(a, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        std::fclose(f);
        return fail(archivePath.filename().string() + " is damaged: " + archive_error_string(a));
      }
      written += static_cast<uint64_t>(n);
      total += static_cast<uint64_t>(n);
      // Checked before the write, so the data written never passes either limit. written starts
      // again with each entry, while total runs over the whole archive.
      if (written > limits.maxEntryBytes || total > limits.maxTotalBytes) {
        std::fclose(f);
        return fail(written > limits.maxEntryBytes
                        ? "the entry \"" + name + "\" is larger than " +
                              std::to_string(limits.maxEntryBytes) + " bytes"
                        : "it unpacks to more than " + std::to_string(limits.maxTotalBytes) + " bytes");
      }
      if (std::fwrite(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
        std::fclose(f);
        return fail("cannot write " + out.string());
      }
    }
    // Buffered data may reach the disk only now, so a full disk can first show up here.
    if (std::fclose(f) != 0) return fail("cannot write " + out.string());
  }
  // The whole archive is out: swap it in for the old copy.
  fs::path old = dest;
  old += ".old-" + std::to_string(gExtractCounter.load());
  // The old folder is moved aside because a rename cannot replace a folder that has content. If
  // dest does not exist, ec stays clear and the check below passes.
  if (fs::exists(dest, ec)) fs::rename(dest, old, ec);
  if (ec) return fail("cannot move the old " + dest.string() + " aside: " + ec.message());
  fs::rename(staging, dest, ec);
  if (ec) {
    std::error_code e2;
    // Puts the previous copy back. The reason returned is that of the first failure, which is why
    // this rename has its own error code.
    fs::rename(old, dest, e2);
    return fail("cannot move the extracted bundle into " + dest.string() + ": " + ec.message());
  }
  cleanup.keep = true;
  // The new copy is already in place, so failing to delete the old one does not change the result.
  fs::remove_all(old, ec);
  return true;
}

}  // namespace sv::bundle
