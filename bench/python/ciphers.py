# ord/chr ciphers: Caesar, ROT13 by translate, Vigenere.
A = ord("a")
def caesar(s, k):
    out = []
    for ch in s:
        if "a" <= ch <= "z":
            out.append(chr((ord(ch) - A + k) % 26 + A))
        elif "A" <= ch <= "Z":
            out.append(chr((ord(ch) - 65 + k) % 26 + 65))
        else:
            out.append(ch)
    return "".join(out)
ROT = str.maketrans("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", "nopqrstuvwxyzabcdefghijklmNOPQRSTUVWXYZABCDEFGHIJKLM")
def vigenere(s, key, sign=1):
    ks = [ord(c) - A for c in key]
    out = []
    j = 0
    for ch in s:
        if ch.isalpha() and ch.islower():
            out.append(chr((ord(ch) - A + sign * ks[j % len(ks)]) % 26 + A))
            j += 1
        else:
            out.append(ch)
    return "".join(out)
msg = "the quick brown fox jumps over the lazy dog, Attack At Dawn! " * 40
t = 0
for rep in range(160):
    c = caesar(msg, rep + 3)
    assert caesar(c, 23 - rep) == msg
    r = msg.translate(ROT)
    v = vigenere(msg, "lemon")
    assert vigenere(v, "lemon", -1) == msg
    t += sum(map(ord, c[:100])) + len(r) + len(v)
print(t, c[:40], r[:40], v[:40])
