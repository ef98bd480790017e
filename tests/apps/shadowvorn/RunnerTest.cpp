// The shadowvorn executable as a user runs it from the README: a scripted team in one process, a member
// against the relay on loopback, a relay that is not there, and a script with a mistake. Every child is
// killed when its test ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runner.h"
#include "Script.h"
#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "game/ghost/GhostSync.h"
#include "game/player/PlayerBehaviour.h"
#include "net/NetworkView.h"
#include "support/ChildProcess.h"
#include "support/TempContent.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A headless game or relay with its standard error kept apart from its event log.
struct Child : sv::test::ChildProcess {
  Child(const std::string& path, std::vector<std::string> args)
      : ChildProcess(path, std::move(args), {.errors = true}) {}
};

std::vector<json> Events(const std::string& out) {
  std::vector<json> events;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    json j = json::parse(l, nullptr, false);
    EXPECT_TRUE(j.is_object()) << "not a JSON object: " << l;
    if (j.is_object()) events.push_back(std::move(j));
  }
  return events;
}

// The calls one member sent or received, in order, as "name" or "name(args)".
std::vector<std::string> Calls(const std::vector<json>& ev, int member, const std::string& kind,
                               const std::vector<std::string>& names, bool withArgs = false) {
  std::vector<std::string> out;
  for (auto& e : ev)
    if (e["event"] == kind && e["member"] == member)
      for (auto& n : names)
        if (e["name"] == n) out.push_back(withArgs ? n + e["args"].dump() : n);
  return out;
}

// Index of the first event matching `pred`, or -1.
template <class P>
int Find(const std::vector<json>& ev, P pred) {
  for (size_t i = 0; i < ev.size(); ++i)
    if (pred(ev[i])) return static_cast<int>(i);
  return -1;
}

const json* Summary(const std::vector<json>& ev, int member) {
  for (auto& e : ev)
    if (e["event"] == "summary" && e["member"] == member) return &e;
  return nullptr;
}

TEST(Runner, TheTwoHuntersExamplePlaysOutInTheOrderTheGameSendsItsCalls) {
  Child run(SV_SHADOWVORN_BIN,
            {"--headless", "--script", SV_SOURCE_DIR "/apps/shadowvorn/examples/two-hunters.txt", "--members",
             "2", "--omit", "SyncSetGhostVisibility"});
  ASSERT_EQ(run.WaitExit(100), 0) << run.errors();
  auto ev = Events(run.output());
  ASSERT_GT(ev.size(), 50u);
  EXPECT_EQ(ev.front()["event"], "run_started");
  EXPECT_EQ(ev.back()["event"], "run_finished");
  for (auto& e : ev) {
    EXPECT_TRUE(e.contains("t") && e["t"].is_number()) << e.dump();
    EXPECT_TRUE(e.contains("event")) << e.dump();
  }

  // The set-up, as member 1 receives it: the master client's steps, the ghost's two calls in between.
  EXPECT_EQ(Calls(ev, 1, "rpc_received",
                  {"DoSpawnPlayers", "GhostInit", "SyncSetUpGhost", "SyncFinalInit", "LoadToolItems",
                   "DestroyToolItemRigidBody", "LoadWeightedItems", "DestroyWeightedItemRigidBodies"}),
            (std::vector<std::string>{"DoSpawnPlayers", "GhostInit", "SyncSetUpGhost", "SyncFinalInit",
                                      "LoadToolItems", "DestroyToolItemRigidBody", "LoadWeightedItems",
                                      "DestroyWeightedItemRigidBodies"}));
  EXPECT_EQ(Calls(ev, 0, "rpc_received", {"ReadyRequestToMaster"}).size(), 6u)
      << "two reports per counted step";

  // Member 0 takes the EMF reader (view 15); member 1 sees it go.
  EXPECT_EQ(Calls(ev, 0, "rpc_sent", {"SyncPickUp"}, true), (std::vector<std::string>{"SyncPickUp[15]"}));
  EXPECT_EQ(Calls(ev, 1, "rpc_received", {"SyncPickUp"}, true), (std::vector<std::string>{"SyncPickUp[15]"}));

  // A phrase of member 1: to everyone, then from the speaker's own machine to the master client.
  int said = Find(ev, [](const json& e) {
    return e["event"] == "rpc_sent" && e["member"] == 1 && e["name"] == "OnSyncSaidPhrase";
  });
  ASSERT_GE(said, 0);
  EXPECT_EQ(ev[static_cast<size_t>(said)]["target"], "All");
  EXPECT_EQ(ev[static_cast<size_t>(said)]["args"][0], 0) << "GiveMeASign";
  int toMaster = Find(ev, [](const json& e) {
    return e["event"] == "rpc_sent" && e["member"] == 1 && e["name"] == "SaidPhraseToMasterGhost";
  });
  ASSERT_GT(toMaster, said);
  EXPECT_EQ(ev[static_cast<size_t>(toMaster)]["target"], "MasterClient");
  EXPECT_GT(Calls(ev, 0, "rpc_received", {"SaidPhraseToMasterGhost"}).size(), 0u);
  EXPECT_TRUE(Calls(ev, 1, "rpc_received", {"SaidPhraseToMasterGhost"}).empty());
  // Each hears the other's phrase from the avatar's head, and their own from their camera.
  EXPECT_GE(Find(ev,
                 [](const json& e) {
                   return e["event"] == "sound" && e["member"] == 0 &&
                          e["clip"] == "PhrasesSound/Female/GiveMeASign" && e["source"] == "Head";
                 }),
            0);
  EXPECT_GE(Find(ev,
                 [](const json& e) {
                   return e["event"] == "sound" && e["member"] == 1 &&
                          e["clip"] == "PhrasesSound/Female/GiveMeASign" && e["source"] == "Camera";
                 }),
            0);

  // The phrases bring a pre-hunt: hunt conditions, panic and its sound, in that order, then the hunt.
  auto preHunt =
      Calls(ev, 0, "rpc_sent", {"SetHuntConditions", "SyncTryDoPanic", "SyncPlayPreHuntSound"}, false);
  ASSERT_GE(preHunt.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(preHunt.begin(), preHunt.begin() + 3),
            (std::vector<std::string>{"SetHuntConditions", "SyncTryDoPanic", "SyncPlayPreHuntSound"}));
  std::vector<std::string> states;
  for (auto& e : ev)
    if (e["event"] == "ghost_state") states.push_back(e["state"]);
  auto pre = std::find(states.begin(), states.end(), "PreHunt");
  ASSERT_NE(pre, states.end());
  ASSERT_NE(pre + 1, states.end());
  EXPECT_EQ(*(pre + 1), "Hunt");

  // Both hid in the wardrobe with its doors shut: the hunt found nobody, and nobody died.
  EXPECT_EQ(Find(ev, [](const json& e) { return e["event"] == "death"; }), -1);
  for (int m = 0; m < 2; ++m) {
    const json* s = Summary(ev, m);
    ASSERT_NE(s, nullptr) << "member " << m;
    EXPECT_EQ((*s)["dead"], false);
    EXPECT_EQ((*s)["huntSeen"], true);
    EXPECT_EQ((*s)["players"], 2);
    float x = (*s)["position"][0], z = (*s)["position"][2];
    EXPECT_TRUE(x > 1.0f && x < 3.0f && z > 15.0f && z < 15.9f)
        << "member " << m << " is not in the wardrobe";
  }
  // The pre-hunt's zone broke the reader in member 0's hand, which let it fall a second later.
  auto breaking = Calls(ev, 0, "rpc_sent", {"StartDropCoroutineForLocalPlayer", "SyncTryDrop"}, false);
  ASSERT_GE(breaking.size(), 2u);
  EXPECT_EQ(breaking[0], "StartDropCoroutineForLocalPlayer");
  EXPECT_EQ(breaking[1], "SyncTryDrop");
  EXPECT_EQ((*Summary(ev, 0))["holding"], nullptr);
  EXPECT_EQ((*Summary(ev, 0))["master"], true);
}

