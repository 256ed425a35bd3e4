#!/usr/bin/env lua5.4
-- Merges the JSON reports of several `boardcore swarm` runs (one per machine)
-- into one: counts add up, latency (the scripts' and the network's) and
-- frame-time percentiles are read again from the summed histograms, memory per
-- client is the summed growth over all clients started, failure groups join by
-- cause, and the per-second series join by second of each run. Prints the
-- table; -o FILE also writes the merged report, in the same shape, so merged
-- reports can be merged again.
--
--   lua5.4 tools/swarm_merge.lua a.json b.json [-o merged.json]
local cjson = require("cjson")

local function fail(text)
  io.stderr:write("swarm_merge: ", text, "\n")
  os.exit(2)
end

local inputs, output = {}, nil
do
  local i = 1
  while i <= #arg do
    if arg[i] == "-o" then
      output = arg[i + 1] or fail("-o needs a file name")
      i = i + 2
    else
      inputs[#inputs + 1] = arg[i]
      i = i + 1
    end
  end
end
if #inputs == 0 then fail("usage: swarm_merge.lua REPORT.json... [-o MERGED.json]") end

local function read(path)
  local f = io.open(path, "rb") or fail("cannot read " .. path)
  local text = f:read("a")
  f:close()
  local ok, report = pcall(cjson.decode, text)
  if not ok or type(report) ~= "table" or report.format ~= "boardcore-swarm-report" then
    fail(path .. " is not a boardcore swarm report")
  end
  if report.version ~= 1 then fail(path .. ": report version " .. tostring(report.version) .. " is not known") end
  return report
end

-- Histograms are lists of {largest value of the bucket in µs, count}.
local function mergeHistogram(into, buckets)
  for _, b in ipairs(buckets or {}) do into[b[1]] = (into[b[1]] or 0) + b[2] end
end
local function histogramList(h)
  local list = {}
  for upper, count in pairs(h) do list[#list + 1] = {upper, count} end
  table.sort(list, function(a, b) return a[1] < b[1] end)
  return list
end
local function percentile(list, p, max)
  local total = 0
  for _, b in ipairs(list) do total = total + b[2] end
  if total == 0 then return 0 end
  local rank, seen = math.max(1, math.ceil(p * total)), 0
  for _, b in ipairs(list) do
    seen = seen + b[2]
    if seen >= rank then return math.min(b[1], max) / 1000 end
  end
  return max / 1000
end

-- Failure groups by cause: counts add, the lowest client numbers stay (as many
-- as a report shows), the example is that of the lowest-numbered client.
local kShownClients = 10
local groups, groupOrder = {}, {}
local function mergeGroup(g, host)
  local m = groups[g.cause]
  if not m then
    m = {cause = g.cause, count = 0, clients = {}, first = math.huge}
    groups[g.cause] = m
    groupOrder[#groupOrder + 1] = g.cause
  end
  m.count = m.count + (g.count or 0)
  for _, n in ipairs(g.clients or {}) do m.clients[#m.clients + 1] = n end
  local first = (g.clients or {})[1] or math.huge
  if first < m.first or m.example == nil then
    m.first, m.example, m.host = first, g.example, g.host or host
  end
end
local function groupList()
  local list = {}
  for _, cause in ipairs(groupOrder) do
    local m = groups[cause]
    table.sort(m.clients)
    local lowest = {}
    for i = 1, math.min(#m.clients, kShownClients) do lowest[i] = m.clients[i] end
    list[#list + 1] = {cause = cause, count = m.count, clients = lowest, example = m.example or "", host = m.host}
  end
  table.sort(list, function(a, b)
    if a.count ~= b.count then return a.count > b.count end
    return (a.clients[1] or 0) < (b.clients[1] or 0)
  end)
  return list
end

-- The series: a point a second of each run, joined on the second since that
-- run began. Rates add; client states and resident memory add too, a host's
-- last point standing for it in a second it has none of (its run ended
-- sooner, or its older half was thinned); percentiles of a second cannot be
-- read again without its histograms, so the highest host's stands.
local gauges = {"waiting", "inStartup", "alive", "finished", "failed", "residentBytes"}
local rates = {"messagesOutPerSecond", "messagesInPerSecond", "bytesOutPerSecond", "bytesInPerSecond"}
local routeFields = {"p50Ms", "p95Ms", "p99Ms", "networkP50Ms", "networkP95Ms", "networkP99Ms"}
local seriesHosts = {}  -- per report: {[second] = point}
local function readSeries(series)
  local points = {}
  if type(series) ~= "table" or type(series.seconds) ~= "table" then return points end
  for i, at in ipairs(series.seconds) do
    local p = {routes = {}}
    for _, k in ipairs(gauges) do p[k] = series[k] and series[k][i] end
    for _, k in ipairs(rates) do p[k] = series[k] and series[k][i] end
    p.frameP99Ms = series.frameP99Ms and series.frameP99Ms[i]
    for key, r in pairs(series.routes or {}) do
      local l = {}
      for _, f in ipairs(routeFields) do l[f] = r[f] and r[f][i] end
      p.routes[key] = l
    end
    points[math.floor(at + 0.5)] = p
  end
  return points
end
local function higher(a, b)
  if a == nil or a == cjson.null then return b end
  if b == nil or b == cjson.null then return a end
  return math.max(a, b)
end
local function mergeSeries()
  local seconds, seen = {}, {}
  for _, points in ipairs(seriesHosts) do
    for at in pairs(points) do
      if not seen[at] then seen[at] = true; seconds[#seconds + 1] = at end
    end
  end
  table.sort(seconds)
  local out = {seconds = {}, frameP99Ms = {}, routes = {}}
  for _, k in ipairs(gauges) do out[k] = {} end
  for _, k in ipairs(rates) do out[k] = {} end
  local keys = {}
  for _, points in ipairs(seriesHosts) do
    for _, p in pairs(points) do
      for key in pairs(p.routes) do keys[key] = true end
    end
  end
  for key in pairs(keys) do
    out.routes[key] = {}
    for _, f in ipairs(routeFields) do out.routes[key][f] = {} end
  end
  local last = {}
  for i, at in ipairs(seconds) do
    out.seconds[i] = at
    for _, k in ipairs(gauges) do out[k][i] = 0 end
    for _, k in ipairs(rates) do out[k][i] = 0 end
    local frame, lat = nil, {}
    for h, points in ipairs(seriesHosts) do
      local p = points[at]
      if p then
        last[h] = p
        for _, k in ipairs(rates) do out[k][i] = out[k][i] + (tonumber(p[k]) or 0) end
        frame = higher(frame, p.frameP99Ms)
        for key, l in pairs(p.routes) do
          lat[key] = lat[key] or {}
          for _, f in ipairs(routeFields) do lat[key][f] = higher(lat[key][f], l[f]) end
        end
      end
      local g = last[h]
      if g then
        for _, k in ipairs(gauges) do out[k][i] = out[k][i] + (tonumber(g[k]) or 0) end
      end
    end
    out.frameP99Ms[i] = frame == nil and cjson.null or frame
    for key in pairs(keys) do
      for _, f in ipairs(routeFields) do
        local v = lat[key] and lat[key][f]
        out.routes[key][f][i] = v == nil and cjson.null or v
      end
    end
  end
  return out
end

local counters = {"messagesSent", "bytesSent", "messagesReceived", "bytesReceived", "requests", "responses",
                  "refused", "unanswered"}
local totalsKeys = {"packetsSent", "packetBytesSent", "packetsReceived", "packetBytesReceived", "messagesSent",
                    "messagesReceived", "requests", "responses", "unanswered", "unmatchedResponses", "errors", "kicks"}

local merged = {format = "boardcore-swarm-report", version = 1, hosts = {}, clients = 0, threads = 0, ioThreads = 0,
                elapsedSeconds = 0, outcome = {started = 0, running = 0, ended = 0, failed = 0}, failures = {},
                totals = {}, memory = {peakBytes = 0, baselineBytes = 0}}
for _, k in ipairs(totalsKeys) do merged.totals[k] = 0 end
local routes, routeOrder = {}, {}
local frames, frameMax, frameCount, worst = {}, 0, 0, {p99 = -1}

for _, path in ipairs(inputs) do
  local r = read(path)
  local host = r.host or (r.hosts and table.concat(r.hosts, "+")) or path
  for _, h in ipairs(r.hosts or {host}) do merged.hosts[#merged.hosts + 1] = h end
  merged.project = merged.project or r.project
  merged.fps = merged.fps or r.fps
  merged.clients = merged.clients + r.clients
  merged.threads = merged.threads + r.threads
  merged.ioThreads = merged.ioThreads + r.ioThreads
  merged.elapsedSeconds = math.max(merged.elapsedSeconds, r.elapsedSeconds)
  for k in pairs(merged.outcome) do merged.outcome[k] = merged.outcome[k] + (r.outcome[k] or 0) end
  for _, f in ipairs(r.failures) do
    merged.failures[#merged.failures + 1] = {host = f.host or host, client = f.client, reason = f.reason}
  end
  for _, k in ipairs(totalsKeys) do merged.totals[k] = merged.totals[k] + (r.totals[k] or 0) end
  for _, g in ipairs(r.failureGroups or {}) do mergeGroup(g, host) end
  seriesHosts[#seriesHosts + 1] = readSeries(r.series)
  for _, route in ipairs(r.routes) do
    local m = routes[route.key]
    if not m then
      m = {key = route.key, histogram = {}, max = 0, network = {}, networkMax = 0}
      for _, k in ipairs(counters) do m[k] = 0 end
      routes[route.key] = m
      routeOrder[#routeOrder + 1] = route.key
    end
    for _, k in ipairs(counters) do m[k] = m[k] + (route[k] or 0) end
    mergeHistogram(m.histogram, route.latencyHistogram)
    m.max = math.max(m.max, (route.latencyMs.max or 0) * 1000)
    mergeHistogram(m.network, route.networkLatencyHistogram)
    m.networkMax = math.max(m.networkMax, ((route.networkLatencyMs or {}).max or 0) * 1000)
  end
  merged.memory.peakBytes = merged.memory.peakBytes + r.memory.peakBytes
  merged.memory.baselineBytes = merged.memory.baselineBytes + r.memory.baselineBytes
  mergeHistogram(frames, r.frameTimeHistogram)
  frameMax = math.max(frameMax, r.frameTimeMs.max * 1000)
  frameCount = frameCount + r.frameTimeMs.count
  if r.frameTimeMs.worstClientP99 > worst.p99 then
    worst = {p99 = r.frameTimeMs.worstClientP99, client = r.frameTimeMs.worstClient, host = host}
  end
end
table.sort(routeOrder)

local started = merged.outcome.started
merged.memory.perClientBytes = started > 0
    and math.floor(math.max(0, merged.memory.peakBytes - merged.memory.baselineBytes) / started) or 0
local function summary(list, max)
  local count = 0
  for _, b in ipairs(list) do count = count + b[2] end
  return {count = count, p50 = percentile(list, 0.50, max), p95 = percentile(list, 0.95, max),
          p99 = percentile(list, 0.99, max), max = max / 1000}
end
merged.failureGroups = groupList()
merged.series = mergeSeries()
merged.routes = {}
for _, key in ipairs(routeOrder) do
  local m = routes[key]
  local list, network = histogramList(m.histogram), histogramList(m.network)
  local out = {key = key, latencyHistogram = list, latencyMs = summary(list, m.max),
               networkLatencyHistogram = network, networkLatencyMs = summary(network, m.networkMax)}
  for _, k in ipairs(counters) do out[k] = m[k] end
  merged.routes[#merged.routes + 1] = out
end
local frameList = histogramList(frames)
merged.frameTimeHistogram = frameList
merged.frameTimeMs = {count = frameCount, p50 = percentile(frameList, 0.50, frameMax),
                      p99 = percentile(frameList, 0.99, frameMax), max = frameMax / 1000,
                      worstClientP99 = math.max(worst.p99, 0), worstClient = worst.client or 0,
                      worstClientHost = worst.host or ""}

-- The table, as `boardcore swarm` prints it.
local function bytes(n)
  if n < 1000 then return string.format("%d B", n) end
  if n < 1e6 then return string.format("%.1f kB", n / 1e3) end
  if n < 1e9 then return string.format("%.1f MB", n / 1e6) end
  return string.format("%.2f GB", n / 1e9)
end
local function int(n) return string.format("%d", math.floor(n + 0.5)) end
local function ms(latency, v) return latency.count > 0 and string.format("%.3f", v) or "-" end

print(string.format("boardcore swarm, %d reports (%s): %d clients of %s, %d worker threads, %d I/O threads, %.1f s",
  #inputs, table.concat(merged.hosts, ", "), merged.clients, merged.project or "?", merged.threads,
  merged.ioThreads, merged.elapsedSeconds))
local o = merged.outcome
print(string.format("clients: %d started, %d running at the end, %d ended, %d failed", o.started, o.running, o.ended,
  o.failed))
for i, g in ipairs(merged.failureGroups) do
  if i > 20 then
    print(string.format("  ... and %d more causes (all in the merged report)", #merged.failureGroups - 20))
    break
  end
  local numbers = {}
  for k, n in ipairs(g.clients) do numbers[k] = string.format("%d", n) end
  local who = table.concat(numbers, ", ") .. (g.count > #g.clients and ", ..." or "")
  local many = g.count == 1 and "1 client" or string.format("%d clients", g.count)
  print(string.format("  %s failed: %s (%s %s)", many, g.cause, g.count == 1 and "client" or "clients", who))
end
-- Reports without groups (older ones) still show their failures one a line.
for i, f in ipairs(#merged.failureGroups == 0 and merged.failures or {}) do
  if i > 20 then
    print(string.format("  ... and %d more (all in the merged report)", #merged.failures - 20))
    break
  end
  print(string.format("  %s client %d failed: %s", f.host, f.client, (f.reason:match("[^\n]*"))))
end
print()
local row = "%-28s %9s %10s %9s %10s %9s %9s %9s %9s %9s %9s %9s  %9s %9s"
print(string.format(row, "route / command", "sent", "bytes out", "received", "bytes in", "requests", "answered",
  "refused", "p50 ms", "p95 ms", "p99 ms", "max ms", "net p50", "net p99"))
for _, r in ipairs(merged.routes) do
  local l, n = r.latencyMs, r.networkLatencyMs
  print(string.format(row, r.key, int(r.messagesSent), bytes(r.bytesSent), int(r.messagesReceived),
    bytes(r.bytesReceived), int(r.requests), int(r.responses), int(r.refused), ms(l, l.p50), ms(l, l.p95), ms(l, l.p99),
    ms(l, l.max), ms(n, n.p50), ms(n, n.p99)))
end
print()
local t = merged.totals
print(string.format("packets: %s sent (%s), %s received (%s); errors %s, kicks %s; unanswered requests %s, " ..
  "responses to no request %s", int(t.packetsSent), bytes(t.packetBytesSent), int(t.packetsReceived),
  bytes(t.packetBytesReceived), int(t.errors), int(t.kicks), int(t.unanswered), int(t.unmatchedResponses)))
print(string.format("memory: peak %s in total, %s before the first clients, %s per client",
  bytes(merged.memory.peakBytes), bytes(merged.memory.baselineBytes), bytes(merged.memory.perClientBytes)))
local f = merged.frameTimeMs
print(string.format("frame time of a client: p50 %.3f ms, p99 %.3f ms, max %.3f ms over %s frames; the worst " ..
  "client's p99 %.3f ms (client %d on %s)", f.p50, f.p99, f.max, int(f.count), f.worstClientP99, f.worstClient,
  f.worstClientHost))

-- JSON out: lists stay lists when empty, which cjson cannot tell.
local function encode(v, out)
  local kind = type(v)
  if kind == "table" then
    if v[1] ~= nil or next(v) == nil then
      out[#out + 1] = "["
      for i, x in ipairs(v) do
        if i > 1 then out[#out + 1] = "," end
        encode(x, out)
      end
      out[#out + 1] = "]"
    else
      local keys = {}
      for k in pairs(v) do keys[#keys + 1] = k end
      table.sort(keys)
      out[#out + 1] = "{"
      for i, k in ipairs(keys) do
        if i > 1 then out[#out + 1] = "," end
        out[#out + 1] = cjson.encode(k) .. ":"
        encode(v[k], out)
      end
      out[#out + 1] = "}"
    end
  elseif kind == "number" then
    out[#out + 1] = (v == math.floor(v) and math.abs(v) < 2 ^ 53) and string.format("%d", v) or string.format("%.17g", v)
  else
    out[#out + 1] = cjson.encode(v)
  end
end
if output then
  local parts = {}
  encode(merged, parts)
  local file = io.open(output, "wb") or fail("cannot write " .. output)
  file:write(table.concat(parts), "\n")
  file:close()
end
