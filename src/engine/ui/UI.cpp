/*
 * Implements the UI tree's layout, control state and touch handling. Rectangles and group effects
 * are worked out on demand by climbing the parents, so a change in the tree shows in the next
 * call. Hit testing walks the root canvases in drawing order and keeps the last match; the event
 * system runs it in the input phase, remembers per finger what was pressed, and on release clicks
 * a button or flips a toggle. Listeners named in content are bound in fixups, after their entries
 * have been read.
 */
#include "engine/ui/UI.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Registry.h"

namespace sv {

// ---- persistent listeners ----

void ReadPersistentListener(const Json& entry, LoadContext& ctx,
                            std::function<void(std::function<void()>)> add) {
  if (!entry.is_object() || !entry.contains("target") || !entry.contains("method") ||
      !entry["target"].is_string() || !entry["method"].is_string()) {
    ctx.Fail("expected { \"target\": \"#id\", \"component\": \"Type\", \"method\": \"Name\" }");
    return;
  }
  std::string target = entry["target"].get<std::string>();
  std::string method = entry["method"].get<std::string>();
  std::string component = entry.contains("component") && entry["component"].is_string()
                              ? entry["component"].get<std::string>()
                              : "";
  // Taken now because the caller pops this entry's index on return, so a path read inside the
  // fixup would point elsewhere.
  std::string where = ctx.JsonPath();
  auto resolve = ctx.resolveObject;
  GameObject* self = ctx.currentObject;
  // The lookup waits in a fixup, so a target may be defined further on in the file. The context is
  // captured by reference and must outlive the fixups; `add` is copied but still refers to the
  // event it fills.
  ctx.fixups.push_back([=, &ctx] {
    GameObject* o = resolve ? resolve(target, self) : nullptr;
    if (!o) {
      ctx.errors.push_back(ctx.file + ": " + where + ": no object \"" + target + "\" in this file");
      return;
    }
    for (auto& c : o->components()) {
      if (!component.empty() && c->TypeName() != component) continue;
      // Methods are found by running the component's own Reflect with a Reflector that looks for
      // this name. With no component given, the first one on the object that offers the method
      // wins.
      Reflector finder(c.get(), method);
      c->Reflect(finder);
      if (auto fn = finder.TakeMethod()) {
        add(std::move(fn));
        return;
      }
    }
    ctx.errors.push_back(ctx.file + ": " + where + ": no data-callable method \"" + method + "\" on " +
                         (component.empty() ? std::string("any component") : component) + " of \"" + target +
                         "\"");
  });
}

// ---- layout ----

void RectTransform::Reflect(Reflector& r) {
  r.Field("anchorMin", anchorMin);
  r.Field("anchorMax", anchorMax);
  r.Field("pivot", pivot);
  r.Field("anchoredPosition", anchoredPosition);
  r.Field("sizeDelta", sizeDelta);
}

namespace {
// The nearest ancestor with a rectangle or a canvas decides; plain objects in between are passed
// over. With neither above, the whole screen serves as parent.
Rect ParentRect(const GameObject& o, const App& app) {
  for (GameObject* p = o.parent(); p; p = p->parent()) {
    if (auto* rt = p->GetComponent<RectTransform>()) return rt->ScreenRect();
    if (auto* c = p->GetComponent<Canvas>()) return c->ScreenRect();
  }
  return {0, 0, static_cast<float>(app.screenWidth()), static_cast<float>(app.screenHeight())};
}
}  // namespace

void GridLayout::Reflect(Reflector& r) {
  r.Field("columns", columns);
  r.Field("rows", rows);
  r.Field("spacing", spacing);
}

// For an area of 210 x 110 at the origin, 2 x 2 cells and spacing 10, a cell is 100 x 50. Index 3
// is column 1, row 1: x = 110, top = 50, y = 0. Index 4 falls in row 2, below the area, at y =
// -60.
Rect GridLayout::Cell(const Rect& area, int index) const {
  // Counts below one are taken as one, which keeps the divisions and the modulo below from
  // dividing by zero.
  int cols = std::max(1, columns), rowCount = std::max(1, rows);
  float w = (area.width - spacing.x * static_cast<float>(cols - 1)) / static_cast<float>(cols);
  float h = (area.height - spacing.y * static_cast<float>(rowCount - 1)) / static_cast<float>(rowCount);
  int c = index % cols, row = index / cols;
  float x = area.x + static_cast<float>(c) * (w + spacing.x);
  float top = area.y + area.height - static_cast<float>(row) * (h + spacing.y);
  return {x, top - h, w, h};
}

// A canvas on the same object overrides the anchors and offsets. Otherwise the call recurses up
// through ParentRect, and nothing is cached.
Rect RectTransform::ScreenRect() const {
  if (auto* c = gameObject().GetComponent<Canvas>()) return c->ScreenRect();
  Rect pr = ParentRect(gameObject(), const_cast<RectTransform*>(this)->app());
  if (GameObject* parent = gameObject().parent())
    if (auto* grid = parent->GetComponent<GridLayout>()) {
      // The cell index is the number of live, active siblings with a rectangle before this one, so
      // hiding a sibling closes the gap and moves the later ones up.
      int index = 0;
      for (auto& sibling : parent->children()) {
        if (sibling.get() == &gameObject()) break;
        if (sibling->activeSelf() && !sibling->IsDestroyed() && sibling->GetComponent<RectTransform>())
          ++index;
      }
      pr = grid->Cell(pr, index);
    }
  // Equal anchors give a fixed size: in an 800-wide parent at x = 0, anchors and pivot of 0.5 with
  // sizeDelta 100 give w = 100, px = 400 and left edge 350. Anchors 0 and 1 stretch instead:
  // sizeDelta -20 gives w = 780 and left edge 10.
  float ax0 = pr.x + pr.width * anchorMin.x, ay0 = pr.y + pr.height * anchorMin.y;
  float ax1 = pr.x + pr.width * anchorMax.x, ay1 = pr.y + pr.height * anchorMax.y;
  float w = (ax1 - ax0) + sizeDelta.x, h = (ay1 - ay0) + sizeDelta.y;
  float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
  float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

void Canvas::Reflect(Reflector& r) {
  r.Field("sortingOrder", sortingOrder);
  r.Field("renderMode", renderMode);
}
// A world-space canvas is laid out around its pivot at the origin, not in screen pixels: 200 x 100
// with a centred pivot starts at (-100, -50). Without a RectTransform it takes the screen's size.
Rect Canvas::ScreenRect() const {
  if (renderMode == RenderMode::WorldSpace)
    if (auto* rt = gameObject().GetComponent<RectTransform>())
      return {-rt->sizeDelta.x * rt->pivot.x, -rt->sizeDelta.y * rt->pivot.y, rt->sizeDelta.x,
              rt->sizeDelta.y};
  App& a = const_cast<Canvas*>(this)->app();
  return {0, 0, static_cast<float>(a.screenWidth()), static_cast<float>(a.screenHeight())};
}

void CanvasGroup::Reflect(Reflector& r) {
  r.Field("alpha", alpha);
  r.Field("interactable", interactable);
  r.Field("blocksRaycasts", blocksRaycasts);
}

void Graphic::Reflect(Reflector& r) {
  r.Field("color", color);
  r.Field("raycastTarget", raycastTarget);
}

// Starts at the graphic's own object, so a group beside it counts too. Colour alpha 0.8 under two
// groups of 0.5 gives 0.2.
float Graphic::EffectiveAlpha() const {
  float a = color.a;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    if (auto* g = o->GetComponent<CanvasGroup>()) a *= g->alpha;
  return a;
}

void Text::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("text", text);
  r.Field("fontSize", fontSize);
  r.Field("outline", outline);
  r.Field("alignLeft", alignLeft);
  r.Field("font", font);
}

void Image::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("sprite", sprite);
  r.Field("imageType", type);  // "type" names the component class in content
  r.Field("fillAmount", fillAmount);
  r.Field("material", material);
}

