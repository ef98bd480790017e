// What a member's controls are asked to do, one small type a verb: the actions a script holds and a bot
// decides, each played through the controls a person uses (MemberPlayer in Member.h), and what came of
// each (its Outcome).
//
// An action names what it acts on as the player would point at it: an object of the location by its
// name ("EMFReader", "Loot104", "ghost"), a point on the floor, a button of the HUD, a window.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "engine/Input.h"
#include "engine/Math.h"
#include "game/core/EvidenceType.h"
#include "game/core/Phrase.h"

namespace sv::play {

// ---- in the world: the stick, the look, the F and Q keys ----

// Walks to an object (its solid parts' middle) or to a point, along the navigation mesh, opening the shut
// doors on the way. Ends in a Walked outcome.
struct Walk {
  std::string to;                // an object's name; empty when `point` is given
  std::optional<Vector3> point;  // a point of the location
};
// Turns the head to an object, so the crosshair rests on it.
struct Look {
  std::string at;
};
// Presses F (use what the crosshair rests on) or Q (throw what is held).
struct Key {
  KeyCode key = KeyCode::F;
};
// Looks at an object and presses F on it.
struct Take {
  std::string object;
};
// Turns level toward an object or a point and throws what is held, once the turn has reached the others.
struct Toss {
  std::string at;                // an object's name; empty when `point` is given
  std::optional<Vector3> point;  // a point of the location
};
// The held tool's use, through the HUD's use button.
struct Use {};
// Drops the held tool.
struct Drop {};

// ---- the HUD ----

// Presses a button of the HUD by its name.
struct Press {
  std::string button;
};
// Says a phrase with its HUD button; with `untilHunt`, again every two seconds until a hunt begins.
struct Say {
  game::Phrase phrase = game::Phrase::GiveMeASign;
  bool untilHunt = false;
};
// Says a WAV file into the microphone, the talk key held.
struct SayAudio {
  std::string file;
};
// Stands still for `seconds`, or until a hunt begins.
struct Wait {
  double seconds = 0;
  bool untilHunt = false;
};

// ---- the journal and its windows ----

struct OpenJournal {};
struct CloseJournal {};
// Marks an evidence on the journal's page, or (with `mark` false) unmarks it.
struct MarkEvidence {
  game::EvidenceType evidence = game::EvidenceType::None;
  bool mark = true;
};
// Marks a ghost kind by its name.
struct ChooseKind {
  std::string kind;
};
// Unmarks the kind marked.
struct ClearKind {};
enum class CameraWheel { Amplitude, Frequency };
// Drags a wheel of the open camera's tuning window to a value.
struct DialCamera {
  CameraWheel wheel = CameraWheel::Amplitude;
  double value = 0;
};
enum class JournalWindow { Camera, Gallery, Results };
// Closes the camera's tuning window, the gallery or the results with their close button.
struct CloseWindow {
  JournalWindow window = JournalWindow::Camera;
};

// ---- the tutorial ----

// Waits for a tutorial window ("Welcome", "Hide", "TakeThePicture", "TutorialRevive") and closes it.
struct CloseTutorialWindow {
  std::string window;
};
// Waits until the tutorial's script has reached a stage (0 to 19).
struct AwaitTutorialStage {
  int stage = 0;
};
// Faces the ghost and takes a picture whenever it is near and in sight, until it dies.
struct PhotographGhost {};

// ---- the team hub, pictures ----

// The team hub's "Add bots" button.
struct AddBots {};
// Writes what the member's window would show to a PNG file.
struct Screenshot {
  std::string file;
};

using Action = std::variant<Walk, Look, Key, Take, Toss, Use, Drop, Press, Say, SayAudio, Wait, OpenJournal,
                            CloseJournal, MarkEvidence, ChooseKind, ClearKind, DialCamera, CloseWindow,
                            CloseTutorialWindow, AwaitTutorialStage, PhotographGhost, AddBots, Screenshot>;

// One action as a member's lines hold it: `line` is where it came from (a script's line, a bot's count).
struct Line {
  int line = 0;
  Action action;
};

// Whether the action may be played by a member that has no player of its own in the scene (outside a
// location, or dead and gone).
bool NeedsNoPlayer(const Action& action);

// ---- outcomes ----

// The action did what it was asked.
struct Done {};
// The action could not be done, and why ("no object \"Hall\" here now"). A phrase said until a hunt
// reports each refused press and goes on.
struct Failed {
  std::string why;
};
enum class WalkEnd { Arrived, Unreachable, Stuck, GaveUp };
// Where a walk ended.
struct Walked {
  WalkEnd end = WalkEnd::Arrived;
  Vector3 position;
  // Unreachable: the point of the mesh nearest the one asked for, where one was found.
  std::optional<Vector3> nearest;
};
// A screenshot was written.
struct Pictured {
  std::string file;
};
using Outcome = std::variant<Done, Failed, Walked, Pictured>;

// "arrived", "unreachable", "stuck", "gave up".
const char* ToString(WalkEnd end);

// A step a walk takes on its own, on the way: a shut door opened, an open door's leaf gone round.
struct DoorStep {
  enum class Kind { Open, GoRound } kind = Kind::Open;
  std::string door;  // the door's object name
};

}  // namespace sv::play
