// The UI model: canvases, rectangles, buttons, labels, images, sliders, text inputs and transparency
// groups as components in the scene tree. Nothing here draws: the desktop front end draws this tree and
// headless runs read it. Pixel coordinates have their origin at the bottom left of the screen.
//
// Touches are hit-tested in the frame's input phase (UIEventSystem): a touch that begins and ends on the
// same interactable button clicks it. Buttons can also be pressed from code (bots, tests, the headless
// runner) with Press(), which obeys the same rules as a tap. Components that follow a finger (drag
// wheels) implement IPointerHandler and get the press, every move and the release of the touch that went
// down on them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Event.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

namespace sv {

class ComponentRegistry;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: bottom-left corner
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

// An event whose listeners come from two places: those set in content (called "persistent"; each names a
// no-argument method on a component of the same file) and those added at run time. RemoveAllListeners
// removes only the run-time ones, as designers expect their wiring to survive code resetting a button.
//
// Content form: "onClick": [ { "target": "#id", "component": "StartScreenIniter", "method": "SinglePlay" } ]
template <class... Args>
class UIEvent {
 public:
  ListenerHandle AddListener(typename Event<Args...>::Fn fn) { return runtime_.AddListener(std::move(fn)); }
  void RemoveListener(ListenerHandle h) { runtime_.RemoveListener(h); }
  void RemoveAllListeners() { runtime_.RemoveAllListeners(); }
  size_t RuntimeListenerCount() const { return runtime_.ListenerCount(); }
  size_t PersistentListenerCount() const { return persistent_.size(); }
  // Persistent listeners first, in content order, then run-time ones in the order added.
  void Invoke(Args... args) {
    auto persistent = persistent_;
    for (auto& p : persistent)
      if (p) p();
    runtime_.Invoke(args...);
  }
  void AddPersistent(std::function<void()> fn) { persistent_.push_back(std::move(fn)); }

 private:
  std::vector<std::function<void()>> persistent_;
  Event<Args...> runtime_;
};

template <class... Args>
struct FieldIO<UIEvent<Args...>> {
  static void Read(const Json& j, UIEvent<Args...>& ev, LoadContext& ctx);
};
// Resolves one persistent listener entry; on success adds it to `add`.
void ReadPersistentListener(const Json& entry, LoadContext& ctx,
                            std::function<void(std::function<void()>)> add);
template <class... Args>
void FieldIO<UIEvent<Args...>>::Read(const Json& j, UIEvent<Args...>& ev, LoadContext& ctx) {
  if (!j.is_array()) {
    ctx.Fail("expected an array of listeners { \"target\", \"component\", \"method\" }");
    return;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    ctx.Push(i);
    ReadPersistentListener(j[i], ctx, [&ev](std::function<void()> fn) { ev.AddPersistent(std::move(fn)); });
    ctx.Pop();
  }
}

// Position and size of a UI element relative to its parent's rectangle (anchors and pivot in 0..1 of the
// parent, offsets and size in pixels).
class RectTransform : public Component {
  SV_COMPONENT(RectTransform, Component)
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};
  void Reflect(Reflector& r) override;

  // The rectangle on the screen in pixels, from the nearest canvas down.
  Rect ScreenRect() const;
};

// Lays its children out in a grid: the parent's rectangle is cut into `columns` x `rows` cells, filled
// row by row from the top left, and each active child with a rectangle places itself inside its cell as
// it would inside a parent. Children beyond rows x columns go on in further rows below, so a list made
// at run time (the journal's slots) never piles up on one spot.
class GridLayout : public Component {
  SV_COMPONENT(GridLayout, Component)
 public:
  int columns = 1;
  int rows = 1;
  Vector2 spacing;  // pixels between cells
  void Reflect(Reflector& r) override;
  // The rectangle of cell `index` within `area`.
  Rect Cell(const Rect& area, int index) const;
};

