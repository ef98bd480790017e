#include "Runner.h"

#include "JournalActions.h"
#include "LobbyActions.h"
#include "LootRun.h"
#include "MissionWatch.h"
#include "ToolEvents.h"
#include "TutorialActions.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>
#include <vector>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/Registry.h"
#include "engine/audio/AudioSystem.h"
#include "engine/navigation/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/agreement/Agreement.h"
#include "game/audio/AudioManager.h"
#include "game/composition/GameIniter.h"
#include "game/composition/LocationIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/core/GameEvents.h"
#include "game/core/MissionSeed.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/interactables/Door.h"
#include "game/interactables/InteractableObject.h"
#include "game/interactables/LeaveGame.h"
#include "game/lobby/MultiplayerTeamsManager.h"
#include "game/lobby/NetworkInitializer.h"
#include "game/lobby/RelayAddress.h"
#include "game/lobby/TeamReconnect.h"
#include "game/loot/ItemCart.h"
#include "game/persistence/SaveManager.h"
#include "game/player/Inventory.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/scene/WindowsManager.h"
#include "game/tools/PhotoCamera.h"
#include "game/tools/ToolItem.h"
#include "game/voice/Captions.h"
#include "game/voice/VoiceInput.h"
#include "net/NetworkClient.h"
#include "net/NetworkView.h"
#include "net/Registration.h"
#include "net/core/Hub.h"
#include "net/core/Types.h"
#include "play/BotCrew.h"
#include "play/BotHunter.h"
#include "play/BotLines.h"
#include "play/LobbyControls.h"
#include "play/LootNames.h"
#include "play/Member.h"
#include "play/TutorialControls.h"

namespace sv::runner {

using game::Phrase;
using nlohmann::json;
using play::AnyMemberInGame;
using play::BotCrew;
using play::CrewOptions;
using play::EnterTeam;
using play::HubAvatars;
using play::InTeamHub;
using play::InTeamsWindow;
using play::LocalPlayer;
using play::Member;
using play::MemberSetup;
using play::TapButton;

// What the event log has reported of one member so far.
struct Seen : play::MemberNotes {
  explicit Seen(App& app) : tools(app), mission(app), loot(app), journal(app) {}
  uint64_t lastVoice = 0;
  ToolWatch tools;
  MissionWatch mission;
  LootWatch loot;
  JournalWatch journal;
  LobbyWatch lobby;
  TutorialWatch tutorial;
  std::vector<const ScriptLine*> hubLines;  // played in the team hub before the first mission
  std::vector<Subscription> heard;
};

Seen& SeenOf(Member& m) {
  return static_cast<Seen&>(*m.notes);
}

namespace {

constexpr double kJoinRetry = 0.25;  // seconds between joins of a team not made yet

double Round(double v, double unit = 1000) {
  return std::round(v * unit) / unit;
}

// One line of the event log. Texts come from the command line, the content and the game's own log, so
// bytes that are not UTF-8 are written as U+FFFD instead of stopping the run.
std::string Line(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json ToJson(const std::vector<net::RpcArg>& args) {
  json out = json::array();
  for (auto& a : args) {
    if (auto* b = std::get_if<bool>(&a))
      out.push_back(*b);
    else if (auto* n = std::get_if<int32_t>(&a))
      out.push_back(*n);
    else if (auto* f = std::get_if<float>(&a))
      out.push_back(Round(*f));
    else if (auto* t = std::get_if<std::string>(&a))
      out.push_back(*t);
    else if (auto* v = std::get_if<net::Vec3>(&a))
      out.push_back(json::array({Round(v->x), Round(v->y), Round(v->z)}));
    else if (auto* bytes = std::get_if<net::Bytes>(&a))
      out.push_back(json{{"bytes", bytes->size()}});
  }
  return out;
}

const char* TargetName(net::RemoteTarget t) {
  switch (t) {
    case net::RemoteTarget::All:
      return "All";
    case net::RemoteTarget::Others:
      return "Others";
    case net::RemoteTarget::MasterClient:
      return "MasterClient";
  }
  return "?";
}

}  // namespace

bool ProfileOpened(App& app, const std::filesystem::path& profile, std::string& line) {
  if (profile.empty() || !app.store().file().empty()) return true;
  // The device's log says why; playing on would lose everything the player does.
  line = "the profile " + Quoted(profile.string(), 200) +
         " cannot be opened; stopping rather than playing unsaved";
  return false;
}

// ---- the run ----

struct Runner::Impl {
  RunOptions options;
  std::ostream& log;
  std::ostream& errors;
  std::unique_ptr<net::Hub> hub;  // before the members: they go first
  std::vector<std::unique_ptr<Member>> members;
  double playStart = -1;
  std::chrono::steady_clock::time_point wallStart;
  int64_t frames = 0;
  bool closing = false;  // the devices are going: their last log lines are not part of the run
  struct MissionFacts {
    bool ghostDied = false, sold = false, allDead = false, drove = false;
  } mission;
  play::MemberPlayer player;  // plays every member's lines, the script's and the bots'
  // Lobby mode: the bots that the first member's hub adds, run here beside it (its "Add bots" button).
  std::unique_ptr<BotCrew> crew;
  // The first member that lost its team for good (its way back refused, or none): the run ends once its
  // start screen says why.
  Member* lostTeam = nullptr;
  bool endingLost = false;

