-- Waiting inside engine coroutines: a frame at a time, bounded by real time so
-- that a silent server ends the run with a message instead of hanging it.
local await = {}

function await.Until(test, seconds, what)
  local deadline = Engine.Time.realtimeSinceStartup + seconds
  while not test() do
    if Engine.Time.realtimeSinceStartup > deadline then
      error(string.format("gave up after %gs waiting for %s", seconds, what), 0)
    end
    coroutine.yield(nil)
  end
end

function await.Seconds(seconds)
  local deadline = Engine.Time.realtimeSinceStartup + seconds
  while Engine.Time.realtimeSinceStartup < deadline do coroutine.yield(nil) end
end

return await
