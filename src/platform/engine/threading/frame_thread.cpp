/*
 * Ends the process when a thread rule is broken: the two FrameThread failures word their message
 * and hand it to BreakThreadRule, which prints it and aborts. The name helpers make compiler
 * spellings readable for such messages.
 */
#include "platform/engine/threading/frame_thread.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace bc::engine {
namespace {

// "void Pathfinding::PathfindMaster::Update()" -> "Pathfinding::PathfindMaster::Update".
std::string_view QualifiedName(std::string_view signature) {
  size_t end = signature.find('(');
  if (end == std::string_view::npos) return signature;
  // Template arguments may hold spaces: the name starts after the last space outside <>.
  size_t begin = 0;
  int depth = 0;
  // Scanned backwards, so '>' enters template arguments and '<' leaves them. In "void Box<int,
  // long>::Put(int)" the space after the comma is met at depth 1 and skipped; the one after void
  // ends the scan, giving "Box<int, long>::Put".
  for (size_t i = end; i-- > 0;) {
    const char c = signature[i];
    if (c == '>') ++depth;
    else if (c == '<') --depth;
    else if (c == ' ' && depth == 0) {
      begin = i + 1;
      break;
    }
  }
  return signature.substr(begin, end - begin);
}

}  // namespace

void FrameThread::Fail(const char* function) {
  BreakThreadRule(std::string(QualifiedName(function)) +
                  " called on a thread other than its client's frame thread, the one that made it");
}

void FrameThread::FailOn(const char* member, std::string_view object) {
  BreakThreadRule(std::string(member) + (object.empty() ? "" : " of " + std::string(object)) +
                  " called on a thread other than its client's frame thread, the one that made it");
}

void BreakThreadRule(const std::string& message) {
  std::fprintf(stderr, "boardcore: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string Demangled(const char* mangled) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. A name it
  // cannot decode comes back as given.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace bc::engine
