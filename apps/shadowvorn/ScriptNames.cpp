// The names a script may use, read as the game reads them: the location's scene and the templates it
// names are built into objects by the engine's content builder, in an App of their own that only knows
// the game's classes, and the names come off the built objects. A second reading of the JSON files would
// miss what the builder does (templates placing templates, their fields, inactive parts) and drift
// from it.
#include <filesystem>

#include "Runner.h"
#include "engine/App.h"
#include "engine/ContentBuilder.h"
#include "engine/Resources.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/composition/LocationIniter.h"
#include "game/core/Phrase.h"
#include "game/tutorial/TutorialController.h"
#include "play/LootNames.h"

namespace sv::runner {
namespace {

void AddNames(const GameObject& o, std::set<std::string>& names) {
  names.insert(o.name());
  for (auto& child : o.children()) AddNames(*child, names);
}

void AddButtons(const GameObject& o, std::set<std::string>& buttons) {
  if (o.GetComponent<Button>()) buttons.insert(o.name());
  for (auto& child : o.children()) AddButtons(*child, buttons);
}

// What a template builds, apart from any scene; false with the builder's first complaint.
bool BuildTemplate(App& app, const Template& t, std::unique_ptr<GameObject>& out, std::string& error) {
  std::vector<std::string> errors;
  out = ContentBuilder::BuildTemplate(app, t, errors);
  if (out) return true;
  error = errors.empty() ? "a template could not be built" : errors.front();
  return false;
}

template <class F>
void ForEachObject(const GameObject& o, F&& f) {
  f(o);
  for (auto& child : o.children()) ForEachObject(*child, f);
}

bool CollectNames(const std::filesystem::path& contentRoot, const std::string& scene, ScriptNames& out,
                  std::string& error) {
  std::filesystem::path root = contentRoot.empty() ? std::filesystem::path(SV_CONTENT_DIR) : contentRoot;
  std::filesystem::path file = root / "Scenes" / (scene + ".scene.json");
  if (!std::filesystem::is_regular_file(file)) {
    error = "no scene \"" + scene + "\" under " + (root / "Scenes").string();
    return false;
  }
  AppConfig config;
  config.name = "script-names";
  config.contentRoot = root;
  App app(config);
  game::RegisterGameTypes(app.registry());
  App::Scope scope(app);
  std::vector<std::unique_ptr<GameObject>> roots;
  std::vector<std::string> errors;
  if (!ContentBuilder::BuildSceneFile(app, file, roots, errors)) {
    error = "the content for scene \"" + scene + "\" cannot be read (" +
            (errors.empty() ? std::string("it could not be built") : errors.front()) + ")";
    return false;
  }
  std::shared_ptr<const Template> player;
  std::vector<std::unique_ptr<GameObject>> built;
  std::string badLoot;
  for (auto& r : roots) {
    AddNames(*r, out.objects);
    ForEachObject(*r, [&](const GameObject& o) {
      if (auto* tutorial = o.GetComponent<game::TutorialController>())
        player = tutorial->playerTemplate.shared();
      if (auto* location = o.GetComponent<game::LocationIniter>()) {
        player = location->playerTemplate.shared();
        play::AddLootNames(location->numberOfWeightedItemsToSpawn, out.objects);
        for (const Asset<Template>& loot : location->weightedItemTemplates)
          if (loot) {
            built.emplace_back();
            if (BuildTemplate(app, *loot, built.back(), badLoot)) AddNames(*built.back(), out.objects);
          }
      }
    });
  }
  if (!badLoot.empty()) {
    error = badLoot;
    return false;
  }
  // Every location lays the same tools out on its truck's table.
  for (const auto& tool : app.resources().LoadAll<Template>(game::LocationIniter::kToolsFolder)) {
    built.emplace_back();
    if (!BuildTemplate(app, *tool, built.back(), error)) return false;
    AddNames(*built.back(), out.objects);
  }
  out.objects.insert("ghost");
  if (!player) {
    error = "scene \"" + scene +
            "\" has no LocationIniter or TutorialController with a player template: it is not a location";
    return false;
  }
  std::unique_ptr<GameObject> hunter;
  if (!BuildTemplate(app, *player, hunter, error)) return false;
  AddButtons(*hunter, out.buttons);
  // The phrase buttons are made from their own template when the panel starts, one per phrase, each
  // named after its phrase.
  for (const auto& [phrase, name] : EnumNamesOf<game::Phrase>()) out.buttons.insert(name);
  return true;
}

}  // namespace

bool CollectScriptNames(const std::filesystem::path& contentRoot, const std::string& scene, ScriptNames& out,
                        std::string& error) {
  // A content folder given on the command line may hold anything: a field of another type than the game
  // writes, a missing folder. That is a bad input, not a crash.
  try {
    return CollectNames(contentRoot, scene, out, error);
  } catch (const std::exception& e) {
    error = "the content for scene \"" + scene + "\" cannot be read (" + e.what() + ")";
    return false;
  }
}

}  // namespace sv::runner
