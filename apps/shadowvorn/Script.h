// The headless runner's script: timed actions for the members of a team, read from a text file and
// checked whole before anything runs.
//
//   # TIME  WHO  ACTION  ARGUMENTS          ('#' starts a comment; blank lines are skipped)
//   0       all  walk    FrontDoor
//   4.5     0    look    EMFReader
//   5       0    key     F
//   12      1    say     GiveMeASign until hunt
//   13      1    say-audio sign.wav      (a WAV file said into member 1's microphone, talk key held)
//   14      0    use                        (the held tool; "drop", or "toss" toward an object or X Y Z)
//   20      0    take    Loot104           # look at a piece of loot and pick it up
//   40      0    toss    ItemCart          # turn level toward the cart and throw what is held
//   50      0    screenshot hall.png   (what member 0's window would show, as a PNG)
//   0       0    hub add-bots          (with --lobby: in the team hub before the first mission, the
//                                       leader fills the empty spots with bots; TIME counts from entering)
//
// TIME is seconds of play, counted from the end of the location's set-up, and never earlier than the
// line above. WHO is a member's index (0 is the team's creator) or "all". Each member works through its
// own lines in order: a line starts at its time, or later when the member's previous walk or wait is
// still going on.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "play/Actions.h"

namespace sv::runner {

// One line of a script: who plays it, when, and what.
struct ScriptLine {
  int line = 0;     // 1-based line of the script file
  double time = 0;  // seconds of play
  int member = -1;  // -1: every member
  play::Action action;
};

// The names a script may use, known before the run: the location's objects, the HUD's buttons.
struct ScriptNames {
  std::set<std::string> objects;
  std::set<std::string> buttons;
};

struct ScriptError {
  int line = 0;  // 0: the file as a whole
  std::string message;
  std::string ToString() const;  // "line 7: ..."
};

struct Script {
  std::vector<ScriptLine> actions;  // in file order
  std::string location;             // from a "location NAME" line before the first action; empty: none
  // The highest member index the script names (-1 when it only says "all").
  int HighestMember() const;
};

// The location a script names for itself ("location NAME" before its first action), so that it plays
// where it was written for without a --scene; empty when it names none.
std::string ScriptLocation(const std::string& text);

// Reads a script. Returns false with the first problem found; `members` is the team's size, so a line
// naming a member outside the team is an error too.
bool ParseScript(const std::string& text, const ScriptNames& names, int members, Script& out,
                 ScriptError& error);

// How the event log names an action, as the script would write it: its verb ("walk", "journal"...), and
// where it has them, its "target" ("EMFReader", "journal mark"), "argument" ("Sign") and "point".
const char* Verb(const play::Action& action);
nlohmann::json Describe(const play::Action& action);

// A point in the event log: metres to the millimetre.
nlohmann::json PointJson(Vector3 v);

// A text from a script or the command line, quoted for an error message: at most `limit` bytes (cut at a
// character boundary, with "..." after), control bytes shown as '?', so a huge or binary line cannot
// flood the message.
std::string Quoted(std::string_view text, size_t limit = 60);

}  // namespace sv::runner