void UIMaterial::SetFloat(const std::string& name, float value) {
  for (auto& p : parameters)
    if (p.name == name) {
      p.value = value;
      return;
    }
  parameters.push_back({name, value});
}

float UIMaterial::GetFloat(const std::string& name) const {
  for (auto& p : parameters)
    if (p.name == name) return p.value;
  return 0;
}

// ---- controls ----

void Selectable::Reflect(Reflector& r) {
  r.Field("interactable", interactable);
}

// One locked group anywhere up to the root is enough; a group nearer the control cannot unlock it
// again.
bool Selectable::IsInteractable() const {
  if (!interactable || !isActiveAndEnabled() || IsDestroyed()) return false;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    if (auto* g = o->GetComponent<CanvasGroup>())
      if (!g->interactable) return false;
  return true;
}

void Button::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("onClick", onClick);
}

bool Button::Press() {
  if (!IsInteractable()) return false;
  // The true returned below means that the press was accepted; it says nothing about what the
  // listeners did.
  app().Guarded(*this, "Click", [this] { onClick.Invoke(); });
  return true;
}

void Slider::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("minValue", minValue);
  r.Field("maxValue", maxValue);
  r.Field("wholeNumbers", wholeNumbers);
  // Content writes the value through a local straight into the field, so loading raises no
  // onValueChanged.
  float v = value_;
  r.Field("value", v);
  value_ = v;
  r.Field("onValueChanged", onValueChanged);
}

