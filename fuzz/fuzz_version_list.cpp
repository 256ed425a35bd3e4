// What the update server sends, read by the client: a version list (plain or
// compressed) and a version file. Anything parses or is refused with
// VersionListError / std::invalid_argument, never crashes; a list that parses
// serializes back to the same bytes; inflating never yields more than asked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "app/version/custom_version.h"
#include "platform/framework/resource/resource_updater.h"
#include "platform/framework/resource/version_list.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "version list check failed: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bc::framework;
  const std::span<const uint8_t> bytes(data, size);
  try {
    const auto list = VersionList::Parse(bytes);
    if (list.Serialize() != std::vector<uint8_t>(data, data + size)) Fail("a parsed list does not serialize back");
    for (const auto& e : list.resources) {
      // Whatever a name is, either it is refused or it stays under the folder.
      if (CheckResourceName(e.name).empty() && ConfinedPath("/tmp/bc_fuzz_rw", e.name) &&
          ConfinedPath("/tmp/bc_fuzz_rw", e.name)->string().rfind("/tmp/bc_fuzz_rw/", 0) != 0)
        Fail("an accepted name leaves the folder");
    }
  } catch (const VersionListError&) {
  }
  const size_t limit = size ? data[0] * 64u : 0;
  try {
    if (Inflate(bytes, limit).size() != limit) Fail("inflate returned another length than asked");
  } catch (const VersionListError&) {
  }
  try {
    bc::app::CustomVersion::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
