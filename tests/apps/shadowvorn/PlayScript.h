// Plays a script's text in process through the runner, as `shadowvorn --headless --script` plays a file,
// and returns its event log, one JSON object per line.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Runner.h"
#include "Script.h"

namespace sv::runner {

inline std::vector<nlohmann::json> PlayScript(const std::string& scriptText, const RunOptions& options) {
  ScriptNames names;
  std::string error;
  EXPECT_TRUE(CollectScriptNames({}, options.scene, names, error)) << error;
  Script script;
  ScriptError bad;
  EXPECT_TRUE(ParseScript(scriptText, names, options.members, script, bad)) << bad.ToString();
  std::ostringstream log, errors;
  Runner runner(options, log, errors);
  EXPECT_EQ(runner.Run(script), kFinished) << errors.str();
  std::vector<nlohmann::json> out;
  std::istringstream lines(log.str());
  for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

}  // namespace sv::runner
