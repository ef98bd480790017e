// The lobby's team cases over a real shadowvorn-relay on 127.0.0.1: devices in this process speak ENet
// to the relay child process, exactly as separate machines would.
#include <gtest/gtest.h>

#include "game/lobby/LobbyTeamCases.h"
#include "support/RelayProcess.h"

namespace sv::game::test {
namespace {

class LobbyOverRelay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(relay.port, 0) << relay.process->Unread(); }
  LobbyCarrier carrier() const { return {true, static_cast<uint16_t>(relay.port)}; }
  sv::test::RelayProcess relay{SV_RELAY_BIN};
};

TEST_F(LobbyOverRelay, APublicTeamIsFoundAtRandomAndByCode) {
  PublicTeamFoundAtRandomAndByCode(carrier());
}
TEST_F(LobbyOverRelay, APrivateTeamIsNotFoundAtRandomButIsJoinedByCode) {
  PrivateTeamOnlyByCode(carrier());
}
TEST_F(LobbyOverRelay, AFifthMemberAndUnknownOrClosedTeamsAreRefusedWithTheRelaysCode) {
  BadCodesAndRefusals(carrier());
}
TEST_F(LobbyOverRelay, ACodeClashRetriesOnceWithANewHiddenTeam) {
  CodeClashRetriesHidden(carrier());
}

}  // namespace
}  // namespace sv::game::test