  Impl(RunOptions o, std::ostream& l, std::ostream& e) : options(std::move(o)), log(l), errors(e) {
    player.run.playTime = [this](const Member&) { return PlayTime(); };
    player.run.reports = Reports();
    player.run.teamName = options.teamName;
    player.run.takeScreenshot = options.takeScreenshot;
  }
  ~Impl() { closing = true; }

  bool relay() const { return !options.relayHost.empty(); }
  Member& first() { return *members.front(); }
  double Now() { return first().app->time().realtimeSinceStartup; }
  double PlayTime() { return playStart < 0 ? 0 : Now() - playStart; }

  void Emit(const Member& m, const std::string& event, json fields = json::object()) {
    if (closing) return;
    json j = {{"t", Round(m.app->time().realtimeSinceStartup)}, {"member", m.index}, {"event", event}};
    for (auto& [k, v] : fields.items()) j[k] = v;
    log << Line(j) << '\n';
    // Against the relay others read the log live (a team code to join by): each line as it happens.
    if (relay()) log.flush();
  }
  void EmitRun(const std::string& event, json fields = json::object()) {
    json j = {{"t", Round(members.empty() ? 0 : Now())}, {"event", event}};
    for (auto& [k, v] : fields.items()) j[k] = v;
    log << Line(j) << '\n';
    log.flush();
  }
  // What the members' play comes to, in the event log.
  play::PlayReports Reports() {
    play::PlayReports r;
    r.started = [this](const Member& m, const play::Line& l) {
      json f = Describe(l.action);
      f["line"] = l.line;
      Emit(m, "action", std::move(f));
    };
    r.outcome = [this](const Member& m, int line, const play::Outcome& o) {
      if (const auto* failed = std::get_if<play::Failed>(&o)) {
        Emit(m, "action_failed", {{"line", line}, {"reason", failed->why}});
      } else if (const auto* walked = std::get_if<play::Walked>(&o)) {
        json done = {{"line", line},
                     {"outcome", play::ToString(walked->end)},
                     {"position", PointJson(walked->position)}};
        if (walked->end == play::WalkEnd::Unreachable)
          done["nearest"] = walked->nearest ? PointJson(*walked->nearest) : json(nullptr);
        Emit(m, "walk_done", std::move(done));
      } else if (const auto* shot = std::get_if<play::Pictured>(&o)) {
        Emit(m, "screenshot", {{"line", line}, {"file", shot->file}});
      }
    };
    r.door = [this](const Member& m, int line, const play::DoorStep& step) {
      Emit(m, "action",
           {{"line", line},
            {"action", step.kind == play::DoorStep::Kind::Open ? "open_door" : "round_door"},
            {"target", step.door}});
    };
    r.botTask = [this](const Member& m, const std::string& task) { Emit(m, "bot", {{"task", task}}); };
    return r;
  }

  int Fail(RunResult code, const std::string& message) {
    if (lostTeam && !endingLost) return EndLostTeam();
    errors << "shadowvorn: " << message << std::endl;
    EmitRun("error", {{"message", message}, {"exitCode", static_cast<int>(code)}});
    return code;
  }

  // ---- set-up ----

  MemberSetup Setup(int index) const {
    MemberSetup s;
    s.index = index;
    if (members.empty()) s.profile = options.profile;
    s.content = options.content;
    s.cacheFolder = options.cacheFolder;
    s.difficulty = options.difficulty;
    s.prepareApp = options.prepareApp;
    return s;
  }

  int AddMember(int index) {
    MemberSetup setup = Setup(index);
    members.push_back(MakeMember(setup));
    if (std::string line; !ProfileOpened(*members.back()->app, setup.profile, line))
      return Fail(kBadInput, line);
    Attach(*members.back());
    return kFinished;
  }