// How a canvas is shown: over the screen, or as a label in the world (a price tag over an item) drawn at
// its object's place and turn, one pixel of its layout being one unit of the object's scale. Touches
// never hit a world-space canvas.
enum class RenderMode : uint8_t { ScreenSpaceOverlay, WorldSpace };
SV_ENUM_NAMES(RenderMode, {RenderMode::ScreenSpaceOverlay, "ScreenSpaceOverlay"},
              {RenderMode::WorldSpace, "WorldSpace"})

// Root of a UI tree. Its rectangle is the whole screen of the App (for a world-space canvas, the size its
// own RectTransform gives, if any).
class Canvas : public Component {
  SV_COMPONENT(Canvas, Component)
 public:
  int sortingOrder = 0;  // canvases with a higher order are drawn on top and hit first
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  void Reflect(Reflector& r) override;
  Rect ScreenRect() const;
};

// Fades and locks a whole subtree.
class CanvasGroup : public Component {
  SV_COMPONENT(CanvasGroup, Component)
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  void Reflect(Reflector& r) override;
};

// Shows its subtree only on a device whose screen takes fingers (Input::touchScreen): controls a finger
// needs and a mouse and keyboard do not, such as an on-screen stick. Elsewhere the subtree stays active
// (what its components compute still counts) but is neither drawn nor hit. Drives the CanvasGroup beside
// it on its object.
class TouchOnly : public Component {
  SV_COMPONENT(TouchOnly, Component)
 public:
  void Awake() override;
  void Update() override;

 private:
  Ref<CanvasGroup> group_;
};

// Something drawn: its colour, and whether it catches touches (and so shields what lies beneath).
class Graphic : public Component {
  SV_COMPONENT(Graphic, Component)
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  void Reflect(Reflector& r) override;
  // Colour alpha times every CanvasGroup alpha above.
  float EffectiveAlpha() const;
};

class Text : public Graphic {
  SV_COMPONENT(Text, Graphic)
 public:
  std::string text;
  int fontSize = 32;
  // Drawn with a dark rim, so that text over the 3D view reads on a white wall as on a black one.
  bool outline = false;
  bool alignLeft = false;  // lines start at the left edge (a list) instead of centred
  // The face, as a font file under content without its extension ("UI/Fonts/CourierPrime"); empty for
  // the UI's own face.
  std::string font;
  void Reflect(Reflector& r) override;
};

enum class ImageType : uint8_t { Simple, Filled };
SV_ENUM_NAMES(ImageType, {ImageType::Simple, "Simple"}, {ImageType::Filled, "Filled"})

// The named float inputs of an image's shader (a wave's "amplitude"), set in content and changed by code.
// Each image holds its own values, so two images of one shader never share a change.
struct ShaderParameter {
  std::string name;
  float value = 0;
  void Reflect(Reflector& r) {
    r.Field("name", name);
    r.Field("value", value);
  }
};
struct UIMaterial {
  std::string shader;  // empty: the plain image shader
  std::vector<ShaderParameter> parameters;
  void Reflect(Reflector& r) {
    r.Field("shader", shader);
    r.Field("parameters", parameters);
  }
  // Adds the parameter when the shader's content did not list it.
  void SetFloat(const std::string& name, float value);
  // 0 for a parameter never set.
  float GetFloat(const std::string& name) const;
};

class Image : public Graphic {
  SV_COMPONENT(Image, Graphic)
 public:
  UIMaterial material;
  std::string sprite;                       // resource path of the picture set in content; may be empty
  std::shared_ptr<const Resource> picture;  // the picture shown; set from code for run-time images (photos)
  ImageType type = ImageType::Simple;
  float fillAmount = 1;  // 0..1, for filled images (bars, gauges)
  void Reflect(Reflector& r) override;
};

// Base of the controls a player acts on.
class Selectable : public Component {
  SV_COMPONENT(Selectable, Component)
 public:
  bool interactable = true;
  void Reflect(Reflector& r) override;
  // Interactable itself, active, and not locked by a CanvasGroup above.
  bool IsInteractable() const;
};

