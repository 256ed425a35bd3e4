/*
 * Exposes the download and web-request components, and the events they raise, to Lua scripts.
 * Registration comes in two stages: the first binds the components with calls that report through
 * a callback, and the second adds the event classes and the members left out of the first, once
 * the base event class is known to the Lua state. A script callback is wrapped into the native
 * completion type on its way into a component, and a finished transfer comes back through that
 * wrapper as plain values. User data in an event takes the opposite path, unpacked from a std::any
 * into a Lua reference. The second stage also registers the resource update and UI event bindings.
 */
#include "platform/framework/transfer/lua_transfer.h"
#include "platform/framework/lua_framework_internal.h"

#include <any>
#include <functional>
#include <string>

#include "platform/framework/transfer/download_component.h"
#include "platform/framework/transfer/transfer_event_args.h"
#include "platform/framework/transfer/web_request_component.h"

namespace bc::framework {
namespace {

// Scripts callbacks of transfers: (ok, error, status, body).
using TransferCallback = std::function<void(bool, std::string, long, std::string)>;
// Adapts a script callback to the completion type the components take. The wrapper owns the
// callback by move, so it lives as long as the transfer's completion function does. The result is
// a non-empty function even when cb is empty, so a caller's own check for a missing callback
// passes and the check inside the wrapper is the one that counts.
HttpJobs::Done ToDone(TransferCallback cb) {
  return [cb = std::move(cb)](const HttpResult& r) {
    // Calling an empty std::function throws std::bad_function_call, so a transfer started without
    // a callback ends quietly here. The callback's parameters are values, so it gets its own
    // copies of the error and body.
    if (cb) cb(r.ok, r.error, r.status, r.body);
  };
}

// Script payloads travel as Lua values; a native one reads as nil.
bc::lua::Ref ScriptValue(const std::any& v) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, and it matches
  // the exact type only. An empty any, as carried by a request started without user data, takes
  // the same way out as a native payload.
  if (const auto* ref = std::any_cast<bc::lua::Ref>(&v)) return *ref;
  return {};
}

}  // namespace

// First stage: the members bound here report through a callback, so scripts can start transfers
// before any event class is registered.
void RegisterFrameworkTransferComponentBindings(bc::lua::Env& env) {
  DeferClass<DownloadComponent>(env, "Framework.DownloadComponent", [](Class<DownloadComponent>& cls) {
    Component(cls)
      .Summary("Downloads files over HTTP, one transfer per call, driven every frame.")
      .Property("TotalAgentCount", &DownloadComponent::TotalAgentCount)
      .Doc("Downloads still running.")
      .Method("AddDownload", [](DownloadComponent& c, std::string path, std::string uri, TransferCallback cb) {
        // The path and address are moved on, and the id returned is the one RemoveDownload and the
        // download events' SerialId refer to.
        return c.AddDownload(std::move(path), std::move(uri), ToDone(std::move(cb)));
      })
      .Doc("downloadPath, downloadUri, callback", "Downloads downloadUri to downloadPath and calls callback(ok, error, status, body) on the main thread when done; returns the serial id.");
  });
  DeferClass<WebRequestComponent>(env, "Framework.WebRequestComponent", [](Class<WebRequestComponent>& cls) {
    Component(cls)
      .Summary("HTTP requests, one per call, driven every frame.")
      .Property("TotalAgentCount", &WebRequestComponent::TotalAgentCount)
      .Doc("Requests still running.")
      .Method("AddWebRequest",
              [](WebRequestComponent& c, std::string uri, TransferCallback cb) {
                // Two arguments choose the component's callback overload, which sends no body and
                // so makes a GET.
                return c.AddWebRequest(std::move(uri), ToDone(std::move(cb)));
              },
              [](WebRequestComponent& c, std::string uri, std::string post, TransferCallback cb) {
                // Passing a post string makes the request a POST even when the string is empty: ""
                // is still a body, while a GET comes from leaving the argument out.
                return c.AddWebRequest(std::move(uri), std::move(post), ToDone(std::move(cb)));
              })
      .Doc("webRequestUri, callback | webRequestUri, postData, callback", "A GET of webRequestUri (or a POST of postData); callback(ok, error, status, body) runs on the main thread when it is done. Returns the serial id.");
  });
}

