// A mission in the shipped location "ShadowVORN" for the tool tests: the location's own set-up lays out the
// shipped tool templates (view ids 15..22 in template order), and the test holds the ghost still where it
// wants it, hands tools to players and reads every member's copy.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ghost/HouseMission.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSystem.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/IGhostState.h"
#include "game/player/Inventory.h"
#include "game/tools/Consumables.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Note.h"
#include "game/tools/PhotoCamera.h"
#include "game/tools/Radio.h"
#include "game/tools/Termometr.h"

namespace sv::game::test {

// The shipped templates in resource order, and so their view ids.
enum ToolId : int32_t {
  kEMF = 15,
  kIncense = 16,
  kNote = 17,
  kCamera = 18,
  kRadio = 19,
  kSedative = 20,
  kTermometr = 21,
  kUVLamp = 22
};

// A state that does nothing, so the ghost stays where a test put it.
class HoldStill : public IGhostState {
 public:
  float updatePeriod() override { return 1000; }
  void Start(Ghost&) override {}
  void Update(Ghost&) override {}
  void Stop(Ghost&) override {}
};

// Rooms of the shipped house: the study (14..20 by 8..16) is large enough for every distance the tools
// care about; the yard lies south of z = 0.
inline const Vector3 kStudy{15, 1, 9};
inline const Vector3 kYard{10, 1, -4};

inline std::shared_ptr<GhostProfile> KindWith(std::vector<EvidenceType> evidence) {
  auto kind = TestKind();
  for (EvidenceType e : evidence) kind->evidences.push_back(Slot(e, 100));
  return kind;
}

class ToolMission {
 public:
  ToolMission(std::shared_ptr<GhostProfile> kind, int members) : m(std::move(kind), {.members = members}) {
    received_.resize(static_cast<size_t>(size()));
    for (int i = 0; i < size(); ++i)
      app(i).Service<net::NetworkClient>().onRpcTraced.AddListener(
          [this, i](const net::NetworkClient::RpcTrace& c) {
            if (!c.sent && !c.dropped) received_[static_cast<size_t>(i)].push_back(std::string(c.name));
          });
    // The ghost's own walks would move it away from where the tests put it.
    if (Ghost* g = m.ghost(0)) g->SetState(std::make_shared<HoldStill>());
    if (m.presenter(0).hasAgent()) {
      m.presenter(0).agent().isStopped = true;
      m.presenter(0).agent().ResetPath();
    }
  }
  int size() const { return m.size(); }
  App& app(int i) { return m.app(i); }

  template <class T = ToolItem>
  T& tool(int i, int32_t viewId) {
    for (ToolItem* t : app(i).FindObjectsOfType<ToolItem>(true))
      if (t->viewId() == viewId)
        if (auto* typed = dynamic_cast<T*>(t)) return *typed;
    throw std::runtime_error("member " + std::to_string(i) + " has no tool " + std::to_string(viewId));
  }
  PlayerBehaviour& player(int viewer, int owner) { return m.player(viewer, owner); }
  Inventory& hand(int viewer, int owner) { return *player(viewer, owner).inventory; }

  // Member `who` takes the tool; every member sees it in that hand.
  void Hold(int who, int32_t viewId) {
    ASSERT_TRUE(hand(who, who).TryPickUp(&tool(who, viewId)));
    ASSERT_TRUE(m.StepUntil(
        [&] {
          for (int i = 0; i < size(); ++i)
            if (hand(i, who).currentTool() != &tool(i, viewId)) return false;
          return true;
        },
        120))
        << "the pick-up of " << viewId << " did not reach everyone";
  }
  void Drop(int who) {
    ASSERT_TRUE(hand(who, who).TryDrop());
    ASSERT_TRUE(m.StepUntil(
        [&] {
          for (int i = 0; i < size(); ++i)
            if (hand(i, who).hasTool()) return false;
          return true;
        },
        120));
  }
  // Lays a lying tool at `p` on every member.
  void Place(int32_t viewId, Vector3 p) {
    for (int i = 0; i < size(); ++i) tool(i, viewId).transform().SetPosition(p);
  }
  // The master client moves the ghost's body; the others follow through its position sync.
  void PlaceGhost(Vector3 p) {
    m.presenter(0).SetPosition(p);
    ASSERT_TRUE(m.StepUntil(
        [&] {
          for (int i = 0; i < size(); ++i)
            if (Vector3::Distance(m.presenter(i).position(), p) > 0.01f) return false;
          return true;
        },
        120))
        << "the ghost's place did not reach everyone";
  }
  void MovePlayer(int i, Vector3 p) {
    m.MovePlayer(i, p);
    Settle();
  }
  // Waits until every member shows member i's avatar where member i put it.
  void Settle() {
    m.StepUntil(
        [&] {
          for (int o = 0; o < size(); ++o)
            for (int i = 1; i < size(); ++i)
              if (Vector3::Distance(player(i, o).transform().position(),
                                    player(o, o).transform().position()) > 0.01f)
                return false;
          return true;
        },
        120);
  }
  // The master client's copy of member i's player raises the phrase, as the phrase's remote calls end up
  // doing. A controller at rest can sink a hair below the floor, which the house's rooms (boxes from floor
  // level up) count as outside every room; the phrase is said from floor level so that the tests do not
  // hang on that.
  void Say(int i, Phrase phrase) {
    PlayerBehaviour& p = player(0, i);
    Vector3 at = p.transform().position();
    at.y = std::max(at.y, 0.0f);
    p.onPlayerSaidPhrase.Invoke(phrase, at);
  }

  HeadlessAudioBackend& audio(int i) { return *app(i).Service<AudioSystem>().headless(); }
  std::vector<PlayRecord> Plays(int i, const std::string& clip) { return audio(i).PlaysOf(clip); }
  int Count(int i, const std::string& text) {
    int n = 0;
    for (auto& e : app(i).log().Entries()) n += e.text.find(text) != std::string::npos;
    return n;
  }

  // Remote calls member i received since the mission began, by name.
  int Received(int i, const std::string& name) {
    int n = 0;
    for (auto& c : received_[static_cast<size_t>(i)]) n += c == name;
    return n;
  }

  HouseMission m;

 private:
  std::vector<std::vector<std::string>> received_;
};

}  // namespace sv::game::test
