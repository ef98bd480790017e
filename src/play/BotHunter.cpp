#include "play/BotHunter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/App.h"
#include "game/core/GhostProfile.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/interactables/Door.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"
#include "game/journal/CameraConfig.h"
#include "game/journal/Dashboard.h"
#include "game/journal/Gallery.h"
#include "game/journal/MissionResults.h"
#include "game/journal/TasksManager.h"
#include "game/loot/CartSellButton.h"
#include "game/loot/ItemCart.h"
#include "game/loot/WeightedItem.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Note.h"
#include "game/tools/PhotoCamera.h"
#include "game/tools/Radio.h"
#include "game/tools/Termometr.h"
#include "game/tools/ToolItem.h"

namespace sv::play {

using namespace game;  // the bot reads the whole game

namespace {

// What a hunter can make out of its readings.
constexpr int kEmfNear = 2;             // an EMF level from which the ghost is close by
constexpr float kCold = 10;             // degrees below which the ghost stands close to the thermometer
constexpr float kSeeAcrossRoom = 6;     // metres within which a note's drawing or a hand print is seen
constexpr float kPhotoReach = 6.5f;     // metres within which a photo catches the ghost (the lens's is 7)
constexpr float kSeeGhost = 14;         // metres within which a bot notices the ghost showing itself
constexpr float kTruckStandZ = -11.6f;  // where a hunter stands at the truck's open back
// Within reach of the truck's panel: beside the shut truck at the start, in front of its open door at
// the end (the door slides across the first spot).
const Vector3 kPanelStandStart{10.0f, 0, -10.4f};
const Vector3 kPanelStand{9.4f, 0, -9.0f};
constexpr double kGiveUpAfter = 600;  // seconds of play before an unsolved team drives away
constexpr double kSellAfter = 570;    // seconds of play before the cart is sold while the case is open
constexpr double kGuessAfter = 150;   // seconds of play after which one piece of evidence is enough

const char* const kSeatTools[] = {"EMFReader", "Termometr", "Note", "UVLamp"};

// A bot's figures are whole hundredths (centimetres, hundredths of a second), as it has always written
// them, so that its choices do not hang on a float's last bits.
double Hundredths(double v) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%.2f", v);
  double out = 0;
  std::from_chars(buf, buf + n, out);
  return out;
}

Action Pause(double seconds) {
  return Wait{seconds};
}

Action Point(Vector3 p) {
  return Walk{"", Vector3(static_cast<float>(Hundredths(p.x)), 0, static_cast<float>(Hundredths(p.z)))};
}

float Flat(Vector3 a, Vector3 b) {
  return Vector3(a.x - b.x, 0, a.z - b.z).Magnitude();
}

bool Hunting(App& app) {
  for (Door* d : app.FindObjectsOfType<Door>())
    if (d->isMain) return d->locked;
  return false;
}

LeaveGame* Truck(App& app) {
  return app.FindObjectOfType<LeaveGame>(true);
}

}  // namespace

BotHunter::BotHunter(const std::string& teamName, int32_t actor, int seat, std::shared_ptr<BotTeamTalk> talk)
    : talk_(std::move(talk)), seat_(seat % 4) {
  random_.Seed((static_cast<uint64_t>(StableHash(teamName)) << 8) ^ static_cast<uint64_t>(actor));
  tool_ = kSeatTools[seat_];
  talk_->seats.insert(seat_);
}

int BotHunter::Rank() const {
  return static_cast<int>(std::distance(talk_->seats.begin(), talk_->seats.find(seat_)));
}

void BotHunter::ChooseLoneTool(App& app, PlayerBehaviour& me) {
  auto free = [&](const std::string& name) {
    GameObject* o = app.FindObject(name, true);
    ToolItem* t = o ? o->GetComponent<ToolItem>() : nullptr;
    return t && (!t->holder() || t->holder() == &me);
  };
  for (const char* reader : {"EMFReader", "Termometr"})
    if (free(reader)) {
      tool_ = reader;
      return;
    }
  if (!free(tool_)) tool_ = kSeatTools[seat_];
}

std::string BotHunter::HeldName(PlayerBehaviour& me) const {
  ToolItem* t = me.inventory ? me.inventory->currentTool() : nullptr;
  return t ? t->gameObject().name() : "";
}