// Every member hashes the shared house at the same points; a member that loses one door's call (the
// third interaction, the bathroom door on the way to the ghost) is named at the first point after it,
// with the door, while a rough but faithful network agrees everywhere.
TEST(Runner, TheAgreementSummaryNamesTheFirstPointWhereAMemberWentItsOwnWay) {
  struct Case {
    std::vector<std::string> extra;
    bool agreed;
  };
  for (const Case& c : {Case{{"--hub-delay", "0.1", "--hub-jitter", "0.05", "--hub-loss", "0.05"}, true},
                        Case{{"--drop-call", "1:SyncAction:3"}, false}}) {
    std::vector<std::string> args{"--headless",
                                  "--script",
                                  SV_SOURCE_DIR "/apps/shadowvorn/examples/two-hunters.txt",
                                  "--members",
                                  "2",
                                  "--omit",
                                  "SyncSetGhostVisibility"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Child run(SV_SHADOWVORN_BIN, args);
    ASSERT_EQ(run.WaitExit(100), 0) << run.errors();
    auto ev = Events(run.output());
    std::vector<std::string> names[2];
    std::vector<std::string> hashes[2];
    for (auto& e : ev)
      if (e["event"] == "agreement") {
        names[e["member"].get<int>()].push_back(e["name"]);
        hashes[e["member"].get<int>()].push_back(e["hash"]);
        EXPECT_TRUE(e["digest"].contains("doors") && e["groups"].contains("loot")) << e.dump();
      }
    // On the rough network the wardrobe may shut too late for someone: a death is a point too.
    ASSERT_GE(names[0].size(), 3u);
    EXPECT_EQ(names[0][0], "setup");
    EXPECT_EQ(names[0][1], "hunt 1");
    EXPECT_EQ(names[0].back(), "hunt 1 over");
    EXPECT_EQ(names[1], names[0]);
    int at = Find(ev, [](const json& e) { return e["event"] == "agreement_summary"; });
    ASSERT_GE(at, 0);
    const json& s = ev[static_cast<size_t>(at)];
    EXPECT_EQ(s["points"], names[0].size());
    EXPECT_EQ(s["agreed"], c.agreed) << s.dump();
    if (c.agreed) {
      EXPECT_EQ(hashes[0], hashes[1]);
      continue;
    }
    EXPECT_EQ(hashes[0][0], hashes[1][0]) << "the set-up came before the lost call";
    EXPECT_EQ(s["firstDifference"]["name"], "hunt 1");
    EXPECT_EQ(s["firstDifference"]["point"], 2);
    EXPECT_EQ(s["firstDifference"]["members"], json::array({1}));
    EXPECT_EQ(s["firstDifference"]["differences"],
              json::array({"member 1: doors: BathroomDoor: open / shut"}));
  }
}

// Four bot hunters alone in the shipped location, from the truck to the results: they find the ghost's
// room from their readings, gather its evidence, name the kind, tune the camera and photograph the ghost
// in a hunt; the case unlocks the next difficulty in the records of those who wrote it up, and every
// member saw the same house at every point. (Team names whose missions the bots solve; they replay.)
TEST(Runner, FourBotsSolveACaseAndTheUnlockIsStored) {
  for (const char* team : {"S002", "S008"}) {
    SCOPED_TRACE(team);
    Child run(SV_SHADOWVORN_BIN, {"--headless", "--bots", "4", "--team", team, "--omit",
                                  "SyncSetGhostVisibility", "--omit", "SyncSetTempValue"});
    // About 1.5 s here, but over a minute in the sanitizer build, whose allocations the bots' every-frame
    // perception multiplies; the bound is for a hang.
    ASSERT_EQ(run.WaitExit(600), 0) << run.errors();
    auto ev = Events(run.output());
    int outcome = Find(ev, [](const json& e) { return e["event"] == "outcome"; });
    ASSERT_GE(outcome, 0);
    EXPECT_EQ(ev[static_cast<size_t>(outcome)]["outcome"], "solved");
    int photo =
        Find(ev, [](const json& e) { return e["event"] == "rpc_received" && e["name"] == "SyncKillGhost"; });
    EXPECT_GE(photo, 0) << "the ghost died of a photo";
    // Every task came from what the bots perceived and went through the script's own actions.
    std::set<std::string> tasks;
    for (auto& e : ev)
      if (e["event"] == "bot") tasks.insert(e["task"].get<std::string>());
    for (const char* t : {"open the truck", "take EMFReader", "photograph", "write up the case"})
      EXPECT_TRUE(tasks.count(t)) << "no bot did \"" << t << "\"";
    int normal = 0;
    for (auto& e : ev)
      if (e["event"] == "difficulty" && e["stored"] == "Normal") ++normal;
    EXPECT_GE(normal, 3) << "the hunters who wrote the case up unlock Normal";
    int agreed = Find(ev, [](const json& e) { return e["event"] == "agreement_summary"; });
    ASSERT_GE(agreed, 0);
    EXPECT_EQ(ev[static_cast<size_t>(agreed)]["agreed"], true) << ev[static_cast<size_t>(agreed)].dump();
    EXPECT_GE(ev[static_cast<size_t>(agreed)]["points"], 4);
  }
}

// A member that is not the master client forges the master's calls: a hunt, a death, the end of the game.
// The game drops them, and so does the event log: each member traces them as dropped with why, takes no
// agreement point for them, and the leader's script waiting for a hunt is not released by them.
TEST(Runner, ForgedMasterCallsAreTracedAsDroppedAndReleaseNobody) {
  sv::runner::RunOptions options;
  options.members = 2;
  options.maxSeconds = 8;
  int made = 0;
  options.prepareApp = [&made](sv::App& app) {
    if (made++ != 1) return;  // the second member forges
    app.AddPhaseHook(sv::FramePhase::Input, [&app, frames = std::make_shared<int>(0)] {
      sv::game::PlayerBehaviour* other = nullptr;
      for (auto* p : app.FindObjectsOfType<sv::game::PlayerBehaviour>(true))
        if (!p->isLocal() && p->networkView) other = p;
      auto* sync = app.FindObjectOfType<sv::game::GhostSync>(true);
      sv::net::NetworkView* view = sync ? sync->networkView.Get() : nullptr;
      // A second of play after both players stand in the house, once.
      if (!other || !view || ++*frames != 60) return;
      view->RPC("SetHuntConditions", sv::net::RemoteTarget::All, true);
      view->RPC("SyncKill", sv::net::RemoteTarget::All, other->networkView->viewId);
      view->RPC("SyncEndGame", sv::net::RemoteTarget::All);
    });
  };
  sv::runner::ScriptNames names;
  std::string error;
  ASSERT_TRUE(sv::runner::CollectScriptNames({}, options.scene, names, error)) << error;
  sv::runner::Script script;
  sv::runner::ScriptError scriptError;
  ASSERT_TRUE(sv::runner::ParseScript("0 0 wait hunt\n0 1 wait 3\n", names, 2, script, scriptError))
      << scriptError.ToString();
  std::ostringstream log, errors;
  sv::runner::Runner runner(options, log, errors);
  EXPECT_EQ(runner.Run(script), sv::runner::kTimedOut) << "the wait for a hunt holds: " << errors.str();
  auto ev = Events(log.str());
  const std::vector<std::string> forged = {"SetHuntConditions", "SyncKill", "SyncEndGame"};
  for (int member : {0, 1}) {
    SCOPED_TRACE("member " + std::to_string(member));
    std::vector<std::string> dropped;
    for (auto& e : ev)
      if (e["event"] == "rpc_dropped" && e["member"] == member && e["sender"] == 2) {
        dropped.push_back(e["name"]);
        EXPECT_NE(e.value("why", "").find("only the master client may send it"), std::string::npos)
            << e.dump();
      }
    EXPECT_EQ(dropped, forged);
    for (auto& e : ev)
      if (e["event"] == "rpc_received" && e["member"] == member && e["sender"] == 2) {
        for (auto& n : forged) EXPECT_NE(e["name"], n) << e.dump();
      }
  }
  for (auto& e : ev) {
    EXPECT_NE(e["event"], "death") << e.dump();
    if (e["event"] == "agreement") {
      for (const char* point : {"hunt 1", "death 1", "end"}) EXPECT_NE(e["name"], point) << e.dump();
    }
  }
  const json* leader = Summary(ev, 0);
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ((*leader)["huntSeen"], false);
}

// A walk has arrived only where it was asked to go. A point beyond the house, high above the floor or
// far under it ends "unreachable", with the reachable point nearest it; a point on the floor is reached.
TEST(Runner, AWalkToAPointNobodyCanReachSaysSoAndWhereItGotTo) {
  sv::runner::ScriptNames names;
  std::string error;
  sv::runner::RunOptions options;
  ASSERT_TRUE(sv::runner::CollectScriptNames({}, options.scene, names, error)) << error;
  const struct {
    const char* walk;
    const char* outcome;
  } cases[] = {
      {"1000 0 1000", "unreachable"},   // beyond the house
      {"9.6 8 -1.5", "unreachable"},    // high above the hall's floor
      {"9.6 -30 -1.5", "unreachable"},  // far below it
      {"9.6 0 -1.5", "arrived"},        // the hall
      {"10.6 0 -11.6", "arrived"},      // back at the truck
  };
  std::string text = "0 0 look TruckPanel\n0.1 0 key F\n0.1 0 wait 3\n";  // out of the truck first
  for (auto& c : cases) text += "3 0 walk " + std::string(c.walk) + "\n";
  sv::runner::Script script;
  sv::runner::ScriptError scriptError;
  ASSERT_TRUE(sv::runner::ParseScript(text, names, 1, script, scriptError)) << scriptError.ToString();
  std::ostringstream log, errors;
  sv::runner::Runner runner(options, log, errors);
  ASSERT_EQ(runner.Run(script), sv::runner::kFinished) << errors.str();
  auto ev = Events(log.str());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].walk);
    int done = Find(ev, [&](const json& e) { return e["event"] == "walk_done" && e["line"] == i + 4; });
    ASSERT_GE(done, 0);
    const json& d = ev[static_cast<size_t>(done)];
    EXPECT_EQ(d["outcome"], cases[i].outcome) << d.dump();
    std::istringstream in(cases[i].walk);
    float x = 0, y = 0, z = 0;
    in >> x >> y >> z;
    float flat = std::hypot(d["position"][0].get<float>() - x, d["position"][2].get<float>() - z);
    if (std::string(cases[i].outcome) == "arrived") {
      EXPECT_LT(flat, 0.5f) << d.dump();
      EXPECT_FALSE(d.contains("nearest")) << d.dump();
    } else {
      ASSERT_TRUE(d.contains("nearest") && d["nearest"].is_array()) << d.dump();
      // The hunter went to the nearest point it could reach, on the floor.
      float toNearest = std::hypot(d["position"][0].get<float>() - d["nearest"][0].get<float>(),
                                   d["position"][2].get<float>() - d["nearest"][2].get<float>());
      EXPECT_LT(toNearest, 0.5f) << d.dump();
      EXPECT_LT(std::abs(d["nearest"][1].get<float>()), 0.5f) << d.dump();
    }
  }
}

