/*
 * Exposes the file component to scripts as Framework.FileComponent. The method bindings are thin
 * lambdas that take their arguments as owned strings and forward them, so the path checks and the
 * replace-on-write rule stay in the C++ class.
 */
#include "platform/framework/lua_framework_internal.h"

#include <string>

#include "platform/framework/file/file_component.h"

namespace bc::framework {

void RegisterFrameworkFileBindings(bc::lua::Env& env) {
  DeferClass<FileComponent>(env, "Framework.FileComponent", [](Class<FileComponent>& cls) {
    // GetFiles takes an optional folder and turns a missing one into "", which the component
    // treats as the root; leaving the argument out and passing "" therefore list the same files.
    Component(cls)
      .Summary("Files under the read-write folder; paths are relative to it and may not leave it.")
      .Property("Root", [](const FileComponent& c) { return c.Root().string(); })
      .Doc("The folder all paths are relative to.")
      .Method("HasFile", [](const FileComponent& c, std::string p) { return c.HasFile(p); })
      .Doc("path", "Whether the file exists.")
      .Method("ReadAllText", [](const FileComponent& c, std::string p) { return c.ReadAllText(p); })
      .Doc("path", "The file's content, or nil when it cannot be read; absolute paths and \"..\" are errors.")
      .Method("WriteAllText", [](const FileComponent& c, std::string p, std::string t) { c.WriteAllText(p, t); })
      .Doc("path, contents", "Writes (replaces) the file; an error naming it when it cannot be written.")
      .Method("DeleteFile", [](const FileComponent& c, std::string p) { return c.DeleteFile(p); })
      .Doc("path", "Deletes the file; false when there was none.")
      .Method("GetFiles", [](const FileComponent& c, std::optional<std::string> f) { return c.GetFiles(f.value_or("")); })
      .Doc("folder", "Paths of the files in a folder (default: the root).");
  });
}

}  // namespace bc::framework
