/*
 * Builds headless members and plays their lines one at a time. MemberPlayer::Act first advances
 * the control in `running`; when that slot is free it takes the due lines from the member's source
 * and passes each to Start. Start finds the target, works the player's controls, and either
 * reports an outcome at once or leaves a control in `running`, which reports for itself when it
 * ends. Event listeners set huntSeen and setupDone on the member, and the waits and SetUpOver read
 * them.
 */
#include "play/Member.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/physics/Collider.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/composition/GameIniter.h"
#include "game/composition/LocationIniter.h"
#include "game/core/GameEvents.h"
#include "game/ghost/GhostPresenter.h"
#include "game/persistence/SaveManager.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/voice/VoiceInput.h"
#include "net/Registration.h"
#include "play/Aim.h"
#include "play/JournalControls.h"
#include "play/LobbyControls.h"
#include "play/LootNames.h"
#include "play/ToolControls.h"
#include "play/TutorialControls.h"
#include "play/Walk.h"

namespace sv::play {

namespace {

// Also the pause after a refused press, so a blocked button is tried again at the same pace.
constexpr double kSayEvery = 2.0;  // seconds between phrases of a phrase said until a hunt
// Seconds a tosser stands turned before throwing: the turn must reach the other members' copies first,
// since every member throws from its own copy of the player.
constexpr double kTossTurnSettle = 0.3;

// A point to aim at or walk to: the middle of the object's solid parts, or its place.
Vector3 AimPoint(GameObject& o) {
  bool any = false;
  Bounds box;
  for (Collider* c : o.GetComponentsInChildren<Collider>(true)) {
    if (c->isTrigger || !c->enabled()) continue;
    Bounds b = c->bounds();
    // The first solid part starts the box rather than joining the default one, which would pull
    // the centre towards a place the object does not fill. Parts spanning 0 to 1 and 3 to 4 on an
    // axis give a centre of 2.
    box = any ? Bounds::FromMinMax(Vector3::Min(box.Min(), b.Min()), Vector3::Max(box.Max(), b.Max())) : b;
    any = true;
  }
  return any ? box.center : o.transform().position();
}

GameObject* FindTarget(Member& m, const std::string& name) {
  // The order decides what a name means: "ghost" first, then the loot form, then an object's own
  // name. An object that is itself called "Loot100" is therefore not found by that name, only a
  // piece of loot with view id 100.
  if (name == "ghost") {
    auto* body = m.app->FindObjectOfType<game::GhostPresenter>(true);
    return body ? &body->gameObject() : nullptr;
  }
  if (IsLootName(name)) return FindLoot(*m.app, name);
  return m.app->FindObject(name, true);
}

std::string Missing(const std::string& name) {
  return "no object \"" + name + "\" here now";
}

Button* HudButton(game::PlayerBehaviour& p, const std::string& name) {
  // Searches beneath this player's object alone, so a button of the same name elsewhere in the
  // scene is not taken; the first match wins.
  for (Button* b : p.gameObject().GetComponentsInChildren<Button>(true))
    if (b->gameObject().name() == name) return b;
  return nullptr;
}

// Presses the phrase's HUD button; false when it is hidden or blocked.
bool SayPhrase(game::PlayerBehaviour& p, game::Phrase phrase) {
  game::PhraseButton* b = p.phraseContainer ? p.phraseContainer->ButtonFor(phrase) : nullptr;
  return b && b->button && b->button->Press();
}

const Failed kPhraseRefused{"the phrase button is hidden or blocked"};

class WaitControl : public Control {
 public:
  WaitControl(int line, double until, bool untilHunt) : Control(line), until_(until), untilHunt_(untilHunt) {}
  bool Continue(MemberPlayer& player, Member& m) override {
    // The two kinds of wait exclude each other: one for a hunt ignores the time, and a timed one
    // ignores the hunt. A wait of 5 seconds begun at 12 ends in the first frame whose play time is
    // 17 or more.
    if (untilHunt_ ? !m.huntSeen : player.PlayTime(m) < until_) return true;
    player.Report(m, line, Done{});
    return false;
  }

 private:
  double until_;
  bool untilHunt_;
};

// A toss turns first; the throw (Q) leaves once the turn has reached the other members.
class TossControl : public Control {
 public:
  TossControl(int line, double throwAt) : Control(line), throwAt_(throwAt) {}
  bool Continue(MemberPlayer& player, Member& m) override {
    if (player.PlayTime(m) < throwAt_) return true;
    m.app->input().PressKey(KeyCode::Q);
    // The line is noted with the press because this control is gone by the time the throw shows
    // its effect.
    m.keyLine = line;
    player.Report(m, line, Done{});
    return false;
  }