class Button : public Selectable {
  SV_COMPONENT(Button, Selectable)
 public:
  UIEvent<> onClick;
  void Reflect(Reflector& r) override;
  // Clicks the button as a tap would; false (and no click) when it is not interactable or not active.
  bool Press();
};

class Slider : public Selectable {
  SV_COMPONENT(Slider, Selectable)
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  UIEvent<float> onValueChanged;
  void Reflect(Reflector& r) override;
  float value() const { return value_; }
  // Clamps (and rounds for whole numbers); raises onValueChanged when the value changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);

 private:
  float value_ = 0;
};

class InputField : public Selectable {
  SV_COMPONENT(InputField, Selectable)
 public:
  int characterLimit = 0;  // 0: no limit
  UIEvent<const std::string&> onValueChanged;
  UIEvent<const std::string&> onEndEdit;
  void Reflect(Reflector& r) override;
  const std::string& text() const { return text_; }
  // Cuts to the character limit (in UTF-8 characters) and raises onValueChanged when the text changes.
  void SetText(const std::string& t);
  void SetTextWithoutNotify(const std::string& t);

 private:
  std::string text_;
};

class Toggle : public Selectable {
  SV_COMPONENT(Toggle, Selectable)
 public:
  UIEvent<bool> onValueChanged;
  void Reflect(Reflector& r) override;
  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);

 private:
  bool isOn_ = false;
};

// What a pointer handler is told about a touch. Transient: valid during the call only.
struct PointerEventData {
  int fingerId = 0;
  Vector2 position;       // pixels, where the finger is now
  Vector2 pressPosition;  // pixels, where it went down
  Vector2 delta;          // pixels moved since the previous call for this touch
};

// A component that follows a finger. The event system calls OnPointerDown when a touch begins over the
// component's object (or a child drawn on it), OnDrag on every frame that touch moves, wherever it goes,
// and OnPointerUp when it is lifted or cancelled. A handler locked by a non-interactable CanvasGroup
// above it gets nothing. The handler is held by a checked reference: one destroyed mid-drag is dropped.
class IPointerHandler {
 public:
  virtual ~IPointerHandler() = default;
  virtual void OnPointerDown(const PointerEventData& /*event*/) {}
  virtual void OnDrag(const PointerEventData& /*event*/) {}
  virtual void OnPointerUp(const PointerEventData& /*event*/) {}
};

// Finds the topmost element under a screen point over every active canvas of the App and returns the
// control that takes the touch (the nearest Selectable at or above the topmost raycast target), or null.
Selectable* HitTest(App& app, Vector2 screenPoint);
// The topmost raycast target under the point, whether or not it belongs to a control.
Graphic* HitTestGraphic(App& app, Vector2 screenPoint);
// The first root canvas drawn over the screen, in enumeration order: where a panel that belongs to the
// screen (a warning, a download's bars) goes. A world-space canvas (a name tag, a price tag, a tool's
// display) never is one. Null when the scene has none.
Canvas* ScreenCanvas(App& app);

// Turns touches into clicks in the input phase of each frame. One per App, installed by the App.
class UIEventSystem : public AppService {
 public:
  explicit UIEventSystem(App& app);
  ~UIEventSystem() override;
  // True while the finger's touch began over a raycast target (so gameplay controls should ignore it).
  bool IsPointerOverUI(int fingerId) const;

 private:
  void Process();
  struct Press {
    int fingerId;
    Ref<Selectable> target;
    bool overUI;
    Ref<Component> handler;  // an IPointerHandler, or null
    Vector2 pressPosition;
    Vector2 lastPosition;
  };
  App& app_;
  ListenerHandle hook_;
  std::vector<Press> presses_;
};

void RegisterUIComponents(ComponentRegistry& registry);

}  // namespace sv
