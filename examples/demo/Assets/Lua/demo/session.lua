-- Who this client is once logged in: the configuration it started with, when
-- it started and the name the server gave it. Filled by ProcedureLogin, read
-- by ProcedureBoard; a module rather than a global, so each reader says where
-- it comes from.
return {}
