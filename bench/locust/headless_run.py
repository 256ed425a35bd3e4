"""Runs N demo players (demo_user.py) with Locust's library, no web page
(its statistics kept, as in any Locust run),
started evenly over a ramp, until each has played its game; then prints one
JSON line: players started, completed and failed, the most alive at once,
messages (sent and received, both transports) and this process's processor
time and peak resident memory.

  /usr/bin/python3 headless_run.py --users 500 --ramp 10 --route-port P --id-port Q
      --token T --uid 20000 --turns 10 --players 4 --stubs DIR [--limit 240]
"""
import argparse
import json
import os
import resource
import sys
import time


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--users", type=int, required=True)
    p.add_argument("--ramp", type=float, default=10)
    p.add_argument("--address", default="127.0.0.1")
    p.add_argument("--route-port", type=int, required=True)
    p.add_argument("--id-port", type=int, required=True)
    p.add_argument("--token", required=True)
    p.add_argument("--uid", type=int, required=True)
    p.add_argument("--turns", type=int, default=10)
    p.add_argument("--players", type=int, default=4)
    p.add_argument("--stubs", required=True, help="folder of the protoc --python_out stubs")
    p.add_argument("--limit", type=float, default=240, help="seconds before the run gives up")
    a = p.parse_args()
    if a.users < 1:
        p.error("--users must be at least 1")
    if not os.path.isfile(os.path.join(a.stubs, "game_pb2.py")):
        p.error("--stubs %s holds no game_pb2.py (build the target locust_stubs)" % a.stubs)
    os.environ.update({
        "BOARDCORE_LOCUST_STUBS": a.stubs, "BOARDCORE_LOCUST_ADDRESS": a.address,
        "BOARDCORE_LOCUST_ROUTE_PORT": str(a.route_port), "BOARDCORE_LOCUST_ID_PORT": str(a.id_port),
        "BOARDCORE_LOCUST_TOKEN": a.token, "BOARDCORE_LOCUST_UID": str(a.uid),
        "BOARDCORE_LOCUST_TURNS": str(a.turns), "BOARDCORE_LOCUST_PLAYERS": str(a.players),
    })

    import gevent  # after locust, which patches the standard library for its greenlets
    from locust.env import Environment
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from demo_user import DemoUser, Tally

    env = Environment(user_classes=[DemoUser])
    runner = env.create_local_runner()
    began = time.monotonic()
    runner.start(a.users, spawn_rate=a.users / a.ramp if a.ramp > 0 else a.users)
    timed_out = False
    while Tally.completed + Tally.failed < a.users:
        if time.monotonic() - began > a.limit:
            timed_out = True
            break
        gevent.sleep(0.1)
    runner.quit()
    usage = resource.getrusage(resource.RUSAGE_SELF)
    print(json.dumps({
        "users": a.users, "started": Tally.started, "completed": Tally.completed, "failed": Tally.failed,
        "peakAlive": Tally.peak_alive, "messages": Tally.messages, "seconds": time.monotonic() - began,
        "cpuSeconds": usage.ru_utime + usage.ru_stime, "peakBytes": usage.ru_maxrss * 1024,
        "timedOut": timed_out, "errors": Tally.errors,
    }), flush=True)
    return 0 if Tally.failed == 0 and not timed_out else 1


if __name__ == "__main__":
    sys.exit(main())
