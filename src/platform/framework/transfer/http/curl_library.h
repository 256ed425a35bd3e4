#pragma once
// libcurl, loaded when the first transfer handle is made rather than when the
// program starts: libcurl and the libraries it pulls in (TLS, Kerberos,
// LDAP...) cost every start a few milliseconds, and most runs of a project
// that makes no web request never need them.
#include <curl/curl.h>

namespace bc::framework::curl {

struct Api {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
  void (*easy_cleanup)(CURL* easy);
  CURLM* (*multi_init)();
  CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_cleanup)(CURLM* multi);
};

// Loads the library once (curl_global_init included) and returns its
// functions; throws std::runtime_error naming the library and what failed.
const Api& Library();

}  // namespace bc::framework::curl
