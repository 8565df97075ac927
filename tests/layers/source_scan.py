"""A small reader of C++ source for the layer checks: it drops comments,
preprocessor lines and the contents of literals, and walks a file's braces to
hand out its statements at namespace scope, the heads of the functions it
defines there, and the static statements inside those functions. It is no
compiler: it knows what this project's code looks like (no macros that open
braces, no variables initialised with parentheses at file scope)."""
import re

TOKEN = re.compile(r"""
    (?P<id>[A-Za-z_]\w*)
  | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<op>::|->|\.\.\.|[{}()\[\];,<>=*&.:~!%^|+\-/?#])
""", re.X)

# Words that start a statement which declares no variable.
NOT_VARIABLE = {"using", "typedef", "static_assert", "friend", "return", "template",
                "namespace", "extern", "enum", "concept", "asm"}
CLASS_KEYS = {"struct", "class", "union", "enum"}


def strip(text):
    """Removes comments, preprocessor lines and the contents of literals
    (a literal becomes one placeholder token), keeping the line numbers."""
    out, i, n = [], 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A directive with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append(" LITERAL" + "\n" * text.count("\n", i, end))
                i = end
                continue
        if c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" LITERAL ")
            i = j + 1
            continue
        out.append(c)
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        i += 1
    return "".join(out)


def tokens(text):
    line = 1
    pos = 0
    for m in TOKEN.finditer(text):
        line += text.count("\n", pos, m.start())
        pos = m.start()
        yield m.group(0), line


def split_top(stmt, sep):
    """Splits tokens at `sep` outside brackets and template arguments."""
    parts, cur, depth, angle = [], [], 0, 0
    for tok in stmt:
        if tok in "([{":
            depth += 1
        elif tok in ")]}":
            depth -= 1
        elif depth == 0 and tok == "<":
            angle += 1
        elif depth == 0 and tok == ">" and angle > 0:
            angle -= 1
        elif depth == 0 and tok == "=":
            angle = 0  # an initializer may compare; its '<' opens nothing
        if tok == sep and depth == 0 and angle == 0:
            parts.append(cur)
            cur = []
        else:
            cur.append(tok)
    parts.append(cur)
    return parts


def is_name(tok):
    return re.match(r"[A-Za-z_]\w*$", tok) is not None and tok != "LITERAL"


def top_level(tokens):
    """The tokens outside template arguments."""
    out, angle = [], 0
    for tok in tokens:
        if tok == "<":
            angle += 1
        elif tok == ">" and angle > 0:
            angle -= 1
        elif angle == 0:
            out.append(tok)
    return out


def after_group(tokens, opening, closing):
    """The tokens after the first balanced group that `opening` starts, or
    None when it never closes."""
    depth = 0
    for k, tok in enumerate(tokens):
        if tok == opening:
            depth += 1
        elif tok == closing and depth:
            depth -= 1
            if depth == 0:
                return tokens[k + 1:]
    return None


def untemplated(stmt):
    """A statement without its leading template parameter list."""
    if stmt[:2] != ["template", "<"]:
        return stmt
    return after_group(stmt, "<", ">") or []


def assigns(stmt):
    """Whether a statement has an initializer ('=' outside brackets, not in
    an operator's name)."""
    return "operator" not in stmt and len(split_top(stmt, "=")) > 1


