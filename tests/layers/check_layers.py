#!/usr/bin/python3
"""The layers test: every #include of engine/, app/, player/, server/, tools/, bench/ and fuzz/
is an arrow from the including file's room to the included file's room, and each arrow must be
one the table below allows. Fails naming the file and line of every other arrow.

Top to bottom: bench and fuzz; player; app/screens; app/shell; the feature rooms; app/guide;
app/content; engine. server/ and tools/ stand beside the app on the engine (the server reads
the documents' values with app/content's readers). A new room fails until it has its place. A room may always
include itself. Among the feature rooms and among engine's folders, only the listed arrows are
allowed, and the table itself must be free of cycles.

    check_layers.py SOURCE_DIR
"""
import os
import re
import sys

ENGINE = {
    "engine/core": [],
    "engine/json": ["engine/core"],
    "engine/media": ["engine/core"],
    "engine/storage": ["engine/core"],
    "engine/platform": ["engine/core"],
    "engine/net": ["engine/core", "engine/media"],
    "engine/ui": ["engine/core", "engine/media"],
    "engine/audio": ["engine/core", "engine/platform"],
    "engine/render": ["engine/core", "engine/media", "engine/ui"],
}
# What each feature room may use of the others (beside app/guide, app/content and engine).
FEATURES = {
    "app/network": [],
    "app/views": [],
    "app/push": [],
    "app/list": ["app/languages"],
    "app/favourites": [],
    "app/languages": ["app/network", "app/views"],
    "app/feedback": ["app/languages"],
    "app/gallery": ["app/network", "app/views"],
    "app/access": ["app/languages"],
    "app/card": ["app/favourites", "app/feedback", "app/gallery", "app/languages", "app/network", "app/views"],
    "app/offline": ["app/gallery", "app/languages", "app/network"],
    "app/search": ["app/languages", "app/list"],
}

ALL_ENGINE = list(ENGINE)
BELOW_FEATURES = ["app/guide", "app/content"] + ALL_ENGINE
ALL_FEATURES = list(FEATURES)
APP = ["app/screens", "app/shell"] + ALL_FEATURES + BELOW_FEATURES

ALLOWED = dict(ENGINE)
ALLOWED.update({
    "app/content": ALL_ENGINE,
    "app/guide": ["app/content"] + ALL_ENGINE,
    "app/shell": ALL_FEATURES + BELOW_FEATURES,
    "app/screens": ["app/shell"] + ALL_FEATURES + BELOW_FEATURES,
    "player": APP,
    # The content service knows the documents' shapes: it checks a content folder with the
    # app's own readers of the document values.
    "server": ["app/content"] + ALL_ENGINE,
    "tools": ALL_ENGINE,
    # The benchmarks and fuzz targets drive everything below them; benchmarks reuse the tests'
    # content service helpers.
    "bench": ["player", "server", "tools", "tests"] + APP,
    "fuzz": ["player", "server", "tools"] + APP,
})
for room, uses in FEATURES.items():
    ALLOWED[room] = uses + BELOW_FEATURES

TOP = ["engine", "app", "player", "server", "tools", "bench", "fuzz"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def room_of(path):
    """The room of a path relative to the source folder, or None outside the checked tree."""
    parts = path.split("/")
    if parts[0] in ("engine", "app"):
        return "/".join(parts[:2]) if len(parts) > 2 else None
    if parts[0] in ("player", "server", "tools", "bench", "fuzz", "tests"):
        return parts[0]
    return None


def cycle(graph):
    """One cycle of the graph as a list of rooms, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt] if nxt in path else [node, nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in graph:
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    problems = []
    for table in (ENGINE, FEATURES):
        found = cycle(table)
        if found:
            problems.append("the allowed table has a cycle: " + " -> ".join(found))

    checked = 0
    for top in TOP:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".hpp", ".cc")):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                source = room_of(rel)
                if source is None:
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target_path = m.group(1)
                        # A path of the tree, or one beside the including file.
                        if not os.path.exists(os.path.join(root, target_path)):
                            beside = os.path.join(os.path.dirname(rel), target_path)
                            if not os.path.exists(os.path.join(root, beside)):
                                continue
                            target_path = os.path.normpath(beside).replace(os.sep, "/")
                        target = room_of(target_path)
                        checked += 1
                        if target is None or target == source or target in ALLOWED.get(source, []):
                            continue
                        if source not in ALLOWED:
                            problems.append(f"{rel}:{number}: {source} is not in the layers table: place it there")
                        elif target not in ALLOWED and target not in ("bench", "fuzz", "tests"):
                            problems.append(f"{rel}:{number}: {target} ({target_path}) is not in the layers table: place it there")
                        else:
                            problems.append(f"{rel}:{number}: {source} may not include {target} ({target_path})")
    for p in problems:
        print(p)
    if problems:
        print(f"layers: {len(problems)} arrow(s) against the table")
        return 1
    print(f"layers: {checked} includes follow the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
