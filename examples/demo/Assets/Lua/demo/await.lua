-- Waiting inside engine coroutines: a frame at a time, bounded by real time so
-- that a silent server ends the run with a message instead of hanging it.
-- The engine checks a waiting coroutine's test itself each frame and resumes it
-- only once it holds or time is up: a swarm's thousands of idle waits then cost
-- a function call a frame each, not a resume and a yield.
local await = {}

-- test runs outside the coroutine from the second check on, so it must not
-- yield (await.Polled is for a test that does, such as one making a call).
function await.Until(test, seconds, what)
  if test() then return end
  local Time = Engine.Time  -- read in every frame the test is checked
  local deadline = Time.realtimeSinceStartup + seconds
  local met, failed, failure = false, false, nil
  coroutine.yield(Engine.WaitUntil(function()
    local ok, result = pcall(test)
    if not ok then
      failed, failure = true, result
      return true
    end
    if result then
      met = true
      return true
    end
    return Time.realtimeSinceStartup > deadline
  end))
  -- A test's error is raised in the waiting coroutine, as if it had run there.
  if failed then error(failure, 0) end
  if not met then error(string.format("gave up after %gs waiting for %s", seconds, what), 0) end
end

-- Resumed every frame to run test in the coroutine itself.
function await.Polled(test, seconds, what)
  local Time = Engine.Time
  local deadline = Time.realtimeSinceStartup + seconds
  while not test() do
    if Time.realtimeSinceStartup > deadline then
      error(string.format("gave up after %gs waiting for %s", seconds, what), 0)
    end
    coroutine.yield(nil)
  end
end

-- A bell for a long wait on an event (a push): the waiter sleeps on a timer
-- the engine keeps itself, and a ring ends the timer, so an idle client runs
-- no Lua in the frames it waits through.
local Bell = {}
Bell.__index = Bell

function await.Bell()
  return setmetatable({}, Bell)
end

-- The waiter, if any, looks at its test in this frame's coroutine phase.
function Bell:Ring()
  local timer = self.timer
  if timer then
    self.timer = nil
    Engine.StopCoroutine(timer)
  end
end

-- Like await.Until, but test is looked at once at first, then only when the
-- bell rings (and, given `look`, at least every `look` seconds). Whatever can
-- make test hold must ring the bell.
function await.UntilRung(bell, test, seconds, what, look)
  local Time = Engine.Time
  local deadline = Time.realtimeSinceStartup + seconds
  while not test() do
    local left = deadline - Time.realtimeSinceStartup
    if left <= 0 then error(string.format("gave up after %gs waiting for %s", seconds, what), 0) end
    local sleep = look and math.min(left, look) or left
    local timer = Engine.StartCoroutine(function() coroutine.yield(Engine.WaitForSecondsRealtime(sleep)) end)
    bell.timer = timer
    coroutine.yield(timer)
    if bell.timer == timer then bell.timer = nil end
  end
end

function await.Seconds(seconds)
  local Time = Engine.Time
  local deadline = Time.realtimeSinceStartup + seconds
  if Time.realtimeSinceStartup >= deadline then return end
  coroutine.yield(Engine.WaitUntil(function() return Time.realtimeSinceStartup >= deadline end))
end

return await
