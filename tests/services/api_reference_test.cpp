// The reference scripts read: the members services add to framework types, the
// listener table of the rewarded-video SDK listed with its functions.
#include <gtest/gtest.h>

#include <set>

#include "services_fixture.h"

namespace services_test {
namespace {

TEST(ServicesApiReference, AddedMembersTheScriptTableAndSignaturesAreInTheReference) {
  // The world is not started: its constructor registers the bindings, and that alone fills the
  // reference.
  ServicesWorld world("api");
  const auto& docs = world.env.Docs();
  // The members added to framework types.
  const std::pair<const char*, std::set<std::string>> added[] = {
      {"Framework.SoundComponent", {"PlaySound", "PlayUISound", "IsMuted", "Mute", "GetVolume", "SetVolume"}},
      {"Framework.WebRequestComponent", {"AddWebRequestPost"}}};
  for (const auto& [cls, members] : added) {
    std::set<std::string> seen;
    for (const auto& m : docs.at(cls).members) {
      // Members outside the list are passed over, so the framework type may gain others; a missing
      // one leaves `seen` smaller than `members`.
      if (!members.count(m.name)) continue;
      seen.insert(m.name);
    }
    EXPECT_EQ(seen, members) << cls;
  }
  const auto& table = docs.at("ToponSDK").scriptTable;
  std::set<std::string> functions;
  for (const auto& f : table) {
    functions.insert(f.name);
    EXPECT_EQ(f.params, "placementId, jsonData") << f.name;
    EXPECT_FALSE(f.receivesTable) << f.name;
    EXPECT_FALSE(f.required) << f.name;
  }
  // Compared as a whole set: an extra function fails as well as a missing one, while the order in
  // the table does not matter.
  EXPECT_EQ(functions, (std::set<std::string>{"OnRewardedVideoAdLoaded", "OnRewardedVideoAdLoadFail",
                                              "OnRewardedVideoAdPlayStart", "OnRewardedVideoAdPlayEnd",
                                              "OnRewardedVideoAdPlayFail", "OnRewardedVideoAdPlayClosed",
                                              "OnRewardedVideoAdPlayClicked", "OnReward"}));
  auto ref = world.env.ApiReference();
  // Looked up as fragments of the rendered text, so the layout around a signature may change but
  // its parameter names, types and result may not. The question mark marks an optional parameter.
  for (const char* text : {"(assetName: string, pos: Engine.Vector3) -> integer", "(ray: Engine.Ray) -> Engine.RaycastHit",
                           "(placeID: string, customData: map<string, string>?)"})
    EXPECT_NE(ref.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace services_test
