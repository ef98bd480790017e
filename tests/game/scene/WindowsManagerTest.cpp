/*
 * Checks how WindowsManager opens windows from templates under the canvas, how a tapped close
 * button and CLoseAll each empty its list, what a missing template leaves behind and how the
 * loading dots tick. The fixture registers the game's types, creates a canvas and a manager and
 * joins them through an Injector. Tests that need a content folder of their own prepare it first
 * and then build the App by hand, since its config carries the folder's path.
 */
#include "game/scene/WindowsManager.h"

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/Registry.h"
#include "game/Registration.h"
#include "support/TempContent.h"

namespace sv::game {
namespace {

// A window that counts its Close calls, to see which paths run it.
class CountingWindow : public Window {
  SV_COMPONENT(CountingWindow, Window)
 public:
  // Shared by all windows of this type and by every test in the process, so a test that reads it
  // has to set it to zero first.
  inline static int closes = 0;
  // Passes on to the base, so that counting does not stop the window from closing.
  void Close() override {
    ++closes;
    Window::Close();
  }
};

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGame(app);
    app.registry().Add<CountingWindow>();
    CountingWindow::closes = 0;
    auto& canvasObj = app.CreateObject("Canvas");
    canvas = &canvasObj.AddComponent<Canvas>();
    auto& mgrObj = app.CreateObject("Windows");
    manager = &mgrObj.AddComponent<WindowsManager>();
    // All three objects are added before the manager is injected, so that they are there to be
    // found.
    injector.Add(&injector);
    injector.Add(manager);
    injector.Add(canvas);
    injector.Inject(manager);
  }
  void TearDown() override {
    // The app is a fixture member and still alive here, so its log can explain a failure.
    if (HasFailure())
      for (auto& e : app.log().Entries()) std::printf("log: %s\n", e.text.c_str());
  }
  App app;
  // Declared after the app, so the scope ends before the app is destroyed.
  App::Scope scope{app};
  Injector injector;
  Canvas* canvas = nullptr;
  WindowsManager* manager = nullptr;
};

TEST_F(WindowsTest, OpensUnderTheCanvasInjectedAndListed) {
  Window* w = manager->Open(WindowType::Welcome);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->gameObject().parent(), &canvas->gameObject());
  EXPECT_EQ(w->manager(), manager);
  EXPECT_EQ(w->TypeName(), "PromptWindow");
  ASSERT_EQ(manager->windows().size(), 1u);
  // Same kind twice is two windows; the newest is the canvas's last child.
  Window* w2 = manager->Open(WindowType::Welcome);
  EXPECT_EQ(manager->windows().size(), 2u);
  EXPECT_EQ(&canvas->gameObject().children().back()->transform(), &w2->transform());
}

TEST_F(WindowsTest, CloseButtonTapRemovesTheWindow) {
  // The cast is unchecked and relies on the Hide kind opening a PromptWindow; a null result stays
  // null and is caught on the next line.
  auto* w = static_cast<PromptWindow*>(manager->Open(WindowType::Hide));
  ASSERT_NE(w, nullptr);
  Button* close = w->_closeButton();
  ASSERT_NE(close, nullptr);
  app.Step();
  // A real tap in the middle of the close button.
  Vector2 at = close->gameObject().GetComponent<RectTransform>()->ScreenRect().center();
  // Press and release fall in separate frames, so each is seen by a step of its own.
  app.input().TouchDown(0, at);
  app.Step();
  app.input().TouchUp(0);
  app.Step();
  EXPECT_TRUE(manager->windows().empty());
  EXPECT_EQ(app.FindObjectOfType<PromptWindow>(), nullptr);
}

TEST(WindowsCloseAll, EmptiesTheListWithoutCallingClose) {
  test::TempContent content;
  // Gives the Gallery kind a template made of the counting window, so that Open creates one that
  // records its Close calls.
  content.Write("Windows/Gallery.prefab.json",
                R"({"name": "Gallery", "components": [{"type": "CountingWindow"}]})");
  AppConfig cfg;
  cfg.contentRoot = content.dir();
  App app(cfg);
  App::Scope scope(app);
  RegisterGame(app);
  app.registry().Add<CountingWindow>();
  CountingWindow::closes = 0;
  auto& canvas = app.CreateObject("Canvas").AddComponent<Canvas>();
  auto& manager = app.CreateObject("Windows").AddComponent<WindowsManager>();
  // Set directly, as this test uses no injector.
  manager.canvas = &canvas;
  ASSERT_NE(manager.Open(WindowType::Gallery), nullptr);
  Window* second = manager.Open(WindowType::Gallery);
  ASSERT_NE(second, nullptr);
  second->Close();  // the ordinary path does run Close
  EXPECT_EQ(CountingWindow::closes, 1);
  ASSERT_NE(manager.Open(WindowType::Gallery), nullptr);
  EXPECT_EQ(manager.windows().size(), 2u);
  // Three windows were opened and one closed, so two are listed here; the count must stay at the 1
  // left by the ordinary close.
  manager.CLoseAll();
  EXPECT_TRUE(manager.windows().empty());
  EXPECT_EQ(CountingWindow::closes, 1);
  // The list is empty at once, but the objects are looked for only after a frame has passed.
  app.Step();
  EXPECT_EQ(app.FindObjectOfType<CountingWindow>(), nullptr);
}

TEST(Windows, MissingTemplateOpensNothing) {
  // Every window kind ships a template: a content folder without one stands for a damaged install.
  sv::test::TempContent content;
  // Works on a full copy, so that removing a template leaves the project's own content as it is.
  std::filesystem::copy(SV_CONTENT_DIR, content.dir(), std::filesystem::copy_options::recursive);
  std::filesystem::remove(content.dir() / "Windows/LeaveWindow.prefab.json");
  AppConfig cfg;
  cfg.contentRoot = content.dir();
  App app(cfg);
  App::Scope scope{app};
  RegisterGame(app);
  Canvas& canvas = app.CreateObject("Canvas").AddComponent<Canvas>();
  WindowsManager& manager = app.CreateObject("Windows").AddComponent<WindowsManager>();
  Injector injector;
  injector.Add(&injector);
  injector.Add(&manager);
  injector.Add(&canvas);
  injector.Inject(&manager);
  EXPECT_EQ(manager.Open(WindowType::LeaveWindow), nullptr);
  EXPECT_TRUE(manager.windows().empty());
  // The caller gets only a null, so the log has to name the template that was not found.
  EXPECT_TRUE(app.log().Contains("Windows/LeaveWindow"));
}

TEST_F(WindowsTest, LoadingDotsAdvanceEveryPointFourRealSecondsEvenWhenPaused) {
  Window* w = manager->Open(WindowType::LoadingScreen, std::string("Connecting"));
  ASSERT_NE(w, nullptr);
  auto* label = static_cast<LoadingScreen*>(w)->loadingText.Get();
  ASSERT_NE(label, nullptr);
  // Stops game time, so the dots can advance only if they run on real time.
  app.time().timeScale = 0;
  // The text before any frame, followed by five samples 24 frames apart, makes six entries: none
  // to three dots, then none and one again.
  std::vector<std::string> seen{label->text};
  // 0.4 s at 60 Hz is 24 frames.
  for (int i = 0; i < 5; ++i) {
    app.RunFrames(24);
    seen.push_back(label->text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Connecting", "Connecting.", "Connecting..", "Connecting...",
                                            "Connecting", "Connecting."}));
}

}  // namespace
}  // namespace sv::game
