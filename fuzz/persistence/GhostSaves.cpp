// The stored ghost-photo map, read at every start: any text must load (or be set aside) without a crash,
// and whatever photo it then offers must decode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "game/Registration.h"
#include "game/persistence/SaveManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sv::App app;
  sv::game::SaveManager save(app);
  app.store().SetString(sv::game::SaveManager::GhostSaveKey,
                        std::string(reinterpret_cast<const char*>(data), size));
  save.LoadGhosts();
  for (auto& [name, params] : app.Service<sv::game::GhostPhotoMap>().photos) {
    std::shared_ptr<sv::Texture> photo;
    bool got = save.TryGetGhostPhoto(name, photo);
    if (got != (params.photoString != sv::game::SaveManager::nullPhoto) || got != (photo != nullptr))
      __builtin_trap();
  }
  return 0;
}