// The front door opens into the hall, its leaf standing out from the wall: a hunter in the corner behind
// the open leaf is not shut in, as a person is not, but goes round its free end on the way out.
TEST(Runner, AHunterBehindAnOpenDoorsLeafGoesRoundItToTheTruck) {
  sv::runner::ScriptNames names;
  std::string error;
  sv::runner::RunOptions options;
  ASSERT_TRUE(sv::runner::CollectScriptNames({}, options.scene, names, error)) << error;
  sv::runner::Script script;
  sv::runner::ScriptError scriptError;
  ASSERT_TRUE(
      sv::runner::ParseScript("0 0 look TruckPanel\n"
                              "0.1 0 key F\n"
                              "0.1 0 wait 3\n"
                              "3 0 walk 9.6 0 -1.5\n"  // up to the front door, which it opens
                              "3 0 walk 10.2 0 2.4\n"  // into the hall
                              "3 0 walk 8.7 0 2.4\n"
                              "3 0 walk 8.7 0 0.6\n"     // the corner behind the open leaf
                              "3 0 walk 9.6 0 -11.6\n",  // back to the truck
                              names, 1, script, scriptError))
      << scriptError.ToString();
  std::ostringstream log, errors;
  sv::runner::Runner runner(options, log, errors);
  ASSERT_EQ(runner.Run(script), sv::runner::kFinished) << errors.str();
  auto ev = Events(log.str());
  int behind = Find(ev, [](const json& e) { return e["event"] == "walk_done" && e["line"] == 7; });
  ASSERT_GE(behind, 0);
  ASSERT_EQ(ev[static_cast<size_t>(behind)]["outcome"], "arrived") << ev[static_cast<size_t>(behind)].dump();
  int home = Find(ev, [](const json& e) { return e["event"] == "walk_done" && e["line"] == 8; });
  ASSERT_GE(home, 0);
  EXPECT_EQ(ev[static_cast<size_t>(home)]["outcome"], "arrived") << ev[static_cast<size_t>(home)].dump();
}

