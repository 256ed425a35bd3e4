"""A protocol-only player of the demo: what a QA engineer would write with
Locust instead of running the real client. It speaks both transports and
plays the demo's turns as ProcedureLogin.lua and ProcedureBoard.lua do, with
no engine, scripts, frames or pathfinding.

Settings come from the environment (headless_run.py sets them):
  BOARDCORE_LOCUST_STUBS       folder of the protoc --python_out stubs
  BOARDCORE_LOCUST_ADDRESS     127.0.0.1
  BOARDCORE_LOCUST_ROUTE_PORT  BOARDCORE_LOCUST_ID_PORT
  BOARDCORE_LOCUST_TOKEN       the dev server's login token
  BOARDCORE_LOCUST_UID         player n logs in as UID + n
  BOARDCORE_LOCUST_TURNS       10    BOARDCORE_LOCUST_PLAYERS  4 (a table)
"""
import itertools
import json
import os
import sys
import time
import types

import gevent
from gevent.event import Event
from locust import User, constant, task

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire  # noqa: E402

STUBS = os.environ.get("BOARDCORE_LOCUST_STUBS", "")
sys.path.insert(0, STUBS or ".")
try:
    import baseMsg_pb2
    import cmd_pb2
    import common_pb2
    import game_pb2
except ImportError as e:
    raise SystemExit("demo_user: the ptm stubs are not in BOARDCORE_LOCUST_STUBS=%r (%s); build the target "
                     "locust_stubs, which writes them to build/bench/locust_stubs" % (STUBS, e)) from None

# Package ptm, whichever .proto file a name comes from.
ptm = types.SimpleNamespace()
for module in (common_pb2, cmd_pb2, baseMsg_pb2, game_pb2):
    for name in dir(module):
        if not name.startswith("_"):
            setattr(ptm, name, getattr(module, name))

def setting(name, default, low=None, high=None):
    """A number from the environment; a bad one stops the run naming it."""
    text = os.environ.get(name, default)
    try:
        value = int(text)
    except ValueError:
        raise SystemExit("demo_user: %s must be a whole number, got %r" % (name, text)) from None
    if (low is not None and value < low) or (high is not None and value > high):
        raise SystemExit("demo_user: %s must be %s to %s, got %d" % (name, low, high, value))
    return value


ADDRESS = os.environ.get("BOARDCORE_LOCUST_ADDRESS", "127.0.0.1")
ROUTE_PORT = setting("BOARDCORE_LOCUST_ROUTE_PORT", "3010", 1, 65535)
ID_PORT = setting("BOARDCORE_LOCUST_ID_PORT", "3011", 1, 65535)
TOKEN = os.environ.get("BOARDCORE_LOCUST_TOKEN", "local-dev-token")
UID_BASE = setting("BOARDCORE_LOCUST_UID", "30000", 0)
TURNS = setting("BOARDCORE_LOCUST_TURNS", "10", 1)
PLAYERS = setting("BOARDCORE_LOCUST_PLAYERS", "4", 1)

ANSWER_SECONDS = 5
TURN_WAIT_SECONDS = 30
ID_KEEPALIVE_SECONDS = 4
BOARD_SIZE = 20
BET_STAKE = 40
HEARTBEAT_CMD = ptm.ECmd.Value("Cmd_HeartBeat")


class Tally:
    """What every user of the process did, for headless_run.py."""
    numbers = itertools.count(1)
    started = 0
    alive = 0
    peak_alive = 0
    completed = 0
    failed = 0
    messages = 0  # sent and received, both transports, as the swarm counts them
    errors = []


