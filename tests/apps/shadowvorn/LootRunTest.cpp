// The loot example as the runner plays it: two bots carry the pieces to the cart by the truck, toss them
// in and sell; the event log shows the cart as each member counts it, the knocks, the sale and the end.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Runner.h"
#include "Script.h"

namespace sv::runner {
namespace {

using nlohmann::json;

std::vector<json> PlayExample(const std::string& file, int members) {
  ScriptNames names;
  std::string error;
  EXPECT_TRUE(CollectScriptNames({}, "ShadowVORN", names, error)) << error;
  std::ifstream in(std::string(SV_SOURCE_DIR) + "/apps/shadowvorn/examples/" + file);
  std::stringstream text;
  text << in.rdbuf();
  Script script;
  ScriptError problem;
  EXPECT_TRUE(ParseScript(text.str(), names, members, script, problem)) << problem.ToString();
  RunOptions options;
  options.members = members;
  std::ostringstream log, errors;
  EXPECT_EQ(Runner(options, log, errors).Run(script), kFinished) << errors.str();
  std::vector<json> events;
  std::istringstream lines(log.str());
  for (std::string l; std::getline(lines, l);) events.push_back(json::parse(l));
  return events;
}

TEST(LootRun, TwoBotsCarryTheLootToTheCartSellItAndTheMissionEndsTwoSecondsLater) {
  std::vector<json> ev = PlayExample("sell-the-loot.txt", 2);
  auto of = [&](const std::string& event, int member) {
    std::vector<json> out;
    for (auto& e : ev)
      if (e["event"] == event && e.value("member", -1) == member) out.push_back(e);
    return out;
  };
  auto received = [&](const std::string& name, int member) {
    std::vector<double> times;
    for (auto& e : of("rpc_received", member))
      if (e["name"] == name) times.push_back(e["t"]);
    return times;
  };
  // The layout the script was written for: the set-up's draw for its team.
  std::vector<json> loot = of("loot", 0);
  ASSERT_EQ(loot.size(), 1u);
  EXPECT_EQ(loot[0]["items"].size(), 18u);

  // The pieces the script tosses in, and what each is worth as the member last heard of it.
  const std::vector<std::string> tossed = {"Loot116", "Loot114", "Loot101", "Loot106",
                                           "Loot107", "Loot115", "Loot100"};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE("member " + std::to_string(m));
    std::map<std::string, double> price;
    // Named: a loop over an element of a temporary would read freed memory.
    const std::vector<json> drawn = of("loot", m);
    for (auto& item : drawn.at(0)["items"]) price[item["item"]] = item["price"];
    for (auto& d : of("loot_damaged", m)) price[d["item"]] = d["price"];
    double worth = 0;
    for (auto& name : tossed) worth += price.at(name);
    // Each member's own count climbs with every piece tossed in, to the target, and falls with every
    // knock a counted piece takes.
    std::vector<json> cart = of("cart", m);
    ASSERT_GE(cart.size(), 8u);
    EXPECT_EQ(cart.front()["value"], 0.0);
    json full;
    for (size_t k = 1; k < cart.size(); ++k) {
      const json& c = cart[k];
      if (c["targetReached"] == true && full.is_null()) full = c;
      double value = c["value"], before = cart[k - 1]["value"];
      if (c["items"] > cart[k - 1]["items"]) {
        EXPECT_GT(value, before);
      } else if (c["items"] == cart[k - 1]["items"]) {
        EXPECT_LE(value, before) << "only knocks";
      }
    }
    ASSERT_FALSE(full.is_null()) << "the cart never reached its target";
    EXPECT_GE(full["value"].get<double>(), 10000.0);
    EXPECT_EQ(full["items"], 7);
    // The sale is worth what the sold pieces are worth now, knocks and all, and that reaches the target.
    std::vector<json> sold = of("sale", m);
    ASSERT_EQ(sold.size(), 1u);
    EXPECT_NEAR(sold[0]["value"].get<double>(), worth, 0.05);
    EXPECT_GE(sold[0]["value"].get<double>(), 10000.0);
    // Glass does not like being tossed: the vase's knocks show, the same on both members.
    bool vaseKnocked = false;
    for (auto& d : of("loot_damaged", m)) vaseKnocked = vaseKnocked || d["name"] == "Crystal vase";
    EXPECT_TRUE(vaseKnocked);

    std::vector<double> sales = received("SyncSellAllItems", m);
    std::vector<double> ended = received("SyncEndGame", m);
    ASSERT_EQ(sales.size(), 1u);
    ASSERT_EQ(ended.size(), 1u) << "the mission ends once";
    EXPECT_NEAR(ended[0] - sales[0], 2.0, 0.05);
  }
  EXPECT_EQ(of("loot_damaged", 0).size(), of("loot_damaged", 1).size()) << "every knock reaches both";
}

}  // namespace
}  // namespace sv::runner