// Second stage. It reopens the two component classes under the same names, so the type and name
// given here must stay the same as in the first stage.
void RegisterFrameworkTransferBindings(bc::lua::Env& env) {
  // The event classes derive from GameEventArgs, so nothing is registered until that class exists
  // in this state. The return is silent: a caller that comes too early gets no error and none of
  // the members below.
  if (!bc::lua::HasClass(env.State(), bc::lua::TypeKey<GameEventArgs>())) return;
  // The getters are lambdas because these are plain data fields; each returns a copy, so a script
  // that keeps the value does not depend on the event object, which Clear can reset.
  DeferClass<WebRequestSuccessEventArgs>(env, "Framework.WebRequestSuccessEventArgs", [](Class<WebRequestSuccessEventArgs>& cls) {
    Args(cls, "A web request answered.")
      .Property("SerialId", [](const WebRequestSuccessEventArgs& e) { return e.SerialId; })
      .Doc("The request's serial id.")
      .Property("WebRequestUri", [](const WebRequestSuccessEventArgs& e) { return e.WebRequestUri; })
      .Doc("The address requested.")
      .Method("GetWebResponseBytes", [](const WebRequestSuccessEventArgs& e) { return e.WebResponseBytes; })
      .Doc("", "The response body as bytes.")
      .Property("UserData", [](const WebRequestSuccessEventArgs& e) { return ScriptValue(e.UserData); })
      .Doc("What the request was given to carry.");
  });
  // Carries the error text in place of the response bytes. Requests added from a script pass no
  // user data, so UserData reads as nil for them.
  DeferClass<WebRequestFailureEventArgs>(env, "Framework.WebRequestFailureEventArgs", [](Class<WebRequestFailureEventArgs>& cls) {
    Args(cls, "A web request failed.")
      .Property("SerialId", [](const WebRequestFailureEventArgs& e) { return e.SerialId; })
      .Doc("The request's serial id.")
      .Property("WebRequestUri", [](const WebRequestFailureEventArgs& e) { return e.WebRequestUri; })
      .Doc("The address requested.")
      .Property("ErrorMessage", [](const WebRequestFailureEventArgs& e) { return e.ErrorMessage; })
      .Doc("What went wrong.")
      .Property("UserData", [](const WebRequestFailureEventArgs& e) { return ScriptValue(e.UserData); })
      .Doc("What the request was given to carry.");
  });
  DeferClass<DownloadUpdateEventArgs>(env, "Framework.DownloadUpdateEventArgs", [](Class<DownloadUpdateEventArgs>& cls) {
    Args(cls, "More bytes of a download arrived.")
      .Property("SerialId", [](const DownloadUpdateEventArgs& e) { return e.SerialId; })
      .Doc("The download's serial id.")
      .Property("DownloadPath", [](const DownloadUpdateEventArgs& e) { return e.DownloadPath; })
      .Doc("The file being written.")
      .Property("DownloadUri", [](const DownloadUpdateEventArgs& e) { return e.DownloadUri; })
      .Doc("The address downloaded.")
      .Property("CurrentLength", [](const DownloadUpdateEventArgs& e) { return e.CurrentLength; })
      .Doc("Bytes received so far.");
  });
  DeferClass<DownloadSuccessEventArgs>(env, "Framework.DownloadSuccessEventArgs", [](Class<DownloadSuccessEventArgs>& cls) {
    Args(cls, "A download completed.")
      .Property("SerialId", [](const DownloadSuccessEventArgs& e) { return e.SerialId; })
      .Doc("The download's serial id.")
      .Property("DownloadPath", [](const DownloadSuccessEventArgs& e) { return e.DownloadPath; })
      .Doc("The file written.")
      .Property("DownloadUri", [](const DownloadSuccessEventArgs& e) { return e.DownloadUri; })
      .Doc("The address downloaded.")
      .Property("CurrentLength", [](const DownloadSuccessEventArgs& e) { return e.CurrentLength; })
      .Doc("The file's length in bytes.");
  });
  DeferClass<DownloadFailureEventArgs>(env, "Framework.DownloadFailureEventArgs", [](Class<DownloadFailureEventArgs>& cls) {
    Args(cls, "A download failed; any old file is kept.")
      .Property("SerialId", [](const DownloadFailureEventArgs& e) { return e.SerialId; })
      .Doc("The download's serial id.")
      .Property("DownloadPath", [](const DownloadFailureEventArgs& e) { return e.DownloadPath; })
      .Doc("The file that was to be written.")
      .Property("DownloadUri", [](const DownloadFailureEventArgs& e) { return e.DownloadUri; })
      .Doc("The address downloaded.")
      .Property("ErrorMessage", [](const DownloadFailureEventArgs& e) { return e.ErrorMessage; })
      .Doc("What went wrong.");
  });

  // Adds to the class from the first stage, so the base and summary are not given again.
  // RemoveWebRequest also returns false for an id that another component started, because the
  // lookup covers this component's own transfers only.
  DeferClass<WebRequestComponent>(env, "Framework.WebRequestComponent", [](Class<WebRequestComponent>& cls) {
    cls
      .Method("RemoveWebRequest", [](WebRequestComponent& c, int serialId) { return c.RemoveWebRequest(serialId); })
      .Doc("serialId", "Stops a running request without its events; false when it is not running.")
      .Property("Timeout", &WebRequestComponent::Timeout, &WebRequestComponent::SetTimeout)
      .Doc("Seconds a request may take in all (0: no limit).");
  });
  // The setter rejects negative, infinite and NaN values with an exception, so a script cannot
  // store a timeout outside the range described here.
  DeferClass<DownloadComponent>(env, "Framework.DownloadComponent", [](Class<DownloadComponent>& cls) {
    cls
      .Method("RemoveDownload", [](DownloadComponent& c, int serialId) { return c.RemoveDownload(serialId); })
      .Doc("serialId", "Stops a running download without its events; false when it is not running.")
      .Property("Timeout", &DownloadComponent::Timeout, &DownloadComponent::SetTimeout)
      .Doc("Seconds without a received byte after which a download fails (0: never).");
  });

  // These two add event classes of their own, so they are called after the GameEventArgs check
  // above; the UI one does not repeat that check itself.
  RegisterFrameworkResourceUpdateBindings(env);
  RegisterFrameworkUiEventBindings(env);
}

}  // namespace bc::framework