  // What the member does goes into the event log under its index.
  void Attach(Member& member) {
    Member* m = &member;
    App& app = *m->app;
    m->notes = std::make_unique<Seen>(app);
    // How the mission ended, as the first member saw it.
    Seen& seen = SeenOf(*m);
    seen.heard.push_back(app.events().Listen<game::GhostDied>([this, m](const game::GhostDied&) {
      if (m->index == first().index) mission.ghostDied = true;
    }));
    seen.heard.push_back(app.events().Listen<game::CartSold>([this, m](const game::CartSold&) {
      if (m->index == first().index) mission.sold = true;
    }));
    // Each member's own photos are kept as JPEG files (photoN.jpg), to be looked at after the run.
    if (!options.photos.empty()) {
      std::filesystem::path folder = options.photos / ("member" + std::to_string(m->index));
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      game::PhotoCamera::SetDeviceSaveFolder(app, folder);
    }
    // Each captioned sound this member hears, with its direction.
    app.Service<game::Captions>().onCaption.AddListener([this, mp = m](const game::Caption& c) {
      Emit(*mp, "caption", {{"text", c.text}, {"arrow", c.arrow}});
    });
    // What this member's microphone was heard to say ("say-audio"), phrase or not.
    app.Service<game::VoiceInput>().onHeard.AddListener(
        [this, mp = m](const game::PhraseRecognizer::Heard& h) {
          Emit(*mp, "voice_heard",
               {{"words", h.words}, {"phrase", h.phrase ? json(EnumName(*h.phrase)) : json()}});
        });
    Member* self = m;
    app.log().AddSink([this, self](const LogEntry& e) {
      Emit(*self, "log", {{"level", sv::ToString(e.level)}, {"text", e.text}});
    });
    m->client->onRpcTraced.AddListener(
        [this, self](const net::NetworkClient::RpcTrace& t) { OnCall(*self, t); });
    app.AddPhaseHook(FramePhase::Input, [this, self] {
      // Members compare the set-up's places by view id: the same team name must give the same places.
      Seen& seen = SeenOf(*self);
      if (playStart >= 0) return seen.mission.ForgetPlaced();
      seen.mission.ReportPlaced([&](const std::string& event, json f) { Emit(*self, event, std::move(f)); });
    });
    game::AgreementLog& agreement = app.Service<game::AgreementLog>();
    agreement.Attach();
    agreement.onPointSettled.AddListener([this, self](const game::AgreementPoint& p) {
      self->agreement.push_back(p);
      json window = json::array();
      for (uint64_t h : p.window) window.push_back(game::SharedStateDigest::HashText(h));
      json groups = json::object(), digest = json::object();
      for (auto& g : p.digest.groups) {
        game::SharedStateDigest one{{g}};
        groups[g.name] = game::SharedStateDigest::HashText(one.Hash());
        digest[g.name] = g.lines;
      }
      Emit(*self, "agreement",
           {{"point", p.index},
            {"name", p.name},
            {"hash", game::SharedStateDigest::HashText(p.hash)},
            {"window", window},
            {"groups", groups},
            {"digest", digest}});
    });
    if (m->index == options.dropMember && !options.dropCall.empty())
      m->client->dropIncoming = [this, seen = 0](std::string_view name, int32_t) mutable {
        return name == options.dropCall && ++seen == options.dropNth;
      };
    m->client->onMemberLeft.AddListener([this, self](const net::Member& gone) {
      Emit(*self, "member_left",
           {{"actor", gone.actorNumber}, {"nickName", gone.nickName}, {"text", gone.nickName + " left"}});
    });
    m->client->onMemberAway.AddListener([this, self](const net::Member& away) {
      Emit(*self, "member_away",
           {{"actor", away.actorNumber},
            {"nickName", away.nickName},
            {"text", away.nickName + " lost connection"}});
    });
    m->client->onMemberBack.AddListener([this, self](const net::Member& back) {
      Emit(*self, "member_back",
           {{"actor", back.actorNumber}, {"nickName", back.nickName}, {"text", back.nickName + " is back"}});
    });
    m->client->onTeamRejoined.AddListener([this, self](const std::string& team) {
      Emit(*self, "team_rejoined", {{"team", team}, {"actor", self->client->LocalActorNumber()}});
    });
    m->client->onConnectionLost.AddListener([this, self](const std::string& why) {
      Emit(*self, "connection_lost", {{"reason", why}});
    });
    m->client->onRejoinFailed.AddListener([this, self](int16_t code, const std::string& why) {
      Emit(*self, "rejoin_failed", {{"code", code}, {"reason", why}});
    });
    app.Service<game::TeamReconnect>().onTeamLost.AddListener([this, self](const std::string&) {
      if (!lostTeam) lostTeam = self;
    });
    m->client->onSharedStateSent.AddListener([this, self](int32_t actor, size_t bytes) {
      Emit(*self, "shared_state_sent", {{"actor", actor}, {"bytes", bytes}});
    });
    m->client->onSharedStateRead.AddListener([this, self](int32_t sender, size_t bytes, bool whole) {
      Emit(*self, "shared_state_read", {{"sender", sender}, {"bytes", bytes}, {"whole", whole}});
    });
    m->client->onMasterClientChanged.AddListener([this, self](const net::Member& master) {
      Emit(*self, "master_changed", {{"actor", master.actorNumber}, {"local", master.isLocal}});
    });
  }