class Player:
    def __init__(self, n, events):
        self.events = events  # Locust's, for its table of requests
        self.uid = UID_BASE + n
        suffix = str(n)
        self.name = "Locust"[:16 - len(suffix)] + suffix
        self.next_id = 1
        self.pending = {}
        self.inbox = []
        self.inbox_event = Event()
        self.my_turn = False
        self.turn_event = Event()
        self.coins = 0
        self.heartbeat = 10.0
        self.last_send = time.monotonic()
        self.closed = None
        self.greenlets = []

    # --- connections ---------------------------------------------------------------

    def connect(self):
        self.route = wire.connect(ADDRESS, ROUTE_PORT, ANSWER_SECONDS)
        hello = {"sys": {"platform": "locust", "libVersion": "boardcore", "version": "demo-1"},
                 "user": {"game": "boardcore-demo"}}
        self.send_route(wire.route_packet(wire.HANDSHAKE, json.dumps(hello).encode()), message=False)
        kind, body = wire.read_route_packet(self.route)
        if kind != wire.HANDSHAKE:
            raise wire.ProtocolError("expected the handshake answer, got packet type %d" % kind)
        answer = json.loads(body or b"{}")
        self.heartbeat = float(answer.get("sys", {}).get("heartbeat", 10)) or 10.0
        self.send_route(wire.route_packet(wire.HANDSHAKE_ACK), message=False)
        self.ids = wire.connect(ADDRESS, ID_PORT, ANSWER_SECONDS)
        self.greenlets = [gevent.spawn(self.read_route), gevent.spawn(self.read_ids), gevent.spawn(self.keep_alive)]

    def close(self):
        gevent.killall(self.greenlets)
        for s in (getattr(self, "route", None), getattr(self, "ids", None)):
            if s is not None:
                s.close()

    def send_route(self, packet, message=True):
        self.route.sendall(packet)
        if message:
            Tally.messages += 1

    def read_route(self):
        try:
            while True:
                kind, body = wire.read_route_packet(self.route)
                if kind == wire.KICK:
                    raise wire.ProtocolError("kicked: " + body.decode("utf-8", "replace"))
                if kind != wire.DATA:
                    continue
                Tally.messages += 1
                msg_type, msg_id, err, route, payload = wire.parse_message(body)
                if msg_type == wire.RESPONSE:
                    slot = self.pending.pop(msg_id, None)
                    if slot is not None:
                        slot["payload"], slot["err"] = payload, err
                        slot["event"].set()
                elif msg_type == wire.PUSH:
                    self.on_push(route, payload)
        except Exception as e:  # noqa: BLE001: every way the connection ends ends the player
            self.fail("route-addressed connection: %s" % e)

    def read_ids(self):
        try:
            while True:
                cmd, payload = wire.read_id_packet(self.ids)
                Tally.messages += 1
                self.inbox.append((cmd, payload))
                self.inbox_event.set()
        except Exception as e:  # noqa: BLE001
            self.fail("id-framed connection: %s" % e)

    def fail(self, why):
        if self.closed is None:
            self.closed = why
        for slot in self.pending.values():
            slot["event"].set()
        self.inbox_event.set()
        self.turn_event.set()

    def check_open(self):
        if self.closed is not None:
            raise wire.ProtocolError(self.closed)

    # The server drops a player it has not heard from for two heartbeats; the
    # id-framed side hears one every few seconds, as the client's idnet does.
    def keep_alive(self):
        last_beat = None
        while self.closed is None:
            now = time.monotonic()
            if now - self.last_send > self.heartbeat / 2:
                self.last_send = now
                gevent.spawn(self.call_quietly, "board.heartBeat", ptm.HeartBeat(), ptm.HeartBeat)
            if last_beat is None or now - last_beat >= ID_KEEPALIVE_SECONDS:
                last_beat = now
                gevent.spawn(self.id_call_quietly)
            gevent.sleep(0.25)

    def call_quietly(self, *args):
        try:
            self.call(*args)
        except Exception as e:  # noqa: BLE001
            self.fail(str(e))

    def id_call_quietly(self):
        try:
            self.id_heartbeat()
        except Exception as e:  # noqa: BLE001
            self.fail(str(e))

    # --- requests ------------------------------------------------------------------

    def call(self, route, request, response_type):
        self.check_open()
        msg_id = self.next_id
        self.next_id += 1
        slot = {"event": Event()}
        self.pending[msg_id] = slot
        self.last_send = time.monotonic()
        began = time.perf_counter()
        self.send_route(wire.route_packet(wire.DATA, wire.request_body(msg_id, route, request.SerializeToString())))
        failure = None
        try:
            if not slot["event"].wait(ANSWER_SECONDS):
                self.pending.pop(msg_id, None)
                raise wire.ProtocolError("no answer to %s within %d s" % (route, ANSWER_SECONDS))
            self.check_open()
            if slot["err"]:
                e = ptm.ServerError.FromString(slot["payload"])
                raise wire.ProtocolError("%s refused: %s" % (route, ptm.ESrvErrCode.Name(e.ErrCode)))
            return response_type.FromString(slot["payload"])
        except Exception as e:
            failure = e
            raise
        finally:
            self.events.request.fire(request_type="route", name=route, response_time=(time.perf_counter() - began) * 1000,
                                     response_length=len(slot.get("payload") or b""), exception=failure, context={})

    def id_heartbeat(self):
        self.check_open()
        began = time.perf_counter()
        self.ids.sendall(wire.id_packet(HEARTBEAT_CMD, ptm.HeartBeat().SerializeToString()))
        Tally.messages += 1
        deadline = time.monotonic() + ANSWER_SECONDS
        failure = None
        try:
            while True:
                for i, (cmd, payload) in enumerate(self.inbox):
                    if cmd == HEARTBEAT_CMD:
                        del self.inbox[i]
                        return ptm.HeartBeat.FromString(payload)
                self.check_open()
                left = deadline - time.monotonic()
                if left <= 0:
                    raise wire.ProtocolError("no id-framed answer to HeartBeat within %d s" % ANSWER_SECONDS)
                self.inbox_event.clear()
                self.inbox_event.wait(left)
        except Exception as e:
            failure = e
            raise
        finally:
            self.events.request.fire(request_type="id", name="HeartBeat", response_time=(time.perf_counter() - began) * 1000,
                                     response_length=0, exception=failure, context={})

    def on_push(self, route, payload):
        if route == "board.onUserMainData":
            data = ptm.UserMainDataNotify.FromString(payload)
            if data.UID == self.uid:
                self.coins = data.coins
        elif route == "board.onTurnState":
            self.my_turn = ptm.TurnStateNotify.FromString(payload).IsTurn
            if self.my_turn:
                self.turn_event.set()

    # --- the game --------------------------------------------------------------------

    def login(self):
        req = ptm.ClientVertifyReq(UID=self.uid, Token=TOKEN, Source=1)
        ok = self.call("board.login", req, ptm.ClientVertifySucceedRet)
        if ok.UID != self.uid:
            raise wire.ProtocolError("logged in as %d, not %d" % (ok.UID, self.uid))
        named = self.call("board.setName", ptm.SetNameReq(PlayerName=self.name), ptm.SetNameResp)
        self.name = named.PlayerName or self.name

    def wait_for_players(self):
        listed = min(PLAYERS, 10)
        deadline = time.monotonic() + 20
        while len(self.call("board.rankBoard", ptm.RankBoardReq(), ptm.RankBoardResp).Items) < listed:
            if time.monotonic() > deadline:
                raise wire.ProtocolError("%d players did not log in within 20 s" % PLAYERS)
            gevent.sleep(0.05)

    def wait_for_turn(self):
        deadline = time.monotonic() + TURN_WAIT_SECONDS
        while not self.my_turn:
            self.check_open()
            left = deadline - time.monotonic()
            if left <= 0:
                raise wire.ProtocolError("this player's turn did not come within %d s" % TURN_WAIT_SECONDS)
            self.turn_event.clear()
            self.turn_event.wait(min(left, 0.5))

    def enter_node(self, index):
        self.my_turn = False  # the turn passes on the server once the node is entered
        into = self.call("board.intoNode", ptm.IntoNodeReq(NodeID=index), ptm.IntoNodeResp)
        if into.Event == ptm.ForSaleBuild:
            if self.coins - int(into.BuyPrice) >= 300:
                self.call("board.buyHouse", ptm.BuyHouseReq(NodeID=index), ptm.BuyHouseResp)
        elif into.Event == ptm.ShowBtn and self.coins >= BET_STAKE:
            self.call("board.bet", ptm.BetReq(IsBigNum=True, Money=BET_STAKE), ptm.BetResp)

    def play_turn(self, turn):
        self.id_heartbeat()
        if turn == 1:
            self.call("board.adReward", ptm.AdRewardReq(), ptm.AdRewardResp)
        dice = self.call("board.throwDice", ptm.ThrowDiceReq(), ptm.ThrowDiceResp)
        self.enter_node((dice.Start + dice.Steps) % BOARD_SIZE)
        gevent.sleep(0.02)  # money changes arrive as pushes right behind the answers

    def play(self):
        self.connect()
        self.login()
        self.wait_for_players()
        for turn in range(1, TURNS + 1):
            self.wait_for_turn()
            self.play_turn(turn)
        self.call("board.rankBoard", ptm.RankBoardReq(), ptm.RankBoardResp)
        self.call("board.mineRank", ptm.MineRankReq(), ptm.MineRankResp)


class DemoUser(User):
    """One player, one game: it plays its turns, then waits for the run to
    end (a user that stopped would be started again while the others spawn)."""
    wait_time = constant(0)

    @task
    def play_the_demo(self):
        player = Player(next(Tally.numbers), self.environment.events)
        Tally.started += 1
        Tally.alive += 1
        Tally.peak_alive = max(Tally.peak_alive, Tally.alive)
        try:
            player.play()
            Tally.completed += 1
        except Exception as e:  # noqa: BLE001: counted and named, never raised into Locust's retry
            Tally.failed += 1
            if len(Tally.errors) < 5:
                Tally.errors.append("player %d: %s" % (player.uid, e))
        finally:
            player.close()
            Tally.alive -= 1
        Event().wait()
