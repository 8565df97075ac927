#!/usr/bin/env python3
"""Lists the include edges between the source folders and fails on any that
points up the layers (or sideways between boards and firmware), on SDL below
the front end, and on a function declared in one layer's header and defined
in another layer (a declaration belongs beside its definition). Run with the
source folder as its argument."""
import os
import re
import sys

from source_scan import function_name, walk

# Each layer and the layers its code may include. A board knows nothing of the
# firmware and the firmware nothing of a board: they meet only through the host
# core's port writers and the wire protocols both sides include.
DATA = {"protocol", "rom"}
ALLOWED = {
    "protocol": set(),
    "rom": set(),
    "python/kit": {"protocol"},  # stands alone: of the rest, only the header-only CRC-32
    "script": set(),
    "emulator": {"rom", "protocol"},  # the key layouts, the pin names
    "boards/video": {"emulator"} | DATA,
    "boards/sound": {"emulator"} | DATA,
    "boards/modem": {"emulator"} | DATA,
    "firmware": {"emulator"} | DATA,
    "firmware/apps": {"firmware", "emulator"} | DATA,
    "python": {"python/kit", "firmware/apps", "firmware", "emulator"} | DATA,
    "tools": {"python/kit"} | DATA,
    "front": {"script", "python", "firmware/apps", "firmware", "boards/video",
              "boards/sound", "boards/modem", "emulator"} | DATA,
}
SOURCES = (".h", ".hpp", ".cpp", ".c", ".inc")


def layer_of(path):
    parts = path.split("/")
    if len(parts) > 2 and parts[0] == "firmware" and parts[1] == "apps":
        return "firmware/apps"
    if len(parts) > 2 and parts[0] == "python" and parts[1] == "kit":
        return "python/kit"
    if parts[0] == "boards" and len(parts) > 2:
        return "boards/" + parts[1]
    return parts[0] if parts[0] in ALLOWED else None  # outside the layers: tests, bench


def misplaced_declarations(texts):
    """Functions a layer's header declares that only another layer defines:
    a list of (header, line, name, the layers that define it). Only
    functions of namespace scope with external linkage take part."""
    declared, defined = [], {}
    for path, text in texts.items():
        here = layer_of(path)
        for kind, stmt, line, anonymous in walk(text):
            name = function_name(stmt) if kind in ("statement", "definition") else None
            if not name or "::" in name or anonymous or "static" in stmt:
                continue
            if kind == "definition":
                defined.setdefault(name, set()).add(here)
            elif path.endswith((".h", ".hpp")) and "extern" not in stmt[:1]:
                declared.append((path, line, name))
    found = []
    for path, line, name in declared:
        layers = defined.get(name, set())
        if layers and layer_of(path) not in layers:
            found.append((path, line, name, sorted(layers)))
    return found


def main():
    root = sys.argv[1]
    edges, bad = {}, []
    texts = {}
    for top in sorted({layer.split("/")[0] for layer in ALLOWED}):
        if not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                here = layer_of(path)
                with open(os.path.join(root, path), errors="replace") as f:
                    text = f.read()
                texts[path] = text
                for m in re.finditer(r'^\s*#\s*include\s*([<"])([^">]+)[">]', text, re.M):
                    target = m.group(2)
                    if m.group(1) == "<":
                        if target.startswith("SDL") and here != "front":
                            bad.append(f"{path}: <{target}> (SDL belongs to the front end)")
                        continue
                    there = layer_of(target) if "/" in target else None
                    if there is None or there == here:
                        continue
                    edges[(here, there)] = edges.get((here, there), 0) + 1
                    if there not in ALLOWED[here]:
                        bad.append(f"{path}: \"{target}\" ({here} may not include {there})")
    for path, line, name, layers in misplaced_declarations(texts):
        bad.append(f"{path}:{line}: {name} is defined in {', '.join(layers)}, not beside its declaration")
    for (a, b), n in sorted(edges.items()):
        print(f"{a:14} -> {b:14} {n:4}")
    if bad:
        print(f"\n{len(bad)} include(s) or declaration(s) against the layers:")
        for line in bad:
            print("  " + line)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