  void OnCall(Member& m, const net::NetworkClient::RpcTrace& t) {
    std::string name(t.name);
    if (options.omitCalls.count(name)) return;
    json f = {{"view", t.viewId}, {"name", name}, {"args", ToJson(*t.args)}};
    if (t.sent)
      f["target"] = TargetName(t.target);
    else
      f["sender"] = t.senderActor;
    if (t.dropped) f["why"] = std::string(t.why);
    Emit(m, t.sent ? "rpc_sent" : t.dropped ? "rpc_dropped" : "rpc_received", std::move(f));
  }

  void StepAll() {
    // A phrase said aloud is decoded on its own thread; the run waits for it rather than playing on, so
    // the same script hears it in the same frame on every run.
    for (auto& m : members) {
      auto* voice = m->app->FindService<game::VoiceInput>();
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (voice && voice->pendingUtterances() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    }
    for (auto& m : members) m->app->Step();
    if (crew) crew->Step();
    ++frames;
    if (relay()) {
      // Against a real relay the clock is the wall's: time-outs and the relay's rate limits are real.
      auto due = wallStart + std::chrono::microseconds(static_cast<int64_t>(frames * 1e6 / 60.0));
      std::this_thread::sleep_until(due);
    }
    for (auto& m : members) {
      Observe(*m);
      player.Watch(*m);
    }
  }

  // The member that lost its team is sent to the start screen by the game: the run waits for that screen
  // and its message (bounded), tells it, and ends.
  int EndLostTeam() {
    endingLost = true;
    Member& m = *lostTeam;
    auto shown = [&]() -> game::StartScreenIniter* {
      auto* start = m.app->FindObjectOfType<game::StartScreenIniter>();
      return start && start->initialized() && !m.app->HasPendingScene() ? start : nullptr;
    };
    double until = Now() + game::StartScreenIniter::loadingPanelSeconds + 10;
    while (!shown() && Now() < until) StepAll();
    game::StartScreenIniter* start = shown();
    std::string said = start && start->connectionMessage ? start->connectionMessage->text : "";
    Emit(m, "start_screen", {{"message", said}});
    if (!start)
      return Fail(kNoConnection,
                  "member " + std::to_string(m.index) + " lost its team and never reached the start screen");
    return Fail(kNoConnection, "member " + std::to_string(m.index) + " lost its team: " + said);
  }

  // Steps until `done` or until `seconds` of real time have passed; false on the time-out, and at once
  // when a member has lost its team for good.
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    double until = Now() + seconds;
    while (!done()) {
      if (lostTeam && !endingLost) return false;
      if (Now() > until) return false;
      StepAll();
    }
    return true;
  }

  int Connect() {
    for (auto& m : members) {
      net::ConnectSettings s;
      if (relay()) {
        s.carrier = net::Carrier::Enet;
        s.host = options.relayHost;
        s.port = options.relayPort;
        s.timeoutSeconds = options.connectTimeout;
      } else {
        s.carrier = net::Carrier::Hub;
        s.hub = hub.get();
      }
      std::string failure;
      bool failed = false;
      auto h = m->client->onConnectFailed.AddListener([&](const std::string& why) {
        failed = true;
        failure = why;
      });
      m->client->Connect(s);
      bool ok = StepUntil([&] { return failed || m->client->IsConnected(); }, options.connectTimeout + 1);
      m->client->onConnectFailed.RemoveListener(h);
      if (!ok || failed || !m->client->IsConnected()) {
        if (relay())
          return Fail(kNoConnection, "cannot reach the relay at " + options.relayHost + ":" +
                                         std::to_string(options.relayPort) + " within " +
                                         std::to_string(static_cast<int>(options.connectTimeout)) + " s" +
                                         (failure.empty() ? "" : " (" + failure + ")"));
        return Fail(kNoConnection, "member " + std::to_string(m->index) + " could not connect to the hub");
      }
    }
    return kFinished;
  }

