# The % operator over a table of conversions and values: the common number
# and text conversions take a short way, every other (and every error) the
# full one.
vals = [0, 7, -42, 255, -9876543210, 2**53 + 1, 2**70, 0.0, -0.0, 1.5, -2.5, 2.675, 3.14159265, 1e22, 1e-7,
        float('inf'), float('nan'), True, 'abc', 'h\u00e9', None]
convs = ['%d', '%i', '%u', '%5d', '%-5d|', '%05d', '%+d', '% d', '%+05d', '%x', '%X', '%#x', '%#o', '%o', '%08x',
         '%.3d', '%f', '%.2f', '%8.3f', '%-8.1f|', '%08.2f', '%+.1f', '% .0f', '%e', '%.2E', '%12.4e', '%F',
         '%g', '%.3g', '%s', '%5s', '%-5s|', '%.2s', '%r', '%a', '%c', '%%', '%10.150f', '%.101f', '%*d', '%-*.*f']
for v in vals:
    row = []
    for c in convs:
        try:
            args = (6, v) if c == '%*d' else (9, 2, v) if c == '%-*.*f' else (v,)
            r = c % args
            if len(r) > 40:
                r = '%d: %s...%s' % (len(r), r[:4], r[-4:])
        except Exception as e:
            r = '%s: %s' % (type(e).__name__, e)
        row.append(r)
    print(repr(v), row)
print('%s=%d (%.1f%%) %-6s|%6.2f|%x' % ('n', 3, 42.25, 'ab', -0.125, 255))
