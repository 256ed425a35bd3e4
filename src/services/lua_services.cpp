/*
 * Publishes the ad components, the sound methods, small engine utilities and the shared constants
 * to Lua, by handing DeferClass one builder for each class. A script's call arrives at a lambda or
 * member pointer bound here, which fills in left-out optional arguments and passes the call on to
 * the C++ class that does the work. Nothing is remembered between calls: the builders work on the
 * class they are given. The Doc texts are what script authors read, so a change in behaviour has
 * to change the text beside the binding too.
 */
#include "services/lua_services.h"

#include <map>
#include <optional>
#include <string>

#include "platform/engine/objects/component.h"
#include "platform/engine/objects/object.h"
#include "platform/engine/math/vector.h"
#include "platform/framework/sound/sound_component.h"
#include "platform/framework/transfer/web_request_component.h"
#include "services/constant.h"
#include "services/engine_extension.h"
#include "services/ads/monetizatio_utility.h"
#include "services/sound_extension.h"
#include "services/ads/topon_sdk.h"
#include "platform/lua/strict/near_miss_callbacks.h"

namespace bc::services {

namespace {

using bc::lua::Class;
using bc::lua::DeferClass;
using bc::framework::PlaySoundParams;
using bc::framework::SoundComponent;

// Gives a component class the engine's Component as its Lua base, but only if Component is
// registered in this Lua state; otherwise the class stays without a base. Returns the class it was
// given, so the chain of bindings can continue from the call.
template <class T>
Class<T>& SceneComponent(Class<T>& c) {
  if (bc::lua::FindClass(c.State(), bc::lua::TypeKey<bc::engine::Component>())) c.template Base<bc::engine::Component>();
  return c;
}

// Binds the component's methods in the builder, then describes the callback table separately,
// because that table is made by scripts and has no C++ class of its own.
void RegisterRewardedVideo(bc::lua::Env& env) {
  DeferClass<ToponSDK>(env, "ToponSDK", [](Class<ToponSDK>& cls) {
    SceneComponent(cls)
      .Summary("The rewarded-video ad SDK for the scripts; its events reach Lua one per frame.")
      .StaticProperty("Instance", &ToponSDK::Instance)
      .Doc("The component created last, or nil.")
      .Field("androidTopOnAppKey", &ToponSDK::androidTopOnAppKey)
      .Doc("App key used on Android: 32 lowercase hexadecimal digits.")
      .Field("androidTopOnAppID", &ToponSDK::androidTopOnAppID)
      .Doc("App id used on Android: a and 13 lowercase hexadecimal digits.")
      .Field("IosTopOnAppKey", &ToponSDK::IosTopOnAppKey)
      .Doc("App key for iOS; not used by the initialisation.")
      .Field("IosTopOnAppID", &ToponSDK::IosTopOnAppID)
      .Doc("App id for iOS; not used by the initialisation.")
      .Method("InitRewardVideoCallbackListener",
              [](ToponSDK& s, bc::lua::Table luaTable) {
                // The listener looks its functions up by exact name, so a key that is slightly
                // misspelt would otherwise just never be called. The label is the same one that
                // DocumentScriptTable gets below.
                bc::lua::WarnNearMissCallbacks(luaTable, "ToponSDK");
                s.InitRewardVideoCallbackListener(std::move(luaTable));
              })
      .Doc("luaTable", "Registers a new listener whose events call the functions of luaTable (see below).")
      .Method("LoadRewardVideo",
              [](ToponSDK& s, const std::string& placeID, std::optional<std::map<std::string, std::string>> data) {
                // A script may leave customData out; the SDK then gets an empty map.
                s.LoadRewardVideo(placeID, data.value_or(std::map<std::string, std::string>{}));
              })
      .Doc("placeID, customData", "Loads a video for the placement; refused (logged) before InitRewardVideoCallbackListener.")
      .Method("ShowRewardVideo",
              [](ToponSDK& s, const std::string& placeID, std::optional<std::string> customData) {
                // A left-out text becomes an empty one, because the C++ method takes a plain
                // string.
                s.ShowRewardVideo(placeID, customData.value_or(""));
              })
      .Doc("placeID, customData", "Shows the loaded video of the placement; customData is not passed on.")
      .Method("IsRewardVideoReady", &ToponSDK::IsRewardVideoReady)
      .Doc("placeID", "Whether a video of the placement is ready.")
      .Method("CheckRewardAdStatus", &ToponSDK::CheckRewardAdStatus)
      .Doc("placeID", "The SDK's status text of the placement (JSON with isLoading, isReady, adInfo).")
      .Method("SetChannel", &ToponSDK::SetChannel)
      .Doc("channel", "Sets the distribution channel.")
      .Method("SetSubChannel", &ToponSDK::SetSubChannel)
      .Doc("channel", "Sets the distribution sub-channel.")
      .Static("AddCallbackQueue", [](bc::lua::Function cb, std::string id, std::string data) {
        // Needs no component to queue an item, but the item waits until a component's Update takes
        // it out. The arguments are taken by value and moved on, so the queue ends up owning them.
        ToponSDK::AddCallbackQueue(std::move(cb), std::move(id), std::move(data));
      })
      .Doc("cb, id, data", "Queues cb(id, data) for a later frame, after the items already queued.");
  });
  // Shared by all eight callbacks, since Update calls every function with the same two arguments.
  const char* json = "placementId, jsonData";
  // Describes the callbacks without binding them. The names have to match those the constructor of
  // ATRewardedVideoCallbackListener reads from the table, so a new event needs an entry in both
  // places. The JSON forms given here come from FailureJson, InfoJson and ClosedJson.
  bc::lua::DocumentScriptTable(
      env.State(), "ToponSDK",
      "The table given to InitRewardVideoCallbackListener; each function is taken once, then called on a later "
      "frame, one event per frame, with the placement id and a JSON text.",
      {{"OnRewardedVideoAdLoaded", json, "an ad finished loading; jsonData is {}", false, false},
       {"OnRewardedVideoAdLoadFail", json, "loading failed; jsonData is {\"code\":n, \"message\":\"text\"}", false, false},
       {"OnRewardedVideoAdPlayStart", json, "playback started; jsonData holds the SDK's ad record", false, false},
       {"OnRewardedVideoAdPlayEnd", json, "playback reached its end; the ad record", false, false},
       {"OnRewardedVideoAdPlayFail", json, "playback failed; {\"code\":n, \"message\":\"text\"}", false, false},
       {"OnRewardedVideoAdPlayClosed", json, "the ad was closed; the ad record and \"isReward\": \"True\" or \"False\"",
        false, false},
       {"OnRewardedVideoAdPlayClicked", json, "the ad was clicked; the ad record", false, false},
       {"OnReward", json, "the reward was granted; the ad record", false, false}});
}

// The fields are bound as plain members: a script that writes rewardedPlacementId changes what the
// next ShowRewardedVideo asks for, while gameID has been used up once Awake has run.
void RegisterSecondNetwork(bc::lua::Env& env) {
  DeferClass<MonetizatioUtility>(env, "MonetizatioUtility", [](Class<MonetizatioUtility>& cls) {
    SceneComponent(cls)
      .Summary("The second ad network: a bottom banner and a rewarded video on fixed placements.")
      .StaticProperty("Instance", &MonetizatioUtility::Instance)
      .Doc("The component created last, or nil.")
      .Field("gameID", &MonetizatioUtility::gameID)
      .Doc("The game's id with the network: 7 decimal digits.")
      .Field("rewardedPlacementId", &MonetizatioUtility::rewardedPlacementId)
      .Doc("Placement of the rewarded video.")
      .Field("bannerPlacementId", &MonetizatioUtility::bannerPlacementId)
      .Doc("Placement of the banner.")
      .Method("ShowBanner", &MonetizatioUtility::ShowBanner)
      .Doc("", "Shows the banner at the first check, every 0.5 seconds, that finds it ready; returns at once.")
      .Method("HideBanner", &MonetizatioUtility::HideBanner)
      .Doc("", "Hides the banner, keeping it.")
      .Method("ShowRewardedVideo", &MonetizatioUtility::ShowRewardedVideo)
      .Doc("", "Shows the rewarded video if it is ready and returns true; false otherwise.")
      .Method("SetRewardVideoCallback", [](MonetizatioUtility& m, std::function<void()> cb) {
        // nil arrives as an empty function, which OnAdsFinish tests for before it calls.
        m.SetRewardVideoCallback(std::move(cb));
      })
      .Doc("finishedCallback", "Called without arguments when a rewarded video is finished or skipped; nil removes it.");
  });
}

// Adds methods to the framework's sound component, most of them by way of SoundExtension. The mute
// and volume methods take the group name as an optional, so nil is not refused as an argument but
// goes on to SoundExtension, which decides the answer.
void RegisterSound(bc::lua::Env& env) {
  DeferClass<SoundComponent>(env, "Framework.SoundComponent", [](Class<SoundComponent>& cls) {
    cls
      .Method("PlaySound",
              [](SoundComponent& c, const std::string& asset, bc::engine::Vector3 pos) {
                // The three forms differ in what follows the asset name: a vector means this one,
                // a lone string the second, and a string with a priority the third.
                return SoundExtension::PlaySound(c, asset, pos);
              },
              [](SoundComponent& c, const std::string& asset, const std::string& group) {
                // Goes straight to the component, which applies its own defaults for priority and
                // parameters.
                return c.PlaySound(asset, group);
              },
              [](SoundComponent& c, const std::string& asset, const std::string& group, int priority,
                 std::optional<PlaySoundParams> params, std::optional<bc::engine::Vector3> worldPosition) {
                // Left-out parameters become a default PlaySoundParams. The position stays
                // optional on its way to the component, so that no position remains distinct from
                // the world's origin (0, 0, 0).
                return c.PlaySound(asset, group, priority, params.value_or(PlaySoundParams{}), worldPosition);
              })
      .Doc("assetName, pos | assetName, soundGroupName | assetName, soundGroupName, priority, playSoundParams, worldPosition",
           "Plays a sound and returns its serial id: at a world position in group \"Space\" (3D, up to 20 units), "
           "or in the named group with default or given parameters.")
      .Method("PlayUISound", [](SoundComponent& c, const std::string& asset) { return SoundExtension::PlayUISound(c, asset); })
      .Doc("assetName", "Plays a 2D interface sound in group \"UI\"; returns its serial id.")
      .Method("IsMuted", [](SoundComponent& c, std::optional<std::string> g) { return SoundExtension::IsMuted(c, g); })
      .Doc("soundGroupName", "The group's mute flag; true (with a warning) for an empty or unknown name.")
      .Method("Mute", [](SoundComponent& c, std::optional<std::string> g, bool mute) { SoundExtension::Mute(c, g, mute); })
      .Doc("soundGroupName, mute", "Sets the group's mute flag and saves it in the settings at once.")
      .Method("GetVolume", [](SoundComponent& c, std::optional<std::string> g) { return SoundExtension::GetVolume(c, g); })
      .Doc("soundGroupName", "The group's volume; 0 (with a warning) for an empty or unknown name.")
      .Method("SetVolume",
              [](SoundComponent& c, std::optional<std::string> g, float v) { SoundExtension::SetVolume(c, g, v); })
      .Doc("soundGroupName, volume", "Sets the group's volume (0 to 1) and saves it in the settings at once.");
  });
}

// A destroyed object cannot be read as an argument (that raises), so its handle is looked at.
bool IsNullHandle(const bc::lua::Ref& o) {
  // Answered first, so that nil counts as null while other values without a handle raise an error
  // below.
  if (o.IsNil()) return true;
  lua_State* L = o.State();
  // The push below has no matching pop; the guard restores the stack on every way out, the
  // exception included.
  bc::lua::StackGuard guard(L);
  o.Push(L);
  const bc::lua::ObjectHandle* handle = bc::lua::ToHandle(L, -1);
  // Raises for a value that is not an engine object, such as a number, instead of answering false
  // and letting a mistaken argument pass as a live object.
  if (!handle) throw std::invalid_argument("an engine object or nil expected");
  // Asks the handle alone, so the destroyed object itself is not touched.
  return handle->Dead();
}

void RegisterEngineExtension(bc::lua::Env& env) {
  // An empty tag that gives DeferClass a type to register under; what is bound to it are static
  // functions, so no object of it is needed.
  struct EngineExtensionApi {};
  DeferClass<EngineExtensionApi>(env, "EngineExtension", [](Class<EngineExtensionApi>& cls) {
    cls
      .Summary("Small engine utilities; IsNull and AddWebRequestPost are also members of the types they extend.")
      .Static("IsNull", [](const bc::lua::Ref& o) { return IsNullHandle(o); })
      .Doc("o", "True for nil and for an engine object already destroyed.")
      .Static("Raycast", [](const bc::engine::Ray& ray) { return EngineExtension::Raycast(ray); },
              [](const bc::engine::Ray& ray, float maxDistance, int32_t layerMask) {
                // Distance and mask have no defaults in this form, so a script gives both or
                // neither.
                return EngineExtension::Raycast(ray, maxDistance, layerMask);
              })
      .Doc("ray | ray, maxDistance, layerMask",
           "The hit record of the nearest hit (unlimited, default layers; or within maxDistance on the layers of "
           "layerMask); all zero with no collider when nothing is hit.")
      .Static("RandomInt", &EngineExtension::RandomInt)
      .Doc("min, max", "The engine's uniform random integer, min <= n < max.")
      .Static("RandomFloat", &EngineExtension::RandomFloat)
      .Doc("min, max", "The engine's uniform random number, min <= x <= max.")
      .Static("AddWebRequestPost",
              [](bc::framework::WebRequestComponent* comp, const std::string& url, const std::string& data) {
                // The component is passed along to keep the signature, but the request goes to the
                // live web-request component, and the call raises an error if there is none.
                return EngineExtension::AddWebRequestPost(comp, url, data);
              })
      .Doc("comp, url, data", "Queues a POST of data to url on GameEntry.WebRequest; returns its serial number.")
      .Static("Sha256", [](std::string_view s) { return EngineExtension::Sha256(s); })
      .Doc("str", "SHA-256 of the bytes of str as 64 uppercase hexadecimal digits.")
      .Static("Utf8Len", [](std::string_view s) { return EngineExtension::Utf8Len(s); })
      .Doc("str", "Length of the UTF-8 text in UTF-16 code units.")
      .Static("IsEditor", &EngineExtension::IsEditor)
      .Doc("", "True only when running inside the editor.");
  });
  // Offers the same function as a method, so comp:AddWebRequestPost(url, data) and
  // EngineExtension.AddWebRequestPost(comp, url, data) end in the same call.
  DeferClass<bc::framework::WebRequestComponent>(env, "Framework.WebRequestComponent", [](Class<bc::framework::WebRequestComponent>& cls) {
    cls
      .Method("AddWebRequestPost",
              [](bc::framework::WebRequestComponent& comp, const std::string& url, const std::string& data) {
                // The object the method is called on takes the place of the comp argument.
                return EngineExtension::AddWebRequestPost(&comp, url, data);
              })
      .Doc("url, data", "Queues a POST of data to url on GameEntry.WebRequest; returns its serial number. The "
                        "answer arrives as the web-request success or failure event.");
  });
}

// Copies the values of Constant into Lua, one class for each nested struct. The lists are written
// by hand: a constant added to the header is not visible to scripts until it is added here as
// well.
void RegisterConstants(bc::lua::Env& env) {
  using C = Constant;
  // The local structs are empty tags, one for each table, because classes are told apart by their
  // C++ type. They share their names with the structs in Constant, so the values are read through
  // the alias C.
  struct AssetPriority {};
  DeferClass<AssetPriority>(env, "Constant.AssetPriority", [](Class<AssetPriority>& cls) {
    cls
      .Summary("Load priorities of assets by kind.")
      .Constant("ConfigAsset", C::AssetPriority::ConfigAsset).Doc("Configuration assets.")
      .Constant("DataTableAsset", C::AssetPriority::DataTableAsset).Doc("Data tables.")
      .Constant("DictionaryAsset", C::AssetPriority::DictionaryAsset).Doc("Dictionaries.")
      .Constant("FontAsset", C::AssetPriority::FontAsset).Doc("Fonts.")
      .Constant("MusicAsset", C::AssetPriority::MusicAsset).Doc("Music.")
      .Constant("SceneAsset", C::AssetPriority::SceneAsset).Doc("Scenes.");
  });
  struct Bundle {};
  DeferClass<Bundle>(env, "Constant.Bundle", [](Class<Bundle>& cls) {
    // The names are string views in the header and are turned into std::string for the binding,
    // here and in the other text tables.
    cls
      .Summary("Asset bundle names.")
      .Constant("Lua", std::string(C::Bundle::Lua)).Doc("The script bundle.")
      .Constant("Global", std::string(C::Bundle::Global)).Doc("The shared asset bundle.");
  });
  struct GlobalData {};
  DeferClass<GlobalData>(env, "Constant.GlobalData", [](Class<GlobalData>& cls) {
    cls
      .Summary("Shared numbers of the game.")
      .Constant("MapHeightOffset", C::GlobalData::MapHeightOffset).Doc("Height offset of the map.");
  });
  struct Setting {};
  DeferClass<Setting>(env, "Constant.Setting", [](Class<Setting>& s) {
    // Scripts get the two patterns as they stand and fill in the name themselves, as the C++ key
    // functions are not bound. Lua's string.format does not know {0}, so it has to be replaced,
    // for example with gsub: "UI" turns Setting.{0}Volume into Setting.UIVolume.
    s.Summary("Keys of the settings store; the two sound group keys take the group name for {0}.");
    // Pairs the name a script uses with the key in the store. The two can differ:
    // Constant.Setting.Language holds "Setting.Language", while PlayerEventData holds its own
    // name.
    const std::pair<const char*, std::string_view> keys[] = {
        {"PlayerEventData", C::Setting::PlayerEventData}, {"Language", C::Setting::Language},
        {"QualityLevel", C::Setting::QualityLevel},       {"SoundGroupMuted", C::Setting::SoundGroupMuted},
        {"SoundGroupVolume", C::Setting::SoundGroupVolume}, {"MusicMuted", C::Setting::MusicMuted},
        {"MusicVolume", C::Setting::MusicVolume},         {"SoundMuted", C::Setting::SoundMuted},
        {"SoundVolume", C::Setting::SoundVolume},         {"UISoundMuted", C::Setting::UISoundMuted},
        {"UISoundVolume", C::Setting::UISoundVolume},     {"OperateSetting", C::Setting::OperateSetting},
        {"GameSetting", C::Setting::GameSetting}};
    // The key in quotes serves as its own description, so the documentation cannot drift from the
    // value.
    for (const auto& [name, value] : keys) s.Constant(name, std::string(value)).Doc("\"" + std::string(value) + "\"");
  });
  struct SoundGroup {};
  // These are the names to pass as soundGroupName to the sound methods above; PlayUISound and the
  // positional PlaySound choose their group without one.
  DeferClass<SoundGroup>(env, "Constant.SoundGroup", [](Class<SoundGroup>& cls) {
    cls
      .Summary("Sound group names.")
      .Constant("UI", std::string(C::SoundGroup::UI)).Doc("Interface sounds.")
      .Constant("Space", std::string(C::SoundGroup::Space)).Doc("Sounds placed in the world.");
  });
  struct Sound {};
  // The long form of PlaySound requires a priority; a script that only wants to give parameters or
  // a position can pass this value.
  DeferClass<Sound>(env, "Constant.Sound", [](Class<Sound>& cls) {
    cls
      .Summary("Sound numbers.")
      .Constant("DefaultPriority", C::Sound::DefaultPriority).Doc("Default play priority.");
  });
}

}  // namespace

// The entry point for one Lua environment. None of the five steps reads what another has
// registered, so their order is free; the two ad classes only look for the engine's Component,
// which comes from elsewhere.
void RegisterServicesBindings(bc::lua::Env& env) {
  RegisterRewardedVideo(env);
  RegisterSecondNetwork(env);
  RegisterSound(env);
  RegisterEngineExtension(env);
  RegisterConstants(env);
}

}  // namespace bc::services
