#include <gtest/gtest.h>

#include "game/ghost/Haven.h"
#include "game/interactables/HouseFixture.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"

namespace sv::game::test {
namespace {

class RoomsTest : public HouseTest {
 protected:
  Room& MakeRoom(const std::string& name, int32_t id, Vector3 position, RoomBox main,
                 std::vector<RoomBox> extra = {}) {
    GameObject& o = app.CreateObject(name);
    o.transform().SetPosition(position);
    Room& r = o.AddComponent<Room>();
    r._id = id;
    r.bounds = main;
    r.additionalBounds = std::move(extra);
    return r;
  }
  RoomManager& Manager() { return app.CreateObject("RoomManager").AddComponent<RoomManager>(); }
  static std::string NameOf(const Room* r) { return r ? r->gameObject().name() : "none"; }
};

// An L-shaped hall (a main box and two further boxes), a kitchen beside it whose box overlaps the hall's
// second additional box, and a bedroom that is not placed at the origin.
TEST_F(RoomsTest, LookupsOverATableOfPoints) {
  MakeRoom("Hall", 1, {0, 0, 0}, {{0, 1.5f, 0}, {4, 3, 4}},
           {{{4, 1.5f, 0}, {4, 3, 2}}, {{8, 1.5f, 0}, {4, 3, 2}}});
  MakeRoom("Kitchen", 2, {10, 0, 0}, {{0, 1.5f, 0}, {4, 3, 4}});
  MakeRoom("Bedroom", 3, {0, 0, 10}, {{0, 1.5f, 0}, {4, 3, 4}});
  RoomManager& rooms = Manager();

  struct Case {
    Vector3 point;
    const char* room;
  } cases[] = {
      {{0, 1, 0}, "Hall"},       // main box
      {{4, 1, 0.5f}, "Hall"},    // first additional box
      {{7, 1, -0.5f}, "Hall"},   // second additional box
      {{8.5f, 1, 0}, "Hall"},    // where the hall's second box overlaps the kitchen: listed first wins
      {{11, 1, 1}, "Kitchen"},   // the kitchen's own part
      {{1, 1, 11}, "Bedroom"},   // boxes are relative to the room's position
      {{1, 1, 1.5f}, "Hall"},    // inside the main box only
      {{4, 1, 1.5f}, "none"},    // beside the narrow additional box
      {{0, 3.5f, 0}, "none"},    // above the house
      {{-2, 1.5f, -2}, "Hall"},  // a corner counts as inside
      {{30, 1, 30}, "none"},     // far outside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameOf(RoomManager::GetRoom(c.point)), c.room) << c.point;
    EXPECT_EQ(rooms.IsInHouse(c.point), std::string(c.room) != "none") << c.point;
  }
  EXPECT_TRUE(rooms.IsInOneRoom({0, 1, 0}, {7, 1, 0}));       // two boxes of one room
  EXPECT_FALSE(rooms.IsInOneRoom({0, 1, 0}, {11, 1, 1}));     // two rooms
  EXPECT_FALSE(rooms.IsInOneRoom({30, 1, 30}, {40, 1, 40}));  // both outside: not "one room"
  EXPECT_FALSE(rooms.IsInOneRoom({30, 1, 30}, {0, 1, 0}));
  EXPECT_EQ(NameOf(RoomManager::FindRoomById(app, 3)), "Bedroom");
  EXPECT_EQ(RoomManager::FindRoomById(app, 99), nullptr);
}

TEST_F(RoomsTest, AMovedRoomCarriesItsBoxesButTurningItDoesNot) {
  Room& study = MakeRoom("Study", 1, {0, 0, 0}, {{3, 1, 0}, {2, 2, 2}});
  EXPECT_EQ(RoomManager::GetRoom({3, 1, 0}), &study);
  study.transform().SetPosition({0, 0, 20});
  EXPECT_EQ(RoomManager::GetRoom({3, 1, 0}), nullptr);
  EXPECT_EQ(RoomManager::GetRoom({3, 1, 20}), &study);
  study.transform().SetRotation(Quaternion::Euler(0, 90, 0));
  study.transform().SetLocalScale({3, 3, 3});
  EXPECT_EQ(RoomManager::GetRoom({3, 1, 20}), &study);
  EXPECT_EQ(RoomManager::GetRoom({0, 1, 17}), nullptr);  // where a turned box would lie
}

TEST_F(RoomsTest, RoomsThatComeAndGoAreSeenByTheNextQuery) {
  Room& a = MakeRoom("A", 1, {0, 0, 0}, {{0, 0, 0}, {2, 2, 2}});
  EXPECT_EQ(RoomManager::GetRoom({0, 0, 0}), &a);
  a.gameObject().SetActive(false);
  EXPECT_EQ(RoomManager::GetRoom({0, 0, 0}), nullptr);
  a.gameObject().SetActive(true);
  Room& b = MakeRoom("B", 2, {0, 0, 0}, {{0, 0, 0}, {2, 2, 2}});
  EXPECT_EQ(RoomManager::GetRoom({0, 0, 0}), &a);  // enumeration order, not the order of arrival
  app.Destroy(a.gameObject());
  EXPECT_EQ(RoomManager::GetRoom({0, 0, 0}), &b);
}

class HavensTest : public RoomsTest {
 protected:
  Haven& MakeHaven(const std::string& name, Vector3 position, std::vector<Door*> doors) {
    GameObject& o = app.CreateObject(name);
    o.transform().SetPosition(position);
    Haven& h = o.AddComponent<Haven>();
    h.bounds = {{0, 1, 0}, {1, 2, 1}};
    for (Door* d : doors) h.doors.emplace_back(d);
    return h;
  }
};

TEST_F(HavensTest, ShelterRuleOverATableOfHavensAndDoors) {
  Door& left = MakeDoor("WardrobeLeft", 1);
  Door& right = MakeDoor("WardrobeRight", 2);
  Door& closet = MakeDoor("ClosetDoor", 3);
  MakeHaven("Wardrobe", {0, 0, 0}, {&left, &right});
  MakeHaven("Closet", {5, 0, 0}, {&closet});
  MakeHaven("Nook", {10, 0, 0}, {});

  struct Case {
    Vector3 player;
    bool leftOpen, rightOpen, closetOpen;
    bool inHaven, sheltered;
    const char* why;
  } cases[] = {
      {{0, 1, 0}, false, false, false, true, true, "wardrobe with both doors shut"},
      {{0, 1, 0}, true, false, false, true, false, "one of two doors open"},
      {{0, 1, 0}, false, true, false, true, false, "the other one open"},
      {{5, 1, 0}, true, true, false, true, true, "closet shut; the wardrobe's doors do not matter"},
      {{5, 1, 0}, false, false, true, true, false, "closet door open"},
      {{10, 1, 0}, true, true, true, true, true, "a haven without doors always shelters"},
      {{2.5f, 1, 0}, false, false, false, false, false, "outside every haven"},
  };
  for (const Case& c : cases) {
    left.isOpened = c.leftOpen;
    right.isOpened = c.rightOpen;
    closet.isOpened = c.closetOpen;
    EXPECT_EQ(Haven::IsInHaven(c.player), c.inHaven) << c.why;
    EXPECT_EQ(Haven::IsSheltered(c.player), c.sheltered) << c.why;
  }
  EXPECT_EQ(Haven::FindHaven({5, 0.5f, 0.4f})->gameObject().name(), "Closet");
  EXPECT_EQ(Haven::FindHaven({5, 0.5f, 0.6f}), nullptr);
}

}  // namespace
}  // namespace sv::game::test
