/*
 * Takes start-up from a configured address to a current version list. Entering subscribes to the
 * web events and asks the configuration service; its reply is the base address of the version
 * file, whose resource address and signature are checked before the resource component is touched.
 * That component then finds the local list current or downloads the newer one, and success sets
 * m_LatestVersionComplete, which OnUpdate turns into the change of procedure. A refused or failed
 * step calls HaltStartup and leaves the flag false.
 */
#include "app/startup/procedure_check_version.h"

#include "app/version/custom_version.h"
#include "app/deployment_settings.h"
#include "app/game_entry.h"
#include "app/startup/procedure_lua.h"
#include "app/startup/procedure_update_resource.h"
#include "app/startup/startup_halt.h"
#include "platform/engine/log/log.h"
#include "platform/engine/scene/scene.h"
#include "platform/engine/text/shown_text.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/resource/trust/resource_signature.h"
#include "platform/framework/resource/trust/resource_trust.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "platform/framework/ui/ui_event_args.h"
#include "platform/framework/transfer/web_request_component.h"

namespace bc::app {

using bc::framework::EventHandler;
using bc::framework::EventSender;
using bc::framework::GameEventArgs;
using bc::script::EventHelper;
namespace elog = bc::engine::log;

namespace {
// Each handler carries its own number beside its owner, since lambdas have no equality to tell
// them apart by.
enum CheckSlot { kWebSuccess, kWebFailure, kFormFailure };
}

void ProcedureCheckVersion::OnEnter(bc::framework::Fsm& fsm) {
  StartupProcedure::OnEnter(fsm);
  // Cleared on each entry, or a flag left from an earlier visit would move on at the first update
  // without any check.
  m_LatestVersionComplete = false;
  // OnLeave drops the token, so each entry needs a new one; callbacks begun in an earlier visit
  // hold weak pointers to the old one and stay silent.
  alive_ = std::make_shared<char>();
  ossPathConfig = DeploymentSettings::Current().ossPathConfig;

  eventHelper = EventHelper();
  eventHelper.Subscribe(bc::framework::WebRequestSuccessEventArgs::EventId,
                        EventHandler(this, kWebSuccess, [this](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
                          if (auto* a = dynamic_cast<bc::framework::WebRequestSuccessEventArgs*>(e.get()))
                            OnWebRequestSuccess(a->SerialId, a->WebResponseBytes);
                        }));
  eventHelper.Subscribe(bc::framework::WebRequestFailureEventArgs::EventId,
                        EventHandler(this, kWebFailure, [this](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
                          if (auto* a = dynamic_cast<bc::framework::WebRequestFailureEventArgs*>(e.get()))
                            OnWebRequestFailure(a->SerialId, a->ErrorMessage);
                        }));
  // A form that fails to open is only logged; it does not halt start-up.
  eventHelper.Subscribe(bc::framework::OpenUIFormFailureEventArgs::EventId,
                        EventHandler(this, kFormFailure, [](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
                          if (auto* a = dynamic_cast<bc::framework::OpenUIFormFailureEventArgs*>(e.get()))
                            elog::Error("{}", a->ErrorMessage);
                        }));

  auto* web = GameEntry::WebRequest();
  // A missing component is a fault of the scene, not of the update, so it throws instead of
  // halting start-up.
  if (!web) throw bc::engine::SceneError("ProcedureCheckVersion: the start scene has no web request component");
  ossPathReqID = web->AddLimitedWebRequest(ossPathConfig, VersionFileLimits());
}

bc::framework::HttpLimits ProcedureCheckVersion::VersionFileLimits() {
  bc::framework::HttpLimits l;
  // The setting is in KiB and the limit in bytes: 64 becomes 65536.
  l.maxBytes = DeploymentSettings::Current().versionFileLimitKB * 1024;
  l.maxBytesName = "deployment.versionFileLimitKB";
  l.webOnly = true;
  return l;
}

void ProcedureCheckVersion::Fail(const std::string& cause) {
  elog::Error("Check version failure, error message '{}'.", cause);
  HaltStartup(cause);
}

void ProcedureCheckVersion::OnWebRequestSuccess(int serialId, const std::string& bytes) {
  // Success events arrive here for other requests too; the serial id picks out the two made by
  // this procedure, and the rest are ignored.
  if (serialId == ossPathReqID) {
    ossPath = bytes;
    // The reply is input from outside, so it must pass as a web address before a request is built
    // from it.
    if (auto why = bc::framework::WebAddressError(ossPath); !why.empty())
      return Fail("the configuration service's reply is refused: " + why);
    const int p = random_.Range(1, 99999);
    // The file name is appended as it is, so the reply has to end with its own separator: "res/"
    // gives "res/version.json?p=417". The random query value keeps a cache from answering with an
    // older file.
    verReqID = GameEntry::WebRequest()->AddLimitedWebRequest(ossPath + versionFileName + "?p=" + std::to_string(p),
                                                             VersionFileLimits());
  } else if (serialId == verReqID) {
    OnVersionFile(bytes);
  }
}

void ProcedureCheckVersion::OnWebRequestFailure(int serialId, const std::string& errorMessage) {
  if (serialId != ossPathReqID && serialId != verReqID) return;
  elog::Error("Check version failure, error message '{}'.", errorMessage);
  // The halt reason names which of the two requests failed, which the logged message alone does
  // not tell.
  HaltStartup(std::string(serialId == ossPathReqID ? "the configuration service" : "the version file") +
              " cannot be fetched: " + errorMessage);
}

// With no key configured, the decision rests on where the addresses point; with one, only a valid
// signature counts. Each refusal has already logged its cause and halted start-up, so the caller
// just returns.
bool ProcedureCheckVersion::SignatureAccepted(const CustomVersion& version) const {
  const auto& keyText = DeploymentSettings::Current().resourcePublicKey;
  if (keyText.empty()) {
    // Unsigned, Lua.dat would be code anyone on the way could replace: only
    // an update server on this machine (development) is believed.
    if (const auto remote = bc::framework::FirstRemoteUrl({ossPathConfig, ossPath, version.ResourceUrl})) {
      // The offending address can itself be empty, so the test is on the optional and an empty
      // text gets words of its own.
      const std::string shown = remote->empty() ? std::string("an empty address") : bc::engine::ShownText(*remote);
      elog::Error("Check version failure, error message 'the update is refused: {} and the other resources from {} "
                  "would be unsigned (the deployment has no resourcePublicKey) and {} is not on loopback'.",
                  ProcedureLua::kBundleName, bc::engine::ShownText(version.ResourceUrl), shown);
      HaltStartup("the update is refused: its resources would be unsigned and " + shown + " is not on loopback");
      return false;
    }
    elog::Warning("resources from {} are not signed (the deployment has no resourcePublicKey); {} is run unchecked "
                  "only because the update server is on loopback",
                  bc::engine::ShownText(version.ResourceUrl), ProcedureLua::kBundleName);
    return true;
  }
  const auto key = bc::framework::ParsePublicKeyHex(keyText);
  const auto signature = bc::framework::FromHex(version.Signature);
  const std::string text = version.SigningText();
  // A key or signature that does not parse refuses the update as well: the loopback rule above is
  // for an empty key text only. Both optionals are tested first because the call dereferences
  // them.
  if (key && signature &&
      bc::framework::VerifySignature(*key, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, *signature))
    return true;
  const char* why =
      version.Signature.empty() ? "the version file is not signed" : "the version file signature is not valid";
  elog::Error("Check version failure, error message '{}'.", why);
  HaltStartup(why);
  return false;
}

bc::framework::ResourceUpdateLimits ProcedureCheckVersion::UpdateLimits(const DeploymentSettings& d) {
  bc::framework::ResourceUpdateLimits l;
  // Settings in MiB become bytes by a shift of 20: 3 gives 3145728. Each limit travels with the
  // name of its deployment setting.
  l.versionListBytes = d.versionListLimitMB << 20;
  l.versionListBytesName = "deployment.versionListLimitMB";
  l.versionListEntries = static_cast<size_t>(d.versionListEntryLimit);
  l.versionListEntriesName = "deployment.versionListEntryLimit";
  l.resourceBytes = d.resourceLimitMB << 20;
  l.resourceBytesName = "deployment.resourceLimitMB";
  l.downloadSeconds = static_cast<long>(d.downloadDeadlineSeconds);
  l.downloadSecondsName = "deployment.downloadDeadlineSeconds";
  return l;
}

void ProcedureCheckVersion::OnVersionFile(const std::string& text) {
  CustomVersion version;
  try {
    // Parse reports unreadable text as std::invalid_argument, which halts start-up; other
    // exceptions pass through to the caller.
    version = CustomVersion::Parse(text);
  } catch (const std::invalid_argument& e) {
    elog::Error("Check version failure, error message '{}'.", e.what());
    HaltStartup(std::string("the version file cannot be read: ") + e.what());
    return;
  }
  elog::Warning("远程资源版本:{}", version.InternalResourceVersion);
  // What is not a web address at all is refused before trust is weighed.
  if (auto why = bc::framework::WebAddressError(version.ResourceUrl); !why.empty())
    return Fail("the version file's ResourceUrl is refused: " + why);
  // Nothing from the version file reaches the resource component before this point.
  if (!SignatureAccepted(version)) return;

  auto* resource = GameEntry::Resource();
  if (!resource) throw bc::engine::SceneError("ProcedureCheckVersion: the start scene has no resource component");
  // The local version is read for the log only; CheckVersionList below makes the comparison that
  // decides.
  if (resource->HasLocalVersionList()) {
    const auto local = resource->ReadLocalVersionListValue("InternalResourceVersion");
    elog::Warning("本地资源版本:{}", local ? std::to_string(*local) : std::string());
  }
  resource->SetUpdatePrefixUri(version.ResourceUrl);
  const auto& deployment = DeploymentSettings::Current();
  const auto& keyText = deployment.resourcePublicKey;
  // An empty key text is passed on as no key. A non-empty one has already parsed in
  // SignatureAccepted, or this line would not be reached.
  resource->SetSigningPublicKey(keyText.empty() ? std::nullopt : bc::framework::ParsePublicKeyHex(keyText));
  resource->SetUpdateLimits(UpdateLimits(deployment));

  // With the list already current there is nothing to download, and the next OnUpdate moves on.
  if (resource->CheckVersionList(version.InternalResourceVersion) == bc::framework::CheckVersionListResult::Updated) {
    m_LatestVersionComplete = true;
    return;
  }
  // The download can finish after the procedure was left. The callbacks hold the token weakly, so
  // they do not keep it alive themselves, and they test it before touching `this` or halting
  // start-up.
  std::weak_ptr<char> alive = alive_;
  resource->UpdateVersionList(
      version.VersionListLength, version.VersionListHashCode, version.VersionListZipLength,
      version.VersionListZipHashCode,
      [this, alive](const std::string&, const std::string& downloadUri) {
        if (alive.expired()) return;
        m_LatestVersionComplete = true;
        elog::Info("Download latest resource version list from '{}' success.", downloadUri);
      },
      [alive](const std::string& downloadUri, const std::string& errorMessage) {
        if (alive.expired()) return;
        elog::Error("{}:{}", errorMessage, downloadUri);
        HaltStartup("the version list cannot be downloaded: " + errorMessage);
      });
}

void ProcedureCheckVersion::OnUpdate(bc::framework::Fsm& fsm, double elapseSeconds, double realElapseSeconds) {
  StartupProcedure::OnUpdate(fsm, elapseSeconds, realElapseSeconds);
  // The change waits for an update because the download callback only sets the flag and has no
  // state machine at hand.
  if (m_LatestVersionComplete) ChangeState<ProcedureUpdateResource>(fsm);
}

void ProcedureCheckVersion::OnLeave(bc::framework::Fsm& fsm, bool isShutdown) {
  eventHelper.Destroy();
  // From here on, callbacks of a download still under way find their token expired and return at
  // once.
  alive_.reset();
  StartupProcedure::OnLeave(fsm, isShutdown);
}

}  // namespace bc::app