void Slider::SetValueWithoutNotify(float v) {
  // The limits are put in order first because std::clamp requires low <= high; a slider with
  // minValue above maxValue still works.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  value_ = v;
}

void Slider::SetValue(float v) {
  float before = value_;
  SetValueWithoutNotify(v);
  // Compares what was stored, not what was asked for: on a 0..5 slider, setting 7 and then 9
  // stores 5 both times, and the second call raises nothing.
  if (value_ != before) onValueChanged.Invoke(value_);
}

void InputField::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("characterLimit", characterLimit);
  std::string t = text_;
  r.Field("text", t);
  text_ = t;
  r.Field("onValueChanged", onValueChanged);
  r.Field("onEndEdit", onEndEdit);
}

void InputField::SetTextWithoutNotify(const std::string& t) {
  if (characterLimit <= 0) {
    text_ = t;
    return;
  }
  // Count UTF-8 characters, not bytes, so a limit never splits a character.
  size_t chars = 0, i = 0;
  while (i < t.size() && chars < static_cast<size_t>(characterLimit)) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    // The lead byte gives the character's length. With a limit of 2, a one-byte letter followed by
    // a two-byte one ends at i = 3, and whatever follows is cut.
    i += c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : 4;
    ++chars;
  }
  // A string that breaks off inside its last character can carry i past the end, hence the min.
  text_ = t.substr(0, std::min(i, t.size()));
}

void InputField::SetText(const std::string& t) {
  std::string before = text_;
  SetTextWithoutNotify(t);
  // The comparison follows the cut, so text added beyond the limit raises no event.
  if (text_ != before) onValueChanged.Invoke(text_);
}

void Toggle::Reflect(Reflector& r) {
  Super::Reflect(r);
  bool on = isOn_;
  r.Field("isOn", on);
  isOn_ = on;
  r.Field("onValueChanged", onValueChanged);
}

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  // Stored before the listeners run, so they read the new state, and one that sets the same value
  // again returns at once instead of looping.
  isOn_ = on;
  onValueChanged.Invoke(on);
}

// ---- hit testing ----

