#include "platform/framework/lua_framework_internal.h"

#include <functional>
#include <string>

#include "platform/framework/resource/resource_component.h"
#include "platform/framework/resource/resource_event_args.h"

namespace bc::framework {

void RegisterFrameworkResourceBindings(bc::lua::Env& env) {
  bc::lua::Enum<ResourceMode>(env, "Framework.ResourceMode",
                              {{"Unspecified", ResourceMode::Unspecified},
                               {"Package", ResourceMode::Package},
                               {"Updatable", ResourceMode::Updatable},
                               {"UpdatableWhilePlaying", ResourceMode::UpdatableWhilePlaying}});
  DeferClass<ResourceComponent>(env, "Framework.ResourceComponent", [](Class<ResourceComponent>& cls) {
    Component(cls)
      .Property("ResourceMode", &ResourceComponent::GetResourceMode)
      .Doc("How resources are found: Framework.ResourceMode.")
      .Property("ReadOnlyPath", [](const ResourceComponent& c) { return c.ReadOnlyPath().string(); })
      .Doc("Folder of the resources shipped with the application.")
      .Property("ReadWritePath", [](const ResourceComponent& c) { return c.ReadWritePath().string(); })
      .Doc("Folder of downloaded resources.")
      .Property("ResourcesReady", &ResourceComponent::ResourcesReady)
      .Doc("True once InitResources has finished.")
      .Method("HasResource", [](const ResourceComponent& c, std::string p) { return c.HasResource(p); })
      .Doc("assetName", "Whether a resource of that path exists in either folder.")
      .Method("InitResources", [](ResourceComponent& c, std::function<void()> done) { c.InitResources(std::move(done)); })
      .Doc("initResourcesCompleteCallback", "Prepares the resources of the current mode and calls the function when done.");
  });
}

void RegisterFrameworkResourceUpdateBindings(bc::lua::Env& env) {
  DeferClass<ResourceUpdateStartEventArgs>(env, "Framework.ResourceUpdateStartEventArgs", [](Class<ResourceUpdateStartEventArgs>& cls) {
    Args(cls,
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
  });
  DeferClass<ResourceUpdateChangedEventArgs>(env, "Framework.ResourceUpdateChangedEventArgs", [](Class<ResourceUpdateChangedEventArgs>& cls) {
    Args(cls,
                                       "More bytes of a resource arrived.")
      .Property("Name", [](const ResourceUpdateChangedEventArgs& e) { return e.Name; })
      .Doc("The resource name.")
      .Property("CurrentLength", [](const ResourceUpdateChangedEventArgs& e) { return e.CurrentLength; })
      .Doc("Compressed bytes received so far.")
      .Property("ZipLength", [](const ResourceUpdateChangedEventArgs& e) { return e.ZipLength; })
      .Doc("Compressed length to download.");
  });
  DeferClass<ResourceUpdateSuccessEventArgs>(env, "Framework.ResourceUpdateSuccessEventArgs", [](Class<ResourceUpdateSuccessEventArgs>& cls) {
    Args(cls,
                                       "A resource was downloaded, checked and put in place.")
      .Property("Name", [](const ResourceUpdateSuccessEventArgs& e) { return e.Name; })
      .Doc("The resource name.")
      .Property("DownloadPath", [](const ResourceUpdateSuccessEventArgs& e) { return e.DownloadPath; })
      .Doc("Where it now is.")
      .Property("Length", [](const ResourceUpdateSuccessEventArgs& e) { return e.Length; })
      .Doc("Its length in bytes.")
      .Property("ZipLength", [](const ResourceUpdateSuccessEventArgs& e) { return e.ZipLength; })
      .Doc("The compressed length downloaded.");
  });
  DeferClass<ResourceUpdateFailureEventArgs>(env, "Framework.ResourceUpdateFailureEventArgs", [](Class<ResourceUpdateFailureEventArgs>& cls) {
    Args(cls,
                                       "A resource download or its check failed; the old file stays.")
      .Property("Name", [](const ResourceUpdateFailureEventArgs& e) { return e.Name; })
      .Doc("The resource name.")
      .Property("RetryCount", [](const ResourceUpdateFailureEventArgs& e) { return e.RetryCount; })
      .Doc("Failed attempts so far.")
      .Property("TotalRetryCount", [](const ResourceUpdateFailureEventArgs& e) { return e.TotalRetryCount; })
      .Doc("Attempts allowed after the first.")
      .Property("ErrorMessage", [](const ResourceUpdateFailureEventArgs& e) { return e.ErrorMessage; })
      .Doc("What went wrong.");
  });

  bc::lua::Enum<CheckVersionListResult>(env, "Framework.CheckVersionListResult",
                                        {{"Updated", CheckVersionListResult::Updated},
                                         {"NeedUpdateVersionList", CheckVersionListResult::NeedUpdateVersionList}});
  DeferClass<ResourceComponent>(env, "Framework.ResourceComponent", [](Class<ResourceComponent>& cls) {
    cls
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
  });
}

}  // namespace bc::framework
