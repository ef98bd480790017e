/*
 * Builds a window template under a temporary canvas and gathers everything wrong with it as lines
 * of text. WindowTemplateProblems loads and instantiates the template, then picks the part checks
 * by the window's real type and ends with a layout pass over the whole tree. The helpers share one
 * Checker, whose list grows as they run, so one fault seldom hides the others. The passes resize
 * the app's screen, which is put back at the end. CameraWheelProblems stands apart and looks only
 * at ghost profiles.
 */
#include "game/journal/WindowChecks.h"

#include <functional>

#include "engine/ui/UI.h"
#include "game/core/GhostProfileList.h"
#include "game/journal/CameraConfig.h"
#include "game/journal/Dashboard.h"
#include "game/journal/Gallery.h"
#include "game/journal/MissionResults.h"
#include "game/lobby/ReconnectWindow.h"
#include "game/scene/Window.h"

namespace sv::game {

namespace {

// Carries the state that the checks of one template share. It holds references to the app and the
// holder object, so it must not outlive either of them.
struct Checker {
  App& app;
  GameObject& holder;  // under the check's own canvas
  std::string prefix;
  std::vector<std::string> problems;

  // The prefix is the template's path, so a missing slider reads like "Windows/<kind>: the part
  // "fearSlider" is missing".
  void Fail(const std::string& what) { problems.push_back(prefix + ": " + what); }
  template <class T>
  void Need(const Ref<T>& part, const char* name) {
    if (!part) Fail(std::string("the part \"") + name + "\" is missing");
  }
  // Builds a part template (a slot, a line, a frame) beside the window and checks it with `check`.
  template <class T>
  void Part(const Asset<Template>& tmpl, const char* field, const std::function<void(T&)>& check) {
    // An unset template is reported and skipped, because the instantiation below dereferences it.
    if (!tmpl) {
      Fail(std::string("the template \"") + field + "\" is not set");
      return;
    }
    // GetComponent looks at the copy's root, so a component placed on a child counts as missing. A
    // failed build leaves copy null and is reported with the same message.
    GameObject* copy = app.Instantiate(*tmpl, &holder);
    T* part = copy ? copy->GetComponent<T>() : nullptr;
    if (!part)
      Fail(std::string("the template \"") + field + "\" has no " + std::string(T::kTypeName) +
           " at its root");
    else
      check(*part);
    // The copy goes whether or not its component was found, so one template's check leaves nothing
    // behind for the next.
    if (copy) app.Destroy(*copy);
  }
  void Slot(const SlotParts& p, const char* kind) {
    std::string k(kind);
    if (!p.nameText) Fail(k + ": no name label");
    if (!p.blockPanel) Fail(k + ": no block panel");
    if (!p.selectedIcon || !p.unselectedIcon) Fail(k + ": an icon is missing");
    // FindButtons runs on a copy of the parts, so the slot being checked keeps its own button
    // references as they were.
    SlotParts found = p;
    found.FindButtons();
    if (!found.selectButton || !found.unselectButton) Fail(k + ": each look needs a button to tap");
  }
  // Makes `count` copies of a slot under `field` and checks that each lies inside the field.
  void Fill(const Asset<Template>& tmpl, GameObject* field, int count, const char* what) {
    // Says nothing here because the caller has already reported an empty template or field through
    // Part and Need.
    if (!tmpl || !field) return;
    auto* area = field->GetComponent<RectTransform>();
    std::vector<GameObject*> copies;
    for (int i = 0; i < count; ++i)
      if (GameObject* copy = app.Instantiate(*tmpl, field)) copies.push_back(copy);
    // All copies exist before the first measurement, since where a slot lands can depend on its
    // siblings. The size is set before any rectangle is read, as both the field and the slots are
    // measured for that screen.
    for (auto [w, h] : kSupportedScreens) {
      app.SetScreenSize(w, h);
      // A field without a RectTransform is judged against the whole screen instead.
      Rect inside = area ? area->ScreenRect() : Rect{0, 0, static_cast<float>(w), static_cast<float>(h)};
      for (size_t i = 0; i < copies.size(); ++i) {
        auto* rt = copies[i]->GetComponent<RectTransform>();
        Rect r = rt ? rt->ScreenRect() : Rect{};
        // Half a pixel of slack absorbs rounding. In a field starting at x 100 and 400 wide, a
        // slot whose right edge is at 500.4 passes and one at 500.6 fails. A slot with no width or
        // height fails wherever it lies.
        if (r.width <= 0 || r.height <= 0 || r.x < inside.x - 0.5f || r.y < inside.y - 0.5f ||
            r.x + r.width > inside.x + inside.width + 0.5f ||
            r.y + r.height > inside.y + inside.height + 0.5f) {
          Fail(std::string("the ") + what + " slot " + std::to_string(i + 1) + " of " +
               std::to_string(count) + " does not fit in \"" + field->name() + "\" at " + std::to_string(w) +
               "x" + std::to_string(h));
          // Stops at the first slot that does not fit, so a crowded field gives one line per
          // screen size rather than one per slot.
          break;
        }
      }
    }
    for (GameObject* copy : copies) app.Destroy(*copy);
  }
  // Every drawn part that is shown at the start lies inside the screen with a size.
  void Layout(GameObject& root) {
    for (auto [w, h] : kSupportedScreens) {
      app.SetScreenSize(w, h);
      // The tree is walked again for each size, and every offending part gets its own line, unlike
      // in Fill.
      for (Graphic* g : root.GetComponentsInChildren<Graphic>(false)) {
        auto* rt = g->gameObject().GetComponent<RectTransform>();
        if (!rt) continue;
        Rect r = rt->ScreenRect();
        std::string at = " at " + std::to_string(w) + "x" + std::to_string(h);
        // Size is tested first, so a part with no area is reported for that alone and not also for
        // its position.
        if (r.width <= 0 || r.height <= 0)
          Fail("\"" + g->gameObject().name() + "\" has no size" + at);
        else if (r.x < -0.5f || r.y < -0.5f || r.x + r.width > static_cast<float>(w) + 0.5f ||
                 r.y + r.height > static_cast<float>(h) + 0.5f)
          Fail("\"" + g->gameObject().name() + "\" reaches off the screen" + at);
      }
    }
  }
};

// Checks the journal from its page lists down to the slots and the catalogue pages. A missing
// tasksManager ends it early, because the slot checks read through that pointer.
void CheckDashboard(Checker& c, Dashboard& d) {
  c.Need(d.closeButtonComponent() ? Ref<Button>(d.closeButtonComponent()) : Ref<Button>(), "closeButton");
  size_t pages = d.executivePanels.size();
  // Equality fails too: an opening index of 2, say, would need at least 3 pages.
  if (pages <= static_cast<size_t>(Dashboard::kOpeningPage))
    c.Fail("the journal needs a page at index " + std::to_string(Dashboard::kOpeningPage) +
           ", the one it opens on");
  // The three lists must match in length so that one page index is valid in each of them.
  if (d.navigationButtons.size() != pages || d.highlightedButtons.size() != pages)
    c.Fail("navigationButtons, highlightedButtons and executivePanels must have the same length");
  TasksManager* tasks = d.tasksManager.Get();
  if (!tasks) {
    c.Fail("the part \"tasksManager\" is missing");
    return;
  }
  c.Need(tasks->fearSlider, "fearSlider");
  c.Need(tasks->fearValueText, "fearValueText");
  c.Need(tasks->evidencesField, "evidencesField");
  c.Need(tasks->ghostsField, "ghostsField");
  c.Part<EvidenceSlot>(tasks->evidenceSlotTemplate, "evidenceSlotTemplate",
                       [&](EvidenceSlot& s) { c.Slot(s.parts, "the evidence slot"); });
  c.Part<GhostSlot>(tasks->ghostSlotTemplate, "ghostSlotTemplate",
                    [&](GhostSlot& s) { c.Slot(s.parts, "the ghost slot"); });
  // The page as a mission fills it: every evidence kind and every ghost kind (the tutorial's too) must
  // find room inside its field on each screen.
  c.Fill(tasks->evidenceSlotTemplate, tasks->evidencesField.Get(), static_cast<int>(EvidenceType::Radio),
         "evidence");
  // This count follows the loaded profiles, so another profile is covered without a change here.
  // The evidence count above is the numeric value of EvidenceType::Radio, so an enumerator placed
  // after Radio would not be counted.
  c.Fill(tasks->ghostSlotTemplate, tasks->ghostsField.Get(),
         static_cast<int>(LoadGhostProfiles(c.app).size()), "ghost kind");
  for (auto& g : d.objectsInfoGenerators) {
    ObjectsInfoGenerator* gen = g.Get();
    if (!gen) {
      c.Fail("an entry of objectsInfoGenerators is missing");
      continue;
    }
    c.Need(gen->lastPageButton, "lastPageButton");
    c.Need(gen->nextPageButton, "nextPageButton");
    c.Need(gen->firstObjectName, "firstObjectName");
    c.Need(gen->secondObjectDescription, "secondObjectDescription");
    // Lists the folder by this generator's own objectsPath, so each catalogue page is checked
    // against its own entries.
    if (c.app.resources()
            .List(std::string(ObjectsInfoGenerator::kInfoRoot) + gen->objectsPath, ".asset.json")
            .empty())
      c.Fail("the catalogue folder \"GameInfo/" + gen->objectsPath + "\" holds no entries");
  }
}

void CheckCameraConfig(Checker& c, CameraConfig& w) {
  c.Need(w.amplitudeWheel, "amplitudeWheel");
  c.Need(w.frequencyWheel, "frequencyWheel");
  c.Need(w.amplitudeText, "amplitudeText");
  c.Need(w.frequencyText, "frequencyText");
  c.Need(w.graphicObject, "graphicObject");
  // A null graphicObject was reported just above, so only an object that exists is asked for its
  // Image.
  if (GameObject* g = w.graphicObject.Get(); g && !g->GetComponent<Image>())
    c.Fail("graphicObject has no image to draw the wave");
  for (ConfigWheel* wheel : {w.amplitudeWheel.Get(), w.frequencyWheel.Get()})
    if (wheel && (!wheel->picture || wheel->wheelSensivity <= 0))
      c.Fail("a wheel needs its picture and a positive wheelSensivity");
}

}  // namespace

// Returns an empty list when nothing is wrong. A template that does not load or build, or has no
// Window at its root, yields that single problem, since the later checks need the window.
std::vector<std::string> WindowTemplateProblems(App& app, WindowType kind) {
  const char* name = EnumName(kind);
  // A kind without an enum name falls back to its number, which keeps the path and the messages
  // usable.
  std::string path = std::string("Windows/") + (name ? name : std::to_string(static_cast<int>(kind)));
  // Remembers the current size, because Fill and Layout change it for the whole app.
  int width = app.screenWidth(), height = app.screenHeight();
  GameObject& holder = app.CreateObject("WindowCheck");
  holder.AddComponent<Canvas>();
  Checker c{app, holder, path, {}};
  std::string error;
  auto tmpl = app.resources().Load<Template>(path, &error);
  GameObject* root = tmpl ? app.Instantiate(*tmpl, &holder) : nullptr;
  if (!root) {
    // A null template means the load failed and error holds the reason, while a loaded template
    // without a root means that instantiation failed.
    c.Fail(tmpl ? "the template does not build (see the log)" : error);
  } else if (Window* w = root->GetComponent<Window>(); !w) {
    c.Fail("its root holds no window component");
  } else {
    // The casts choose the extra checks by the component's actual class rather than by kind. A
    // window matching none of them still gets the layout pass.
    if (auto* d = dynamic_cast<Dashboard*>(w)) CheckDashboard(c, *d);
    if (auto* cam = dynamic_cast<CameraConfig*>(w)) CheckCameraConfig(c, *cam);
    if (auto* g = dynamic_cast<Gallery*>(w)) {
      c.Need(g->photoField, "photoField");
      c.Need(g->photosCountField, "photosCountField");
      c.Part<PhotoFrame>(g->photoFrameTemplate, "photoFrameTemplate",
                         [&](PhotoFrame& f) { c.Need(f.photo, "the frame's photo"); });
    }
    if (auto* m = dynamic_cast<MissionResults*>(w)) {
      c.Need(m->resultsField, "resultsField");
      c.Part<ResultLine>(m->resultLineTemplate, "resultLineTemplate", [&](ResultLine& l) {
        c.Need(l.titleText, "the line's titleText");
        c.Need(l.titleDesriptionText, "the line's titleDesriptionText");
        c.Need(l.complete, "the line's complete");
        c.Need(l.notComplete, "the line's notComplete");
      });
    }
    if (auto* r = dynamic_cast<ReconnectWindow*>(w)) {
      c.Need(r->reconnectButton, "reconnectButton");
      c.Need(r->leaveButton, "leaveButton");
    }
    c.Layout(*root);
  }
  // Both steps run on the failure paths too, so the next check starts from the original size.
  // Destroying the holder takes the window under it along.
  app.SetScreenSize(width, height);
  app.Destroy(holder);
  return c.problems;
}

std::vector<std::string> CameraWheelProblems(const GhostProfileList& kinds) {
  std::vector<std::string> out;
  for (const auto& k : kinds) {
    // Null entries are skipped, as there is no name or value to report.
    if (!k) continue;
    // A value is reachable only if snapping leaves it unchanged: 55 passes, while 52 is reported.
    // Amplitude and frequency are tested separately, so one kind can give two lines.
    for (auto [what, v] :
         {std::pair<const char*, float>{"amplitude", k->amplitude}, {"frequency", k->frequency}})
      if (ConfigWheel::Snap(v) != v)
        out.push_back("ghost kind \"" + k->name + "\": its " + what + " " + std::to_string(v) +
                      " is not a stop of the camera's wheels (a multiple of 5 from 5 to 100)");
  }
  return out;
}

}  // namespace sv::game
