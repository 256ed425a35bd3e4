-- The demo's waits: the engine checks a test each frame, and the waiting
-- coroutine sees the outcome as if it had polled the test itself.
local await = require("demo.await")

describe("await.Until", function()
  it("returns in the same frame when the test holds at once", function()
    local frame = Engine.Time.frameCount
    await.Until(function() return true end, 1, "nothing")
    assert.are.equal(frame, Engine.Time.frameCount)
  end)

  it("checks once a frame and resumes in the frame the test first holds", function()
    local start = Engine.Time.frameCount
    local checks, heldAt = 0, nil
    await.Until(function()
      checks = checks + 1
      if Engine.Time.frameCount >= start + 3 then
        heldAt = heldAt or Engine.Time.frameCount
        return true
      end
      return false
    end, 5, "three frames")
    assert.are.equal(start + 3, heldAt)
    assert.are.equal(heldAt, Engine.Time.frameCount)
    assert.are.equal(4, checks)
  end)

  it("raises a test's error in the waiting coroutine, unchanged", function()
    local start = Engine.Time.frameCount
    local ok, err = pcall(await.Until, function()
      if Engine.Time.frameCount > start then error({ reason = "the line dropped" }) end
      return false
    end, 5, "a dropped line")
    assert.is_false(ok)
    assert.are.equal("the line dropped", err.reason)
  end)

  it("gives up after its seconds, naming what it waited for", function()
    local ok, err = pcall(await.Until, function() return false end, 0.05, "a silent server")
    assert.is_false(ok)
    assert.are.equal("gave up after 0.05s waiting for a silent server", err)
  end)

  it("refuses a test that yields, saying so", function()
    local ok, err = pcall(await.Until, function()
      coroutine.yield(nil)
      return false
    end, 1, "a yielding test")
    -- The first check runs in the coroutine and may yield; the engine's may not.
    assert.is_false(ok)
    assert.matches("yield", tostring(err))
  end)
end)

describe("await.Polled", function()
  it("lets its test yield, as a call to the server does", function()
    local polls = 0
    await.Polled(function()
      polls = polls + 1
      await.Seconds(0.01)
      return polls == 2
    end, 5, "two polls")
    assert.are.equal(2, polls)
  end)
end)

describe("await.Seconds", function()
  it("waits at least that many real seconds, frames running meanwhile", function()
    local began, frame = Engine.Time.realtimeSinceStartup, Engine.Time.frameCount
    await.Seconds(0.05)
    assert.is_true(Engine.Time.realtimeSinceStartup - began >= 0.05)
    assert.is_true(Engine.Time.frameCount > frame)
  end)
end)

describe("await.UntilRung", function()
  it("looks at its test at first and when the bell rings, not in the frames between", function()
    local bell = await.Bell()
    local ready, checks, rungAt = false, 0, nil
    Engine.StartCoroutine(function()
      for _ = 1, 5 do coroutine.yield(nil) end
      ready, rungAt = true, Engine.Time.frameCount
      bell:Ring()
    end)
    await.UntilRung(bell, function()
      checks = checks + 1
      return ready
    end, 5, "the ring", 5)
    assert.are.equal(2, checks)
    -- The ring ends the timer in its own frame; the waiter looks by the next.
    assert.is_true(Engine.Time.frameCount - rungAt <= 1)
  end)

  it("looks again every look seconds when nothing rings", function()
    local began, frame = Engine.Time.realtimeSinceStartup, Engine.Time.frameCount
    local checks = 0
    await.UntilRung(await.Bell(), function()
      checks = checks + 1
      return Engine.Time.realtimeSinceStartup - began >= 0.1
    end, 5, "a tenth of a second", 0.04)
    assert.is_true(checks >= 3 and checks <= 5, "checks: " .. checks)
    assert.is_true(Engine.Time.frameCount - frame > checks)
  end)

  it("gives up after its seconds, naming what it waited for", function()
    local ok, err = pcall(await.UntilRung, await.Bell(), function() return false end, 0.05, "a silent bell", 1)
    assert.is_false(ok)
    assert.are.equal("gave up after 0.05s waiting for a silent bell", err)
  end)

  it("raises the test's error in the waiting coroutine, unchanged", function()
    local bell = await.Bell()
    local broken = false
    Engine.StartCoroutine(function()
      coroutine.yield(nil)
      broken = true
      bell:Ring()
    end)
    local ok, err = pcall(await.UntilRung, bell, function()
      if broken then error({ reason = "the line dropped" }) end
      return false
    end, 5, "a dropped line", 5)
    assert.is_false(ok)
    assert.are.equal("the line dropped", err.reason)
  end)
end)
