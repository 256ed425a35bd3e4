#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/lua/lua_class.h"
#include "platform/lua/sandbox/lua_sandbox.h"

namespace bc::lua {

// One Lua machine with the standard libraries, named built-in modules, custom
// loaders and the classes registered with it. Every chunk it compiles is
// source text (lua_chunks.h); Sandbox() narrows the library for scripts that
// come from elsewhere. Main thread only, except that
// references may be dropped anywhere.
class Env {
 public:
  // Called with the module name, which it may rewrite; bytes are compiled
  // under the name as left. Nothing lets require ask the next searcher.
  using Loader = std::function<std::optional<std::string>(std::string& name)>;

  // Whether the reference texts (member descriptions, signatures, guides) are
  // kept. They are the same in every machine and read only by the reference
  // (`boardcore api`, the tests of it), so a client's machine skips them; the
  // registration's checks of parameter names run either way.
  enum class Documentation { Collect, Skip };
  explicit Env(Documentation docs = Documentation::Collect);
  ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  lua_State* State() const { return L_; }
  static Env& From(lua_State* L);

  // Found by require after package.preload and before the custom loaders.
  void AddBuiltin(const std::string& name, lua_CFunction opener);
  void AddLoader(Loader loader);

  // The sandboxed standard library (lua_sandbox.h), native module searchers
  // removed. Not undone for the machine's life.
  void Sandbox(SandboxOptions options);
  bool Sandboxed() const { return sandboxed_; }

  // Runs a chunk in the global environment; throws LuaError with the traceback.
  std::vector<Ref> DoString(std::string_view code, std::string_view chunkName = "chunk");

  Table Globals() const;
  Table NewTable() const;

  // Per frame: frees the references dropped since the last step.
  void Step();
  void FullGc();

  // A debugger's. onError is called on the failing thread when a
  // native-to-Lua call raises, before the stack unwinds, with the error value
  // on top; onResume with each coroutine native code is about to resume. Null: none.
  using DebugHook = void (*)(lua_State* L, void* data);
  void SetDebugHooks(DebugHook onError, DebugHook onResume, void* data);

  // Turns the watchdog on (or, with neither deadline nor budget, off). Lua
  // threads created from now on are watched too.
  void SetWatchdog(WatchdogOptions options);
  // True once the deadline has stopped a script.
  bool WatchdogExpired() const;

  bool CollectsDocs() const { return collectDocs_; }
  // Markdown reference of every registered class and member (api_reference.cpp);
  // both throw std::logic_error on a machine made with Documentation::Skip.
  std::string ApiReference() const;
  // The same as annotations for the Lua language server.
  std::string LuaLsAnnotations() const;

  // Used by the registration code.
  struct MemberDoc {
    MemberKind kind;
    std::string name;
    std::string type;  // members that are not bound callables; module functions: their signature text
    std::string description;
    bool callable = false;
    SignatureDoc signature;           // bound callables
    std::vector<std::string> params;  // bound callables, once described
  };
  struct ClassDoc {
    std::string name;
    std::string base;
    std::string summary;
    bool isEnum = false;
    bool isModule = false;  // a table of plain functions, not a class
    std::vector<MemberDoc> members;
    std::string scriptTableSummary;
    std::vector<ScriptFunctionDoc> scriptTable;
  };
  // Every class's, those still waiting built first (BuildAllDeferred).
  const std::map<std::string, ClassDoc>& Docs() const;
  // Sections of prose ("Connecting to the server"), shown after the conventions in the order added.
  struct Guide {
    std::string title;
    std::string text;  // Markdown
  };
  const std::vector<Guide>& Guides() const { return guides_; }
  void AddGuide(Guide guide) { guides_.push_back(std::move(guide)); }
  // Class and type names as scripts see them: mangled names of classes that were
  // registered after a member mentioning them are resolved here.
  std::string ResolveTypeNames(std::string text) const;
  ClassTables& ClassFor(const void* key, std::type_index type, std::string_view name);
  // These three build a waiting class they find (DeferClass below).
  ClassData* FindClass(const void* key) const;
  ClassData* FindClassByType(std::type_index type) const;
  // The same by the type's own record, remembered by its address: an object
  // pushed to Lua asks this every time, and a type_index hashes the type's name.
  ClassData* FindClassByType(const std::type_info& type) const;
  // The class whose table (the global at its dotted path) is at `table`
  // (lua_topointer), or null: a console shows such a table's static properties.
  const ClassTables* ClassOfTable(const void* table) const;
  ClassDoc& DocFor(std::string_view name);

