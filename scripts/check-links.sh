#!/usr/bin/env bash
# Checks the library layering: every corvane_* library links on its own with only its declared
# DEPS (target corvane_linkcheck), and the link graph among corvane_* targets has no cycle.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVANE_BUILD_DIR:-build}"
bash scripts/build.sh --target corvane_linkcheck
dot_dir=$(mktemp -d)
trap 'rm -rf "$dot_dir"' EXIT
cmake --graphviz="$dot_dir/graph.dot" "$BUILD_DIR" > /dev/null
python3 - "$dot_dir/graph.dot" <<'PY'
import re, sys
names, edges = {}, {}
for line in open(sys.argv[1]):
    m = re.match(r'\s*"(node\d+)" \[ label = "([^"]+)"', line)
    if m:
        names[m.group(1)] = m.group(2)
    m = re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)
    if m:
        edges.setdefault(m.group(1), set()).add(m.group(2))
lib = lambda n: names.get(n, "").startswith("corvane_")
graph = {a: {b for b in bs if lib(b)} for a, bs in edges.items() if lib(a)}
state, path = {}, []
def visit(n):
    state[n] = 1
    path.append(n)
    for m in sorted(graph.get(n, ())):
        if state.get(m) == 1:
            cycle = path[path.index(m):] + [m]
            sys.exit("link cycle: " + " -> ".join(names[c] for c in cycle))
        if m not in state:
            visit(m)
    path.pop()
    state[n] = 2
for n in sorted(graph):
    if n not in state:
        visit(n)
print(f"{len(graph)} corvane_* libraries, no link cycle")
PY
