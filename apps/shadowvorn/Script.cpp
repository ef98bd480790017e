/*
 * Turns the text of a run's script into a list of timed, checked actions, and turns actions back
 * into short JSON for reports. ScriptLocation needs only the text, so a caller can learn the
 * location first, gather the names that exist there, and then pass them to ParseScript.
 * ParseScript cuts each line into words, checks time, member and verb in that order, and stops at
 * the first line it can't accept. In the other direction Verb and Describe share one table,
 * Describing, so the two agree on what an action is called.
 */
#include "Script.h"

#include "JournalActions.h"
#include "TutorialActions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <variant>

namespace sv::runner {

using nlohmann::json;

namespace {

// A '#' cuts the line wherever it stands, even inside a word, and words split at white space with
// no quoting. So no name or file in a script can hold a space or a '#'. A blank or comment-only
// line gives an empty list, which callers skip.
std::vector<std::string> Words(const std::string& line) {
  std::string text = line.substr(0, line.find('#'));
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The whole word must be a number: "5x" stops at the x, so p is not end. from_chars also accepts
// "inf" and "nan", hence the isfinite check; without it a NaN time would pass every later
// comparison. A false result may still have written to out.
bool Number(const std::string& s, double& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

// "1.5" fails because parsing stops at the dot, and a value too large for an int fails through ec.
bool Integer(const std::string& s, int& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// A coordinate must survive becoming a float: beyond its range it would be an infinity, and a walk to
// an infinity "arrives" at once.
bool Coordinate(const std::string& s, float& out) {
  double d = 0;
  // The range is checked while the value is still a double: 1e39 is finite there but too large for
  // a float.
  if (!Number(s, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return std::isfinite(out);
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

// The set is sorted, so the names come out in the same order each time.
std::string Join(const std::set<std::string>& names) {
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

// The limit counts bytes of text, without the quotes and the dots. When cutting "abcé" (5 bytes)
// at 4, byte 4 is the second half of é, so n steps back to 3 and the result is "abc..." in quotes.
// Reading text[n] is in bounds because n is below the size whenever the loop runs.
std::string Quoted(std::string_view text, size_t limit) {
  std::string out = "\"";
  size_t n = text.size();
  if (n > limit) {
    n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // not inside a character
  }
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Control characters become '?', so a quoted piece can't break a message over several lines.
    // Bytes of 0x80 and above pass unchanged, which keeps UTF-8 text readable.
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (n < text.size()) out += "...";
  return out + "\"";
}

std::string ScriptError::ToString() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

// Lines for "all" carry member -1, so a script with only such lines gives -1, as does an empty
// one.
int Script::HighestMember() const {
  int highest = -1;
  for (auto& a : actions) highest = std::max(highest, a.member);
  return highest;
}

// Rounds to three decimals. The float is widened first so that the result is the double nearest to
// the short decimal: 0.1f, about 0.100000001, is logged as 0.1.
json PointJson(Vector3 v) {
  auto mm = [](float c) { return std::round(static_cast<double>(c) * 1000) / 1000; };
  return json::array({mm(v.x), mm(v.y), mm(v.z)});
}

namespace {

// A value as short as it can be written and read back the same ("25", "40.5").
std::string Shortest(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the string is built from the range it filled.
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

// The common shape of every action for reports. An empty string or an unset point means the action
// has no such part. The verb must point to a string literal, because Verb returns it after this
// object is gone.
struct Described {
  const char* verb;
  std::string target;
  std::string argument;
  std::optional<Vector3> point;
};

// Merges several lambdas into one callable, so that std::visit picks the one matching the action's
// type. An action type that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The one place that maps each action type to its report form; a new type needs a lambda here. The
// verb is a group rather than always the script's own word: camera, gallery and results actions
// all report "journal", with the exact command in the target.
Described Describing(const play::Action& action) {
  using namespace play;
  return std::visit(
      Overloaded{
          [](const Walk& a) {
            return Described{"walk", a.to, "", a.point};
          },
          [](const Look& a) {
            return Described{"look", a.at};
          },
          [](const Key& a) {
            return Described{"key", a.key == KeyCode::F ? "F" : "Q"};
          },
          [](const Take& a) {
            return Described{"take", a.object};
          },
          [](const Toss& a) {
            return Described{"toss", a.at, "", a.point};
          },
          [](const Use&) { return Described{"use"}; },
          [](const Drop&) { return Described{"drop"}; },
          [](const Press& a) {
            return Described{"press", a.button};
          },
          [](const Say& a) {
            return Described{"say", EnumName(a.phrase)};
          },
          [](const SayAudio& a) {
            return Described{"say-audio", a.file};
          },
          [](const Wait&) { return Described{"wait"}; },
          [](const OpenJournal&) {
            return Described{"journal", "journal open"};
          },
          [](const CloseJournal&) {
            return Described{"journal", "journal close"};
          },
          [](const MarkEvidence& a) {
            return Described{"journal", a.mark ? "journal mark" : "journal unmark", EnumName(a.evidence)};
          },
          [](const ChooseKind& a) {
            return Described{"journal", "journal choose", a.kind};
          },
          [](const ClearKind&) {
            return Described{"journal", "journal clear"};
          },
          [](const DialCamera& a) {
            return Described{"journal",
                             a.wheel == CameraWheel::Amplitude ? "camera amplitude" : "camera frequency",
                             Shortest(a.value)};
          },
          [](const CloseWindow& a) {
            return Described{"journal", a.window == JournalWindow::Camera    ? "camera close"
                                        : a.window == JournalWindow::Gallery ? "gallery close"
                                                                             : "results close"};
          },
          [](const CloseTutorialWindow& a) {
            return Described{"tutorial", "tutorial close", a.window};
          },
          [](const AwaitTutorialStage& a) {
            return Described{"tutorial", "tutorial stage", std::to_string(a.stage)};
          },
          [](const PhotographGhost&) {
            return Described{"tutorial", "tutorial photograph"};
          },
          [](const AddBots&) {
            return Described{"hub", "add-bots"};
          },
          [](const Screenshot& a) {
            return Described{"screenshot", a.file};
          },
      },
      action);
}

}  // namespace

const char* Verb(const play::Action& action) {
  return Describing(action).verb;
}

// Parts the action lacks are left out instead of written empty. "walk 1 0 2.5" gives an action
// "walk" and a point but no target, while "walk" with an object name gives a target but no point.
json Describe(const play::Action& action) {
  Described d = Describing(action);
  json f = {{"action", d.verb}};
  if (!d.target.empty()) f["target"] = d.target;
  if (!d.argument.empty()) f["argument"] = d.argument;
  if (d.point) f["point"] = PointJson(*d.point);
  return f;
}

// Looks only at the first line that holds words. Empty means that line isn't a well-formed
// location line. This agrees with ParseScript, which takes a location only before the first
// action.
std::string ScriptLocation(const std::string& text) {
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    std::vector<std::string> w = Words(raw);
    if (w.empty()) continue;
    return w.size() == 2 && w[0] == "location" ? w[1] : std::string();
  }
  return {};
}

// On failure error is set and out keeps the lines accepted before the bad one, so out is only for
// use after true. The value of members bounds the indices: a team of 4 accepts 0 to 3.
bool ParseScript(const std::string& text, const ScriptNames& names, int members, Script& out,
                 ScriptError& error) {
  out.actions.clear();
  out.location.clear();
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  double lastTime = 0;
  int lastTimeLine = 0;
  // Captures lineNo by reference, so it reports the line being read, and returns false so that a
  // check can fail in one statement.
  auto fail = [&](std::string message) {
    error = {lineNo, std::move(message)};
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::vector<std::string> w = Words(raw);
    if (w.empty()) continue;
    if (w[0] == "location") {
      if (!out.actions.empty() || !out.location.empty() || w.size() != 2)
        return fail("\"location NAME\" comes once, before the first action");
      out.location = w[1];
      continue;
    }
    if (w.size() < 3) return fail("expected TIME WHO ACTION [ARGUMENTS], got " + Quoted(raw));
    ScriptLine a;
    a.line = lineNo;
    if (!Number(w[0], a.time) || a.time < 0)
      return fail("expected a time in seconds (0 or more) first, got " + Quoted(w[0]));
    // Equal times pass, and such lines keep their order in the script. The actions are therefore
    // sorted by time without a sort.
    if (a.time < lastTime)
      return fail("time " + Quoted(w[0]) + " is earlier than " + Seconds(lastTime) + " on line " +
                  std::to_string(lastTimeLine) + "; times must not go backwards");
    lastTime = a.time;
    lastTimeLine = lineNo;
    if (w[1] == "all") {
      // -1 stands for the whole team. That is why a written negative index is refused below: "-1"
      // would otherwise silently mean "all".
      a.member = -1;
    } else if (!Integer(w[1], a.member) || a.member < 0) {
      return fail("expected a member index (0, 1, ...) or \"all\", got " + Quoted(w[1]));
    } else if (a.member >= members) {
      return fail("member " + w[1] + " is not in a team of " + std::to_string(members) +
                  " (members are numbered from 0)");
    }
    const std::string& verb = w[2];
    std::vector<std::string> args(w.begin() + 3, w.end());
    // Records the error itself, so callers just return false; calling fail again would overwrite
    // the message.
    auto object = [&](const std::string& name) -> bool {
      if (names.objects.count(name)) return true;
      fail("no object named " + Quoted(name) + " in the location");
      return false;
    };
    if (verb == "walk") {
      play::Walk walk;
      if (args.size() == 3) {
        float x, y, z;
        if (!Coordinate(args[0], x) || !Coordinate(args[1], y) || !Coordinate(args[2], z))
          return fail("walk expects X Y Z (three numbers a float can hold) or an object name");
        walk.point = Vector3(x, y, z);
      } else if (args.size() == 1) {
        if (!object(args[0])) return false;
        walk.to = args[0];
      } else {
        return fail("walk expects X Y Z (three numbers) or an object name");
      }
      a.action = walk;
    } else if (verb == "look") {
      if (args.size() != 1) return fail("look expects one object name");
      if (!object(args[0])) return false;
      a.action = play::Look{args[0]};
    } else if (verb == "press") {
      if (args.size() != 1) return fail("press expects one HUD button name");
      if (!names.buttons.count(args[0]))
        return fail("no HUD button named " + Quoted(args[0]) + "; expected one of " + Join(names.buttons));
      a.action = play::Press{args[0]};
    } else if (verb == "key") {
      if (args.size() != 1 || (args[0] != "F" && args[0] != "Q")) return fail("key expects F or Q");
      a.action = play::Key{args[0] == "F" ? KeyCode::F : KeyCode::Q};
    } else if (verb == "say") {
      game::Phrase phrase;
      // The empty check must come first, since args[0] is read right after it.
      if (args.empty() || !EnumFromName(args[0], phrase))
        return fail("say expects a phrase: GiveMeASign or AreYouAngry");
      play::Say say{phrase};
      // Either one argument or exactly "PHRASE until hunt" passes; "PHRASE until" has two and
      // falls to the error.
      if (args.size() == 3 && args[1] == "until" && args[2] == "hunt")
        say.untilHunt = true;
      else if (args.size() != 1)
        return fail("say expects a phrase, optionally followed by \"until hunt\"");
      a.action = say;
    } else if (verb == "say-audio") {
      if (args.size() != 1) return fail("say-audio expects one WAV file");
      a.action = play::SayAudio{args[0]};
    } else if (verb == "wait") {
      play::Wait wait;
      if (args.size() != 1) return fail("wait expects a number of seconds or \"hunt\"");
      if (args[0] == "hunt")
        wait.untilHunt = true;
      else if (!Number(args[0], wait.seconds) || wait.seconds < 0)
        return fail("wait expects a number of seconds (0 or more) or \"hunt\", got " + Quoted(args[0]));
      a.action = wait;
    } else if (verb == "use" || verb == "drop") {
      if (!args.empty()) return fail(verb + " takes no arguments: it acts on the held tool");
      // Both branches are wrapped in play::Action because Use and Drop are unrelated types and ?:
      // needs a common one.
      a.action = verb == "use" ? play::Action(play::Use{}) : play::Action(play::Drop{});
    } else if (verb == "take") {
      if (args.size() != 1) return fail("take expects one object name");
      if (!object(args[0])) return false;
      a.action = play::Take{args[0]};
    } else if (verb == "toss") {
      play::Toss toss;
      double x, y, z;
      if (args.size() == 3 && Number(args[0], x) && Number(args[1], y) && Number(args[2], z)) {
        toss.point = Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
      } else if (args.size() == 1) {
        if (!object(args[0])) return false;
        toss.at = args[0];
      } else {
        return fail("toss expects X Y Z (three numbers) or an object name");
      }
      a.action = toss;
    } else if (verb == "screenshot") {
      if (args.size() != 1) return fail("screenshot expects one file name (a .png to write)");
      a.action = play::Screenshot{args[0]};
    } else if (verb == "hub") {
      if (args.size() != 1 || args[0] != "add-bots") return fail("hub expects add-bots");
      a.action = play::AddBots{};
    } else if (std::string why; ParseJournalAction(verb, args, a.action, why) != JournalParse::NotJournal) {
      // The journal parser answers in two ways: its result says whether the verb was its own, and
      // a non-empty why says the arguments were wrong. With an empty why it has already been
      // handed a.action to fill. A verb that isn't its own goes on to the tutorial parser, which
      // works the same way.
      if (!why.empty()) return fail(why);
    } else if (std::string why;
               ParseTutorialAction(verb, args, a.action, why) != TutorialParse::NotTutorial) {
      if (!why.empty()) return fail(why);
    } else {
      return fail("unknown action " + Quoted(verb) +
                  "; expected one of walk, look, press, key, say, wait, use, drop, take, toss, journal, "
                  "camera, gallery, results, screenshot, tutorial, hub");
    }
    // Reached only when every check on the line has passed.
    out.actions.push_back(std::move(a));
  }
  if (out.actions.empty()) {
    error = {0, "the script holds no actions"};
    return false;
  }
  return true;
}

}  // namespace sv::runner
