#!/usr/bin/env bash
# Figures of the editing frame's host faces: pure members over all host interfaces of the editor
# (I...Host classes), names declared in more than one of them, the editor's other interfaces (the
# tools' view, the faces of objects the frame hands its rooms), the frame's bases, its one-statement
# members that only pass the call to an object it owns, and the editor rooms' direct calls of the
# global document editor.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import glob, re, collections

def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)

def class_body(text, start):
    i = text.index('{', start)
    depth = 0
    for j in range(i, len(text)):
        if text[j] == '{':
            depth += 1
        elif text[j] == '}':
            depth -= 1
            if depth == 0:
                return text[i + 1:j]
    return text[i + 1:]

headers = sorted(glob.glob('src/editor/**/*.h', recursive=True))
facets = {}
objects = {}
for path in headers:
    text = strip_comments(open(path, encoding='utf-8').read())
    for m in re.finditer(r'\bclass\s+(I\w*Host)\s*(?::[^{;]*)?\{', text):
        body = class_body(text, m.start())
        names = []
        for decl in re.findall(r'virtual\b[^;{}]*?=\s*0\s*;', body):
            n = re.search(r'(~?\w+)\s*\(', decl)
            names.append(n.group(1))
        facets[m.group(1)] = (path, names)
    # The other interfaces: the tools' view and the faces of objects the frame hands its rooms.
    for m in re.finditer(r'\bclass\s+(I(?!\w*Host\b)\w+)\s*(?::[^{;]*)?\{', text):
        body = class_body(text, m.start())
        objects[m.group(1)] = (path, len(re.findall(r'virtual\b[^;{}]*?=\s*0\s*;', body)))

owners = collections.defaultdict(list)
total = 0
for name, (path, names) in facets.items():
    total += len(names)
    for n in set(names):
        owners[n].append(name)
shared = {n: f for n, f in owners.items() if len(f) > 1}
print(f"facets: {len(facets)}")
for name, (path, names) in sorted(facets.items()):
    print(f"  {name:24} {len(names):3}  {path}")
print(f"pure members over all facets: {total}")
print(f"names declared in more than one facet: {len(shared)}")
for n, f in sorted(shared.items(), key=lambda kv: (-len(kv[1]), kv[0])):
    print(f"  {n} ({len(f)}): {', '.join(sorted(f))}")

print(f"other interfaces of the editor (not host facets): {len(objects)}")
for name, (path, n) in sorted(objects.items()):
    print(f"  {name:24} {n:3}  {path}")

frame = strip_comments(open('src/editor/EditingFrame.h', encoding='utf-8').read())
m = re.search(r'class\s+TEditingFrame\s*:(.*?)\{', frame, flags=re.S)
bases = [b.strip() for b in m.group(1).split(',')]
print(f"frame bases: {len(bases)}  ({', '.join(b.split()[-1] for b in bases)})")

# A member of the frame whose body is one statement calling a member of an object the frame owns;
# reading its own fields through the standard holders (get, has_value, setFlag) passes nothing on.
own_field = {'get', 'has_value', 'value', 'setFlag', 'testFlag'}
fwd, fields = [], []
call = r'(?:return\s+)?\(?\*?F\w+\)?\s*(?:->|\.)\s*\w+\s*\([^;{}]*\)\s*;'
for path in ['src/editor/EditingFrame.h'] + sorted(glob.glob('src/editor/EditingFrame*.cpp')):
    text = strip_comments(open(path, encoding='utf-8').read())
    qual = 'TEditingFrame::' if path.endswith('.cpp') else ''
    pat = re.compile(r'\b' + qual + r'(~?\w+)\s*\(([^;{}]*)\)\s*(?:const\s*)?(?:override\s*)?\{\s*(' + call + r')\s*\}')
    for f in pat.finditer(text):
        line = f"{path}: {f.group(1)} -> {' '.join(f.group(3).split())}"
        callee = re.search(r'(?:->|\.)\s*(\w+)\s*\(', f.group(3)).group(1)
        (fields if callee in own_field else fwd).append(line)
print(f"one-statement forwarders in the frame's sources: {len(fwd)}"
      f" (and {len(fields)} plain readers of the frame's own fields)")
for f in fwd:
    print("  " + f)

calls = 0
for path in sorted(glob.glob('src/editor/*/**/*', recursive=True)):
    if path.endswith(('.h', '.cpp')):
        calls += len(re.findall(r'\bGlobalDocEditor\s*\(', strip_comments(open(path, encoding='utf-8').read())))
print(f"GlobalDocEditor calls in src/editor/*/: {calls}")
PY
