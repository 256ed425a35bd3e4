// The Wireshark dissector carries its own copies of the server's route table
// and of ECmd (it ships as one file); these keep them in step.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "cmd.pb.h"
#include "devserver/game/routes.h"
#include "support/files.h"

namespace bc::test {
namespace {

// Reads the dissector's Lua source as text, picks its table entries out with regular expressions
// and compares them with the server's route arrays and the protobuf descriptor of ECmd. Each test
// checks the entries one by one and also the total.
std::string DissectorText() { return ReadFile(std::string(BOARDCORE_SOURCE_DIR) + "/tools/wireshark/boardcore.lua"); }

TEST(DissectorTables, RoutesMatchTheServers) {
  const std::string text = DissectorText();
  std::map<std::string, std::string> requests;
  // The spaces in the pattern are literal, so an entry laid out differently in the Lua file is not
  // found and counts as absent.
  const std::regex entry(R"re(\["([A-Za-z.]+)"\] = \{ request = "(\w+)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
    requests[(*it)[1]] = (*it)[2];
  for (const auto& def : devserver::kRoutes) {
    SCOPED_TRACE(std::string(def.route));
    ASSERT_TRUE(requests.count(std::string(def.route)));
    EXPECT_EQ(requests[std::string(def.route)], def.request);
  }
  for (const auto& push : devserver::kPushRoutes) {
    SCOPED_TRACE(std::string(push.route));
    ASSERT_TRUE(requests.count(std::string(push.route)));
    EXPECT_EQ(requests[std::string(push.route)], push.message);
  }
  // The loops above cannot see a route that only the dissector has; the total does.
  EXPECT_EQ(requests.size(), std::size(devserver::kRoutes) + std::size(devserver::kPushRoutes));
}

TEST(DissectorTables, EcmdNamesMatchTheSchema) {
  const std::string text = DissectorText();
  std::map<int, std::string> names;
  const std::regex entry(R"re(\[(\d+)\] = "(Cmd_\w+)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
    names[std::stoi((*it)[1])] = (*it)[2];
  const auto* ecmd = ptm::ECmd_descriptor();
  ASSERT_EQ(names.size(), static_cast<size_t>(ecmd->value_count()));
  for (int i = 0; i < ecmd->value_count(); ++i) {
    const auto* v = ecmd->value(i);
    // A number absent from the Lua table yields an empty name here, and so a mismatch.
    EXPECT_EQ(names[v->number()], v->name()) << v->number();
  }
}

}  // namespace
}  // namespace bc::test