bool BotHunter::KeepsJournal() const {
  for (int s : talk_->seats)
    if (s < seat_ && !talk_->deadSeats.count(s)) return false;
  return true;
}

Action BotHunter::RoomPoint(App& app, const std::string& room) {
  for (Room* r : app.FindObjectsOfType<Room>())
    if (r->gameObject().name() == room) {
      std::vector<GameObject*> points;
      for (auto& p : r->navigationPoints)
        if (p) points.push_back(p.Get());
      Vector3 at = points.empty()
                       ? r->transform().position() + r->bounds.center
                       : points[static_cast<size_t>(random_.RangeInt(0, static_cast<int>(points.size()) - 1))]
                             ->transform()
                             .position();
      return Point(at);
    }
  return Pause(1);
}

void BotHunter::Perceive(App& app, PlayerBehaviour& me, double time) {
  Vector3 here = me.transform().position();
  Room* room = RoomManager::GetRoom(app, here);
  std::string roomName = room ? room->gameObject().name() : "";
  if (roomName != room_) {
    room_ = roomName;
    roomSince_ = time;
  }
  // A reading counts once the hunter has stood in the room long enough for it to be the room's.
  bool settled = !roomName.empty() && time - roomSince_ >= 1.2;
  ToolItem* held = me.inventory ? me.inventory->currentTool() : nullptr;
  auto score = [&](int s) {
    if (!settled) return;
    int& best = talk_->roomScore[roomName];
    best = std::max(best, s);
  };
  if (auto* emf = ItemAs<EMFReader>(held); emf && emf->isUsed && settled) {
    talk_->searched.insert(roomName);
    if (emf->EMFLevel >= kEmfNear) score(emf->EMFLevel - 1);  // 2 reaches through a wall; 3 does not
    if (emf->EMFLevel == 4) {
      score(3);
      talk_->evidence.insert(EvidenceType::EMFReader);
    }
  }
  if (auto* thermo = ItemAs<Termometr>(held);
      thermo && thermo->isUsed && settled && !std::isnan(thermo->reading())) {
    talk_->searched.insert(roomName);
    if (thermo->reading() < kCold) score(2);
    if (thermo->reading() < 0) {
      score(3);
      talk_->evidence.insert(EvidenceType::TempBelowZero);
    }
  }
  // What lies around in the same room: readings on tools left there, a drawing, a reply heard.
  for (ToolItem* t : app.FindObjectsOfType<ToolItem>()) {
    if (Flat(t->transform().position(), here) > kSeeAcrossRoom) continue;
    if (auto* emf = ItemAs<EMFReader>(t); emf && emf->EMFLevel == 4)
      talk_->evidence.insert(EvidenceType::EMFReader);
    if (auto* note = ItemAs<Note>(t); note && note->shownSign() >= 0) {
      talk_->evidence.insert(EvidenceType::Sign);
      score(4);
    }
    // A thermometer left on shows its reading to whoever stands by it.
    if (auto* thermo = ItemAs<Termometr>(t); thermo && thermo != held && thermo->isUsed &&
                                             !std::isnan(thermo->reading()) && thermo->reading() < 0) {
      talk_->evidence.insert(EvidenceType::TempBelowZero);
      score(3);
    }
    if (auto* radio = ItemAs<Radio>(t); radio && radio->repliesPlayed() > 0) {
      talk_->evidence.insert(EvidenceType::Radio);
      score(4);
    }
  }
  if (auto* lamp = ItemAs<UVLamp>(held); lamp && lamp->isUsed)
    if (GameObject* clue = app.FindObject("UVClue");
        clue && Flat(clue->transform().position(), here) <= kSeeAcrossRoom)
      talk_->evidence.insert(EvidenceType::HandPrints);
  if (auto* sync = app.FindObjectOfType<GhostSync>(true); sync && sync->isDead()) talk_->ghostDead = true;
  // The room settles once every room has been walked with a reader, or at once on a strong reading; the
  // best score wins, and a later, stronger one moves the team.
  size_t rooms = app.FindObjectsOfType<Room>().size();
  std::string best;
  int bestScore = 0;
  for (auto& [name, s] : talk_->roomScore)
    if (s > bestScore) {
      bestScore = s;
      best = name;
    }
  if (bestScore >= 3 || (talk_->searched.size() >= rooms && bestScore > 0)) talk_->ghostRoom = best;
  if (talk_->searched.size() >= rooms && bestScore == 0) talk_->searched.clear();  // nothing: walk again
}