  int JoinTeam() {
    for (auto& m : members) {
      // Member 0 creates the team and is its master client; the others join it. On the relay they may
      // start before it exists, so a join that finds no team is asked again until the team gathers.
      bool creator = m->index == 0;
      bool exists = false, missing = false;
      std::string refused;  // any other answer ends the attempt at once
      auto created = m->client->onCreateTeamFailed.AddListener([&](int16_t code, const std::string& why) {
        if (code == net::ErrorCode::TeamExists)
          exists = true;
        else
          refused = why;
      });
      auto joined = m->client->onJoinTeamFailed.AddListener([&](int16_t code, const std::string& why) {
        if (code == net::ErrorCode::TeamNotFound)
          missing = true;
        else
          refused = why;
      });
      auto answered = [&] { return m->client->InTeam() || exists || missing || !refused.empty(); };
      if (creator)
        m->client->CreateTeam(options.teamName);
      else
        m->client->JoinTeam(options.teamName);
      double until = Now() + options.gatherTimeout;
      bool ok = StepUntil(answered, options.gatherTimeout);
      while (ok && !m->client->InTeam() && refused.empty()) {
        if (exists) {
          // A team of that name outlived an earlier run, or someone else made it: join it instead.
          exists = false;
          m->client->JoinTeam(options.teamName);
        } else if (missing) {
          missing = false;
          double retryAt = Now() + kJoinRetry;
          StepUntil([&] { return Now() >= retryAt; }, kJoinRetry + 1);
          m->client->JoinTeam(options.teamName);
        }
        ok = Now() < until && StepUntil(answered, until - Now());
      }
      m->client->onCreateTeamFailed.RemoveListener(created);
      m->client->onJoinTeamFailed.RemoveListener(joined);
      if (!ok || !m->client->InTeam())
        return Fail(kNoConnection, "member " + std::to_string(m->index) + " could not enter team \"" +
                                       options.teamName + "\"" +
                                       (refused.empty() ? "" : " (" + refused + ")"));
      Emit(*m, "team_joined", {{"team", options.teamName}, {"actor", m->client->LocalActorNumber()}});
    }
    bool gathered = StepUntil(
        [&] {
          for (auto& m : members)
            if (static_cast<int>(m->client->Members().size()) < options.members) return false;
          return true;
        },
        options.gatherTimeout);
    if (!gathered)
      return Fail(kNoConnection, "the team did not gather " + std::to_string(options.members) +
                                     " members within " +
                                     std::to_string(static_cast<int>(options.gatherTimeout)) + " s");
    return kFinished;
  }

  int LoadLocation() {
    auto load = [&](Member& m) {
      game::SeedMission(*m.app, options.teamName, options.seed);
      return m.app->LoadScene(options.scene);
    };
    if (!relay()) {
      for (auto& m : members)
        if (!load(*m)) return Fail(kSetupFailed, "scene \"" + options.scene + "\" could not be loaded");
      return kFinished;
    }
    Member& m = first();
    // The master client loads first; the others follow once it is in the location, so that their first
    // ready report finds its set-up listening.
    if (!m.client->IsMasterClient()) {
      bool masterIn = StepUntil(
          [&] {
            const net::Member* master = m.client->MasterClient();
            return master && master->GetBool(game::SaveManager::isInGameKey);
          },
          options.gatherTimeout);
      if (!masterIn) return Fail(kSetupFailed, "the master client never entered the location");
    }
    if (!load(m)) return Fail(kSetupFailed, "scene \"" + options.scene + "\" could not be loaded");
    return kFinished;
  }

  // Why the set-up cannot finish, as the member that draws the ghost found; empty while it can.
  std::string SetupProblem() {
    for (auto& m : members)
      if (auto* ghost = m->app->FindObjectOfType<game::Ghost>(true); ghost && !ghost->setupProblem.empty())
        return ghost->setupProblem;
    return {};
  }

  // ---- observing ----

  void Observe(Member& m) {
    App& app = *m.app;
    Seen& seen = SeenOf(m);
    if (!options.lobby.empty()) seen.lobby.Report(app);
    if (m.keyLine) {
      json focus = nullptr;
      if (game::PlayerBehaviour* p = LocalPlayer(m); p && p->playerUI()) {
        if (auto* io = p->playerUI()->focusedInteractable())
          focus = io->gameObject().name();
        else if (auto* tool = p->playerUI()->focusedTool())
          focus = tool->gameObject().name();
      }
      Emit(m, "key_read", {{"line", m.keyLine}, {"focus", focus}});
      m.keyLine = 0;
    }
    if (auto* audio = app.Service<AudioSystem>().headless()) {
      const auto& plays = audio->plays();
      size_t from = plays.size();
      while (from > 0 && plays[from - 1].voice > seen.lastVoice) --from;
      for (size_t k = from; k < plays.size(); ++k) {
        Emit(m, "sound",
             {{"clip", plays[k].clip}, {"source", plays[k].source}, {"oneShot", plays[k].oneShot}});
        seen.lastVoice = plays[k].voice;
      }
    }
    auto emit = [&](const std::string& event, json f) { Emit(m, event, std::move(f)); };
    seen.mission.ReportWindows(app, emit);
    if (&m == &first() && playStart >= 0) {
      auto players = app.FindObjectsOfType<game::PlayerBehaviour>(true);
      bool anyAlive = false;
      for (game::PlayerBehaviour* p : players) anyAlive |= !p->isDead;
      if (!players.empty() && !anyAlive) mission.allDead = true;
      if (auto* truck = app.FindObjectOfType<game::LeaveGame>(true); truck && truck->useCount >= 2)
        mission.drove = true;
    }
    seen.mission.ReportDeaths(app, emit);
    seen.tools.Report(app, emit);
    if (m.setupDone) seen.loot.Report(app, emit);
    seen.journal.Report(app, emit);
    seen.tutorial.Observe(app, [&](const std::string& event, json f) { Emit(m, event, std::move(f)); });
    play::SetUpOver(m);
    seen.mission.ReportGhostState(app, emit);
  }