namespace {

// A single group with blocksRaycasts off, on the object or above it, lets touches through its
// whole subtree.
bool BlocksRaycasts(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (auto* g = p->GetComponent<CanvasGroup>())
      if (!g->blocksRaycasts) return false;
  return true;
}

// Visits the canvas subtree in drawing order (parents before children, siblings in order); the last hit
// is the topmost.
template <class F>
void VisitUI(const GameObject& o, F& f) {
  // An inactive or destroyed object ends the walk here, and its children are skipped with it.
  if (!o.activeInHierarchy() || o.IsDestroyed()) return;
  f(o);
  for (auto& c : o.children()) VisitUI(*c, f);
}

Graphic* TopmostGraphic(App& app, Vector2 p) {
  // Sorted from lowest to highest order, so later canvases overwrite earlier hits. The stable sort
  // keeps enumeration order among equals, and the last of them wins.
  auto canvases = app.FindObjectsOfType<Canvas>();
  // Only root canvases start a tree; nested canvases are part of their parent's.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  Graphic* top = nullptr;
  for (Canvas* c : canvases) {
    if (c->gameObject().parent() && c->gameObject().parent()->GetComponentInParent<Canvas>()) continue;
    if (c->renderMode == RenderMode::WorldSpace) continue;
    auto visit = [&](const GameObject& o) {
      auto* g = o.GetComponent<Graphic>();
      // Returning rejects only this element; VisitUI still goes on to its children, so a child
      // outside its parent's rectangle can be hit.
      if (!g || !g->raycastTarget || !g->enabled()) return;
      auto* rt = o.GetComponent<RectTransform>();
      if (!rt || !rt->ScreenRect().Contains(p)) return;
      if (!BlocksRaycasts(o)) return;
      top = g;
    };
    VisitUI(c->gameObject(), visit);
  }
  return top;
}

bool Locked(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (auto* g = p->GetComponent<CanvasGroup>())
      if (!g->interactable) return true;
  return false;
}

// The nearest pointer handler at or above the touched element, within its canvas.
Component* PointerHandlerAt(Graphic* top) {
  if (!top) return nullptr;
  for (GameObject* o = &top->gameObject(); o; o = o->parent()) {
    // A locked handler ends the search with null, so the touch does not pass to another handler
    // further up. The canvas check comes after this one, so a handler on the canvas object itself
    // is still found.
    for (auto& c : o->components())
      if (c->enabled() && dynamic_cast<IPointerHandler*>(c.get())) return Locked(*o) ? nullptr : c.get();
    if (o->GetComponent<Canvas>()) break;
  }
  return nullptr;
}

PointerEventData EventFor(int fingerId, Vector2 press, Vector2 last, Vector2 now) {
  return {fingerId, now, press, now - last};
}

}  // namespace

Canvas* ScreenCanvas(App& app) {
  for (Canvas* c : app.FindObjectsOfType<Canvas>()) {
    if (c->renderMode == RenderMode::WorldSpace) continue;
    if (c->gameObject().parent() && c->gameObject().parent()->GetComponentInParent<Canvas>()) continue;
    return c;
  }
  return nullptr;
}

Graphic* HitTestGraphic(App& app, Vector2 screenPoint) {
  return TopmostGraphic(app, screenPoint);
}

// The nearest control is returned even when it is not interactable, so a locked button does not
// hand its touch to a control above it. Callers check IsInteractable themselves.
Selectable* HitTest(App& app, Vector2 screenPoint) {
  Graphic* g = TopmostGraphic(app, screenPoint);
  if (!g) return nullptr;
  for (const GameObject* o = &g->gameObject(); o; o = o->parent()) {
    if (auto* s = o->GetComponent<Selectable>()) return s;
    if (o->GetComponent<Canvas>()) break;
  }
  return nullptr;
}

// ---- event system ----

UIEventSystem::UIEventSystem(App& app) : app_(app) {
  hook_ = app.AddPhaseHook(FramePhase::Input, [this] { Process(); });
}
UIEventSystem::~UIEventSystem() {
  // The hook captures `this`, so it must not outlast the service.
  app_.RemovePhaseHook(FramePhase::Input, hook_);
}

// Answers from what was recorded at the press: sliding off the UI does not change it, and once the
// finger is lifted the result is false.
bool UIEventSystem::IsPointerOverUI(int fingerId) const {
  for (auto& p : presses_)
    if (p.fingerId == fingerId) return p.overUI;
  return false;
}