void BotHunter::Watch(App& app, double time) {
  for (PlayerBehaviour* p : app.FindObjectsOfType<PlayerBehaviour>(true))
    if (p->isLocal() && !p->isDead) Perceive(app, *p, time);
}

std::vector<Action> BotHunter::TakeFromTruck(App& app, const std::string& tool) {
  GameObject* t = app.FindObject(tool, true);
  if (!t) return {Pause(1)};
  Vector3 p = t->transform().position();
  task_ = "take " + tool;
  // A tool left in the house (a fallen hunter's camera) is taken where it lies.
  if (std::abs(p.z - kTruckStandZ) > 2.5f) return {Point(p), Take{tool}, Pause(0.6)};
  // Hunters queue at the truck: each stands at its own spot along the back.
  return {Point({p.x, 0, kTruckStandZ}), Look{tool}, Key{KeyCode::F}, Pause(0.6)};
}

std::vector<Action> BotHunter::JournalUpdate(App& app) {
  auto* dash = app.FindObjectOfType<Dashboard>();
  if (!dash) {
    bool news = false;
    for (EvidenceType e : talk_->evidence) news = news || !marked_.count(e);
    bool guess = talk_->kind.empty() && !talk_->evidence.empty() && now_ >= kGuessAfter;
    if (!news && !guess) return {};
    return {OpenJournal{}, Pause(0.3)};
  }
  std::vector<Action> lines;
  for (EvidenceType e : talk_->evidence)
    if (marked_.insert(e).second) lines.push_back(MarkEvidence{e});
  if (!lines.empty()) {
    lines.push_back(Pause(0.3));
    return lines;  // read the kinds left once the marks are in
  }
  if (talk_->kind.empty()) {
    std::vector<std::string> left;
    if (TasksManager* tasks = dash->tasksManager.Get())
      for (int pass = 0; pass < 2 && left.empty(); ++pass) {
        for (GhostSlot* g : tasks->ghostSlots)
          if (!g->blocked() && !talk_->ruledOut.count(g->ghostName())) left.push_back(g->ghostName());
        if (left.empty()) talk_->ruledOut.clear();  // every kind left was struck: a photo missed instead
      }
    bool sure = left.size() == 1 || (!left.empty() && talk_->evidence.size() >= 3);
    bool guess = !left.empty() && !talk_->evidence.empty() && now_ >= kGuessAfter;
    if (sure || guess) {
      std::string kind = left[static_cast<size_t>(random_.RangeInt(0, static_cast<int>(left.size()) - 1))];
      // The journal's page of the kind gives the camera's tuning.
      if (auto* sync = app.FindObjectOfType<GhostSync>(true))
        for (auto& p : sync->availableGhostProfiles)
          if (p && p->name == kind) {
            talk_->kind = kind;
            talk_->amplitude = p->amplitude;
            talk_->frequency = p->frequency;
          }
    }
  }
  if (!talk_->kind.empty() && chosen_ != talk_->kind) {
    chosen_ = talk_->kind;
    lines.push_back(ChooseKind{chosen_});
  }
  lines.push_back(CloseJournal{});
  return lines;
}

