#!/usr/bin/python3
# The oracle's normaliser: reads the player's events (one JSON a line) on standard input and
# writes them with what legitimately varies from run to run replaced by fixed marks. argv[1] is
# the run's temporary folder.
import json
import re
import sys

run = sys.argv[1]
TEXT_RULES = [
    (re.compile(re.escape(run)), "<RUN>"),
    (re.compile(r"(127\.0\.0\.1|localhost):[0-9]+"), r"\1:<PORT>"),
    (re.compile(r"[0-9]+(\.[0-9]+)? ?ms\b"), "<N> ms"),
    (re.compile(r"[0-9]{2}/[0-9]{2}/[0-9]{4}( [0-9]{2}:[0-9]{2})?"), "<DATE>"),
    # The loading bar moves with frames, and how many frames the start-up takes follows loopback.
    (re.compile(r"Loading [0-9]+%"), "Loading <N>%"),
]
# Fields whose value is a time or follows how fast the answers came.
TIMED = {"ms", "start_ms", "end_ms", "elapsed_ms", "seconds", "fill", "frames"}


def text(s):
    for rule, mark in TEXT_RULES:
        s = rule.sub(mark, s)
    return s


def value(v, key=None):
    if isinstance(v, dict):
        # The frames' costs, and how many ran: the start-up's follow loopback.
        if key in ("progress", "frames"):
            return {k: "<TIMED>" for k in v}
        return {k: value(x, k) for k, x in v.items()}
    if isinstance(v, list):
        return [value(x) for x in v]
    if key in TIMED and isinstance(v, (int, float)):
        return "<TIMED>"
    if isinstance(v, str):
        return text(v)
    return v


out = []
pending = []  # log lines of the start-up: their order follows which answer came first
started = False
for line in sys.stdin:
    line = line.rstrip("\n")
    if not line:
        continue
    try:
        event = value(json.loads(line))
    except ValueError:
        out.append(text(line))
        continue
    rendered = json.dumps(event, ensure_ascii=False, sort_keys=False)
    if not started and event.get("event") in ("log", "push"):
        pending.append(rendered)
        continue
    if not started:
        out.extend(sorted(pending))
        pending = []
        started = True
    out.append(rendered)
out.extend(sorted(pending))
print("\n".join(out))
