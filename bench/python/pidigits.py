# Digits of pi by an unbounded spigot: a state of four growing integers is
# narrowed term by term until the next digit is certain, so the work is big
# integer products with small factors, sums and big-by-big floor divisions.
def pi_digits(count):
    q, r, t, k, d, m = 1, 0, 1, 1, 3, 3
    while count:
        if 4 * q + r - t < d * t:
            yield d
            count -= 1
            q, r, d = 10 * q, 10 * (r - d * t), (10 * (3 * q + r)) // t - 10 * d
        else:
            q, r, t, k, d, m = q * k, (2 * q + r) * m, t * m, k + 1, (q * (7 * k + 2) + r * m) // (t * m), m + 2


digits = ''.join(map(str, pi_digits(3000)))
for i in range(0, len(digits), 60):
    print(digits[i:i + 60])
