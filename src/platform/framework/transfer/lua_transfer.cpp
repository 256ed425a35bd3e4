#include "platform/framework/transfer/lua_transfer.h"

#include <any>

#include "platform/framework/transfer/download_component.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/resource/resource_event_args.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "platform/framework/ui/ui_event_args.h"
#include "platform/framework/transfer/web_request_component.h"

namespace bc::framework {
namespace {

using bc::lua::Class;

// Script payloads travel as Lua values; a native one reads as nil.
bc::lua::Ref ScriptValue(const std::any& v) {
  if (const auto* ref = std::any_cast<bc::lua::Ref>(&v)) return *ref;
  return {};
}

template <class T>
Class<T> Args(bc::lua::Env& env, const char* name, const char* summary) {
  Class<T> c(env, name);
  c.template Base<GameEventArgs>().Summary(summary).Constant("EventId", T::EventId).Doc("The id to subscribe to.");
  return c;
}

void RegisterEventArgs(bc::lua::Env& env) {
  Args<WebRequestSuccessEventArgs>(env, "Framework.WebRequestSuccessEventArgs", "A web request answered.")
      .Property("SerialId", [](const WebRequestSuccessEventArgs& e) { return e.SerialId; })
      .Doc("The request's serial id.")
      .Property("WebRequestUri", [](const WebRequestSuccessEventArgs& e) { return e.WebRequestUri; })
      .Doc("The address requested.")
      .Method("GetWebResponseBytes", [](const WebRequestSuccessEventArgs& e) { return e.WebResponseBytes; })
      .Doc("", "The response body as bytes.")
      .Property("UserData", [](const WebRequestSuccessEventArgs& e) { return ScriptValue(e.UserData); })
      .Doc("What the request was given to carry.");
  Args<WebRequestFailureEventArgs>(env, "Framework.WebRequestFailureEventArgs", "A web request failed.")
      .Property("SerialId", [](const WebRequestFailureEventArgs& e) { return e.SerialId; })
      .Doc("The request's serial id.")
      .Property("WebRequestUri", [](const WebRequestFailureEventArgs& e) { return e.WebRequestUri; })
      .Doc("The address requested.")
      .Property("ErrorMessage", [](const WebRequestFailureEventArgs& e) { return e.ErrorMessage; })
      .Doc("What went wrong.")
      .Property("UserData", [](const WebRequestFailureEventArgs& e) { return ScriptValue(e.UserData); })
      .Doc("What the request was given to carry.");
  Args<DownloadUpdateEventArgs>(env, "Framework.DownloadUpdateEventArgs", "More bytes of a download arrived.")
      .Property("SerialId", [](const DownloadUpdateEventArgs& e) { return e.SerialId; })
      .Doc("The download's serial id.")
      .Property("DownloadPath", [](const DownloadUpdateEventArgs& e) { return e.DownloadPath; })
      .Doc("The file being written.")
      .Property("DownloadUri", [](const DownloadUpdateEventArgs& e) { return e.DownloadUri; })
      .Doc("The address downloaded.")
      .Property("CurrentLength", [](const DownloadUpdateEventArgs& e) { return e.CurrentLength; })
      .Doc("Bytes received so far.");
  Args<DownloadSuccessEventArgs>(env, "Framework.DownloadSuccessEventArgs", "A download completed.")
      .Property("SerialId", [](const DownloadSuccessEventArgs& e) { return e.SerialId; })
      .Doc("The download's serial id.")
      .Property("DownloadPath", [](const DownloadSuccessEventArgs& e) { return e.DownloadPath; })
      .Doc("The file written.")
      .Property("DownloadUri", [](const DownloadSuccessEventArgs& e) { return e.DownloadUri; })
      .Doc("The address downloaded.")
      .Property("CurrentLength", [](const DownloadSuccessEventArgs& e) { return e.CurrentLength; })
      .Doc("The file's length in bytes.");
  Args<DownloadFailureEventArgs>(env, "Framework.DownloadFailureEventArgs", "A download failed; any old file is kept.")
      .Property("SerialId", [](const DownloadFailureEventArgs& e) { return e.SerialId; })
      .Doc("The download's serial id.")
      .Property("DownloadPath", [](const DownloadFailureEventArgs& e) { return e.DownloadPath; })
      .Doc("The file that was to be written.")
      .Property("DownloadUri", [](const DownloadFailureEventArgs& e) { return e.DownloadUri; })
      .Doc("The address downloaded.")
      .Property("ErrorMessage", [](const DownloadFailureEventArgs& e) { return e.ErrorMessage; })
      .Doc("What went wrong.");
  Args<ResourceUpdateStartEventArgs>(env, "Framework.ResourceUpdateStartEventArgs",
                                     "A resource download started (again, when retried).")
      .Property("Name", [](const ResourceUpdateStartEventArgs& e) { return e.Name; })
      .Doc("The resource name.")
      .Property("DownloadUri", [](const ResourceUpdateStartEventArgs& e) { return e.DownloadUri; })
      .Doc("Where it is downloaded from.")
      .Property("CurrentLength", [](const ResourceUpdateStartEventArgs& e) { return e.CurrentLength; })
      .Doc("Bytes so far (0).")
      .Property("ZipLength", [](const ResourceUpdateStartEventArgs& e) { return e.ZipLength; })
      .Doc("Compressed length to download.")
      .Property("RetryCount", [](const ResourceUpdateStartEventArgs& e) { return e.RetryCount; })
      .Doc("Failed attempts before this one.");
  Args<ResourceUpdateChangedEventArgs>(env, "Framework.ResourceUpdateChangedEventArgs",
                                       "More bytes of a resource arrived.")
      .Property("Name", [](const ResourceUpdateChangedEventArgs& e) { return e.Name; })
      .Doc("The resource name.")
      .Property("CurrentLength", [](const ResourceUpdateChangedEventArgs& e) { return e.CurrentLength; })
      .Doc("Compressed bytes received so far.")
      .Property("ZipLength", [](const ResourceUpdateChangedEventArgs& e) { return e.ZipLength; })
      .Doc("Compressed length to download.");
  Args<ResourceUpdateSuccessEventArgs>(env, "Framework.ResourceUpdateSuccessEventArgs",
                                       "A resource was downloaded, checked and put in place.")
      .Property("Name", [](const ResourceUpdateSuccessEventArgs& e) { return e.Name; })
      .Doc("The resource name.")
      .Property("DownloadPath", [](const ResourceUpdateSuccessEventArgs& e) { return e.DownloadPath; })
      .Doc("Where it now is.")
      .Property("Length", [](const ResourceUpdateSuccessEventArgs& e) { return e.Length; })
      .Doc("Its length in bytes.")
      .Property("ZipLength", [](const ResourceUpdateSuccessEventArgs& e) { return e.ZipLength; })
      .Doc("The compressed length downloaded.");
  Args<ResourceUpdateFailureEventArgs>(env, "Framework.ResourceUpdateFailureEventArgs",
                                       "A resource download or its check failed; the old file stays.")
      .Property("Name", [](const ResourceUpdateFailureEventArgs& e) { return e.Name; })
      .Doc("The resource name.")
      .Property("RetryCount", [](const ResourceUpdateFailureEventArgs& e) { return e.RetryCount; })
      .Doc("Failed attempts so far.")
      .Property("TotalRetryCount", [](const ResourceUpdateFailureEventArgs& e) { return e.TotalRetryCount; })
      .Doc("Attempts allowed after the first.")
      .Property("ErrorMessage", [](const ResourceUpdateFailureEventArgs& e) { return e.ErrorMessage; })
      .Doc("What went wrong.");
  Args<OpenUIFormFailureEventArgs>(env, "Framework.OpenUIFormFailureEventArgs", "A UI form could not be opened.")
      .Property("SerialId", [](const OpenUIFormFailureEventArgs& e) { return e.SerialId; })
      .Doc("The form's serial id.")
      .Property("UIFormAssetName", [](const OpenUIFormFailureEventArgs& e) { return e.UIFormAssetName; })
      .Doc("The form asset.")
      .Property("UIGroupName", [](const OpenUIFormFailureEventArgs& e) { return e.UIGroupName; })
      .Doc("The group it was to open in.")
      .Property("ErrorMessage", [](const OpenUIFormFailureEventArgs& e) { return e.ErrorMessage; })
      .Doc("What went wrong.");
}

}  // namespace

void RegisterFrameworkTransferBindings(bc::lua::Env& env) {
  if (!bc::lua::FindClass(env.State(), bc::lua::TypeKey<GameEventArgs>())) return;
  RegisterEventArgs(env);

  Class<WebRequestComponent>(env, "Framework.WebRequestComponent")
      .Method("RemoveWebRequest", [](WebRequestComponent& c, int serialId) { return c.RemoveWebRequest(serialId); })
      .Doc("serialId", "Stops a running request without its events; false when it is not running.")
      .Property("Timeout", &WebRequestComponent::Timeout, &WebRequestComponent::SetTimeout)
      .Doc("Seconds a request may take in all (0: no limit).");
  Class<DownloadComponent>(env, "Framework.DownloadComponent")
      .Method("RemoveDownload", [](DownloadComponent& c, int serialId) { return c.RemoveDownload(serialId); })
      .Doc("serialId", "Stops a running download without its events; false when it is not running.")
      .Property("Timeout", &DownloadComponent::Timeout, &DownloadComponent::SetTimeout)
      .Doc("Seconds without a received byte after which a download fails (0: never).");

  bc::lua::Enum<CheckVersionListResult>(env, "Framework.CheckVersionListResult",
                                        {{"Updated", CheckVersionListResult::Updated},
                                         {"NeedUpdateVersionList", CheckVersionListResult::NeedUpdateVersionList}});
  Class<ResourceComponent>(env, "Framework.ResourceComponent")
      .Property("UpdatePrefixUri", [](const ResourceComponent& c) { return c.UpdatePrefixUri(); },
                [](ResourceComponent& c, std::string uri) { c.SetUpdatePrefixUri(std::move(uri)); })
      .Doc("The address resources and the version list are downloaded from.")
      .Property("UpdateRetryCount", &ResourceComponent::UpdateRetryCount, &ResourceComponent::SetUpdateRetryCount)
      .Doc("Attempts after the first for each resource download.")
      .Property("LocalVersionListPath", [](const ResourceComponent& c) { return c.LocalVersionListPath().string(); })
      .Doc("The local version list file in the read-write folder.")
      .Property("HasLocalVersionList", &ResourceComponent::HasLocalVersionList)
      .Doc("Whether the local version list file exists.")
      .Method("ReadLocalVersionListValue",
              [](const ResourceComponent& c, std::string name) { return c.ReadLocalVersionListValue(name); })
      .Doc("name", "\"InternalResourceVersion\" or \"ResourceCount\" of the local version list; nil when unreadable.")
      .Method("CheckVersionList", [](const ResourceComponent& c, int32_t v) { return c.CheckVersionList(v); })
      .Doc("internalResourceVersion", "Framework.CheckVersionListResult of the local list against that version.")
      .Method("CheckResources",
              [](ResourceComponent& c, std::function<void(int32_t, int32_t, int32_t, int64_t, int64_t)> done) {
                c.CheckResources(done);
              })
      .Doc("onComplete",
           "Compares the read-write folder with the local list; onComplete(moved, removed, updateCount, length, zipLength).")
      .Method("UpdateResources",
              [](ResourceComponent& c, std::function<void(std::string, bool)> done) {
                c.UpdateResources([done](const ResourceGroup& g, bool ok) {
                  if (done) done(g.Name, ok);
                });
              })
      .Doc("onComplete", "Downloads what CheckResources found; onComplete(groupName, result) once all are done.");
}

}  // namespace bc::framework