// Four-bot runs whose last hunter once stood for ever on its way out: pressed against a door the ghost had
// swung shut in its face (the crosshair, aimed past the door at the next corner, never rested on it), and
// hemmed in between an open door's leaf and a fallen team-mate's spirit, whose copy still stood in the
// way. A person would look at the door and open it, and walks through spirits; so does the walker, and
// each run reaches its end.
TEST(Runner, FourBotRunsWhoseLastHunterWasHeldUpOnItsWayOutReachTheirEnd) {
  const struct {
    const char* team;
    const char* delay;
    const char* jitter;
    const char* loss;
  } runs[] = {
      {"SOAK0037", "0.092", "0.000", "0.021"},  // the door shut in its face
      {"SOAK0014", "0.040", "0.004", "0.021"},  // the leaf and the spirit
  };
  for (auto& r : runs) {
    SCOPED_TRACE(r.team);
    Child run(SV_SHADOWVORN_BIN,
              {"--headless", "--bots", "4", "--team", r.team, "--hub-delay", r.delay, "--hub-jitter",
               r.jitter, "--hub-loss", r.loss, "--max-seconds", "900", "--omit", "SyncSetGhostVisibility",
               "--omit", "SyncSetTempValue", "--omit", "ApplyDamage"});
    EXPECT_EQ(run.WaitExit(900), 0) << run.errors();
    auto ev = Events(run.output());
    int outcome = Find(ev, [](const json& e) { return e["event"] == "outcome"; });
    ASSERT_GE(outcome, 0);
    EXPECT_NE(ev[static_cast<size_t>(outcome)]["outcome"], "unfinished");
  }
}

