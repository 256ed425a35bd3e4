#pragma once
// This machine's TCP sockets as the kernel lists them, for tests that check
// a client let go of its connections.
#include <fstream>
#include <sstream>
#include <string>

namespace bc::test {

// Sockets towards `port` on 127.0.0.1 that are open or half-closed: established,
// or close-wait (the peer has closed, the owner has not).
inline int SocketsTowards(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const auto colon = remote.find(':');
    if (colon == std::string::npos) continue;
    const int remotePort = std::stoi(remote.substr(colon + 1), nullptr, 16);
    if (remotePort == port && (state == "01" || state == "08")) ++count;
  }
  return count;
}

}  // namespace bc::test