  // Classes whose tables are built the first time they are reached: by a
  // script using their table (a placeholder until then, deferred_classes.h),
  // by type when native code pushes or casts an object, or as the base of
  // another. A client's scripts reach a few dozen of them; each machine would
  // otherwise hold every one. A step adds members, in the order registered.
  using ClassStep = std::function<void(lua_State* L, const std::string& name)>;
  void DeferClass(const void* key, const std::type_info& type, std::string_view name, ClassStep step);
  // Builds the class whose placeholder is `table` (lua_topointer); nothing for another table.
  void BuildPlaceholder(const void* table);
  // Builds every waiting class: what lists them all (the reference) sees them all.
  void BuildAllDeferred() const;
  // The name of a class of this machine, built or waiting; null when it has none.
  const std::string* KnownClassName(const void* key) const;
  // Set once SealCoreTables ran: classes built after it are sealed as they come.
  void MarkCoreSealed() { coreSealed_ = true; }

 private:
  static void WatchHook(lua_State* L, lua_Debug* ar);
  static void InterruptHook(lua_State* L, lua_Debug* ar);  // lua_watchdog.cpp

 public:
  // Async-signal-safe: stops the machine at its next instruction (Ctrl-C).
  static void HookForInterrupt(lua_State* L);

 private:
  static int BuiltinSearcher(lua_State* L);
  static int LoaderSearcher(lua_State* L);
  void InstallSearchers();
  // package.searchers: preload, built-ins, custom loaders, package.path, then native ones.
  static constexpr int kFileSearcher = 4;

  lua_State* L_ = nullptr;
  std::shared_ptr<EnvCore> core_;
  std::map<std::string, lua_CFunction> builtins_;
  std::vector<Loader> loaders_;
  std::unordered_map<const void*, std::unique_ptr<ClassData>> classes_;
  std::unordered_map<std::type_index, ClassData*> classesByType_;
  mutable std::unordered_map<const std::type_info*, ClassData*> classesByTypeInfo_;  // emptied as classes are added
  std::unordered_map<const void*, ClassTables> tables_;
  std::unordered_map<const void*, const ClassTables*> byClassTable_;  // Lua tables do not move
  struct WaitingClass {
    std::string name;
    const void* key;
    const std::type_info* type;
    std::vector<ClassStep> steps;
    const void* placeholder;  // the table at its name until built
    int placeholderRef;
  };
  // Few, and looked through only when a class is missed: a vector, in registration order.
  std::vector<WaitingClass> waiting_;
  bool coreSealed_ = false;
  void BuildWaiting(size_t index);
  bool collectDocs_ = true;
  bool sandboxed_ = false;
  std::map<std::string, ClassDoc> docs_;
  std::vector<Guide> guides_;
  struct Watch;
  std::shared_ptr<Watch> watch_;  // lua_watchdog.cpp
};

template <class T>
Class<T>::Class(Env& env, std::string_view fullName) : Class(env.State(), fullName) {}

// As Class<T>, built when first reached (Env::DeferClass); `build` adds the members:
//   DeferClass<Grid>(env, "GridMaster.GridBase", [](Class<Grid>& c) { c.Method("FindPath", &Grid::FindPath); });
template <class T, class Build>
void DeferClass(Env& env, std::string_view fullName, Build build) {
  env.DeferClass(TypeKey<T>(), typeid(T), fullName, [build = std::move(build)](lua_State* L, const std::string& name) {
    Class<T> c(L, name);
    build(c);
  });
}

template <class E>
void Enum(Env& env, std::string_view fullName, std::initializer_list<std::pair<std::string_view, E>> values) {
  Enum<E>(env.State(), fullName, values);
}

}  // namespace bc::lua