 private:
  double throwAt_;
};

class SayUntilHuntControl : public Control {
 public:
  SayUntilHuntControl(int line, game::Phrase phrase, double next)
      : Control(line), phrase_(phrase), next_(next) {}
  bool Continue(MemberPlayer& player, Member& m) override {
    game::PlayerBehaviour* p = LocalPlayer(m);
    // A missing player ends the action as well, otherwise the member would be held by a phrase
    // that it has no HUD to say with.
    if (m.huntSeen || !p) {
      player.Report(m, line, Done{});
      return false;
    }
    if (player.PlayTime(m) >= next_) {
      // A refusal is reported but does not end the control, so one line can report several
      // failures before its Done.
      if (!SayPhrase(*p, phrase_)) player.Report(m, line, kPhraseRefused);
      // Counted from now and not from the time that was due, so a late frame causes no burst: due
      // at 6 but run at 7.5, the next press comes at 9.5.
      next_ = player.PlayTime(m) + kSayEvery;
    }
    return true;
  }

 private:
  game::Phrase phrase_;
  double next_;
};

// Runs a check once per frame until it says the action is over.
class UntilControl : public Control {
 public:
  UntilControl(int line, std::function<bool()> done) : Control(line), done_(std::move(done)) {}
  bool Continue(MemberPlayer& player, Member& m) override {
    // The check may itself act on the scene, as the tutorial's do, so it runs once per call and
    // not again after it has returned true.
    if (!done_()) return true;
    player.Report(m, line, Done{});
    return false;
  }

