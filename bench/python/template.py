# A small template engine: {{ name }} substitution, {% for %} loops, filters.
TEMPLATE = """<h1>{{ title|upper }}</h1>
<ul>
{% for item in items %}  <li class="{{ cls }}">{{ item.name|title }}: {{ item.price }} ({{ item.tag|lower }})</li>
{% endfor %}</ul>
<p>{{ footer }}</p>
"""

FILTERS = {"upper": str.upper, "lower": str.lower, "title": str.title, "strip": str.strip}

def lookup(ctx, expr):
    expr = expr.strip()
    name, _, filt = expr.partition("|")
    parts = name.strip().split(".")
    v = ctx[parts[0]]
    for p in parts[1:]:
        v = v[p]
    v = str(v)
    if filt:
        v = FILTERS[filt.strip()](v)
    return v

def render(tpl, ctx):
    out = []
    pos = 0
    while True:
        a = tpl.find("{", pos)
        if a < 0:
            out.append(tpl[pos:])
            break
        out.append(tpl[pos:a])
        if tpl.startswith("{{", a):
            b = tpl.find("}}", a)
            out.append(lookup(ctx, tpl[a + 2:b]))
            pos = b + 2
        elif tpl.startswith("{%", a):
            b = tpl.find("%}", a)
            tag = tpl[a + 2:b].strip()
            if tag.startswith("for "):
                _, var, _, seq = tag.split()
                end = tpl.find("{% endfor %}", b)
                body = tpl[b + 2:end]
                for x in ctx[seq]:
                    sub = dict(ctx)
                    sub[var] = x
                    out.append(render(body, sub))
                pos = end + len("{% endfor %}")
            else:
                pos = b + 2
        else:
            out.append("{")
            pos = a + 1
    return "".join(out)

items = [{"name": "widget %d" % i, "price": "%.2f" % (i * 1.25), "tag": "TAG%d" % (i % 5)} for i in range(40)]
ctx = {"title": "catalogue", "items": items, "cls": "row", "footer": "  end of list  "}
h = 0
for i in range(900):
    ctx["cls"] = "row%d" % (i % 3)
    page = render(TEMPLATE, ctx)
    h = (h * 131 + len(page) + page.count("li")) % 1000000007
print(h)
print(page[:300])