def walk(text):
    """Yields (kind, tokens, line) for a file:
    'statement' a statement at namespace scope, without its ';';
    'definition' the head of a function defined at namespace scope (up to
      its body's '{'; a constructor's initialiser list may be cut short);
    'static' a statement inside a function body that starts with 'static'.
    Each comes with whether it sits in an anonymous namespace as a fourth
    item."""
    stack = []  # one kind per open brace: ns, anon, class, init, function, block
    stmt, stmt_line = [], 0
    for tok, line in tokens(strip(text)):
        top = all(kind in ("ns", "anon") for kind in stack)
        anonymous = "anon" in stack
        # A ';' that ends a statement, the kind it is yielded as, and whether
        # it is yielded; any other token that reaches the end is kept.
        if "function" in stack:
            static = bool(stmt) and stmt[0] == "static"
            if tok == "{":
                if static and "(" not in stmt:
                    stack.append("init")
                    stmt.append(tok)
                else:
                    stack.append("block")
                    stmt = []
                continue
            if tok == "}":
                if stack.pop() == "init":
                    stmt.append(tok)
                else:
                    stmt = []
                continue
            ends, kind, kept = tok == ";" and stack[-1] != "init", "static", static
        elif tok == "{":
            if not top:
                stack.append(stack[-1])  # inside a type or an initializer
                if stack[-1] == "init":
                    stmt.append(tok)
            elif "namespace" in stmt or stmt[:2] == ["extern", "LITERAL"]:
                named = "namespace" in stmt and is_name(stmt[-1]) and stmt[-1] != "namespace"
                stack.append("ns" if named or "namespace" not in stmt else "anon")
                stmt = []
            elif untemplated(stmt)[:1] and untemplated(stmt)[0] in CLASS_KEYS and "(" not in stmt:
                stack.append("class")
                stmt.append(tok)
            elif assigns(stmt) or (stmt and "(" not in stmt):
                stack.append("init")
                stmt.append(tok)
            else:
                yield "definition", stmt, stmt_line, anonymous
                stack.append("function")
                stmt = []
            continue
        elif tok == "}":
            kind = stack.pop() if stack else "ns"
            if kind in ("class", "init"):
                if all(k in ("ns", "anon") for k in stack) or kind == "init":
                    stmt.append(tok)
            else:
                stmt = []
            continue
        elif not top:
            if stack[-1] == "init":
                stmt.append(tok)
            continue
        else:
            ends, kind, kept = tok == ";", "statement", bool(stmt)
        if ends:
            if kept:
                yield kind, stmt, stmt_line, anonymous
            stmt = []
        else:
            if not stmt:
                stmt_line = line
            stmt.append(tok)


def without_attributes(words):
    """Tokens without __attribute__((...)) and [[...]] groups."""
    out, k = [], 0
    while k < len(words):
        if words[k] == "__attribute__" or words[k:k + 2] == ["[", "["]:
            opening = "(" if words[k] == "__attribute__" else "["
            closing = ")" if opening == "(" else "]"
            depth, k = 0, k + (1 if opening == "(" else 0)
            while k < len(words):
                depth += words[k] == opening
                depth -= words[k] == closing
                k += 1
                if depth == 0:
                    break
            continue
        out.append(words[k])
        k += 1
    return out


def function_name(head):
    """The name a function declaration or definition head declares (with its
    qualification, as in 'Type::Name'), or None when the head declares none:
    a variable, a type, a pointer to a function, an operator."""
    words = top_level(without_attributes(head))
    if "operator" in words or "(" not in words or assigns(words[:words.index("(")]):
        return None
    # The parameter list: the last parenthesised group at the top.
    depth, paren = 0, None
    for k, tok in enumerate(words):
        if tok == "(":
            if depth == 0:
                paren = k
            depth += 1
        elif tok == ")":
            depth -= 1
    if not paren or words[paren - 1] in (")", "]") or words[paren + 1:paren + 2] in (["*"], ["&"]):
        return None  # a pointer to a function, or no name before the list
    name = words[paren - 1]
    if not is_name(name) or words[paren - 2:paren - 1] == ["~"]:
        return None
    k = paren - 1
    while k >= 2 and words[k - 1] == "::" and is_name(words[k - 2]):
        name = words[k - 2] + "::" + name
        k -= 2
    if k == 0 or words[0] in ("using", "typedef", "return", "template", "static_assert", "friend"):
        return None  # no return type: a call, or a constructor
    return name
