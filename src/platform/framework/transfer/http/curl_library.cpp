/*
 * Opens libcurl at run time and fills a table of function pointers for the transfer code to call
 * through. Library runs Load until it succeeds once; Load looks up the functions, then initialises
 * libcurl, and a failure at any step throws before the table is handed out.
 */
#include "platform/framework/transfer/http/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace bc::framework::curl {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// F is deduced from the table's slot, so the cast takes the type declared in Api; only the name
// has to be matched by hand.
template <class F>
void Resolve(void* handle, const char* name, F& slot) {
  void* symbol = dlsym(handle, name);
  if (!symbol) throw std::runtime_error(std::string(kLibrary) + " has no " + name);
  slot = reinterpret_cast<F>(symbol);
}

Api Load() {
  // Kept loaded until the process ends: transfers may run until then.
  void* handle = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    // Reading dlerror clears it, so it is called once and kept; it may be null, which must not be
    // added to a std::string.
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load ") + kLibrary + ": " + (why ? why : "unknown error"));
  }
  Api api{};
  Resolve(handle, "curl_global_init", api.global_init);
  Resolve(handle, "curl_easy_init", api.easy_init);
  Resolve(handle, "curl_easy_setopt", api.easy_setopt);
  Resolve(handle, "curl_easy_getinfo", api.easy_getinfo);
  Resolve(handle, "curl_easy_strerror", api.easy_strerror);
  Resolve(handle, "curl_easy_cleanup", api.easy_cleanup);
  Resolve(handle, "curl_multi_init", api.multi_init);
  Resolve(handle, "curl_multi_setopt", api.multi_setopt);
  Resolve(handle, "curl_multi_add_handle", api.multi_add_handle);
  Resolve(handle, "curl_multi_remove_handle", api.multi_remove_handle);
  Resolve(handle, "curl_multi_perform", api.multi_perform);
  Resolve(handle, "curl_multi_info_read", api.multi_info_read);
  Resolve(handle, "curl_multi_cleanup", api.multi_cleanup);
  // Comes after the lookups because it calls through the table, for the error text too.
  if (const CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    throw std::runtime_error(std::string(kLibrary) + ": initialisation failed: " + api.easy_strerror(code));
  return api;
}

}  // namespace

const Api& Library() {
  // A load that throws is tried again by the next caller, which then gets the message too.
  static std::once_flag once;
  static Api api{};
  std::call_once(once, [] { api = Load(); });
  return api;
}

}  // namespace bc::framework::curl
