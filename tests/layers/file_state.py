#!/usr/bin/env python3
"""Counts the mutable variables of static storage each source file of the
firmware (with the Python port) and the host core holds outside a struct (namespace scope, file
scope and static locals; const and constexpr ones are left out, std::atomic
and pointers to const are counted) and fails on a file with more than the
limit. A module keeps its state in one struct instead, as the boards and the
Python kit do. Run with the source folder as its argument; --list prints
every file's count and each variable."""
import os
import sys

from source_scan import CLASS_KEYS, NOT_VARIABLE, after_group, is_name, split_top, top_level, walk

LIMIT = 15
# The firmware (applications and the Python port with it) and the host core.
# The Python kit keeps its interpreter's state in its own structs and stands
# apart; the boards and the front end keep one struct each by their own rule.
FOLDERS = ("firmware", "emulator", "python")
LEFT_OUT = ("python/kit",)
SOURCES = (".h", ".hpp", ".cpp", ".c", ".inc")


def function_alias(stmt):
    """The name a statement 'using Name = R(params);' gives a function type, so
    that 'Name f, g;' reads as declaring functions; None for any other."""
    if len(stmt) < 4 or stmt[0] != "using" or stmt[2] != "=" or "(" not in stmt:
        return None
    paren = stmt.index("(")
    if paren + 1 < len(stmt) and stmt[paren + 1] in ("*", "&"):
        return None  # a pointer or reference to a function is an object type
    return stmt[1]


def variables(stmt, function_types=()):
    """The names of the mutable variables one statement at namespace scope (or
    a static one in a function) declares: nothing for a function (also one
    declared through a function type's alias), a type, an alias or a const or
    constexpr object."""
    words = [t for t in stmt if t not in ("static", "inline", "thread_local", "mutable")]
    if not words or words[0] in NOT_VARIABLE or "constexpr" in words or "operator" in words:
        return []
    if words[0] in function_types:
        return []
    if words[0] in CLASS_KEYS:
        if "{" not in words:
            return [] if len(words) <= 3 else variables_of(words)
        # struct ... {...} a, b: what follows the body declares.
        tail = after_group(words, "{", "}")
        return variables_of(["struct", "Type"] + tail) if tail else []
    return variables_of(words)


def variables_of(words):
    names = []
    decls = split_top(words, ",")
    first = top_level(split_top(decls[0], "=")[0])
    pointer_at = next((k for k, t in enumerate(first) if t in ("*", "&", "(", "[")), len(first))
    specifiers = first[:pointer_at]
    specifier_const = "const" in specifiers
    for index, decl in enumerate(decls):
        head = split_top(decl, "=")[0]
        # A brace initializer: the head ends where it starts.
        if "{" in head:
            head = head[:head.index("{")]
        head = top_level(head)
        if not head:
            continue
        if "(" in head:
            paren = head.index("(")
            after = head[paren + 1:]
            if not after or after[0] not in ("*", "&") and not (len(after) > 2 and after[1] == "::"):
                continue  # a function's parameter list
            # A pointer to a function or an array: the name is in the parentheses.
            inner = after[1:]
            while inner and inner[0] in ("*", "::") or (len(inner) > 1 and inner[1] == "::"):
                inner = inner[1:]
            if inner and inner[0] == "const":
                continue
            if inner and is_name(inner[0]):
                names.append(inner[0])
            continue
        if "[" in head:
            head = head[:head.index("[")]
        idents = [t for t in head if is_name(t)]
        if not idents or (index == 0 and len(idents) < 2):
            continue  # no type before the name: not a declaration
        name = idents[-1]
        if name in ("const", "volatile") or name in NOT_VARIABLE:
            continue
        if index > 0:
            declarator = head
        else:
            declarator = head[pointer_at:] if pointer_at < len(head) else []
        stars = [k for k, t in enumerate(declarator) if t in ("*", "&", "&&")]
        if stars and declarator[stars[-1]] != "*":
            continue  # a reference names state held elsewhere
        if stars:
            if "const" in declarator[stars[-1] + 1:]:
                continue  # the pointer itself is const
        elif specifier_const:
            continue
        names.append(name)
    return names


def scan(text):
    """(line, name) of each mutable variable of static storage in a file."""
    found = []
    function_types = set()
    for kind, stmt, line, _ in walk(text):
        if kind in ("statement", "static"):
            alias = function_alias(stmt)
            if alias:
                function_types.add(alias)
            found.extend((line, name) for name in variables(stmt, function_types))
    return found


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    listing = "--list" in sys.argv
    root = args[0]
    counts = []
    for top in FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            if os.path.relpath(folder, root).startswith(LEFT_OUT):
                continue
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                with open(path, errors="replace") as f:
                    found = scan(f.read())
                counts.append((len(found), os.path.relpath(path, root), found))
    counts.sort(key=lambda c: (-c[0], c[1]))
    over = [c for c in counts if c[0] > LIMIT]
    shown = counts if listing else counts[:10]
    for n, path, found in shown:
        print(f"{n:4} {path}")
        if listing:
            for line, var in found:
                print(f"       {line:5} {var}")
    if over:
        print(f"\n{len(over)} file(s) with more than {LIMIT} mutable file-scope variables; keep a"
              " module's state in one struct:")
        for n, path, _ in over:
            print(f"  {path}: {n}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