std::vector<Action> BotHunter::Hide(App& app, PlayerBehaviour& me) {
  task_ = "hide";
  Vector3 here = me.transform().position();
  // The house's hiding places: the bedroom's wardrobe (two, each behind its own door) and the study's
  // closet. Whoever has none runs to the room farthest from the haunted one.
  struct Spot {
    Vector3 front, inside;
    const char* door;
  };
  static const Spot kSpots[] = {{{0, 0, 0}, {0, 0, 0}, ""},
                                {{2.5f, 0, 14.3f}, {2.5f, 0, 15.45f}, "WardrobeDoorRight"},
                                {{1.5f, 0, 14.3f}, {1.5f, 0, 15.45f}, "WardrobeDoorLeft"},
                                {{19.35f, 0, 14.3f}, {19.35f, 0, 15.45f}, "ClosetDoor"}};
  if (seat_ > 0) {
    // Decided afresh each time from where the hunter stands and the door as it sees it: a one-shot plan
    // counted as done was lost whenever a step round an obstacle replaced it, leaving the hunter waiting
    // in the open for the whole hunt.
    const Spot& s = kSpots[seat_];
    Door* door = nullptr;
    for (Door* d : app.FindObjectsOfType<Door>())
      if (d->gameObject().name() == s.door) door = d;
    Action look = Look{s.door};
    if (Flat(here, s.inside) < 0.5f) {
      if (door && door->isOpened) return {look, Key{KeyCode::F}, Pause(0.5)};
      return {Pause(1)};
    }
    if (door && !door->isOpened) {
      if (Flat(here, s.front) > 0.6f) return {Point(s.front)};
      return {look, Key{KeyCode::F}, Pause(0.8)};
    }
    return {Point(s.front), Pause(0.3), Point(s.inside)};
  }
  // No shelter: the room farthest from the haunted one.
  if (hidden_) return {Pause(1)};
  Vector3 from = here;
  for (Room* r : app.FindObjectsOfType<Room>())
    if (r->gameObject().name() == talk_->ghostRoom) from = r->transform().position();
  std::string best;
  float far = -1;
  for (Room* r : app.FindObjectsOfType<Room>()) {
    float d = Flat(r->transform().position(), from) + random_.Range(0, 2);
    if (d > far) {
      far = d;
      best = r->gameObject().name();
    }
  }
  hidden_ = true;
  return {RoomPoint(app, best), Pause(2)};
}

std::vector<Action> BotHunter::LootRun(App& app, PlayerBehaviour& me) {
  ItemCart* cart = app.FindObjectOfType<ItemCart>(true);
  if (!cart) return {Pause(2)};
  Vector3 cartAt = cart->transform().position();
  ToolItem* held = me.inventory ? me.inventory->currentTool() : nullptr;
  // Selling ends the mission: while the case is open the cart waits for the case, and only a team about
  // to give up sells what it gathered.
  if (auto* button = app.FindObjectOfType<CartSellButton>();
      button && button->gameObject().activeInHierarchy() && now_ >= kSellAfter) {
    task_ = "sell";
    Vector3 b = button->transform().position();
    return {Point({b.x - 1.2f, 0, b.z}), Look{button->gameObject().name()}, Key{KeyCode::F}, Pause(1)};
  }
  if (auto* item = ItemAs<WeightedItem>(held)) {
    task_ = "carry " + item->objectName();
    return {Point({cartAt.x, 0, cartAt.z - 2.6f}), Toss{"ItemCart"}, Pause(1.5)};
  }
  if (held) return {Drop{}};
  WeightedItem* best = nullptr;
  float bestD = 1e9f;
  for (WeightedItem* w : app.FindObjectsOfType<WeightedItem>()) {
    if (cart->IsCounted(w) || w->isBeingHeld || !me.inventory->CanCarryWeight(w->_weight) ||
        !w->networkView || w->CurrentPrice() <= 0)
      continue;
    if (Flat(w->transform().position(), cartAt) < 2.5f) continue;  // lies by the cart: missed, leave it
    if (lootTries_[w->networkView->viewId] >= 2) continue;
    float d = Flat(w->transform().position(), me.transform().position()) + random_.Range(0, 3);
    if (d < bestD) {
      bestD = d;
      best = w;
    }
  }
  if (!best) return {Pause(3)};
  ++lootTries_[best->networkView->viewId];
  task_ = "fetch " + best->objectName();
  return {Point(best->transform().position()), Take{"Loot" + std::to_string(best->networkView->viewId)},
          Pause(0.5)};
}