void UIEventSystem::Process() {
  for (const Touch& t : app_.input().touches()) {
    if (t.phase == TouchPhase::Began) {
      // Drops any press left over from this finger, so each finger has at most one entry, which
      // the searches below rely on.
      std::erase_if(presses_, [&](const Press& p) { return p.fingerId == t.fingerId; });
      Graphic* g = TopmostGraphic(app_, t.position);
      Selectable* s = g ? HitTest(app_, t.position) : nullptr;
      Component* handler = PointerHandlerAt(g);
      // Recorded before OnPointerDown runs, so a handler asking IsPointerOverUI for this finger
      // already gets true.
      presses_.push_back(
          {t.fingerId, Ref<Selectable>(s), g != nullptr, Ref<Component>(handler), t.position, t.position});
      if (handler)
        dynamic_cast<IPointerHandler*>(handler)->OnPointerDown(
            EventFor(t.fingerId, t.position, t.position, t.position));
    } else if (t.phase == TouchPhase::Moved) {
      for (auto& p : presses_) {
        if (p.fingerId != t.fingerId) continue;
        // Kept before being overwritten, since the drag's delta is measured from the previous
        // position, not from the press.
        Vector2 last = p.lastPosition;
        p.lastPosition = t.position;
        if (Component* h = p.handler.Get())
          dynamic_cast<IPointerHandler*>(h)->OnDrag(EventFor(t.fingerId, p.pressPosition, last, t.position));
        break;
      }
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled) {
      auto it = std::find_if(presses_.begin(), presses_.end(),
                             [&](const Press& p) { return p.fingerId == t.fingerId; });
      if (it == presses_.end()) continue;
      // Copied and erased before any callback, so the release works on its own copy, and the
      // finger no longer counts as over the UI while handlers and clicks run.
      Press press = *it;
      presses_.erase(it);
      // Lifted anywhere, the handler hears of it, so a wheel never stays held.
      if (Component* h = press.handler.Get())
        dynamic_cast<IPointerHandler*>(h)->OnPointerUp(
            EventFor(t.fingerId, press.pressPosition, press.lastPosition, t.position));
      // A cancelled touch has told its handler of the release by now, but must not click.
      if (t.phase == TouchPhase::Cancelled) continue;
      Selectable* s = press.target.Get();
      if (!s) continue;
      // A tap clicks only when it is lifted over the control it went down on.
      if (HitTest(app_, t.position) != s) continue;
      // Press checks interactability itself, while SetIsOn does not, hence the extra test for
      // toggles. Other controls get no click action here.
      if (auto* b = dynamic_cast<Button*>(s))
        b->Press();
      else if (auto* tg = dynamic_cast<Toggle*>(s); tg && tg->IsInteractable())
        app_.Guarded(*tg, "Click", [tg] { tg->SetIsOn(!tg->isOn()); });
    }
  }
}

void TouchOnly::Awake() {
  group_ = Ref<CanvasGroup>(GetComponent<CanvasGroup>());
  if (!group_) app().log().Error("TouchOnly on " + gameObject().name() + " needs a CanvasGroup beside it");
  // Applied at once, so the group has the right state before the first regular Update.
  Update();
}

void TouchOnly::Update() {
  // Without a group there is nothing to drive; Awake has logged the error once, and later updates
  // stay quiet.
  CanvasGroup* g = group_.Get();
  if (!g) return;
  // Read on every update, so a change in the answer is followed. All three group fields are
  // overwritten each time, and values set on them elsewhere do not last.
  bool shown = app().input().touchScreen();
  g->alpha = shown ? 1.0f : 0.0f;
  g->interactable = shown;
  g->blocksRaycasts = shown;
}

void RegisterUIComponents(ComponentRegistry& r) {
  r.Add<RectTransform>();
  r.Add<Canvas>();
  r.Add<GridLayout>();
  r.Add<CanvasGroup>();
  r.Add<TouchOnly>();
  r.Add<Graphic>();
  r.Add<Text>();
  r.Add<Image>();
  r.Add<Selectable>();
  r.Add<Button>();
  r.Add<Slider>();
  r.Add<InputField>();
  r.Add<Toggle>();
}

}  // namespace sv
