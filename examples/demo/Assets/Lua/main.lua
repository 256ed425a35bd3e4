-- Entry point of the demo game: the start-up procedures have downloaded this
-- bundle; from here the game runs its own procedures, login first.
print("scripts started from " .. (GameEntry.Base.EditorResourceMode and "Assets/Lua" or "Lua.dat"))
GameEntry.Procedure:StartLuaProcedure({ "ProcedureLogin", "ProcedureBoard" })
