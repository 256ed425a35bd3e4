-- The smallest project: no scene.json, so the default start scene runs this
-- script from Assets/Lua. It greets through the engine log and ends the run.
Engine.Debug.Log("Hello from boardcore! (frame " .. Engine.Time.frameCount .. ", "
  .. (Engine.Application.isEditor and "editor" or "player") .. ")")
Engine.Application.Quit(0)
