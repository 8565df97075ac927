# Case methods and character classes over ASCII text and over text in
# several scripts: the predicates, upper/lower/title/swapcase/casefold.
ascii_words = ('The quick brown Fox jumps over the lazy dog 42 times, said Alice. ' * 4).split()
intl_words = ('Ελλάδα ΟΔΟΣ straße Ærø Москва Ǆemal naïve İstanbul 東京 déjà-vu ﬁne ' * 4).split()
total = 0
for rnd in range(3000):
    for words in (ascii_words, intl_words):
        for w in words:
            total += w.isalpha() + w.isdigit() + w.isalnum() + w.islower() + w.isupper() + w.istitle() + w.isspace()
            total += len(w.upper()) + len(w.lower()) + len(w.title()) + len(w.swapcase())
            total += len(w.casefold()) + len(w.capitalize())
    line = ' '.join(ascii_words)
    total += len(line.title()) + len(line.upper()) + line.isprintable() + len(line.split())
print(total)
