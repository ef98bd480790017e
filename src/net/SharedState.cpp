/*
 * Writes the scene's shared state as one block and applies such a block to the components here.
 * Both directions find the SharedState components through the App; the writer sorts them by rank,
 * and the reader looks each part up by class name and id as it comes to it.
 */
#include "net/SharedState.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "engine/App.h"
#include "engine/Object.h"

namespace sv::net {

namespace {
constexpr size_t kMaxParts = 4096;
constexpr size_t kMaxPartBytes = kMaxMessageBytes;

using Parts = std::map<std::pair<std::string, int32_t>, SharedState*>;

// If two components share a class name and id, the one found last takes the entry.
void Gather(App& app, Parts& here) {
  here.clear();
  for (SharedState* s : app.FindObjectsOfType<SharedState>(true))
    if (auto* c = dynamic_cast<Component*>(s)) here[{std::string(c->TypeName()), s->stateId()}] = s;
}
}  // namespace

void WriteSharedState(App& app, Writer& w) {
  std::vector<std::pair<Component*, SharedState*>> parts;
  for (SharedState* s : app.FindObjectsOfType<SharedState>(true))
    if (auto* c = dynamic_cast<Component*>(s)) parts.emplace_back(c, s);
  // Stable, so equal ranks keep the order they were found in: ranks 0, -1, 0 are written as -1,
  // then the two 0s in turn.
  std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
    return a.second->stateOrder() < b.second->stateOrder();
  });
  w.U32(static_cast<uint32_t>(parts.size()));
  for (auto& [c, s] : parts) {
    w.Str(c->TypeName());
    w.I32(s->stateId());
    // A buffer of its own makes each part a blob, which a reader can step over when nothing
    // matches it.
    Bytes own;
    Writer ow(own);
    s->WriteState(ow);
    w.Blob(own);
  }
}

bool ReadSharedState(App& app, Reader& r) {
  Parts here;
  Gather(app, here);
  bool stale = false;  // a part read since the last gather may have made components
  uint32_t count = r.U32();
  // Failing the reader also keeps the loop from starting: 4096 parts pass, 4097 read none.
  if (count > kMaxParts) r.Fail("more than " + std::to_string(kMaxParts) + " parts of shared state");
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    std::string type(r.Str(kMaxNameBytes, "class name"));
    int32_t id = r.I32();
    auto bytes = r.Blob(kMaxPartBytes, "shared state part");
    if (!r.ok()) break;
    auto it = here.find({type, id});
    // Several misses in a row search the scene only once, since only a part read in between sets
    // the flag again.
    if (it == here.end() && stale) {
      Gather(app, here);
      stale = false;
      it = here.find({type, id});
    }
    if (it == here.end()) {
      app.log().Warning("net: shared state for " + type + " " + std::to_string(id) + " matches nothing here");
      continue;
    }
    Reader part(bytes);
    it->second->ReadState(part);
    stale = true;
    if (part.ok()) part.End();
    if (!part.ok())
      app.log().Warning("net: shared state for " + type + " " + std::to_string(id) +
                        " does not read: " + part.error());
  }
  if (!r.ok()) app.log().Warning("net: a shared state block that does not read: " + r.error());
  return r.ok();
}

}  // namespace sv::net
