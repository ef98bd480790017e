#include "Script.h"

#include "JournalActions.h"
#include "TutorialActions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace sv::runner {

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::string text = line.substr(0, line.find('#'));
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool Number(const std::string& s, double& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

bool Integer(const std::string& s, int& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// A coordinate must survive becoming a float: beyond its range it would be an infinity, and a walk to
// an infinity "arrives" at once.
bool Coordinate(const std::string& s, float& out) {
  double d = 0;
  if (!Number(s, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return std::isfinite(out);
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

std::string Join(const std::set<std::string>& names) {
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::string Quoted(std::string_view text, size_t limit) {
  std::string out = "\"";
  size_t n = text.size();
  if (n > limit) {
    n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // not inside a character
  }
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (n < text.size()) out += "...";
  return out + "\"";
}

std::string ScriptError::ToString() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

int Script::HighestMember() const {
  int highest = -1;
  for (auto& a : actions) highest = std::max(highest, a.member);
  return highest;
}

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

bool ParseScript(const std::string& text, const ScriptNames& names, int members, Script& out,
                 ScriptError& error) {
  out.actions.clear();
  out.location.clear();
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  double lastTime = 0;
  int lastTimeLine = 0;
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
    Action a;
    a.line = lineNo;
    if (!Number(w[0], a.time) || a.time < 0)
      return fail("expected a time in seconds (0 or more) first, got " + Quoted(w[0]));
    if (a.time < lastTime)
      return fail("time " + Quoted(w[0]) + " is earlier than " + Seconds(lastTime) + " on line " +
                  std::to_string(lastTimeLine) + "; times must not go backwards");
    lastTime = a.time;
    lastTimeLine = lineNo;
    if (w[1] == "all") {
      a.member = -1;
    } else if (!Integer(w[1], a.member) || a.member < 0) {
      return fail("expected a member index (0, 1, ...) or \"all\", got " + Quoted(w[1]));
    } else if (a.member >= members) {
      return fail("member " + w[1] + " is not in a team of " + std::to_string(members) +
                  " (members are numbered from 0)");
    }
    const std::string& verb = w[2];
    std::vector<std::string> args(w.begin() + 3, w.end());
    auto object = [&](const std::string& name) -> bool {
      if (names.objects.count(name)) return true;
      fail("no object named " + Quoted(name) + " in the location");
      return false;
    };
    if (verb == "walk") {
      a.kind = ActionKind::Walk;
      if (args.size() == 3) {
        float x, y, z;
        if (!Coordinate(args[0], x) || !Coordinate(args[1], y) || !Coordinate(args[2], z))
          return fail("walk expects X Y Z (three numbers a float can hold) or an object name");
        a.point = Vector3(x, y, z);
      } else if (args.size() == 1) {
        if (!object(args[0])) return false;
        a.target = args[0];
      } else {
        return fail("walk expects X Y Z (three numbers) or an object name");
      }
    } else if (verb == "look") {
      a.kind = ActionKind::Look;
      if (args.size() != 1) return fail("look expects one object name");
      if (!object(args[0])) return false;
      a.target = args[0];
    } else if (verb == "press") {
      a.kind = ActionKind::Press;
      if (args.size() != 1) return fail("press expects one HUD button name");
      if (!names.buttons.count(args[0]))
        return fail("no HUD button named " + Quoted(args[0]) + "; expected one of " + Join(names.buttons));
      a.target = args[0];
    } else if (verb == "key") {
      a.kind = ActionKind::Key;
      if (args.size() != 1 || (args[0] != "F" && args[0] != "Q")) return fail("key expects F or Q");
      a.target = args[0];
    } else if (verb == "say") {
      a.kind = ActionKind::Say;
      if (args.empty() || (args[0] != "GiveMeASign" && args[0] != "AreYouAngry"))
        return fail("say expects a phrase: GiveMeASign or AreYouAngry");
      a.target = args[0];
      if (args.size() == 3 && args[1] == "until" && args[2] == "hunt")
        a.untilHunt = true;
      else if (args.size() != 1)
        return fail("say expects a phrase, optionally followed by \"until hunt\"");
    } else if (verb == "say-audio") {
      a.kind = ActionKind::SayAudio;
      if (args.size() != 1) return fail("say-audio expects one WAV file");
      a.target = args[0];
    } else if (verb == "wait") {
      a.kind = ActionKind::Wait;
      if (args.size() != 1) return fail("wait expects a number of seconds or \"hunt\"");
      if (args[0] == "hunt")
        a.untilHunt = true;
      else if (!Number(args[0], a.seconds) || a.seconds < 0)
        return fail("wait expects a number of seconds (0 or more) or \"hunt\", got " + Quoted(args[0]));
    } else if (verb == "use" || verb == "drop") {
      a.kind = verb == "use" ? ActionKind::Use : ActionKind::Drop;
      if (!args.empty()) return fail(verb + " takes no arguments: it acts on the held tool");
    } else if (verb == "take") {
      a.kind = ActionKind::Take;
      if (args.size() != 1) return fail("take expects one object name");
      if (!object(args[0])) return false;
      a.target = args[0];
    } else if (verb == "toss") {
      a.kind = ActionKind::Toss;
      double x, y, z;
      if (args.size() == 3 && Number(args[0], x) && Number(args[1], y) && Number(args[2], z)) {
        a.point = Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
      } else if (args.size() == 1) {
        if (!object(args[0])) return false;
        a.target = args[0];
      } else {
        return fail("toss expects X Y Z (three numbers) or an object name");
      }
    } else if (verb == "screenshot") {
      a.kind = ActionKind::Screenshot;
      if (args.size() != 1) return fail("screenshot expects one file name (a .png to write)");
      a.target = args[0];
    } else if (verb == "hub") {
      a.kind = ActionKind::Hub;
      if (args.size() != 1 || args[0] != "add-bots") return fail("hub expects add-bots");
      a.target = args[0];
    } else if (std::string why; ParseJournalAction(verb, args, a, why) != JournalParse::NotJournal) {
      if (!why.empty()) return fail(why);
    } else if (std::string why; ParseTutorialAction(verb, args, a, why) != TutorialParse::NotTutorial) {
      if (!why.empty()) return fail(why);
    } else {
      return fail("unknown action " + Quoted(verb) +
                  "; expected one of walk, look, press, key, say, wait, use, drop, take, toss, journal, "
                  "camera, gallery, results, screenshot, tutorial, hub");
    }
    out.actions.push_back(std::move(a));
  }
  if (out.actions.empty()) {
    error = {0, "the script holds no actions"};
    return false;
  }
  return true;
}

}  // namespace sv::runner
