// A shadowvorn-relay process on a free loopback port for one test, killed when its owner goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace sv::test {

// The relay on 127.0.0.1 with an ephemeral port (read from its "listening on" line).
struct RelayProcess {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  // A dropped member's slot waits `rejoinWindowSeconds` (short, so that a killed member is soon gone);
  // `extra` options follow the others (say "--shards", "0").
  explicit RelayProcess(const std::string& binary, int peerTimeoutMs = 1000, double rejoinWindowSeconds = 1,
                        const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--address",
                                  "127.0.0.1",
                                  "--port",
                                  "0",
                                  "--peer-timeout-ms",
                                  std::to_string(peerTimeoutMs),
                                  "--rejoin-window-s",
                                  std::to_string(rejoinWindowSeconds),
                                  "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    process = std::make_unique<ChildProcess>(binary, args);
    if (auto line = process->WaitFor("listening on ")) port = std::stoi(line->substr(line->rfind(':') + 1));
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
};

}  // namespace sv::test
