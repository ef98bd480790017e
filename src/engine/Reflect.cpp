/*
 * Supports reading designer fields from JSON. JsonPath renders the keys and indexes pushed during
 * the read for error messages, ReadFloats and the Color reader convert values, and Unconsumed
 * finds keys that no Field call asked for. RunFixups belongs after the read, once the referenced
 * objects exist.
 */
#include "engine/Reflect.h"

#include <algorithm>

namespace sv {

// The parts "fields", "points" and "[2]" give "$.fields.points[2]"; an index brings its own
// brackets and gets no dot.
std::string LoadContext::JsonPath() const {
  std::string p = "$";
  for (auto& part : path_) {
    if (!part.empty() && part[0] == '[')
      p += part;
    else
      p += "." + part;
  }
  return p;
}

void LoadContext::RunFixups() {
  // Fix-ups may not add fix-ups; run the list once.
  auto list = std::move(fixups);
  // The list is emptied before the loop, so a push from inside a fix-up cannot disturb the
  // iteration; it would wait for another call.
  fixups.clear();
  for (auto& f : list) f();
}

std::vector<std::string> Reflector::Unconsumed(std::initializer_list<std::string_view> ignored) const {
  std::vector<std::string> out;
  if (!node_ || !node_->is_object()) return out;
  for (auto it = node_->begin(); it != node_->end(); ++it) {
    const std::string& k = it.key();
    if (std::find(ignored.begin(), ignored.end(), k) != ignored.end()) continue;
    if (k == "comment") continue;  // designers may annotate any object
    if (std::find(consumed_.begin(), consumed_.end(), k) != consumed_.end()) continue;
    out.push_back(k);
  }
  return out;
}

// The array must have exactly n elements. When a later one is not a number, the earlier ones are
// already written to out.
bool ReadFloats(const Json& j, float* out, size_t n) {
  if (!j.is_array() || j.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

void FieldIO<Color>::Read(const Json& j, Color& v, LoadContext& ctx) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      // Alpha stays 1 for the seven-character form. "#ff8000" yields 255, 128 and 0, so c becomes
      // 1, 0.502, 0, 1; v is assigned only when every digit was valid.
      float c[4] = {1, 1, 1, 1};
      bool ok = true;
      for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0)
          ok = false;
        else
          c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) {
        v = {c[0], c[1], c[2], c[3]};
        return;
      }
    }
    ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    return;
  }
  float f[4] = {1, 1, 1, 1};
  if (j.is_array() && (j.size() == 3 || j.size() == 4) && ReadFloats(j, f, j.size())) {
    v = {f[0], f[1], f[2], f[3]};
    return;
  }
  ctx.Fail("expected a colour [r, g, b] or [r, g, b, a]");
}

}  // namespace sv
