/*
 * Holds the Lua program that declares and runs a project's script tests inside the client's own
 * machine. The chunk returns a table: install() preloads the assertion library and sets the listed
 * globals, and run() loads the test file, which builds a tree of blocks, then walks that tree in
 * an engine coroutine. Each wait yields, so the client's frames go on between steps. Results go
 * back through the report callback as events: "started", then "passed", "failed" or "skipped", and
 * "done" last. A false answer to a finished test's event stops the tests after it.
 */
#include "app/testing/lua/test_runner_lua.h"

namespace bc::app {

// Kept as one chunk: install() runs while the machine still has its whole
// library (luassert needs debug.getmetatable and debug.setmetatable, which
// the sandbox takes from scripts), run() once start-up reaches the scripts.
const char* const kScriptTestRunnerChunkName = "=[test runner]";

// install() must come before run(), and each name it is given must be in runner.globals or it
// raises an error. The chunk calls runner.global_hint and runner.did_you_mean without defining
// them, so its loader has to set both before a failure is formatted. failure() recognises the
// runner's frames by "[test runner]", so the chunk name must keep that text. For a test in block B
// inside A, hooks run before A, before B, test, after B, after A. An error skips the remaining
// before hooks and the body, yet the after hooks start, and the first error is reported.
const char* const kScriptTestRunnerLua = R"lua(
-- Held here: a test that sets these globals to something else breaks only itself.
local debug, string, table, coroutine, math, Engine = debug, string, table, coroutine, math, Engine
local type, error, tostring, tonumber, pairs, ipairs, load = type, error, tostring, tonumber, pairs, ipairs, load
local setmetatable, getmetatable, xpcall, pcall, require = setmetatable, getmetatable, xpcall, pcall, require

local runner = {}

local host, options, test_source
local root, declaring
local running = false
local stopped = false  -- the program said no more tests (Ctrl-C)
local pending_mark = {}

local function new_block(name, parent)
  return { name = name, parent = parent, children = {}, before = {}, after = {} }
end

local function check_arg(fname, index, value, wanted)
  if type(value) ~= wanted then
    error(string.format("%s: argument #%d must be a %s, got %s", fname, index, wanted, type(value)), 3)
  end
end

local function declaring_only(fname)
  if running then
    error(fname .. " declares: call it at the top of a test file or inside describe, not inside a test", 3)
  end
end

local function caller_line()
  local info = debug.getinfo(3, "l")
  return info and info.currentline or 0
end

local function describe(name, body)
  declaring_only("describe")
  check_arg("describe", 1, name, "string")
  check_arg("describe", 2, body, "function")
  local block = new_block(name, declaring)
  declaring.children[#declaring.children + 1] = { block = block }
  local outer = declaring
  declaring = block
  body()
  declaring = outer
end

local function it(name, body)
  declaring_only("it")
  check_arg("it", 1, name, "string")
  if body ~= nil then check_arg("it", 2, body, "function") end
  declaring.children[#declaring.children + 1] = { name = name, body = body, line = caller_line() }
end

-- Declares a skipped test; inside a running test, skips the rest of it.
local function pending(name)
  if running then error(setmetatable({ reason = tostring(name or "") }, pending_mark), 2) end
  check_arg("pending", 1, name, "string")
  declaring.children[#declaring.children + 1] = { name = name, line = caller_line() }
end

local function hook(list, fname)
  return function(body)
    declaring_only(fname)
    check_arg(fname, 1, body, "function")
    declaring[list][#declaring[list] + 1] = body
  end
end

local now = function() return Engine.Time.realtimeSinceStartup end

local function waiting(fname)
  if not running or not coroutine.isyieldable() then
    error(fname .. " lets frames run: call it inside it, before_each or after_each", 3)
  end
end

local function wait_frames(n)
  waiting("wait_frames")
  if math.type(n) ~= "integer" or n < 0 then
    error("wait_frames: argument #1 must be a whole number of frames, 0 or more, got " .. tostring(n), 2)
  end
  for _ = 1, n do coroutine.yield(nil) end
end

local function wait_seconds(seconds)
  waiting("wait_seconds")
  if type(seconds) ~= "number" or seconds < 0 or seconds ~= seconds then
    error("wait_seconds: argument #1 must be seconds, 0 or more, got " .. tostring(seconds), 2)
  end
  local deadline = now() + seconds
  while now() < deadline do coroutine.yield(nil) end
end

-- Returns the condition's first true value; raises naming what it waited for.
local function wait_until(condition, timeout, what)
  waiting("wait_until")
  check_arg("wait_until", 1, condition, "function")
  timeout = timeout == nil and 5 or timeout
  if type(timeout) ~= "number" or timeout < 0 or timeout ~= timeout then
    error("wait_until: argument #2 must be a timeout in seconds, got " .. tostring(timeout), 2)
  end
  if what == nil then
    local info = debug.getinfo(condition, "S")
    what = string.format("the condition at %s:%d", info.short_src, info.linedefined)
  end
  local deadline = now() + timeout
  while true do
    local value = condition()
    if value then return value end
    if now() > deadline then
      error(string.format("wait_until gave up after %g s waiting for %s", timeout, tostring(what)), 2)
    end
    coroutine.yield(nil)
  end
end

runner.globals = {
  describe = describe, it = it, pending = pending,
  before_each = hook("before", "before_each"), after_each = hook("after", "after_each"),
  wait_frames = wait_frames, wait_seconds = wait_seconds, wait_until = wait_until,
}

-- libs: module name -> { source = text, path = file }, luassert and say.
function runner.install(libs, names)
  local lib_debug = { getinfo = debug.getinfo, traceback = debug.traceback,
                      getmetatable = debug.getmetatable, setmetatable = debug.setmetatable }
  -- The globals as they are now: what a test does to its own leaves luassert alone.
  local lib_env = {}
  for k, v in pairs(_G) do lib_env[k] = v end
  lib_env._G, lib_env.debug = lib_env, lib_debug
  for name, lib in pairs(libs) do
    package.preload[name] = function(...)
      local chunk, err = load(lib.source, "@" .. lib.path, "t", lib_env)
      if not chunk then error(err, 0) end
      return chunk(...)
    end
  end
  runner.globals.assert = require("luassert")
  runner.globals.spy = require("luassert.spy")
  runner.globals.stub = require("luassert.stub")
  runner.globals.mock = require("luassert.mock")
  runner.globals.match = require("luassert.match")
  for _, name in ipairs(names) do
    local value = runner.globals[name]
    if value == nil then error("the test runner has no global " .. name, 0) end
    _G[name] = value
  end
end

-- luassert's "unknown modifier/assertion: 'is_ture'" with the nearest name it
-- has: the modifiers in front kept, the rest matched against its assertions.
local function assertion_hint(message)
  local key = message:match("luassert: unknown modifier/assertion: '([%w_]+)'")
  if not key then return "" end
  local namespace = require("luassert.namespaces")
  local prefix, rest = "", key
  while true do
    local first, tail = rest:match("^([^_]+)_(.+)$")
    if not first or not namespace.modifier[first] then break end
    prefix, rest = prefix .. first .. "_", tail
  end
  local names = {}
  for name in pairs(namespace.assertion) do names[#names + 1] = name end
  table.sort(names)
  local hint = runner.did_you_mean(rest, names)
  local nearest = hint:match("'(.+)'")
  return nearest and " (did you mean '" .. prefix .. nearest .. "'?)" or ""
end

-- The test file's line nearest to where the error was raised, and the
-- traceback up to the runner's own frames.
local function failure(err)
  if getmetatable(err) == pending_mark then return err end
  local line
  for level = 2, 200 do
    local info = debug.getinfo(level, "Sl")
    if not info then break end
    if info.source == test_source and info.currentline > 0 then
      line = info.currentline
      break
    end
  end
  local lines, kept = {}, {}
  for text in debug.traceback("", 2):gmatch("[^\n]+") do
    if text ~= "stack traceback:" then lines[#lines + 1] = text end
  end
  local function runners(text) return text:find("[test runner]", 1, true) ~= nil end
  for i, text in ipairs(lines) do
    -- The runner's protected call of the test is where the test's own frames end.
    if text:find("in function 'xpcall'", 1, true) and lines[i + 1] and runners(lines[i + 1]) then break end
    if not runners(text) then kept[#kept + 1] = (text:gsub("^\t", "  ")) end
  end
  local message = tostring(err)
  message = message .. runner.global_hint(message) .. assertion_hint(message)
  return { message = message, line = line, traceback = table.concat(kept, "\n") }
end

local function full_name(block, name)
  local parts = { name }
  while block and block.parent do
    table.insert(parts, 1, block.name)
    block = block.parent
  end
  return table.concat(parts, " ")
end

local function run_test(block, test)
  if stopped then return end
  local name = full_name(block, test.name)
  if options.filter and not name:find(options.filter) then return end
  if not test.body then
    host({ status = "skipped", name = name, line = test.line, message = "" })
    return
  end
  host({ status = "started", name = name, line = test.line })
  local chain = {}
  local b = block
  while b do
    table.insert(chain, 1, b)
    b = b.parent
  end
  local started = now()
  local snapshot = runner.globals.assert:snapshot()
  local err
  local function step(body)
    if err then return end
    local ok, e = xpcall(body, failure)
    if not ok then err = e end
  end
  for _, b in ipairs(chain) do
    for _, before in ipairs(b.before) do step(before) end
  end
  step(test.body)
  -- after_each runs whatever happened before it, innermost first.
  local first = err
  err = nil
  for i = #chain, 1, -1 do
    for _, after in ipairs(chain[i].after) do step(after) end
  end
  err = first or err
  snapshot:revert()
  local event = { name = name, line = test.line, seconds = now() - started }
  if err == nil then
    event.status = "passed"
  elseif getmetatable(err) == pending_mark then
    event.status, event.message = "skipped", err.reason
  else
    event.status, event.message, event.traceback = "failed", err.message, err.traceback
    event.line = err.line or test.line
  end
  if not host(event) then stopped = true end
end

local function run_block(block)
  for _, child in ipairs(block.children) do
    if child.block then run_block(child.block) else run_test(block, child) end
  end
end

-- Loads the test file (its describe blocks run now) and starts its tests as
-- an engine coroutine, so they advance with the client's frames.
function runner.run(report, run_options, source, chunk_name)
  host, options, test_source = report, run_options, chunk_name
  if options.filter then
    local ok, err = pcall(string.find, "", options.filter)
    if not ok then error("--filter: " .. (tostring(err):gsub("^.-:%d+: ", "")), 0) end
  end
  math.randomseed(options.seed)
  root = new_block("", nil)
  declaring = root
  local chunk, err = load(source, chunk_name, "t")
  if not chunk then
    host({ status = "failed", name = "(loading the file)", message = err, line = tonumber(err:match(":(%d+):")) or 0 })
    host({ status = "done" })
    return
  end
  local ok, load_err = xpcall(chunk, failure)
  declaring = nil
  if not ok then
    host({ status = "failed", name = "(loading the file)", message = load_err.message, line = load_err.line or 0,
           traceback = load_err.traceback })
    host({ status = "done" })
    return
  end
  Engine.StartCoroutine(function()
    running = true
    run_block(root)
    running = false
    host({ status = "done" })
  end)
end

return runner
)lua";

}  // namespace bc::app
