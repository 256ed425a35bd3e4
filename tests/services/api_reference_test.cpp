// The reference scripts read: every service member named and described, the
// listener table of the rewarded-video SDK listed with its functions.
#include <gtest/gtest.h>

#include <set>

#include "services_fixture.h"

namespace services_test {
namespace {

// Checks the script reference that the Lua environment builds from its bindings. The structured
// form from Docs() is walked first: a fixed set of service classes must be there with a summary
// and described members, then some named members of two framework types, then the listener table
// of ToponSDK. The text form from ApiReference() is searched last for rendered signatures. No
// engine is started, since the world's constructor already registers the bindings.
TEST(ServicesApiReference, EveryServiceMemberIsDescribed) {
  ServicesWorld world("api");
  const auto& docs = world.env.Docs();
  const std::set<std::string> ours = {"ToponSDK", "MonetizatioUtility", "EngineExtension", "Framework.PlaySoundParams",
                                      "Constant.AssetPriority", "Constant.Bundle", "Constant.GlobalData",
                                      "Constant.Setting", "Constant.SoundGroup", "Constant.Sound"};
  for (const auto& name : ours) {
    auto it = docs.find(name);
    ASSERT_NE(it, docs.end()) << name;
    EXPECT_FALSE(it->second.summary.empty()) << name;
    for (const auto& m : it->second.members) {
      EXPECT_FALSE(m.description.empty()) << name << "." << m.name;
      if (m.callable) {
        // One documented parameter per argument of the bound signature: an argument added without
        // its description fails here.
        EXPECT_EQ(m.params.size(), m.signature.args.size()) << name << "." << m.name;
      }
    }
  }
  // The members added to framework types.
  const std::pair<const char*, std::set<std::string>> added[] = {
      {"Framework.SoundComponent", {"PlaySound", "PlayUISound", "IsMuted", "Mute", "GetVolume", "SetVolume"}},
      {"Framework.WebRequestComponent", {"AddWebRequestPost"}}};
  for (const auto& [cls, members] : added) {
    std::set<std::string> seen;
    for (const auto& m : docs.at(cls).members) {
      // Other members of these framework types are passed over; the rule below holds only for the
      // named ones.
      if (!members.count(m.name)) continue;
      seen.insert(m.name);
      EXPECT_FALSE(m.description.empty()) << cls << "." << m.name;
      EXPECT_EQ(m.params.size(), m.signature.args.size()) << cls << "." << m.name;
    }
    // Comparing the sets catches a named member that is no longer registered, which the loop would
    // pass over silently.
    EXPECT_EQ(seen, members) << cls;
  }
  const auto& table = docs.at("ToponSDK").scriptTable;
  std::set<std::string> functions;
  for (const auto& f : table) {
    functions.insert(f.name);
    // Each listener function is called with two arguments and without the table itself, and a
    // script may leave it out.
    EXPECT_EQ(f.params, "placementId, jsonData") << f.name;
    EXPECT_FALSE(f.receivesTable) << f.name;
    EXPECT_FALSE(f.required) << f.name;
  }
  EXPECT_EQ(functions, (std::set<std::string>{"OnRewardedVideoAdLoaded", "OnRewardedVideoAdLoadFail",
                                              "OnRewardedVideoAdPlayStart", "OnRewardedVideoAdPlayEnd",
                                              "OnRewardedVideoAdPlayFail", "OnRewardedVideoAdPlayClosed",
                                              "OnRewardedVideoAdPlayClicked", "OnReward"}));
  auto ref = world.env.ApiReference();
  for (const char* text : {"(assetName: string, pos: Engine.Vector3) -> integer", "(ray: Engine.Ray) -> Engine.RaycastHit",
                           "(placeID: string, customData: map<string, string>?)"})
    EXPECT_NE(ref.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace services_test
