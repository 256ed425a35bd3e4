/*
 * Binds the config, data node, data table and localization components to Lua. Each class goes to
 * DeferClass with a callback that lists its properties and methods, each followed by its Doc text.
 * Methods are wrapped in small lambdas that take plain strings, integers and optionals and pass
 * them on to the component, which does the actual work. Where a result is an empty optional, the
 * script sees what the docs call nil.
 */
#include "platform/framework/lua_framework_internal.h"

#include <string>

#include "platform/framework/data/config_component.h"
#include "platform/framework/data/data_node_component.h"
#include "platform/framework/data/data_table_component.h"
#include "platform/framework/data/localization_component.h"

namespace bc::framework {

// String arguments arrive by value and live until the lambda returns, long enough for the
// string_view parameters they are passed to; the components copy or move what they keep.
void RegisterFrameworkDataBindings(bc::lua::Env& env) {
  // The getters' optional last argument gets its default here, because a lambda does not inherit
  // the default arguments of the method it calls. The values false, 0, 0 and "" repeat those in
  // ConfigComponent's declaration, so change both together.
  DeferClass<ConfigComponent>(env, "Framework.ConfigComponent", [](Class<ConfigComponent>& cls) {
    // A default covers a missing name only: with "speed=fast" loaded, GetInt("speed", 5) throws
    // std::invalid_argument and does not return 5. For a name that exists, AddConfig returns false
    // and keeps the old value, while ParseData replaces it.
    Component(cls)
      .Summary("Read-only configuration values parsed from text: \"name<TAB>value\" or \"name=value\" lines, \"#\" comments.")
      .Property("Count", &ConfigComponent::Count)
      .Doc("Number of values.")
      .Method("ParseData", [](ConfigComponent& c, std::string t) { c.ParseData(t); })
      .Doc("configString", "Adds the values of a configuration text; a malformed line is an error naming it, and nothing is added.")
      .Method("HasConfig", [](const ConfigComponent& c, std::string n) { return c.HasConfig(n); })
      .Doc("configName", "Whether the name exists.")
      .Method("AddConfig", [](ConfigComponent& c, std::string n, std::string v) { return c.AddConfig(n, v); })
      .Doc("configName, configValue", "Adds a value; false when the name exists.")
      .Method("RemoveConfig", [](ConfigComponent& c, std::string n) { return c.RemoveConfig(n); })
      .Doc("configName", "Removes a value; false when there was none.")
      .Method("GetBool", [](const ConfigComponent& c, std::string n, std::optional<bool> d) { return c.GetBool(n, d.value_or(false)); })
      .Doc("configName, defaultValue", "The value as a boolean, or defaultValue (false).")
      .Method("GetInt", [](const ConfigComponent& c, std::string n, std::optional<int64_t> d) { return c.GetInt(n, d.value_or(0)); })
      .Doc("configName, defaultValue", "The value as an integer, or defaultValue (0).")
      .Method("GetFloat", [](const ConfigComponent& c, std::string n, std::optional<double> d) { return c.GetFloat(n, d.value_or(0)); })
      .Doc("configName, defaultValue", "The value as a number, or defaultValue (0).")
      .Method("GetString", [](const ConfigComponent& c, std::string n, std::optional<std::string> d) { return c.GetString(n, d.value_or("")); })
      .Doc("configName, defaultValue", "The value as text, or defaultValue (\"\").");
  });
  // GetData gives nil both for a missing node and for one without a value, so a script needs
  // HasNode to tell them apart. After SetData("a/b", "x") on an empty tree, Count is 2,
  // HasNode("a") is true and GetData("a") is nil.
  DeferClass<DataNodeComponent>(env, "Framework.DataNodeComponent", [](Class<DataNodeComponent>& cls) {
    // A path with an empty name, such as "a//b", throws from each of the four path methods,
    // HasNode included.
    Component(cls)
      .Summary("A tree of text values addressed by paths \"a.b.c\" or \"a/b/c\".")
      .Property("Count", &DataNodeComponent::Count)
      .Doc("Number of nodes.")
      .Method("SetData", [](DataNodeComponent& c, std::string p, std::string v) { c.SetData(p, std::move(v)); })
      .Doc("path, data", "Stores text at the path, creating the nodes on the way.")
      .Method("GetData", [](const DataNodeComponent& c, std::string p) { return c.GetData(p); })
      .Doc("path", "The text at the path, or nil.")
      .Method("HasNode", [](const DataNodeComponent& c, std::string p) { return c.HasNode(p); })
      .Doc("path", "Whether the node exists.")
      .Method("RemoveNode", [](DataNodeComponent& c, std::string p) { return c.RemoveNode(p); })
      .Doc("path", "Removes the node and everything below it; false when there was none.");
  });
  // Cells come back as text even where they look like numbers, so a script converts them itself. A
  // nil from GetValue does not say whether the table, the row or the column was missing;
  // HasDataTable settles the first.
  DeferClass<DataTableComponent>(env, "Framework.DataTableComponent", [](Class<DataTableComponent>& cls) {
    // RowCount is 0 for a missing table as well as for one with only a header. To replace a table
    // a script must call DestroyDataTable first, since CreateDataTable refuses a name in use.
    Component(cls)
      .Summary("Tables of rows parsed from tab-separated text; the first column is the row id.")
      .Property("Count", &DataTableComponent::Count)
      .Doc("Number of tables.")
      .Method("CreateDataTable", [](DataTableComponent& c, std::string n, std::string t) { c.CreateDataTable(n, t); })
      .Doc("name, text", "Parses tab-separated text (the first row names the columns, the first column is the integer row id); a bad text or an existing name is an error.")
      .Method("HasDataTable", [](const DataTableComponent& c, std::string n) { return c.HasDataTable(n); })
      .Doc("name", "Whether the table exists.")
      .Method("DestroyDataTable", [](DataTableComponent& c, std::string n) { return c.DestroyDataTable(n); })
      .Doc("name", "Removes the table; false when there was none.")
      .Method("RowCount", [](const DataTableComponent& c, std::string n) { return c.RowCount(n); })
      .Doc("name", "Rows of the table.")
      .Method("GetValue", [](const DataTableComponent& c, std::string n, int64_t id, std::string col) { return c.GetValue(n, id, col); })
      .Doc("name, id, column", "The cell of row id in the named column, or nil.");
  });
  // Setting Language changes the name alone; the strings already loaded stay until they are
  // removed or overwritten, so a script that switches language must also load the new texts.
  DeferClass<LocalizationComponent>(env, "Framework.LocalizationComponent", [](Class<LocalizationComponent>& cls) {
    // GetString returns text for a missing key too, not nil, so an "or" fallback in Lua does not
    // take effect; HasRawString is the test for a key.
    Component(cls)
      .Summary("Localised strings of the current language.")
      .Property("Language", [](const LocalizationComponent& c) { return c.Language(); },
                [](LocalizationComponent& c, std::string l) { c.SetLanguage(std::move(l)); })
      .Doc("Current language name.")
      .Property("DictionaryCount", &LocalizationComponent::DictionaryCount)
      .Doc("Number of strings.")
      .Method("ParseData", [](LocalizationComponent& c, std::string t) { c.ParseData(t); })
      .Doc("dictionaryString", "Adds the strings of a dictionary text (\"key<TAB>text\" lines); a bad line is an error and nothing is added.")
      .Method("AddRawString", [](LocalizationComponent& c, std::string k, std::string v) { return c.AddRawString(k, v); })
      .Doc("key, value", "Adds a string; false when the key exists.")
      .Method("HasRawString", [](const LocalizationComponent& c, std::string k) { return c.HasRawString(k); })
      .Doc("key", "Whether the key exists.")
      .Method("RemoveRawString", [](LocalizationComponent& c, std::string k) { return c.RemoveRawString(k); })
      .Doc("key", "Removes a string; false when there was none.")
      .Method("GetString", [](const LocalizationComponent& c, std::string k) { return c.GetString(k); })
      .Doc("key", "The string for the key, or \"<NoKey>key\" when the dictionary lacks it.");
  });
}

}  // namespace bc::framework
