"use strict";
// The inspector page: polls the client's snapshot and draws it. Everything
// shown is set as text, never as markup: names, fields and messages come from
// scripts and the network.
(function () {
  const token = new URLSearchParams(location.search).get("token") || "";
  const kPollMs = 500;
  const expanded = new Set(["0"]);   // tree paths shown open
  const openPackets = new Set();     // "channel#seq" of messages shown open
  let selected = null;               // tree path of the selected object
  let last = null;                   // the last snapshot

  function el(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") e.className = v;
      else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
      else e.setAttribute(k, v === true ? "" : String(v));
    }
    for (const c of children.flat(Infinity)) {
      if (c === undefined || c === null || c === false) continue;
      e.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return e;
  }
  const $ = (id) => document.getElementById(id);
  function fill(id, ...children) { $(id).replaceChildren(...children.flat(Infinity)); }
  const empty = (text) => el("p", { class: "empty" }, text);
  function num(v, digits) { return typeof v === "number" ? v.toFixed(digits) : String(v); }
  function clock(ms) {
    const d = new Date(ms);
    return d.toTimeString().slice(0, 8) + "." + String(d.getMilliseconds()).padStart(3, "0");
  }
  function valueText(v) {
    if (v === null) return "null";
    if (typeof v === "string") return JSON.stringify(v);
    if (Array.isArray(v) && v.every((x) => typeof x === "number"))
      return "(" + v.map((x) => (Number.isInteger(x) ? x : x.toFixed(3))).join(", ") + ")";
    return JSON.stringify(v);
  }

  async function call(path, options) {
    const res = await fetch(path, Object.assign({ cache: "no-store" }, options || {},
      { headers: Object.assign({ "X-Inspect-Token": token }, (options || {}).headers || {}) }));
    const text = await res.text();
    let body;
    try { body = JSON.parse(text); } catch (e) { body = { error: text.trim() }; }
    if (!res.ok) throw new Error(body.error || ("HTTP " + res.status));
    return body;
  }

  // --- scene ---
  function objectAt(path) {
    if (!last || path === null) return null;
    const parts = path.split("/").map(Number);
    let list = last.scene.objects, obj = null;
    for (const i of parts) {
      obj = list[i];
      if (!obj) return null;
      list = obj.children;
    }
    return obj;
  }

  function treeItem(obj, path) {
    const open = expanded.has(path);
    const hasChildren = obj.children.length > 0;
    const kinds = obj.components.map((c) => c.type.split(".").pop()).join(", ");
    const node = el("div", {
      class: "node" + (selected === path ? " selected" : "") + (obj.activeInHierarchy ? "" : " inactive"),
      "data-name": obj.name,
      onclick: (ev) => {
        ev.stopPropagation();
        if (hasChildren && (ev.target.classList.contains("twisty") || selected === path)) {
          if (open) expanded.delete(path); else expanded.add(path);
        }
        selected = path;
        render();
      },
    }, el("span", { class: "twisty" }, hasChildren ? (open ? "▾" : "▸") : ""),
    el("span", { class: "name" }, obj.name), kinds ? el("span", { class: "kinds" }, kinds) : null);
    const li = el("li", {}, node);
    if (hasChildren && open) li.append(el("ul", {}, obj.children.map((c, i) => treeItem(c, path + "/" + i))));
    return li;
  }

  function renderScene(scene) {
    $("scene-count").textContent = "(" + scene.objectCount + " objects" + (scene.truncated ? ", list cut" : "") + ")";
    fill("scene-tree", el("ul", {}, scene.objects.map((o, i) => treeItem(o, String(i)))));
    const obj = objectAt(selected);
    if (!obj) { fill("object-detail", empty("Click an object in the tree.")); return; }
    const transform = el("table", {},
      ["position", "rotation", "scale", "tag", "layer", "active"].map((k) =>
        el("tr", {}, el("td", { class: "key" }, k), el("td", { class: "value" }, valueText(obj[k])))));
    const components = obj.components.map((c) => {
      const keys = Object.keys(c.fields || {});
      return el("div", { class: "component" },
        el("div", { class: "ctype" + (c.enabled ? "" : " disabled") }, c.type + (c.enabled ? "" : " (disabled)")),
        c.fieldError ? el("div", { class: "error-text" }, c.fieldError) : null,
        keys.length ? el("table", {}, keys.map((k) =>
          el("tr", {}, el("td", { class: "key" }, k), el("td", { class: "value" }, valueText(c.fields[k])))))
          : el("div", { class: "empty" }, "no fields"));
    });
    fill("object-detail", el("div", { class: "ctype" }, obj.name), transform, components);
  }

  // --- network ---
  function renderChannels(channels) {
    if (!channels.length) {
      fill("channels", empty("No channels yet."));
      fill("pending", empty("None."));
      fill("packets", empty("Nothing sent or received yet."));
      return;
    }
    fill("channels", channels.map((ch) => {
      const c = ch.counters;
      return el("div", { class: "channel", "data-channel": ch.name },
        el("span", { class: "title" }, ch.name), el("span", { class: "state " + ch.state }, ch.state),
        el("span", { class: "mono" }, "  " + (ch.address || "(not connected yet)")),
        el("div", { class: "counters" },
          `packets sent ${c.sentPackets} · received ${c.receivedPackets} · send queue ${c.sendQueue} · ` +
          `receive queue ${c.receiveQueue} · missed heartbeats ${c.missedHeartBeats} · messages seen ${ch.seen} ` +
          `(payload bytes ${ch.bytesSent} sent, ${ch.bytesReceived} received)`));
    }));
    const pending = [];
    for (const ch of channels) for (const p of ch.pending) pending.push(Object.assign({ channel: ch.name }, p));
    fill("pending", pending.length ? el("table", {},
      el("tr", {}, ["channel", "id", "route", "message", "waiting"].map((h) => el("th", {}, h))),
      pending.map((p) => el("tr", { class: "mono" }, el("td", {}, p.channel), el("td", {}, p.id), el("td", {}, p.route),
        el("td", {}, p.type || "?"), el("td", {}, num(p.waitingSeconds, 1) + " s"))))
      : empty("None."));
    const all = [];
    for (const ch of channels) for (const m of ch.recent) all.push(Object.assign({ channel: ch.name }, m));
    all.sort((a, b) => b.time - a.time || b.seq - a.seq);
    const filter = $("packet-filter").value.trim().toLowerCase();
    const shown = filter ? all.filter((m) => [m.channel, m.route, m.answers, m.type, m.message, m.packet]
      .some((v) => v && String(v).toLowerCase().includes(filter))) : all;
    fill("packets", shown.length ? shown.slice(0, 120).map(packetRow)
      : empty(all.length ? "No message matches the filter." : "Nothing sent or received yet."));
  }

  function packetRow(m) {
    const key = m.channel + "#" + m.seq;
    const kind = m.message ? m.message : m.packet;
    const idText = m.id === undefined ? "" : "#" + m.id;
    const where = m.route || (m.answers ? "↩ " + m.answers : "");
    const type = m.type ? m.type.replace(/^ptm\./, "ptm.") : (m.packet === "Data" || m.packet === "Packet" ? "?" : "");
    const row = el("div", { class: "row" },
      el("span", { class: "time" }, clock(m.time)),
      el("span", { class: "dir " + m.dir, title: m.dir }, m.dir === "sent" ? "→" : "←"),
      el("span", {}, m.channel),
      el("span", { class: m.refused ? "refused" : "" }, kind + (m.refused ? " ✗" : "")),
      el("span", {}, idText),
      el("span", { title: where }, where),
      el("span", m.typeBy === "route"
        ? { class: "type guessed", title: "guessed from the route's name until a script reads or writes these bytes" }
        : { class: "type" }, type + (m.decodeError ? " (bad bytes)" : "")));
    const text = (m.decodeError ? "could not decode: " + m.decodeError + "\n" : "") +
      (m.text || (m.bytes ? "" : "(empty)")) + "\n" + m.bytes + " payload bytes";
    return el("div", {
      class: "packet" + (openPackets.has(key) ? " open" : ""), "data-channel": m.channel, "data-seq": m.seq,
      "data-type": m.type || "", "data-route": m.route || "", "data-dir": m.dir,
      onclick: () => { if (openPackets.has(key)) openPackets.delete(key); else openPackets.add(key); render(); },
    }, row, el("pre", {}, text));
  }

  // --- scripts ---
  function renderProcedure(p) {
    const rows = [el("div", {}, "current ", el("b", { id: "current-procedure" }, p.current || "(none)"),
      p.current ? el("span", { class: "time" }, "  for " + num(p.seconds, 1) + " s") : null)];
    if (p.machines.length) rows.push(el("table", {},
      el("tr", {}, ["machine", "state", "for"].map((h) => el("th", {}, h))),
      p.machines.map((m) => [
        el("tr", { class: "machine" }, el("td", { class: "mono" }, m.name), el("td", { class: "mono" }, m.current || "-"),
          el("td", { class: "nowrap" }, num(m.seconds, 1) + " s")),
        el("tr", {}, el("td", { colspan: 3, class: "states" }, m.states.map((s) =>
          el("span", { class: "pill" + (s === m.current ? " on" : "") }, s))))])));
    fill("procedure", rows);
  }

  function renderGroups(ui, entities) {
    fill("ui", ui.length ? el("table", {}, ui.map((g) => el("tr", {},
      el("td", { class: "key" }, g.name + " (depth " + g.depth + (g.paused ? ", paused" : "") + ")"),
      el("td", {}, g.forms.length ? g.forms.map((f) => el("span", { class: "pill" }, `#${f.serialId} ${f.asset}`))
        : el("span", { class: "empty" }, "no forms")))))
      : empty("No UI component."));
    fill("entities", entities.length ? el("table", {}, entities.map((g) => el("tr", {},
      el("td", { class: "key" }, g.name),
      el("td", {}, g.entities.length ? g.entities.map((e) => el("span", { class: "pill" }, `#${e.id} ${e.asset}`))
        : el("span", { class: "empty" }, "empty")))))
      : empty("No entity groups."));
  }

  function renderWork(coroutines, paths) {
    $("coroutine-count").textContent = "(" + coroutines.length + " running)";
    fill("coroutines", coroutines.length ? el("table", {},
      el("tr", {}, el("th", {}, "owner"), el("th", {}, "stands at"), el("th", {}, "waiting for")),
      coroutines.map((c) => el("tr", {}, el("td", { class: "mono" }, c.owner),
        el("td", { class: "mono where" }, c.where || "-"),
        el("td", {}, c.waiting + (c.secondsLeft !== undefined ? " (" + num(Math.max(0, c.secondsLeft), 2) + " s left)" : "")))))
      : empty("None running."));
    const jobs = paths.running.map((j) => ["running", j]).concat(paths.waiting.map((j) => ["waiting", j]));
    fill("paths", paths.maxJobs === null ? empty("No path scheduler.") :
      [el("div", { class: "counters" }, `at most ${paths.maxJobs} at once`),
        jobs.length ? el("table", {}, jobs.map(([state, j]) => el("tr", { class: "mono" }, el("td", {}, state),
          el("td", {}, valueText(j.start) + " → " + valueText(j.target)), el("td", {}, j.done ? "done" : "searching"))))
          : empty("No jobs now.")]);
  }

  function renderLog(log) {
    $("log-count").textContent = "(last " + log.lines.length + " of " + log.written + " lines)";
    const box = $("log");
    const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
    box.replaceChildren(...log.lines.map((l) => el("div", { class: l.level }, "[" + l.level + "] " + l.text)));
    if (atEnd) box.scrollTop = box.scrollHeight;
  }

  function render() {
    if (!last) return;
    const f = last.frame;
    fill("facts", "frame ", el("b", {}, f.frame), " · time ", el("b", {}, num(f.realTime, 1) + " s"),
      " · objects ", el("b", {}, f.objects), " · procedure ", el("b", {}, last.procedure.current || "-"));
    renderScene(last.scene);
    renderChannels(last.channels);
    renderProcedure(last.procedure);
    renderGroups(last.ui, last.entities);
    renderWork(last.coroutines, last.pathJobs);
    renderLog(last.log);
  }

  function setStatus(text, cls) {
    const s = $("status");
    s.textContent = text;
    s.className = "status " + cls;
  }

  async function poll() {
    try {
      last = await call("api/snapshot");
      setStatus("live", "live");
      // Drawing anew would drop what the reader is selecting to copy.
      if (!String(window.getSelection() || "")) render();
    } catch (e) {
      setStatus(e.message, "down");
    }
    setTimeout(poll, kPollMs);
  }

  // --- console ---
  function consoleLine(cls, text) {
    const out = $("console-output");
    out.append(el("div", { class: cls }, text));
    out.scrollTop = out.scrollHeight;
  }

  async function runCode(code) {
    consoleLine("in", "> " + code);
    try {
      const r = await call("api/eval", { method: "POST", body: code, headers: { "Content-Type": "text/plain; charset=utf-8" } });
      if (r.printed) consoleLine("printed", r.printed.replace(/\n$/, ""));
      if (r.status === "error") consoleLine("err", r.error);
      else consoleLine("out", r.text === "" ? "(no value)" : r.text);
    } catch (e) {
      consoleLine("err", e.message);
    }
  }

  $("packet-filter").addEventListener("input", render);
  $("console-form").addEventListener("submit", (ev) => {
    ev.preventDefault();
    const input = $("console-input");
    const code = input.value;
    if (!code.trim()) return;
    input.value = "";
    runCode(code);
  });
  $("console-input").addEventListener("keydown", (ev) => {
    if (ev.key === "Enter" && !ev.shiftKey) {
      ev.preventDefault();
      $("console-form").requestSubmit();
    }
  });

  if (!token) setStatus("no token in the address: open the address the program printed", "down");
  else poll();
})();