std::vector<Action> BotHunter::Next(App& app, double time) {
  if (finished_) return {};
  PlayerBehaviour* me = nullptr;
  for (PlayerBehaviour* p : app.FindObjectsOfType<PlayerBehaviour>(true))
    if (p->isLocal()) me = p;
  // Windows come at the mission's end whatever the bot was doing.
  if (auto* g = app.FindObjectOfType<Gallery>()) {
    (void)g;
    phase_ = Phase::Windows;
    return {Pause(1), CloseWindow{JournalWindow::Gallery}};
  }
  if (app.FindObjectOfType<MissionResults>()) {
    phase_ = Phase::Windows;
    return {Pause(1), CloseWindow{JournalWindow::Results}, Pause(1)};
  }
  if (phase_ == Phase::Windows) {
    finished_ = true;
    return {};
  }
  if (!me) return {Pause(1)};
  if (me->isDead) {
    task_ = "dead";
    talk_->deadSeats.insert(seat_);
    return {Pause(2)};
  }
  Perceive(app, *me, time);
  now_ = time;
  // The journal first when it is open (a hunt does not close it).
  if (app.FindObjectOfType<Dashboard>() && KeepsJournal() && phase_ != Phase::Leave)
    return JournalUpdate(app);
  if (auto* config = app.FindObjectOfType<CameraConfig>()) {
    (void)config;
    if (talk_->kind.empty()) return {CloseWindow{JournalWindow::Camera}};
    tuned_ = true;
    tunedTo_ = talk_->kind;
    return {DialCamera{CameraWheel::Amplitude, Hundredths(static_cast<double>(talk_->amplitude))},
            DialCamera{CameraWheel::Frequency, Hundredths(static_cast<double>(talk_->frequency))},
            CloseWindow{JournalWindow::Camera}};
  }
  // A hunter that has not moved for a while is caught on something: a shut door ahead, another player.
  Vector3 here = me->transform().position();
  stillCount_ = Flat(here, lastPosition_) < 0.2f ? stillCount_ + 1 : 0;
  lastPosition_ = here;
  std::vector<Action> lines = Decide(app, *me, time);
  bool walking = std::any_of(lines.begin(), lines.end(),
                             [](const Action& a) { return std::holds_alternative<Walk>(a); });
  if (walking && stillCount_ >= 2) {
    stillCount_ = 0;
    float a = random_.Range(0, 6.2832f);
    float d = random_.Range(1.2f, 2.0f);
    return {Point(here + Vector3(std::cos(a) * d, 0, std::sin(a) * d)), Pause(0.5)};
  }
  return lines;
}