 private:
  std::function<bool()> done_;
};

// Joins one lambda per action type into a single visitor. With no catch-all among the lambdas, an
// action type added to the variant does not compile until Start handles it.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::optional<Line> ScriptedLines::Next(double time) {
  // The margin absorbs rounding in summed frame times: a line timed at 2.0 is due at 1.9999999999.
  // Only the line at the front is looked at, so the lines must be in time order; an earlier time
  // placed behind a later one waits for it.
  if (next_ >= lines_.size() || lines_[next_].time > time + 1e-9) return std::nullopt;
  return lines_[next_++].line;
}

Member::Member() = default;
Member::~Member() = default;

void Member::Restart() {
  if (lines) lines->Restart();
  // The control is dropped without a report, so a line cut off by a new mission gets no outcome
  // from it.
  running.reset();
}

std::string MemberNickName(int index) {
  return "Bot" + std::to_string(index);
}

const char* SkinVoice(int32_t skinID) {
  return skinID == 0 || skinID == 3 ? "Female" : "Male";
}

void DressMember(Member& m, int32_t skinID) {
  game::SaveManager save(*m.app);
  // Starts from the stored record so that the nickname, the difficulty and whatever else it holds
  // survive the change of skin.
  game::PlayerData record = save.GetPlayerData();
  record.skinID = skinID;
  record.sex = SkinVoice(skinID);
  save.SetPlayerData(record, true);
}

std::unique_ptr<Member> MakeMember(const MemberSetup& setup) {
  auto m = std::make_unique<Member>();
  m->index = setup.index;
  AppConfig cfg;
  cfg.name = "member" + std::to_string(setup.index);
  cfg.contentRoot = setup.content;
  cfg.storePath = setup.profile;
  cfg.cacheFolder = setup.cacheFolder;
  m->app = std::make_unique<App>(cfg);
  App& app = *m->app;
  net::RegisterNetComponents(app.registry());
  game::RegisterGame(app);
  if (setup.prepareApp) setup.prepareApp(app);
  {
    App::Scope scope(app);
    // Makes the audio manager only when the App has none yet, so that there are never two from
    // here.
    if (!game::AudioManager::instance(app)) app.Instantiate(game::GameIniter::audioManagerTemplate);
  }
  (void)app.Service<AudioSystem>();
  m->client = &app.Service<net::NetworkClient>();
  // The listeners keep this plain pointer. It stays good when the unique_ptr is handed on, because
  // the Member itself does not move, and the subscriptions are kept in the member they point to.
  Member* self = m.get();
  // As the calls that make them reach this member: a forged or refused call releases nobody.
  m->heard.push_back(
      app.events().Listen<game::HuntStarted>([self](const game::HuntStarted&) { self->huntSeen = true; }));
  m->heard.push_back(app.events().Listen<game::SetUpFinished>(
      [self](const game::SetUpFinished&) { self->setupDone = true; }));
  // A profile that already holds a player plays as that player.
  if (game::SaveManager save(app); !setup.profile.empty() && save.playerDataExists()) {
    // The stored record goes back unchanged, and the early return skips the defaults below, so the
    // setup's difficulty and the index's nickname and skin do not apply to such a profile.
    save.SetPlayerData(save.GetPlayerData(), false);
    return m;
  }
  game::PlayerData record;
  record.nickName = MemberNickName(setup.index);
  // Index 5 takes entry 1, which is skin 0 with the female voice. The index must not be negative,
  // since the remainder would then be negative too and fall before the table.
  record.skinID = kMemberSkins[setup.index % 4];
  record.sex = SkinVoice(record.skinID);
  record.difficulty = setup.difficulty;
  game::SaveManager(app).SetPlayerData(record, true);
  return m;
}

bool SetUpOver(Member& m) {
  // setupDone latches: the event, the tutorial or the location's initer may set it, and after that
  // none of them is asked again. The answer stays true even when the object that gave it has gone.
  if (!m.setupDone && TutorialSetUpDone(*m.app)) m.setupDone = true;
  if (auto* setup = m.app->FindObjectOfType<game::LocationIniter>();
      !m.setupDone && setup && setup->setupFinished())
    m.setupDone = true;
  return m.setupDone;
}

game::PlayerBehaviour* LocalPlayer(Member& m) {
  for (game::PlayerBehaviour* p : m.app->FindObjectsOfType<game::PlayerBehaviour>(true))
    if (p->isLocal()) return p;
  return nullptr;
}

void MemberPlayer::Start(Member& m, const Line& l) {
  if (run.reports.started) run.reports.started(m, l);
  const int line = l.line;
  // An empty text ends the line as Done, any other as Failed with that text. The type is written
  // play::Done because inside this class plain Done names the member function.
  auto finish = [&](const std::string& why) {
    if (why.empty())
      Report(m, line, play::Done{});
    else
      Report(m, line, Failed{why});
  };
  game::PlayerBehaviour* player = LocalPlayer(m);
  // Past this check the player can be null only for actions that NeedsNoPlayer accepts. The
  // lambdas below dereference it without a test, so an action that uses the player must not be on
  // that list.
  if (!player && !NeedsNoPlayer(l.action)) return finish("this member has no player");
  App& app = *m.app;
  // Where an object or a point is to be found now; empty when the object is not here.
  auto place = [&](const std::string& name, const std::optional<Vector3>& point) -> std::optional<Vector3> {
    // A given point wins over a name, and the name is then not looked up at all.
    if (point) return point;
    if (GameObject* o = FindTarget(m, name)) return AimPoint(*o);
    return std::nullopt;
  };
  // Three results are possible: a reason ends the line as failed, an empty check ends it as done
  // at once, and a check that can be called holds the member until it returns true.
  auto tutorial = [&](const Action& a) {
    std::string why;
    std::function<bool()> until = StartTutorialAction(app, a, why);
    if (!why.empty()) return finish(why);
    if (until)
      m.running = std::make_unique<UntilControl>(line, std::move(until));
    else
      finish("");
  };
  std::visit(Overloaded{
                 [&](const Walk& a) {
                   std::optional<Vector3> to = place(a.to, a.point);
                   if (!to) return finish(Missing(a.to));
                   m.running = StartWalk(*this, m, *player, line, *to);
                 },
                 [&](const Look& a) {
                   GameObject* o = FindTarget(m, a.at);
                   if (!o) return finish(Missing(a.at));
                   Face(*player, AimPoint(*o), true);
                   finish("");
                 },
                 [&](const Press& a) {
                   Button* b = HudButton(*player, a.button);
                   if (!b) return finish("no button \"" + a.button + "\" on this HUD");
                   finish(b->Press() ? "" : "button \"" + a.button + "\" is hidden or blocked");
                 },
                 [&](const Take& a) {
                   GameObject* o = FindTarget(m, a.object);
                   if (!o) return finish(Missing(a.object));
                   Face(*player, AimPoint(*o), true);
                   app.input().PressKey(KeyCode::F);
                   // Done means only that the key was pressed; whether the object was taken shows
                   // later, and keyLine ties that effect to this line.
                   m.keyLine = line;
                   finish("");
                 },
                 [&](const Toss& a) {
                   std::optional<Vector3> aim = place(a.at, a.point);
                   if (!aim) return finish(Missing(a.at));
                   // A toss leaves level: every member's copy of this player throws the same way, whatever
                   // the head's pitch on this machine. The throw waits for the turn to reach the other
                   // members.
                   aim->y = player->camera ? player->camera->transform().position().y : aim->y;
                   Face(*player, *aim, true);
                   // Started at play time 10, the throw leaves in the first frame at 10.3 or
                   // later.
                   m.running = std::make_unique<TossControl>(line, PlayTime(m) + kTossTurnSettle);
                 },
                 [&](const Key& a) {
                   app.input().PressKey(a.key);
                   // The HUD reads the key in the next frame, with whatever the crosshair rests on then.
                   m.keyLine = line;
                   finish("");
                 },
                 [&](const Say& a) {
                   bool said = SayPhrase(*player, a.phrase);
                   if (!said) Report(m, line, kPhraseRefused);
                   // A refused first press does not stop a phrase said until a hunt: the control
                   // goes on trying. Once a hunt has been seen the phrase is said only once, and a
                   // refusal is then the line's whole outcome.
                   if (a.untilHunt && !m.huntSeen)
                     m.running =
                         std::make_unique<SayUntilHuntControl>(line, a.phrase, PlayTime(m) + kSayEvery);
                   else if (said)
                     Report(m, line, play::Done{});
                 },
                 [&](const Wait& a) {
                   m.running = std::make_unique<WaitControl>(line, PlayTime(m) + a.seconds, a.untilHunt);
                 },
                 [&](const Use& a) { finish(play::Act(*player, a)); },
                 [&](const Drop& a) { finish(play::Act(*player, a)); },
                 [&](const OpenJournal& a) { finish(play::Act(app, a)); },
                 [&](const CloseJournal& a) { finish(play::Act(app, a)); },
                 [&](const MarkEvidence& a) { finish(play::Act(app, a)); },
                 [&](const ChooseKind& a) { finish(play::Act(app, a)); },
                 [&](const ClearKind& a) { finish(play::Act(app, a)); },
                 [&](const DialCamera& a) { finish(play::Act(app, a)); },
                 [&](const CloseWindow& a) { finish(play::Act(app, a)); },
                 [&](const Screenshot& a) {
                   // This text stands when no screenshot callback is set; a callback that fails
                   // can replace it with its own reason.
                   std::string error = "this build draws no pictures";
                   if (!run.takeScreenshot || !run.takeScreenshot(app, a.file, error)) return finish(error);
                   Report(m, line, Pictured{a.file});
                 },
                 [&](const SayAudio& a) {
                   if (!app.Service<game::VoiceInput>().SayFile(a.file))
                     return finish("cannot say \"" + a.file + "\": not a WAV file this game reads");
                   finish("");
                 },
                 [&](const AddBots&) { finish(TapButton(app, "AddBotsButton", "add-bots button")); },
                 [&](const CloseTutorialWindow& a) { tutorial(a); },
                 [&](const AwaitTutorialStage& a) { tutorial(a); },
                 [&](const PhotographGhost& a) { tutorial(a); },
             },
             l.action);
}

// Advances the running action; true while it still holds the member.
bool MemberPlayer::Continue(Member& m) {
  if (!m.running) return false;
  if (m.running->Continue(*this, m)) return true;
  // Cleared only after the control's own Continue has returned, since destroying it from within
  // would free the object whose method is still running.
  m.running.reset();
  return false;
}

void MemberPlayer::Act(Member& m) {
  // When the control ends in this call the member is free at once, and lines already due start in
  // the same frame.
  if (Continue(m) || !m.lines) return;
  // Reached only while nothing is under way, so a bot does not decide on a new line in the middle
  // of an action.
  m.lines->Refill(m, run, PlayTime(m));
  // Lines that end at once follow each other within one frame. The first that leaves a control
  // stops the loop: of a key, a wait and a key all due at 3, the last stays in the source until
  // the wait is over.
  while (std::optional<Line> l = m.lines->Next(PlayTime(m))) {
    Start(m, *l);
    if (m.running) return;
  }
}

bool MemberPlayer::Done(const Member& m) const {
  // A member without a source counts as done, while a running control holds off the end even after
  // the last line has been taken.
  return !m.running && (!m.lines || m.lines->Finished());
}

void MemberPlayer::Watch(Member& m) {
  if (m.lines) m.lines->Watch(m, PlayTime(m));
}

}  // namespace sv::play
