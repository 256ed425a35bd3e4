/*
 * Registers the publish command, which turns a resource folder into the files an update server
 * hands out. The action loads the signing key if one was named, builds the whole publication in
 * memory, and only then writes it to the output folder. The public key is printed at the end for
 * the deployment's settings.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/number_checks.h"
#include "devserver/http/resource_publication.h"

namespace bc::cli {

CommandAction AddPublishCommand(CLI::App& app) {
  struct Options {
    std::string resources;
    std::string output;
    std::string resourceUrl;
    std::string signingKey;
    int32_t version = 0;
  };
  // Shared with the returned action, because parsing fills the fields after this function has
  // returned.
  auto opts = std::make_shared<Options>();
  CLI::App* cmd = app.add_subcommand(
      "publish", "write a folder of resources (Lua.dat among them) as the files an update server serves, signed");
  cmd->add_option("RESOURCES", opts->resources, "folder of the resources to publish")
      ->required()
      ->check(CLI::ExistingDirectory);
  cmd->add_option("-o,--output", opts->output, "folder to write version.json, the version list and the resources to")
      ->required();
  cmd->add_option("--resource-url", opts->resourceUrl,
                  "where clients will find the output folder (the version file's ResourceUrl), ending in '/'")
      ->required();
  cmd->add_option("--signing-key", opts->signingKey,
                  "Ed25519 private key file (PEM) that signs the version file and list; the deployment's "
                  "resourcePublicKey is its public half")
      ->check(CLI::ExistingFile);
  cmd->add_option("--internal-resource-version", opts->version, "version number; 0 derives one from the content")
      ->check(kNonNegativeNumber);
  return [opts] {
    // Failures are caught here rather than in main so that the message names the command; the exit
    // code is 1 either way.
    try {
      std::optional<bc::framework::SigningKey> key;
      // Without --signing-key the optional stays empty and the publication is made unsigned. A key
      // file that cannot be loaded must throw here, before the output folder is touched.
      if (!opts->signingKey.empty()) key = bc::framework::SigningKey::FromPemFile(opts->signingKey);
      const auto publication =
          bc::devserver::Publish(bc::devserver::ReadResourceFolder(opts->resources), key, opts->resourceUrl, opts->version);
      bc::devserver::WritePublication(publication, opts->output);
      // The version is taken from the finished publication, not from opts, since 0 on the command
      // line means that it was derived from the content.
      std::fprintf(stderr, "published %zu resources into %s (internal resource version %d)\n",
                   publication.list.resources.size(), opts->output.c_str(), publication.list.internalResourceVersion);
      if (key) {
        // This is the action's only output on stdout; progress and notes go to stderr. A script
        // can therefore capture the key line by itself.
        std::printf("resourcePublicKey %s\n", bc::framework::ToHex(key->PublicKey()).c_str());
      } else {
        std::fprintf(stderr, "unsigned: clients take it only from an update server on loopback\n");
      }
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "boardcore publish: %s\n", e.what());
      return 1;
    }
  };
}

}  // namespace bc::cli
