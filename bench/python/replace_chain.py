# str.replace chains: escaping, normalising, a small markup converter.
def escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
def markup(s):
    return s.replace("**", "<b>", 1).replace("**", "</b>", 1).replace("\t", "    ").replace("  ", " ")
text = ('He said "a < b && c > d" **loudly**\tthen left. ' * 4)
t = 0
for i in range(40000):
    s = escape(text if i % 3 else text.upper())
    s = markup(s).replace("&amp;", "&", 2)
    t += len(s) + s.count("&")
print(t, s[:80])
