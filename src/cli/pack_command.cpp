/*
 * Registers the pack command, whose action turns a folder of scripts into one enciphered bundle
 * file. Parsing fills a shared Options object, and the action passes its fields to PackScripts and
 * reports how many scripts were packed.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "script/bundle/script_packer.h"

using bc::script::PackScripts;
using bc::script::ScriptCipherTexts;

namespace bc::cli {

CommandAction AddPackCommand(CLI::App& app) {
  struct Options {
    std::string source;
    std::string output;
    ScriptCipherTexts texts;
  };
  // CLI11 writes to these fields during parsing, after this function has returned. The action's
  // copy of the pointer keeps them alive until then.
  auto opts = std::make_shared<Options>();
  CLI::App* cmd = app.add_subcommand("pack", "build an enciphered script bundle from a folder");
  cmd->add_option("SRC", opts->source, "folder whose *.lua files become the bundle")
      ->required()
      ->check(CLI::ExistingDirectory);
  cmd->add_option("-o,--output", opts->output, "bundle file to write (e.g. Lua.dat)")->required();
  // The defaults are those of the script host's deployment settings; they are
  // not echoed in the help text.
  cmd->add_option("--password", opts->texts.password, "cipher password text");
  // When the option is not given, the field keeps the value ScriptCipherTexts starts with.
  cmd->add_option("--iv", opts->texts.iv, "cipher IV text");
  cmd->footer("A bundle an update server hands out must be signed: put it among the resources and sign them with "
              "`boardcore publish DIR -o OUT --resource-url URL --signing-key KEY.pem`.");
  return [opts] {
    std::size_t n = PackScripts(opts->source, opts->output, opts->texts);
    std::fprintf(stderr, "packed %zu scripts into %s\n", n, opts->output.c_str());
    return 0;
  };
}

}  // namespace bc::cli