std::vector<Action> BotHunter::Decide(App& app, PlayerBehaviour& me, double time) {
  LeaveGame* truck = Truck(app);
  std::string held = HeldName(me);
  Vector3 here = me.transform().position();
  bool hunt = Hunting(app) && !talk_->ghostDead;
  if (!hunt) hidden_ = false;
  if (hunt) talk_->judgeAt = -1;
  if (!hunt && !talk_->photographed.empty() && talk_->judgeAt < 0) talk_->judgeAt = time + 5;
  if (!hunt && !talk_->photographed.empty() && time >= talk_->judgeAt) {
    // Photographed and still about a while after the hunt: the camera was tuned to the wrong kind. The
    // journal names another of the kinds left and the camera is tuned again. (The hunt ends the moment
    // a photo kills; the ghost's death reaches this member a little later.)
    talk_->judgeAt = -1;
    if (!talk_->ghostDead && talk_->kind == talk_->photographed) {
      talk_->ruledOut.insert(talk_->kind);
      talk_->kind.clear();
    }
    talk_->photographed.clear();
  }
  if (tunedTo_ != talk_->kind) tuned_ = false;

  if (talk_->ghostDead || time > kGiveUpAfter) phase_ = Phase::Leave;
  if (truck && truck->useCount >= 2) return {Pause(1)};  // driving off: the windows follow

  if (hunt && phase_ != Phase::Leave) {
    if (tuned_ && held == "PhotoCamera") {
      task_ = "photograph";
      auto* view = app.FindObjectOfType<GhostView>(true);
      GameObject* body = view ? &view->gameObject() : nullptr;
      if (view && view->visibility() && body) {
        float d = Vector3::Distance(body->transform().position(), here);
        if (d <= kPhotoReach) {
          talk_->photographed = talk_->kind;
          return {Look{"ghost"}, Press{"UseButton"}, Pause(0.4)};
        }
        if (d <= kSeeGhost) return {Look{"ghost"}, Pause(0.2)};
      }
      return {Pause(0.2)};
    }
    return Hide(app, me);
  }

  switch (phase_) {
    case Phase::Truck:
      if (truck && truck->useCount == 0) {
        if (Rank() != 0) {
          // Out of the way of the one at the panel: players standing between it and the panel would take
          // its crosshair.
          task_ = "wait for the truck";
          Vector3 aside{7.5f, 0, -12.5f + static_cast<float>(seat_) * 0.9f};
          if (Flat(here, aside) > 0.8f) return {Point(aside)};
          return {Pause(1)};
        }
        task_ = "open the truck";
        return {Point(kPanelStandStart), Look{truck->gameObject().name()}, Key{KeyCode::F}, Pause(3)};
      }
      phase_ = Phase::Equip;
      phaseSince_ = time;
      // A bot alone waits by its seat too: bots of other processes queue at the truck with it.
      return {Pause(Hundredths(static_cast<double>(static_cast<float>(seat_) * 3.0f)))};
    case Phase::Equip:
      if (Alone()) ChooseLoneTool(app, me);
      if (held == tool_) {
        phase_ = tool_ == "EMFReader" || tool_ == "Termometr" ? Phase::Search : Phase::Work;
        phaseSince_ = time;
        return {};
      }
      if (++tries_ > 4) {
        phase_ = Phase::Loot;
        return {};
      }
      return TakeFromTruck(app, tool_);
    case Phase::Search: {
      if (!talk_->ghostRoom.empty()) {
        phase_ = Phase::Work;
        phaseSince_ = time;
        return {};
      }
      ToolItem* t = me.inventory ? me.inventory->currentTool() : nullptr;
      if (t && !t->isUsed) return {Use{}};
      if (roomsToSearch_.empty()) {
        roomVisits_.clear();  // a walk round the whole house found nothing: every room is worth another
        for (Room* r : app.FindObjectsOfType<Room>()) roomsToSearch_.push_back(r->gameObject().name());
        for (size_t i = roomsToSearch_.size(); i > 1; --i)
          std::swap(roomsToSearch_[i - 1],
                    roomsToSearch_[static_cast<size_t>(random_.RangeInt(0, static_cast<int>(i) - 1))]);
      }
      std::string room = roomsToSearch_.back();
      if (talk_->searched.count(room) || ++roomVisits_[room] > 3) {
        roomsToSearch_.pop_back();
        return {};
      }
      task_ = "search " + room;
      return {RoomPoint(app, room), Pause(2)};
    }
    case Phase::Work: {
      if (talk_->ghostRoom.empty()) {
        // Nobody here searches for it: a bot alone without a reader gathers loot meanwhile.
        if (Alone()) phase_ = Phase::Loot;
        return {Pause(1)};
      }
      Room* room = RoomManager::GetRoom(app, here);
      bool inGhostRoom = room && room->gameObject().name() == talk_->ghostRoom;
      ToolItem* t = me.inventory ? me.inventory->currentTool() : nullptr;
      double busy = time - phaseSince_;
      if (KeepsJournal()) {
        if (std::vector<Action> j = JournalUpdate(app); !j.empty()) return j;
        if (!talk_->kind.empty()) {
          if (held == "PhotoCamera") {
            // A camera taken before the kind was known, or tuned to a struck one: taken up again where it
            // falls, it asks for its tuning.
            if (!tuned_) return {Drop{}, Pause(0.5), Take{"PhotoCamera"}, Pause(0.6)};
            task_ = "provoke a hunt";
            if (!inGhostRoom) return {RoomPoint(app, talk_->ghostRoom)};
            return {Say{Phrase::AreYouAngry}, Pause(2)};
          }
          if (t) return {Drop{}};
          phase_ = Phase::Camera;
          tries_ = 0;
          return {};
        }
      }
      if (!inGhostRoom) {
        task_ = "go to " + talk_->ghostRoom;
        return {RoomPoint(app, talk_->ghostRoom)};
      }
      if (t && !t->isUsed && held != "Note") return {Use{}};
      if (seat_ == 1 && held == "Termometr" && busy < 10) return {RoomPoint(app, talk_->ghostRoom), Pause(2)};
      if (seat_ == 3 && held == "UVLamp" && busy < 60 && !talk_->evidence.count(EvidenceType::HandPrints))
        return {RoomPoint(app, talk_->ghostRoom), Pause(2)};
      if (t && held != "Radio" && seat_ != 0) {
        // Left in the room, on: the EMF reader and the note keep reading the ghost for everyone.
        task_ = "leave the " + held;
        return {Drop{}, Pause(0.5)};
      }
      if (seat_ == 0 && held == "EMFReader") return {Drop{}, Pause(0.5)};
      if (seat_ == 1 && held.empty() && !radioPlaced_ && tries_ < 8) {
        ++tries_;
        return TakeFromTruck(app, "Radio");
      }
      if (seat_ == 3 || (seat_ == 2 && busy > 90)) {
        phase_ = Phase::Loot;
        return {};
      }
      if (held == "Radio") {
        task_ = "leave the radio on";
        radioPlaced_ = true;
        return {Drop{}, Pause(0.5)};
      }
      task_ = "ask for a sign";
      ++phrases_;
      return {Say{Phrase::GiveMeASign}, Pause(Hundredths(static_cast<double>(random_.Range(2.5f, 4.0f))))};
    }
    case Phase::Camera: {
      if (held == "PhotoCamera") {
        phase_ = Phase::Work;
        return {};
      }
      if (!held.empty()) return {Drop{}};
      if (++tries_ > 6) {
        phase_ = Phase::Loot;
        return {};
      }
      return TakeFromTruck(app, "PhotoCamera");
    }
    case Phase::Loot:
      if (KeepsJournal() && !talk_->ghostRoom.empty()) {
        // A looter that inherits the journal keeps it between fetches and takes the camera once the kind
        // is named.
        if (std::vector<Action> j = JournalUpdate(app); !j.empty()) return j;
        if (seat_ == 0 || !talk_->kind.empty()) {
          phase_ = Phase::Work;
          return {};
        }
      }
      return LootRun(app, me);
    case Phase::Leave: {
      // The case closed, each hunter writes it up in its own journal: the kind's page lists its evidence.
      if (talk_->ghostDead && !talk_->kind.empty() && !journalFilled_) {
        journalFilled_ = true;
        task_ = "write up the case";
        std::vector<Action> lines{OpenJournal{}, Pause(0.3)};
        if (auto* sync = app.FindObjectOfType<GhostSync>(true))
          for (auto& p : sync->availableGhostProfiles)
            if (p && p->name == talk_->kind)
              for (auto& slot : p->evidences)
                if (slot.evidence && marked_.insert(slot.evidence->evidenceType()).second)
                  lines.push_back(MarkEvidence{slot.evidence->evidenceType()});
        if (chosen_ != talk_->kind) lines.push_back(ChooseKind{talk_->kind});
        chosen_ = talk_->kind;
        lines.push_back(Pause(0.3));
        lines.push_back(CloseJournal{});
        return lines;
      }
      task_ = "leave";
      if (!held.empty() && held != "PhotoCamera") return {Drop{}};
      // The living hunter with the lowest number drives; the others gather beside it.
      bool driver = true;
      for (PlayerBehaviour* p : app.FindObjectsOfType<PlayerBehaviour>(true))
        if (!p->isDead && p->ownerActor() < me.ownerActor()) driver = false;
      Vector3 stand =
          driver ? kPanelStand : kPanelStand + Vector3(0.8f + static_cast<float>(seat_) * 0.6f, 0, -1.5f);
      if (Flat(here, stand) > 1.0f) return {Point(stand)};
      if (!driver) return {Pause(1)};
      bool gathered = true;
      for (PlayerBehaviour* p : app.FindObjectsOfType<PlayerBehaviour>(true))
        if (!p->isDead && Flat(p->transform().position(), stand) > 6) gathered = false;
      if (truck && (gathered || time > kGiveUpAfter + 60) && truck->useCount == 1 && !truck->isLocked())
        return {Look{truck->gameObject().name()}, Key{KeyCode::F}, Pause(2)};
      return {Pause(1)};
    }
    case Phase::Windows:
    case Phase::Done:
      return {Pause(1)};
  }
  return {Pause(1)};
}

}  // namespace sv::play