  // How the mission went, as the first member saw it (recorded as it happened: the location may be gone
  // by the end of play).
  void Outcome() {
    std::string outcome = mission.ghostDied ? "solved"
                          : mission.sold    ? "sold"
                          : mission.allDead ? "all dead"
                          : mission.drove   ? "driven off"
                                            : "unfinished";
    EmitRun("outcome", {{"outcome", outcome}, {"playSeconds", Round(PlayTime())}});
  }

  void Summarise(Member& m) {
    game::PlayerBehaviour* p = LocalPlayer(m);
    json f = {{"actor", m.client->LocalActorNumber()},
              {"nickName", m.client->NickName()},
              {"master", m.client->IsMasterClient()},
              {"huntSeen", m.huntSeen},
              {"players", m.app->FindObjectsOfType<game::PlayerBehaviour>(true).size()}};
    if (p) {
      f["position"] = PointJson(p->transform().position());
      f["dead"] = p->isDead;
      game::ToolItem* held = p->inventory ? p->inventory->currentTool() : nullptr;
      f["holding"] = held ? json(held->gameObject().name()) : json(nullptr);
    }
    json windows = json::array();
    if (auto* wm = m.app->FindObjectOfType<game::WindowsManager>())
      for (game::Window* w : wm->windows()) windows.push_back(w->gameObject().name());
    f["windows"] = windows;
    if (auto* ghost = m.app->FindObjectOfType<game::Ghost>(); ghost && ghost->running())
      f["ghost"] = {{"state", game::ToString(ghost->state->kind())},
                    {"fear", Round(ghost->fear, 10)},
                    {"activity", Round(ghost->activity, 10)},
                    {"kind", ghost->profile ? ghost->profile->name : ""}};
    Emit(m, "summary", f);
  }

  // Every member's points side by side, of the members in this process (against the relay each process
  // has its own, and whoever gathers the event logs compares their "agreement" lines; a leader's bots run
  // beside it and are compared with it).
  void SummariseAgreement() {
    std::vector<Member*> here;
    for (auto& m : members) here.push_back(m.get());
    if (crew)
      for (Member* bot : crew->members()) here.push_back(bot);
    for (Member* m : here) m->app->Service<game::AgreementLog>().Flush();
    if (here.empty() || (relay() && here.size() < 2)) return;
    std::vector<const std::vector<game::AgreementPoint>*> all;
    all.reserve(here.size());
    for (Member* m : here) all.push_back(&m->agreement);
    game::AgreementReport r = game::CompareAgreement(all);
    json f = {{"points", r.compared}, {"agreed", r.agreed}};
    if (!r.agreed) {
      json who = json::array();
      for (int i : r.members) who.push_back(here[static_cast<size_t>(i)]->index);
      f["firstDifference"] = {
          {"point", r.firstIndex}, {"name", r.firstPoint}, {"members", who}, {"differences", r.differences}};
    }
    EmitRun("agreement_summary", f);
    for (Member* m : here) m->agreement.clear();
  }

  // Plays every member's lines from their first, from now; ends 1 s after the last.
  int Play() {
    player.run.talk = std::make_shared<play::BotTeamTalk>();
    mission = {};
    for (auto& m : members) m->Restart();
    playStart = Now();
    EmitRun("play_started");
    double endAt = -1;
    while (true) {
      if (lostTeam) return Fail(kNoConnection, "a member lost its team");
      for (auto& m : members) player.Act(*m);
      bool allDone = true;
      for (auto& m : members) allDone = allDone && player.Done(*m);
      if (allDone && endAt < 0) endAt = PlayTime() + options.linger;
      if (allDone && PlayTime() >= endAt) break;
      if (PlayTime() > options.maxSeconds) {
        Outcome();
        for (auto& m : members) Summarise(*m);
        SummariseAgreement();
        return Fail(kTimedOut, "the script did not finish within " +
                                   std::to_string(static_cast<int>(options.maxSeconds)) + " s of play");
      }
      StepAll();
    }
    return kFinished;
  }

  // ---- the lobby ----

  bool All(const std::function<bool(Member&)>& pred) {
    for (auto& m : members)
      if (!pred(*m)) return false;
    return true;
  }

