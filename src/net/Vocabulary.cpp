/*
 * Boils the declared remote calls and the content files down to a readable text and one hash.
 * DescribeVocabulary collects a line per call from the registered classes that receive them, then
 * appends what ContentRevision makes of the files. Both sort what they gather, so that neither
 * declaration order nor directory order shows in the result.
 */
#include "net/Vocabulary.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "engine/Registry.h"
#include "net/Rpc.h"

namespace sv::net {

namespace {

// 64-bit FNV-1a: a byte is xored in before the multiply, and the state carries over between Adds,
// so their order counts.
struct Fnv {
  uint64_t hash = 14695981039346656037ull;
  void Add(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      hash ^= p[i];
      hash *= 1099511628211ull;
    }
  }
  void Add(std::string_view s) {
    uint64_t n = s.size();  // the length first, so that "ab"+"c" differs from "a"+"bc"
    Add(&n, sizeof n);
    Add(s.data(), s.size());
  }
};

}  // namespace

uint64_t ContentRevision(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  if (fs::is_directory(root, ec))
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  Fnv h;
  std::vector<char> buf(1 << 16);
  for (auto& f : files) {
    // Relative and with forward slashes, so that where root lies does not alter the hash.
    h.Add(fs::relative(f, root, ec).generic_string());
    std::ifstream in(f, std::ios::binary);
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      // The last read comes up short but its bytes still count: 70000 bytes are added as 65536 and
      // then 4464.
      h.Add(buf.data(), static_cast<size_t>(in.gcount()));
    }
  }
  return h.hash;
}

Vocabulary DescribeVocabulary(const ComponentRegistry& registry, const std::filesystem::path& contentRoot) {
  Vocabulary v;
  registry.ForEachComponent([&](std::string_view type, ComponentRegistry::ComponentFactory make) {
    std::unique_ptr<Component> c = make();
    auto* receiver = dynamic_cast<RpcReceiver*>(c.get());
    if (!receiver) return;
    std::vector<const RpcTable::Entry*> entries;
    for (auto& e : receiver->Rpcs().entries()) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (auto* e : entries) {
      std::string line = std::string(type) + "." + e->name + DescribeSignature(e->signature) + " from " +
                         ToString(e->allowed);
      if (!e->ranges.empty()) {
        line += " [";
        for (size_t i = 0; i < e->ranges.size(); ++i) line += (i ? ", " : "") + e->ranges[i].Describe();
        line += "]";
      }
      v.text += line + "\n";
    }
  });
  uint64_t content = ContentRevision(contentRoot);
  // Appended before the text is hashed, so that the one hash covers the content too.
  v.text += "content " + std::to_string(content) + "\n";
  Fnv h;
  h.Add(v.text);
  v.hash = h.hash;
  return v;
}

}  // namespace sv::net
