#pragma once
// --debug [ADDR:]PORT and --debug-nowait, shared by run and swarm.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "app/debug/debug_tool.h"

namespace bc::cli {

struct DebugFlags {
  std::string address;  // empty: no debugger
  bool nowait = false;
  CLI::Option* option = nullptr;
};

std::shared_ptr<DebugFlags> AddDebugFlags(CLI::App& cmd);
// The debugger the flags ask for (null for none), listening already; on a
// bad address or a port that cannot be had, says why and sets `exitCode` to 2.
std::shared_ptr<bc::app::debug::DebugTool> MakeDebugger(const DebugFlags& flags, const std::filesystem::path& projectDir,
                                                         int client, int& exitCode);

}  // namespace bc::cli