// A bot whose team-mates share nothing with it (the others here play no lines) opens the truck itself,
// takes a reader, searches the house and decides the kind alone.
TEST(Runner, ABotAloneInItsTeamOpensTheTruckAndSearchesByItself) {
  sv::test::TempContent dir;
  std::string idle = dir.Write("idle.txt", "0 0 wait 1\n").string();
  Child run(SV_SHADOWVORN_BIN,
            {"--headless", "--script", idle, "--members", "4", "--bots", "1", "--team", "S002",
             "--max-seconds", "600", "--omit", "SyncSetGhostVisibility", "--omit", "SyncSetTempValue"});
  run.WaitExit(600);
  auto ev = Events(run.output());
  std::vector<std::string> tasks;
  for (auto& e : ev)
    if (e["event"] == "bot" && e["member"] == 3) tasks.push_back(e["task"]);
  auto did = [&](const std::string& task) {
    return std::any_of(tasks.begin(), tasks.end(), [&](const std::string& t) { return t.starts_with(task); });
  };
  for (const char* t : {"open the truck", "take EMFReader", "search ", "take PhotoCamera"})
    EXPECT_TRUE(did(t)) << "no \"" << t << "\" among the lone bot's tasks";
}

// A team below every kind on offer (here a content folder whose Easy kinds are all raised to Normal) is
// told so at once, instead of waiting out the set-up's time-out.
TEST(Runner, ATeamBelowEveryKindOnOfferIsToldNoKindFitsItsDifficulty) {
  sv::test::TempContent dir;
  std::filesystem::copy(SV_CONTENT_DIR, dir.dir() / "content", std::filesystem::copy_options::recursive);
  int raised = 0;
  for (auto& f : std::filesystem::directory_iterator(dir.dir() / "content" / "GhostProfiles")) {
    std::ifstream in(f.path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    for (size_t at; (at = text.find("\"difficulty\": \"Easy\"")) != std::string::npos; ++raised)
      text.replace(at, 20, "\"difficulty\": \"Normal\"");
    std::ofstream(f.path()) << text;
  }
  ASSERT_GT(raised, 0);
  std::string script = dir.Write("s.txt", "0 0 wait 1\n").string();
  Child run(SV_SHADOWVORN_BIN, {"--headless", "--script", script, "--members", "1", "--difficulty", "Easy",
                                "--content", (dir.dir() / "content").string()});
  EXPECT_EQ(run.WaitExit(300), 4) << run.errors();
  EXPECT_NE(run.errors().find("no ghost kind fits the team's difficulty (Easy)"), std::string::npos)
      << run.errors();
  EXPECT_EQ(run.errors().find("did not finish within"), std::string::npos) << run.errors();
}

TEST(Runner, AScriptWithAMistakeStopsBeforeTheRunAndNamesTheLine) {
  sv::test::TempContent dir;
  auto script = dir.Write("bad.txt", "0 0 look TruckPanel\n1 0 jump\n");
  Child run(SV_SHADOWVORN_BIN, {"--headless", "--script", script.string()});
  EXPECT_EQ(run.WaitExit(30), 1);
  EXPECT_NE(run.errors().find("line 2: unknown action \"jump\""), std::string::npos) << run.errors();
  EXPECT_TRUE(run.output().empty()) << "nothing ran";
}

// A loopback UDP port that stays bound, and silent, while the test runs: nobody else can take it, and a
// client sending to it gets no answer.
class SilentUdpPort {
 public:
  SilentUdpPort() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentUdpPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentUdpPort(const SilentUdpPort&) = delete;
  SilentUdpPort& operator=(const SilentUdpPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(Runner, ARelayThatCannotBeReachedEndsTheRunAfterTheConnectTimeOut) {
  sv::test::TempContent dir;
  auto script = dir.Write("s.txt", "0 0 wait 1\n");
  SilentUdpPort silent;
  ASSERT_GT(silent.port(), 0);
  std::string relay = "127.0.0.1:" + std::to_string(silent.port());
  auto start = Clock::now();
  Child run(SV_SHADOWVORN_BIN,
            {"--headless", "--script", script.string(), "--relay", relay, "--connect-timeout", "1"});
  // A hang shows as -1 here; how long a loaded machine takes to start the process is not the test's business.
  EXPECT_EQ(run.WaitExit(60), 2);
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.9)
      << "the time-out was not waited";
  EXPECT_NE(run.errors().find("cannot reach the relay at " + relay + " within 1 s"), std::string::npos)
      << run.errors();
}

// Member 0 creates the team and is its master client, whichever process reaches the relay first. Member 1
// plays on well after member 0 is done, so that member 0's summary is taken with both present and member
// 1 then sees member 0 leave and itself become the master client.
TEST(Runner, TwoProcessesMeetOnTheRelayAndSetTheLocationUpTogether) {
  Child server(SV_RELAY_BIN, {"--port", "0"});
  auto listening = server.WaitForStart("listening on ", 30);
  ASSERT_TRUE(listening.has_value()) << server.errors();
  std::string address = listening->substr(std::string("listening on ").size());
  sv::test::TempContent dir;
  auto script = dir.Write("s.txt",
                          "0 1 look TruckPanel\n"
                          "0.1 1 key F\n"
                          "0.1 0 walk 9.6 0 -11.6\n"
                          "1.5 0 look EMFReader\n"
                          "1.6 0 key F\n"
                          "3 0 wait 1\n"
                          "3 1 wait 12\n");
  std::vector<std::string> common = {
      "--headless", "--script", script.string(),          "--members", "2",    "--relay",
      address,      "--omit",   "SyncSetGhostVisibility", "--team",    "RLY42"};
  auto args = [&](int as) {
    auto a = common;
    a.insert(a.end(), {"--as", std::to_string(as)});
    return a;
  };
  // The joining member starts first: it must wait for the team rather than make one of its own.
  Child second(SV_SHADOWVORN_BIN, args(1));
  ASSERT_TRUE(second.WaitForStart("{", 60).has_value()) << second.errors();
  Child first(SV_SHADOWVORN_BIN, args(0));
  int firstExit = first.WaitExit(180);
  int secondExit = second.WaitExit(180);
  ASSERT_EQ(firstExit, 0) << first.errors();
  ASSERT_EQ(secondExit, 0) << second.errors();
  auto a = Events(first.output()), b = Events(second.output());
  const json* sa = Summary(a, 0);
  const json* sb = Summary(b, 1);
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ((*sa)["players"], 2);
  EXPECT_EQ((*sa)["master"], true);
  EXPECT_EQ((*sa)["actor"], 1) << "member 0 made the team";
  EXPECT_EQ(Calls(b, 1, "rpc_received", {"DoSpawnPlayers", "GhostInit", "LoadToolItems"}),
            (std::vector<std::string>{"DoSpawnPlayers", "GhostInit", "LoadToolItems"}));
  // Member 0 took the EMF reader on its machine; the other process saw the same pick-up.
  EXPECT_EQ((*sa)["holding"], "EMFReader");
  EXPECT_EQ(Calls(b, 1, "rpc_received", {"SyncPickUp"}, true), (std::vector<std::string>{"SyncPickUp[15]"}));

  // Both processes placed the same tools and loot at the same places.
  auto placed = [](const std::vector<json>& ev) {
    std::vector<std::string> out;
    for (auto& e : ev)
      if (e["event"] == "placed")
        out.push_back(e["kind"].get<std::string>() + " " + e["view"].dump() + " " +
                      e["template"].get<std::string>() + " " + e["position"].dump());
    return out;
  };
  auto here = placed(a);
  EXPECT_EQ(here, placed(b));
  auto count = [&](const std::string& kind) {
    return std::count_if(here.begin(), here.end(),
                         [&](const std::string& p) { return p.rfind(kind, 0) == 0; });
  };
  EXPECT_GT(count("tool 15 ToolItemsSkins/EMFReader "), 0) << "the EMF reader is the first tool";
  EXPECT_GT(count("loot 100 "), 0);

  // Member 0 leaving is seen by member 1, which becomes the master client, and then ends as usual.
  int left = Find(b, [](const json& e) { return e["event"] == "member_left" && e["actor"] == 1; });
  ASSERT_GE(left, 0) << second.output();
  int master = Find(b, [](const json& e) {
    return e["event"] == "master_changed" && e["actor"] == 2 && e["local"] == true;
  });
  EXPECT_GT(master, left);
  EXPECT_EQ((*sb)["master"], true);
  EXPECT_EQ((*sb)["players"], 1);
}

// Every option is checked before anything runs: a clear message naming the option, exit code 1, and
// nothing on standard output.
TEST(Runner, BadCommandLinesStopWithAClearMessage) {
  sv::test::TempContent dir;
  std::string script = dir.Write("s.txt", "0 0 wait 1\n").string();
  std::string longText(100000, 'L');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"team not UTF-8", {"--team", "R\xFF\xFEN"}, "--team expects 1 to 64 bytes of UTF-8"},
      {"team with a control byte",
       {"--team",
        "A\x1b"
        "B"},
       "--team expects"},
      {"team too long", {"--team", std::string(65, 'T')}, "--team expects"},
      {"max seconds NaN", {"--max-seconds", "nan"}, "--max-seconds expects a finite number"},
      {"max seconds infinite", {"--max-seconds", "inf"}, "--max-seconds expects a finite number"},
      {"max seconds zero", {"--max-seconds", "0"}, "--max-seconds expects"},
      {"connect time-out NaN", {"--connect-timeout", "nan"}, "--connect-timeout expects a finite number"},
      {"connect time-out negative", {"--connect-timeout", "-3"}, "--connect-timeout expects"},
      {"relay empty", {"--relay", ""}, "--relay expects HOST or HOST:PORT"},
      {"relay port not a number", {"--relay", "127.0.0.1:12ab"}, "--relay expects HOST or HOST:PORT"},
      {"relay port zero", {"--relay", "127.0.0.1:0"}, "--relay expects"},
      {"relay host empty", {"--relay", ":47500"}, "--relay expects"},
      {"members out of range", {"--members", "5"}, "--members must be 1 to 4"},
      {"members not a number", {"--members", "two"}, "--members"},
      {"unknown difficulty", {"--difficulty", "Insane"}, "unknown --difficulty \"Insane\""},
      {"difficulty echoed short", {"--difficulty", longText}, "unknown --difficulty \"LLLL"},
      {"omit not UTF-8", {"--omit", "\xC0"}, "--omit expects"},
      {"scene not UTF-8", {"--scene", "Shadow\xFF"}, "--scene expects"},
      {"log file with a script", {"--log-file", (dir.dir() / "l.log").string()}, "--log-file is not used"},
      {"seed with the lobby", {"--seed", "3", "--lobby", "create"}, "--seed is not used with --lobby"},
      {"seed past 32 bits", {"--seed", "4294967296"}, "--seed expects 0 to 4294967295"},
      {"unknown option", {"--bogus"}, "--bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--headless", "--script", script};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child run(SV_SHADOWVORN_BIN, args);
    EXPECT_EQ(run.WaitExit(60), 1) << run.errors();
    EXPECT_NE(run.errors().find(c.says), std::string::npos) << run.errors().substr(0, 500);
    EXPECT_LT(run.errors().size(), 2000u) << "a long value is not echoed whole";
    EXPECT_TRUE(run.output().empty()) << run.output().substr(0, 500);
  }
}