  int RunLobby() {
    LobbyPlan plan;
    std::string error;
    if (!ParseLobbyPlan(options.lobby, plan, error)) return Fail(kBadInput, error);
    std::string address = options.relayHost + ":" + std::to_string(options.relayPort);
    for (auto& m : members) {
      Member* self = m.get();
      SeenOf(*m).lobby.Attach(*m->app,
                              [this, self](const std::string& e, json f) { Emit(*self, e, std::move(f)); });
      net::ConnectSettings& s = m->client->settings();
      if (relay()) {
        s.carrier = net::Carrier::Enet;
        m->app->Service<game::RelayAddressOverride>().address = address;
      } else {
        s.carrier = net::Carrier::Hub;
        s.hub = hub.get();
      }
      s.timeoutSeconds = options.connectTimeout;
      game::GameIniter::InitGame(*m->app);
    }
    // The first member's hub may fill the team's empty spots with bots run here ("hub add-bots"), whose
    // doings go into the event log under the spots they fill.
    CrewOptions bots;
    bots.device = Setup(0);
    bots.device.profile.clear();  // the player's own profile is the first member's alone
    bots.made = [this](Member& bot) {
      Attach(bot);
      SeenOf(bot).lobby.Attach(*bot.app,
                               [this, b = &bot](const std::string& e, json f) { Emit(*b, e, std::move(f)); });
    };
    bots.stepped = [this](Member& bot) { Observe(bot); };
    bots.reports = Reports();
    bots.joined = [this](const Member& bot, const std::string& team) {
      Emit(bot, "team_joined", {{"team", team}, {"actor", bot.client->LocalActorNumber()}});
    };
    bots.left = [this](const Member& bot, const std::string& why) {
      Emit(bot, "bot_left", {{"reason", why}});
    };
    crew = std::make_unique<BotCrew>(*first().app, std::move(bots));
    // The start screen's loading panel, then its Multiplayer button, as a player would.
    if (!StepUntil(
            [&] {
              return All([](Member& m) {
                return m.app->FindObjectOfType<game::StartScreenIniter>() &&
                       m.app->FindObjectOfType<game::StartScreenIniter>()->initialized();
              });
            },
            game::StartScreenIniter::loadingPanelSeconds + 5))
      return Fail(kSetupFailed, "the start screen did not come up");
    for (auto& m : members)
      if (std::string why = TapButton(*m->app, "MultiplayerButton", "Multiplayer button"); !why.empty())
        return Fail(kSetupFailed, why);
    if (!StepUntil([&] { return All([](Member& m) { return InTeamsWindow(*m.app); }); },
                   game::NetworkInitializer::connectDelay + game::NetworkInitializer::timeOut + 2))
      return Fail(kNoConnection, relay() ? "cannot reach the relay at " + address + " from the start screen"
                                         : "the members could not reach the hub from the start screen");
    for (auto& m : members) {
      LobbyPlan mine = plan;
      if (!relay() && m->index > 0) {
        mine.way = LobbyPlan::Way::Join;
        mine.code = first().client->CurrentTeam()->name;
      }
      if (std::string why = EnterTeam(*m->app, mine); !why.empty()) return Fail(kSetupFailed, why);
      if (!StepUntil([&] { return InTeamHub(*m->app); }, options.connectTimeout + 10)) {
        auto* teams = m->app->FindObjectOfType<game::MultiplayerTeamsManager>();
        std::string said = teams && teams->messageText ? teams->messageText->text : "";
        return Fail(kNoConnection, "member " + std::to_string(m->index) + " could not enter a team" +
                                       (said.empty() ? "" : ": " + said));
      }
      Emit(*m, "team_joined",
           {{"team", m->client->CurrentTeam()->name}, {"actor", m->client->LocalActorNumber()}});
    }
    // What the members do in the hub before the first start, each from its own entering.
    for (auto& m : members) {
      double entered = Now();
      for (const ScriptLine* a : SeenOf(*m).hubLines) {
        double at = entered + a->time;
        StepUntil([&] { return Now() >= at; }, a->time + 1);
        player.Start(*m, {a->line, a->action});
        StepAll();  // the tap lands in the next frame, before anyone may start
      }
    }
    auto crewAll = [this](const std::function<bool(Member&)>& pred) {
      for (Member* bot : crew->members())
        if (!pred(*bot)) return false;
      return true;
    };
    for (int mission = 1; mission <= options.missions; ++mission) {
      for (auto& m : members) {
        m->setupDone = false;
        m->agreement.clear();
      }
      for (auto& m : members) {
        if (!m->client->IsLeader()) continue;
        App& app = *m->app;
        if (!StepUntil(
                [&] {
                  // Bots on their way from "Add bots" count: the start would close the team on them, and
                  // the hub does not let it be pressed until they are in.
                  GameObject* start = app.FindObject("StartButton");
                  Button* button = start ? start->GetComponent<Button>() : nullptr;
                  return InTeamHub(app) && HubAvatars(app) >= options.members && crew->arriving() == 0 &&
                         button && button->IsInteractable() && !AnyMemberInGame(app);
                },
                options.gatherTimeout))
          return Fail(kNoConnection, "the team did not gather " + std::to_string(options.members) +
                                         " members in the hub within " +
                                         std::to_string(static_cast<int>(options.gatherTimeout)) + " s");
        double startAt = Now() + options.startDelay;
        StepUntil([&] { return Now() >= startAt; }, options.startDelay + 1);
        if (std::string why = TapButton(app, "StartButton", "start button"); !why.empty())
          return Fail(kSetupFailed, why);
      }
      std::string problem;
      bool ready = StepUntil(
          [&] {
            problem = SetupProblem();
            return !problem.empty() || All([](Member& m) { return m.setupDone; });
          },
          options.gatherTimeout + options.setupTimeout);
      if (!problem.empty())
        return Fail(kSetupFailed, "mission " + std::to_string(mission) +
                                      ": the location's set-up cannot finish: " + problem);
      if (!ready)
        return Fail(kSetupFailed,
                    "mission " + std::to_string(mission) + ": the location's set-up did not finish");
      if (int r = Play()) return r;
      Outcome();
      // Everyone back, bots too, so that every member's last point is in before they are compared.
      auto inHub = [](Member& m) { return InTeamHub(*m.app); };
      if (!StepUntil([&] { return All(inHub) && crewAll(inHub); }, options.maxSeconds))
        return Fail(kTimedOut,
                    "mission " + std::to_string(mission) + ": the team did not come back to the hub");
      SummariseAgreement();
      EmitRun("mission_finished", {{"mission", mission}});
    }
    // The leader goes home; a team does not outlive its creator, so everyone else is back in the teams
    // window.
    for (auto& m : members) {
      if (!m->client->IsLeader()) continue;
      if (std::string why = TapButton(*m->app, "LeaveButton", "leave button"); !why.empty())
        return Fail(kSetupFailed, why);
      StepUntil([&] { return m->app->FindObject("ConfirmLeaveButton") != nullptr; }, 5);
      if (std::string why = TapButton(*m->app, "ConfirmLeaveButton", "leave window's confirm button");
          !why.empty())
        return Fail(kSetupFailed, why);
    }
    if (!StepUntil(
            [&] {
              return All([](Member& m) { return InTeamsWindow(*m.app) && !m.client->InTeam(); }) &&
                     crew->size() == 0;
            },
            options.gatherTimeout))
      return Fail(kTimedOut, "not every member was back in the teams window after the leader left");
    for (auto& m : members) Summarise(*m);
    EmitRun("run_finished", {{"frames", frames}, {"playSeconds", Round(PlayTime())}});
    return kFinished;
  }

