#include "play/BotCrew.h"

#include <algorithm>
#include <set>

#include "engine/ui/UI.h"
#include "game/composition/GameIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/core/BotHost.h"
#include "game/lobby/MultiplayerTeamsManager.h"
#include "game/lobby/NetworkInitializer.h"
#include "game/lobby/RelayAddress.h"
#include "game/persistence/SaveManager.h"
#include "net/NetworkClient.h"
#include "play/BotLines.h"
#include "play/LobbyControls.h"

namespace sv::play {

namespace {
constexpr const char* kLog = "BotCrew: ";
}

BotCrew::BotCrew(App& leader, CrewOptions options) : leader_(leader), options_(std::move(options)) {
  player_.run.playTime = [this](const Member& m) {
    for (auto& b : bots_)
      if (b->member.get() == &m) return Clock(m) - b->playStart;
    return 0.0;
  };
  player_.run.reports = options_.reports;
  auto& host = leader_.Service<game::BotHost>();
  host.add = [this](const std::string& code, int count) { return Add(code, count); };
  host.arriving = [this] { return arriving(); };
}

BotCrew::~BotCrew() {
  if (following_) leader_.RemovePhaseHook(FramePhase::Render, frameHook_);
  if (auto* host = leader_.FindService<game::BotHost>()) {
    host->add = nullptr;
    host->arriving = nullptr;
  }
  for (auto& b : bots_) b->member->client->Disconnect();
}

double BotCrew::Clock(const Member& m) {
  return m.app->time().realtimeSinceStartup;
}

void BotCrew::FollowFrames() {
  if (following_) return;
  following_ = true;
  frameHook_ = leader_.AddPhaseHook(FramePhase::Render, [this] { Step(); });
}

int BotCrew::arriving() const {
  int n = 0;
  for (auto& b : bots_)
    n += b->stage == Stage::Starting || b->stage == Stage::Teams || b->stage == Stage::Joining;
  return n;
}

std::vector<Member*> BotCrew::members() const {
  std::vector<Member*> out;
  for (auto& b : bots_) out.push_back(b->member.get());
  return out;
}

// The spot a new bot will fill: after the team's members and the bots on their way.
int BotCrew::NextSpot() const {
  int taken = static_cast<int>(leader_.Service<net::NetworkClient>().Members().size()) + arriving();
  return std::min(taken, net::kMaxMembers - 1);
}

int BotCrew::Add(const std::string& teamCode, int count) {
  auto& leaderClient = leader_.Service<net::NetworkClient>();
  const net::TeamInfo* team = leaderClient.CurrentTeam();
  if (!team || team->name != teamCode || leaderClient.IsOffline()) {
    leader_.log().Warning(std::string(kLog) + "bots join only the team this device stands in online (" +
                          teamCode + " is not it)");
    return 0;
  }
  int room = net::kMaxMembers - static_cast<int>(leaderClient.Members().size()) - arriving();
  int started = 0;
  for (; started < std::min(count, room); ++started) {
    MemberSetup setup = options_.device;
    setup.index = NextSpot();
    // The leader's level of play, where it has a record.
    if (game::SaveManager save(leader_); save.playerDataExists())
      setup.difficulty = save.GetPlayerData().difficulty;
    auto bot = std::make_unique<Bot>();
    bot->member = MakeMember(setup);
    bot->code = teamCode;
    Member& m = *bot->member;
    // A skin nobody in the team wears yet, where one is left.
    std::set<int32_t> worn;
    for (const net::Member& other : leaderClient.Members())
      worn.insert(other.GetInt(game::SaveManager::skinKey, 0));
    for (auto& b : bots_) worn.insert(game::SaveManager(*b->member->app).GetPlayerData().skinID);
    for (int32_t skin : kMemberSkins)
      if (!worn.count(skin)) {
        DressMember(m, skin);
        break;
      }
    // Bots take the first seats among themselves, so that the crew carries the EMF reader in and keeps
    // the journal whoever else is in the team.
    m.lines = std::make_unique<BotLines>(static_cast<int>(bots_.size()));
    // The same service as the leader's: its carrier, and for the relay the address the leader used.
    const net::ConnectSettings& from = leaderClient.settings();
    net::ConnectSettings& to = m.client->settings();
    to.carrier = from.carrier;
    to.hub = from.hub;
    to.timeoutSeconds = from.timeoutSeconds;
    to.peerTimeoutMs = from.peerTimeoutMs;
    m.app->Service<game::RelayAddressOverride>().address = game::RelayAddress::Current(leader_);
    if (options_.made) options_.made(m);
    game::GameIniter::InitGame(*m.app);
    bot->since = Clock(m);
    bots_.push_back(std::move(bot));
  }
  return started;
}

void BotCrew::Enter(Bot& bot, Stage stage) {
  bot.stage = stage;
  bot.since = Clock(*bot.member);
}

void BotCrew::Leave(Bot& bot, const std::string& why) {
  Member& m = *bot.member;
  if (options_.left) options_.left(m, why);
  leader_.log().Info(std::string(kLog) + MemberNickName(m.index) + " leaves: " + why);
  m.client->Disconnect();
  bot.stage = Stage::Gone;
}

void BotCrew::Step() {
  // The leader out of the bots' team for longer than a rejoin takes: it left, or its game is over.
  const net::TeamInfo* team = leader_.Service<net::NetworkClient>().CurrentTeam();
  double now = leader_.time().realtimeSinceStartup;
  bool leaderIn = false;
  for (auto& b : bots_) leaderIn = leaderIn || (team && team->name == b->code);
  if (leaderIn || bots_.empty())
    leaderGoneSince_ = -1;
  else if (leaderGoneSince_ < 0)
    leaderGoneSince_ = now;
  bool leaderGone = leaderGoneSince_ >= 0 && now - leaderGoneSince_ > options_.leaderGoneSeconds;

  for (auto& b : bots_) {
    if (leaderGone) Leave(*b, "the leader left the team");
    if (b->stage == Stage::Gone) continue;
    Member& m = *b->member;
    if (b->stage == Stage::Playing) player_.Act(m);
    m.app->Step(leader_.time().fixedStep);
    if (options_.stepped) options_.stepped(m);
    if (b->stage == Stage::Playing) player_.Watch(m);
    Advance(*b);
  }
  std::erase_if(bots_, [](const std::unique_ptr<Bot>& b) { return b->stage == Stage::Gone; });
}

void BotCrew::Advance(Bot& bot) {
  Member& m = *bot.member;
  App& app = *m.app;
  double in = Clock(m) - bot.since;
  switch (bot.stage) {
    case Stage::Starting: {
      auto* start = app.FindObjectOfType<game::StartScreenIniter>();
      if (start && start->initialized()) {
        if (std::string why = TapButton(app, "MultiplayerButton", "Multiplayer button"); !why.empty())
          return Leave(bot, why);
        return Enter(bot, Stage::Teams);
      }
      if (in > game::StartScreenIniter::loadingPanelSeconds + 10)
        return Leave(bot, "the start screen did not come up");
      return;
    }
    case Stage::Teams:
      if (InTeamsWindow(app)) {
        LobbyPlan plan;
        plan.way = LobbyPlan::Way::Join;
        plan.code = bot.code;
        if (std::string why = EnterTeam(app, plan); !why.empty()) return Leave(bot, why);
        return Enter(bot, Stage::Joining);
      }
      if (in > game::NetworkInitializer::connectDelay + game::NetworkInitializer::timeOut + 2)
        return Leave(bot, "no connection to the networking service");
      return;
    case Stage::Joining:
      if (InTeamHub(app) && m.client->InTeam()) {
        if (options_.joined) options_.joined(m, bot.code);
        return Enter(bot, Stage::Hub);
      }
      if (auto* teams = app.FindObjectOfType<game::MultiplayerTeamsManager>())
        if (Text* said = teams->messageText.Get(); said && !said->text.empty())
          return Leave(bot, "the team refused it: " + said->text);
      if (in > options_.joinSeconds) return Leave(bot, "it could not join team " + bot.code);
      return;
    case Stage::Hub:
      if (!m.client->InTeam()) return Leave(bot, "the team is over");
      // The leader started: the location is loading (every member's hub goes with the scene).
      if (!InTeamHub(app)) {
        m.setupDone = false;
        m.agreement.clear();
        return Enter(bot, Stage::Loading);
      }
      return;
    case Stage::Loading: {
      if (!m.client->InTeam()) return Leave(bot, "the team is over");
      if (InTeamHub(app)) return Enter(bot, Stage::Hub);  // the location did not load
      // Its own view of the set-up: a bot that loaded after the set-up's last call went (the leader is
      // stepped first) only catches up from the shared state.
      if (!SetUpOver(m)) return;
      // The first of the crew to reach a mission opens its notes; the others share them.
      bool anyPlaying = false;
      for (auto& b : bots_) anyPlaying = anyPlaying || b->stage == Stage::Playing;
      if (!anyPlaying) player_.run.talk = std::make_shared<BotTeamTalk>();
      player_.run.teamName = bot.code;
      m.Restart();
      bot.playStart = Clock(m);
      return Enter(bot, Stage::Playing);
    }
    case Stage::Playing:
      if (!m.client->InTeam()) return Leave(bot, "the team is over");
      if (InTeamHub(app)) return Enter(bot, Stage::Hub);
      return;
    case Stage::Gone:
      return;
  }
}

}  // namespace sv::play