// Every mode checks the options it is given before it plays, the window's too (where there is no display
// it would otherwise play the example mission instead): a bad --seconds and a profile that cannot be
// opened stop it with exit code 1 and a line saying why.
TEST(Runner, EveryModeRefusesBadSecondsAndAProfileThatCannotBeOpened) {
  sv::test::TempContent dir;
  std::string script = dir.Write("s.txt", "0 0 wait 1\n").string();
  std::string shot = (dir.dir() / "shot.png").string();
  const std::vector<std::vector<std::string>> modes = {
      {},  // the window
      {"--windowed"},
      {"--screenshot", shot},
      {"--scene", "StartScreen"},
      {"--headless"},
      {"--headless", "--script", script},
  };
  const struct {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {
      {{"--seconds", "-1"}, "--seconds expects a finite number of seconds"},
      {{"--seconds", "nan"}, "--seconds expects a finite number of seconds"},
      {{"--seconds", "inf"}, "--seconds expects a finite number of seconds"},
      {{"--profile", dir.dir().string()}, "cannot be opened; stopping rather than playing unsaved"},
  };
  for (auto& mode : modes)
    for (auto& b : bad) {
      std::vector<std::string> args = mode;
      args.insert(args.end(), b.args.begin(), b.args.end());
      std::string named;
      for (auto& a : args) named += a + " ";
      SCOPED_TRACE(named);
      Child run(SV_SHADOWVORN_BIN, args);
      EXPECT_EQ(run.WaitExit(120), 1) << run.errors();
      EXPECT_NE(run.errors().find(b.says), std::string::npos) << run.errors().substr(0, 500);
      EXPECT_FALSE(std::filesystem::exists(shot)) << "nothing was drawn";
      EXPECT_EQ(run.output().find("example mission"), std::string::npos) << run.output().substr(0, 500);
    }
}

// A scripted player with a profile keeps what the case unlocked in it: the case solved alone stores the
// kind's photo and the next difficulty, and the next run plays as that stored player.
TEST(Runner, AScriptedSolvedCaseIsKeptInTheProfileOfMemberZero) {
  sv::test::TempContent dir;
  std::string profile = (dir.dir() / "player.db").string();
  Child run(SV_SHADOWVORN_BIN,
            {"--headless", "--script", SV_SOURCE_DIR "/apps/shadowvorn/examples/solved-case.txt", "--members",
             "1", "--omit", "SyncSetGhostVisibility", "--profile", profile});
  ASSERT_EQ(run.WaitExit(600), 0) << run.errors();
  auto ev = Events(run.output());
  int outcome = Find(ev, [](const json& e) { return e["event"] == "outcome"; });
  ASSERT_GE(outcome, 0);
  ASSERT_EQ(ev[static_cast<size_t>(outcome)]["outcome"], "solved");
  sv::Log log;
  auto store = sv::OpenKeyValueStore(profile, log);
  ASSERT_EQ(store->file(), profile);
  json record = json::parse(store->GetString("PlayerData"), nullptr, false);
  ASSERT_TRUE(record.is_object()) << store->GetString("PlayerData");
  EXPECT_EQ(record.value("difficulty", -1), 1) << "Normal is unlocked: " << record.dump();
  json photos = json::parse(store->GetString("GhostSaves"), nullptr, false);
  ASSERT_TRUE(photos.is_object() || photos.is_array()) << store->GetString("GhostSaves").substr(0, 200);
  EXPECT_NE(photos.dump().find("Lantern Child"), std::string::npos) << photos.dump().substr(0, 300);
}

// A scripted run replays: the same team name gives the same case (the ghost and the loot) on every run, and
// --seed picks another for the same team.
TEST(Runner, AScriptedRunReplaysItsCaseAndASeedPicksAnother) {
  sv::test::TempContent dir;
  std::string script = dir.Write("s.txt", "0 0 wait 0.5\n").string();
  auto caseOf = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless", "--script", script, "--team", "RUN01"};
    args.insert(args.end(), extra.begin(), extra.end());
    Child run(SV_SHADOWVORN_BIN, args);
    EXPECT_EQ(run.WaitExit(240), 0) << run.errors();
    std::vector<json> ev = Events(run.output());
    int loot = Find(ev, [](const json& e) { return e["event"] == "loot"; });
    const json* summary = Summary(ev, 0);
    EXPECT_TRUE(loot >= 0 && summary) << run.output().substr(0, 2000);
    return loot < 0 || !summary ? std::string()
                                : ev[static_cast<size_t>(loot)]["items"].dump() +
                                      (*summary)["ghost"].value("kind", std::string());
  };
  const std::string replay = caseOf({});
  EXPECT_FALSE(replay.empty());
  EXPECT_EQ(caseOf({}), replay);
  EXPECT_EQ(caseOf({"--seed", "0"}), replay);
  EXPECT_NE(caseOf({"--seed", "12345"}), replay);
}