  int Run(const Script& script) {
    wallStart = std::chrono::steady_clock::now();
    if (!relay()) {
      net::HubSettings settings = options.hub;
      settings.seed = StableHash(options.teamName);
      hub = std::make_unique<net::Hub>(settings);
    }
    // First, so that what a member's device says while it starts (its log is replayed to the event log)
    // follows it.
    EmitRun("run_started", {{"scene", options.scene},
                            {"members", options.members},
                            {"team", options.teamName},
                            {"mode", relay() ? "relay" : "hub"}});
    int count = relay() ? 1 : options.members;
    for (int i = 0; i < count; ++i)
      if (int r = AddMember(relay() ? options.as : i)) return r;
    for (auto& m : members) {
      if (m->index >= options.members - options.bots) {
        m->lines = std::make_unique<play::BotLines>();
        continue;
      }
      std::vector<play::ScriptedLines::Timed> mine;
      for (auto& a : script.actions)
        if (a.member < 0 || a.member == m->index) {
          if (std::holds_alternative<play::AddBots>(a.action))
            SeenOf(*m).hubLines.push_back(&a);
          else
            mine.push_back({a.time, {a.line, a.action}});
        }
      m->lines = std::make_unique<play::ScriptedLines>(std::move(mine));
    }
    for (auto& a : script.actions)
      if (std::holds_alternative<play::AddBots>(a.action) && options.lobby.empty())
        return Fail(kBadInput, "line " + std::to_string(a.line) +
                                   ": hub lines are played in the team hub, which only --lobby reaches");
    if (!options.lobby.empty()) return RunLobby();
    if (int r = Connect()) return r;
    if (int r = JoinTeam()) return r;
    if (int r = LoadLocation()) return r;
    std::string problem;
    bool ready = StepUntil(
        [&] {
          if (problem = SetupProblem(); !problem.empty()) return true;
          for (auto& m : members)
            if (!m->setupDone) return false;
          return true;
        },
        options.setupTimeout);
    if (!problem.empty()) return Fail(kSetupFailed, "the location's set-up cannot finish: " + problem);
    if (!ready)
      return Fail(kSetupFailed, "the location's set-up did not finish within " +
                                    std::to_string(static_cast<int>(options.setupTimeout)) + " s");
    if (int r = Play()) return r;
    Outcome();
    for (auto& m : members) Summarise(*m);
    SummariseAgreement();
    EmitRun("run_finished", {{"frames", frames}, {"playSeconds", Round(PlayTime())}});
    return kFinished;
  }
};

Runner::Runner(RunOptions options, std::ostream& log, std::ostream& errors)
    : impl_(std::make_unique<Impl>(std::move(options), log, errors)) {}
Runner::~Runner() = default;

RunResult Runner::Run(const Script& script) {
  return static_cast<RunResult>(impl_->Run(script));
}

}  // namespace sv::runner
