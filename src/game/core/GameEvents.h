// What happens in a mission, as the code that does it tells the device's event bus (app.events()).
//
// Each event is raised once the thing has happened on this member, after every check passed: a refused
// or dropped call raises nothing. Listeners run at once, inside the raise, so an event names the objects
// it is about by reference: they are valid during the call only, and a listener that acts later keeps a
// Ref (or copies the values) instead. Values such as `from` are the state just before the change, so a
// listener that reports changes needs no copy of its own of what it last saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/core/GhostStateKind.h"

namespace sv {
class GameObject;
}

namespace sv::game {

class EMFReader;
class ItemCart;
class MultiplayerHub;
class Ghost;
class Incense;
class Note;
class PhotoCamera;
class PlayerBehaviour;
class Radio;
class Sedative;
class Termometr;
class WeightedItem;
class Window;

// ---- tools ----

// The reader's level (0 off, 1 to 4 on; 4 is the evidence).
struct EmfLevelChanged {
  EMFReader& reader;
  int32_t from, to;
};
struct EmfBrokenChanged {
  EMFReader& reader;
  bool broken;
};
// What the thermometer's panel shows changed: a new reading, or the panel switched on or off (empty while
// it is off).
struct ThermometerShown {
  Termometr& thermometer;
  const std::string& from;
  const std::string& shown;
};
// The radio played the ghost's reply.
struct RadioReplied {
  Radio& radio;
  int32_t replyId;
  int32_t replies;  // played so far on this radio, this one included
};
// The note's shown sign changed (-1: none shown).
struct SignShown {
  Note& note;
  int32_t from, sign;
};
// A photo was added to the camera's own list (its index is count - 1).
struct PhotoTaken {
  PhotoCamera& camera;
  size_t count;
};
struct IncenseSmoked {
  Incense& incense;
  bool smoking;
};
// A dose was given; on the master client the ghost's fear before and after are on the sedative.
struct SedativeUsed {
  Sedative& sedative;
  int32_t usesLeft;
};

// ---- the team hub ----

// What the team hub shows of the team changed: its code, or the members' avatars and names.
struct HubChanged {
  MultiplayerHub& hub;
};

// ---- loot ----

// A knock (or the holder's report of one) cost the piece some of its price.
struct LootDamaged {
  WeightedItem& item;
  float from, to;
};
// What the cart counts changed: its pieces, its value or whether the target is reached.
struct CartChanged {
  ItemCart& cart;
};
// The cart's load was sold (once per mission): the mission is won.
struct CartSold {
  ItemCart& cart;
};

// ---- the ghost and the players ----

// On the member that runs the ghost: its state machine switched, took over or stopped running here.
struct GhostStateChanged {
  Ghost& ghost;
  GhostStateKind from, to;
};
// On every member, as each applies the set-up call: the ghost's look and start room.
struct GhostSetUp {
  int32_t skinId;
  int32_t roomId;
};
// On every member, as the hunt's conditions (front door locked, lights blocked) go on or off.
struct HuntStarted {};
struct HuntEnded {};
// On every member: the ghost caught this player (once per death; a tutorial revive makes another possible).
struct PlayerDied {
  PlayerBehaviour& player;
};
// On every member: a photo caught the ghost (two photographers in one moment make two), and the first of
// them ended it (GhostDied, once per mission).
struct GhostCaught {};
struct GhostDied {};
// On every member: the mission's end began.
struct MissionEnded {};

// ---- the mission's set-up and windows ----

// On every member: the set-up laid a tool or a piece of loot out, from the template at that path (the
// object stands where it was put and has not fallen yet).
struct ItemPlaced {
  GameObject& item;
  bool loot;
  const std::string& templatePath;
};
// On every member: the set-up's last call, the loot laid down; the mission is ready to play.
struct SetUpFinished {};
// The windows manager made a window from the template "Windows/" + name (a WindowType's name for the
// game's own kinds); raised as it joins the open windows, before its Show.
struct WindowOpened {
  Window& window;
  std::string_view name;
};
// A window went off the screen: closed, removed with its scene, or hidden.
struct WindowClosed {
  Window& window;
};

}  // namespace sv::game