// A team name that reaches the event log without the command line's check (the runner used as a
// library) still gives valid JSON lines: the writer replaces what is not UTF-8.
TEST(Runner, TheEventLogWriterNeverThrowsOnTextThatIsNotUtf8) {
  sv::runner::RunOptions options;
  options.teamName = "T\xFF\xFE";
  sv::runner::ScriptNames names;
  std::string error;
  ASSERT_TRUE(sv::runner::CollectScriptNames({}, options.scene, names, error)) << error;
  sv::runner::Script script;
  sv::runner::ScriptError scriptError;
  ASSERT_TRUE(sv::runner::ParseScript("0 0 wait 0.1\n", names, 1, script, scriptError));
  std::ostringstream log, errors;
  sv::runner::Runner runner(options, log, errors);
  sv::runner::RunResult result = sv::runner::kFinished;
  ASSERT_NO_THROW(result = runner.Run(script));
  EXPECT_EQ(result, sv::runner::kNoConnection) << "the hub refuses such a team name";
  auto ev = Events(log.str());
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.front()["team"], "T\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(ev.back()["event"], "error");
}

// A damaged profile is said on the console (standard error) and in the log file, though both outputs
// exist only after the store was opened; a profile that cannot be opened stops the game.
TEST(Runner, ADamagedProfileIsReportedAndOneThatCannotBeOpenedStopsTheGame) {
  sv::test::TempContent dir;
  auto profile = dir.Write("profile.db", "not a database " + std::string(4096, 'z'));
  auto logFile = dir.dir() / "game.log";
  {
    Child run(SV_SHADOWVORN_BIN, {"--scene", "StartScreen", "--seconds", "0.1", "--profile", profile.string(),
                                  "--log-file", logFile.string()});
    ASSERT_EQ(run.WaitExit(60), 0) << run.errors();
    EXPECT_NE(run.errors().find("could not be opened"), std::string::npos) << run.errors();
    EXPECT_NE(run.errors().find("moved it to " + profile.string() + ".damaged-"), std::string::npos)
        << run.errors();
    std::ifstream in(logFile);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("moved it to " + profile.string() + ".damaged-"), std::string::npos) << text;
  }
  {
    Child run(SV_SHADOWVORN_BIN,
              {"--scene", "StartScreen", "--seconds", "0.1", "--profile", dir.dir().string()});
    EXPECT_EQ(run.WaitExit(60), 1) << run.errors();
    EXPECT_NE(run.errors().find("cannot be opened; stopping rather than playing unsaved"), std::string::npos)
        << run.errors();
    EXPECT_TRUE(std::filesystem::is_directory(dir.dir())) << "the folder stays where it is";
  }
}

TEST(Runner, ThePlainSceneModeStillLoadsAndSteps) {
  Child run(SV_SHADOWVORN_BIN, {"--scene", "StartScreen", "--seconds", "0.5"});
  EXPECT_EQ(run.WaitExit(30), 0) << run.errors();
  EXPECT_NE(run.output().find("Loaded scene \"StartScreen\""), std::string::npos) << run.output();
}

}  // namespace
