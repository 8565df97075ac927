// Number and string formatting: float repr, the format mini-language,
// str.format and the % operator.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "python/kit/pk.h"

namespace pykit {

uint8_t* bytes_data(V v, size_t* n);

static std::string printf_double(const char* f, int prec, double x);

// Decimal digits of d (positive, finite) and the decimal point position:
// value = 0.DIGITS * 10^decpt. mode 0: shortest round-trip; else `prec`
// significant digits.
static void float_digits(double d, int prec, std::string* digits, int* decpt) {
  char buf[64];
  if (prec <= 0) {
    // the fewest digits that read back as d, the nearest to d of them
    *std::to_chars(buf, buf + sizeof buf - 1, d, std::chars_format::scientific).ptr = 0;
  }
  // D.DDDDe[+-]XX
  std::string s = prec <= 0 ? std::string(buf) : printf_double("%.*e", prec - 1, d);
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  int exp = atoi(s.c_str() + e + 1);
  digits->clear();
  for (char c : mant)
    if (c != '.') *digits += c;
  *decpt = exp + 1;
}

static std::string exp_text(int exp) {
  char buf[16];
  snprintf(buf, sizeof buf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  return buf;
}

// Lays out digits in fixed or exponent notation.
static std::string layout(const std::string& digits, int decpt, bool use_exp, bool add_dot_0,
                          int min_frac = 0) {
  std::string out;
  if (use_exp) {
    out += digits[0];
    if (digits.size() > 1 || min_frac > 0) {
      out += '.';
      out += digits.substr(1);
      for (int i = int(digits.size()) - 1; i < min_frac; i++) out += '0';
    }
    out += exp_text(decpt - 1);
    return out;
  }
  if (decpt <= 0) {
    out = "0.";
    out.append(size_t(-decpt), '0');
    out += digits;
  } else if (decpt >= int(digits.size())) {
    out = digits;
    out.append(size_t(decpt - digits.size()), '0');
    if (add_dot_0) out += ".0";
  } else {
    out = digits.substr(0, decpt) + "." + digits.substr(decpt);
  }
  return out;
}

// repr of a float: the fewest digits that read back as d (the shortest
// form std::to_chars finds, the nearest of them to d), in exponent form
// below 1e-4 and from 1e16 on. buf needs room for 32 bytes; returns the
// length.
size_t float_repr_buf(double d, char* buf) {
  auto put = [&](const char* s) { return size_t(stpcpy(buf, s) - buf); };
  if (std::isnan(d)) return put("nan");
  if (std::isinf(d)) return put(d > 0 ? "inf" : "-inf");
  if (d == 0) return put(std::signbit(d) ? "-0.0" : "0.0");
  char sci[32];  // D[.DDDD]e[+-]X...
  char* end = std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific).ptr;
  char digits[20];
  int nd = 0;
  const char* p = sci;
  for (; p < end && *p != 'e'; p++)
    if (*p != '.') digits[nd++] = *p;
  int e10 = 0;
  for (const char* q = p + 2; q < end; q++) e10 = e10 * 10 + (*q - '0');
  int decpt = (p[1] == '-' ? -e10 : e10) + 1;  // value = 0.DIGITS * 10^decpt
  char* o = buf;
  if (d < 0) *o++ = '-';
  if (decpt <= -4 || decpt > 16) {
    *o++ = digits[0];
    if (nd > 1) {
      *o++ = '.';
      memcpy(o, digits + 1, size_t(nd - 1));
      o += nd - 1;
    }
    int e = decpt - 1;
    *o++ = 'e';
    *o++ = e < 0 ? '-' : '+';
    if (e < 0) e = -e;
    if (e >= 100) *o++ = char('0' + e / 100);
    *o++ = char('0' + e / 10 % 10);
    *o++ = char('0' + e % 10);
  } else if (decpt <= 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = decpt; i < 0; i++) *o++ = '0';
    memcpy(o, digits, size_t(nd));
    o += nd;
  } else if (decpt >= nd) {
    memcpy(o, digits, size_t(nd));
    o += nd;
    for (int i = nd; i < decpt; i++) *o++ = '0';
    *o++ = '.';
    *o++ = '0';
  } else {
    memcpy(o, digits, size_t(decpt));
    o += decpt;
    *o++ = '.';
    memcpy(o, digits + decpt, size_t(nd - decpt));
    o += nd - decpt;
  }
  *o = 0;
  return size_t(o - buf);
}

std::string float_repr(double d) {
  char buf[32];
  return std::string(buf, float_repr_buf(d, buf));
}

// ---- format spec ----------------------------------------------------------------
struct Spec {
  char fill = ' ';
  std::string fill_s = " ";
  char align = 0;
  char sign = '-';
  bool alt = false;
  bool zero = false;
  int64_t width = -1;
  char grouping = 0;
  int64_t prec = -1;
  char type = 0;
  bool zero_align = false;  // '=' came from a leading 0, not written out
  bool zflag = false;       // 'z': a negative zero after rounding prints as zero
  bool sign_given = false;  // the format names a sign, '-' included
};

// Reads the digits at s[*i] into *out; false when they overflow.
static bool read_count(std::string_view s, size_t* i, int64_t* out) {
  int64_t v = 0;
  bool ok = true;
  while (*i < s.size() && isdigit((unsigned char)s[*i])) {
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, s[(*i)++] - '0', &v)) ok = false;
  }
  *out = v;
  return ok;
}

// A float's digits past the point: python3 takes no more than a C int holds.
static int float_prec(int64_t prec) {
  if (prec > INT32_MAX) throwf(e_ValueError, "precision too big");
  size_room(size_t(prec < 0 ? 0 : prec));
  return int(prec);
}

// Reads a format spec as python3 does, with the checks it makes while reading:
// `deftype` is the presentation a missing type stands for (the grouping check
// takes it), `tname` the value's type for the message of a spec left unread.
// A presentation type as python3 names it in a message: a control or
// space character (or one past ASCII) by its code.
static std::string code_text(char c) {
  unsigned char u = (unsigned char)c;
  if (u > ' ' && u < 0x80) return std::string(1, c);
  char buf[8];
  snprintf(buf, sizeof buf, "\\x%x", unsigned(u));
  return buf;
}

static Spec parse_spec(const std::string& s, char deftype, const char* tname) {
  Spec sp;
  size_t i = 0;
  auto is_align = [](char c) { return c == '<' || c == '>' || c == '^' || c == '=' ; };
  // fill may be a multi-byte character
  size_t cl = 1;
  if (!s.empty() && ((unsigned char)s[0] & 0x80)) {
    while (cl < s.size() && ((unsigned char)s[cl] & 0xC0) == 0x80) cl++;
  }
  bool fill_given = false;
  if (s.size() > cl && is_align(s[cl])) {
    fill_given = true;
    sp.fill_s = s.substr(0, cl);
    sp.fill = s[0];
    sp.align = s[cl];
    fill_given = true;
    i = cl + 1;
  } else if (!s.empty() && is_align(s[0])) {
    sp.align = s[0];
    i = 1;
  }
  if (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == ' ')) {
    sp.sign = s[i++];
    sp.sign_given = true;
  }
  if (i < s.size() && s[i] == 'z') {
    sp.zflag = true;
    i++;
  }
  if (i < s.size() && s[i] == '#') {
    sp.alt = true;
    i++;
  }
  if (i < s.size() && s[i] == '0') {
    sp.zero = true;
    i++;
  }
  if (i < s.size() && isdigit((unsigned char)s[i]) && !read_count(s, &i, &sp.width))
    throwf(e_ValueError, "Too many decimal digits in format string");
  if (i < s.size() && (s[i] == ',' || s[i] == '_')) {
    sp.grouping = s[i++];
    if (i < s.size() && (s[i] == ',' || s[i] == '_')) {
      if (s[i] != sp.grouping) throwf(e_ValueError, "Cannot specify both ',' and '_'.");
      throwf(e_ValueError, "Cannot specify '%c' with '%c'.", sp.grouping, sp.grouping);
    }
  }
  if (i < s.size() && s[i] == '.') {
    i++;
    if (i >= s.size() || !isdigit((unsigned char)s[i])) throwf(e_ValueError, "Format specifier missing precision");
    if (!read_count(s, &i, &sp.prec)) throwf(e_ValueError, "Too many decimal digits in format string");
  }
  if (i < s.size()) sp.type = s[i++];
  if (i < s.size()) throwf(e_ValueError, "Invalid format specifier '%s' for object of type '%s'", s.c_str(), tname);
  char t = sp.type ? sp.type : deftype;
  if (sp.grouping && !(t && strchr("defgEG%F", t)) && t != 0 &&
      !(sp.grouping == '_' && strchr("boxX", t)))
    throwf(e_ValueError, "Cannot specify '%c' with '%s'.", sp.grouping, code_text(t).c_str());
  if (sp.zero) {
    // a leading 0 pads with zeros unless a fill is written out, and puts
    // them after the sign unless an alignment is written out
    if (!fill_given) {
      sp.fill = '0';
      sp.fill_s = "0";
    }
    if (!sp.align) {
      sp.align = '=';
      sp.zero_align = true;
    }
  }
  return sp;
}

static size_t text_width(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n++;
  return n;
}

static std::string apply_align(const std::string& body, const std::string& sign_prefix, const Spec& sp,
                               char default_align) {
  size_t w = text_width(sign_prefix) + text_width(body);
  if (sp.width < 0 || int64_t(w) >= sp.width) return sign_prefix.empty() ? body : sign_prefix + body;
  size_t pad = size_t(sp.width) - w;
  size_t fill_bytes = size_mul(pad, sp.fill_s.size());
  size_add(sign_prefix.size() + body.size(), fill_bytes);
  char al = sp.align ? sp.align : default_align;
  // built once, in place: the fill before, the text, the fill after
  std::string out;
  out.reserve(sign_prefix.size() + body.size() + fill_bytes);
  auto rep = [&](size_t n) {
    if (sp.fill_s.size() == 1) out.append(n, sp.fill_s[0]);
    else
      for (size_t i = 0; i < n; i++) out += sp.fill_s;
  };
  size_t before = al == '<' ? 0 : al == '^' ? pad / 2 : pad;
  if (al == '=') {
    out += sign_prefix;
    rep(pad);
    out += body;
    return out;
  }
  rep(before);
  out += sign_prefix;
  out += body;
  rep(pad - before);
  return out;
}

static std::string group_digits(const std::string& digits, char sep, int every) {
  if (!sep) return digits;
  std::string out;
  int n = int(digits.size());
  for (int i = 0; i < n; i++) {
    out += digits[i];
    int left = n - 1 - i;
    if (left > 0 && left % every == 0) out += sep;
  }
  return out;
}

// digits with zeros before them, the fewest that make them, grouped by
// `every` with one separator between groups, at least `width` long
static std::string zero_fill_grouped(const std::string& digits, int64_t width, int every) {
  if (width <= 0) return digits;
  size_room(size_t(width));
  size_t n = size_t(width) - size_t(width) / size_t(every + 1);  // close below the answer
  if (n > 0) n--;
  while (n + (n ? (n - 1) / size_t(every) : 0) < size_t(width)) n++;
  if (n <= digits.size()) return digits;
  return std::string(n - digits.size(), '0') + digits;
}

static std::string format_int(V v, const Spec& sp) {
  char t = sp.type ? sp.type : 'd';
  V given = v;
  if (kind_of(v) == K_BOOL) v = mk_small(v == TRUE_());
  bool neg = int_sign(v) < 0;
  V a = neg ? int_neg(v) : v;
  std::string body, prefix;
  switch (t) {
    case 'd': case 'n': body = group_digits(int_to_string(a, 10), sp.grouping, 3); break;
    case 'x': case 'X':
      body = group_digits(int_to_string(a, 16), sp.grouping, 4);
      if (sp.alt) prefix = t == 'x' ? "0x" : "0X";
      if (t == 'X')
        for (auto& c : body) c = char(toupper(c));
      break;
    case 'o': body = group_digits(int_to_string(a, 8), sp.grouping, 4); if (sp.alt) prefix = "0o"; break;
    case 'b': body = group_digits(int_to_string(a, 2), sp.grouping, 4); if (sp.alt) prefix = "0b"; break;
    case 'c': {
      if (sp.sign_given) throwf(e_ValueError, "Sign not allowed with integer format specifier 'c'");
      if (sp.alt) throwf(e_ValueError, "Alternate form (#) not allowed with integer format specifier 'c'");
      if (!int_fits_i64(v)) throwf(e_OverflowError, "Python int too large to convert to C long");
      if (int_sign(v) < 0 || int_cmp(v, mk_small(0x10FFFF)) > 0) throwf(e_OverflowError, "%%c arg not in range(0x110000)");
      int64_t c = int_as_i64(v);
      V ch = call1(builtin_lookup(intern("chr")), mk_small(c));
      return apply_align(sv(ch), "", sp, '>');  // a number's default: to the right
    }
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case '%':
      return "";  // handled as float by the caller
    default:
      throwf(e_ValueError, "Unknown format code '%s' for object of type '%s'", code_text(t).c_str(),
             type_name(given));
  }
  std::string sign = neg ? "-" : sp.sign == '+' ? "+" : sp.sign == ' ' ? " " : "";
  if (sp.align == '=' && sp.fill == '0' && sp.grouping && sp.width > 0) {
    // zero padding takes part in grouping
    std::string raw = int_to_string(a, t == 'x' || t == 'X' ? 16 : t == 'o' ? 8 : t == 'b' ? 2 : 10);
    int every = (t == 'd' || t == 'n') ? 3 : 4;
    int64_t avail = sp.width - int64_t(sign.size() + prefix.size());
    raw = zero_fill_grouped(raw, avail, every);
    std::string g = group_digits(raw, sp.grouping, every);
    if (t == 'X') for (auto& c : g) c = char(toupper(c));
    return sign + prefix + g;
  }
  return apply_align(body, sign + prefix, sp, '>');
}

// printf of one double with a precision, whatever the length of its text
static std::string printf_double(const char* f, int prec, double x) {
  char buf[128];
  // the plain fixed and exponent forms by to_chars, which gives printf's
  // digits (correctly rounded) several times faster
  bool fixed = !strcmp(f, "%.*f"), sci = !strcmp(f, "%.*e");
  if ((fixed || sci) && std::isfinite(x)) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, fixed ? std::chars_format::fixed : std::chars_format::scientific, prec);
    if (r.ec == std::errc()) return std::string(buf, size_t(r.ptr - buf));
  }
  int n = snprintf(buf, sizeof buf, f, prec, x);
  if (n < 0) return std::string();
  if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
  std::string out(size_room(size_t(n) + 1), '\0');
  snprintf(&out[0], out.size(), f, prec, x);
  out.resize(size_t(n));
  return out;
}

static std::string format_float(double d, const Spec& sp) {
  char t = sp.type;
  std::string sign = std::signbit(d) && !std::isnan(d) ? "-" : sp.sign == '+' ? "+" : sp.sign == ' ' ? " " : "";
  double a = std::fabs(d);
  std::string body;
  bool upper = t == 'E' || t == 'F' || t == 'G';
  if (std::isnan(a) || std::isinf(a)) {
    body = std::isnan(a) ? "nan" : "inf";
    if (upper) for (auto& c : body) c = char(toupper(c));
    if (t == '%') body += "%";
    return apply_align(body, sign, sp, '>');
  }
  int prec = float_prec(sp.prec);
  switch (t) {
    case 'f': case 'F': case '%': {
      double x = t == '%' ? a * 100 : a;
      body = printf_double("%.*f", prec < 0 ? 6 : prec, x);
      if (sp.alt && std::isfinite(x) && body.find('.') == std::string::npos) body += ".";
      if (t == '%') body += "%";
      break;
    }
    case 'e': case 'E': {
      body = printf_double(sp.alt ? "%#.*e" : "%.*e", prec < 0 ? 6 : prec, a);
      break;
    }
    case 'g': case 'G': case 'n': {
      int p = prec < 0 ? 6 : prec == 0 ? 1 : prec;
      std::string digits;
      int decpt;
      if (a == 0) {
        digits = std::string(size_t(p), '0');
        decpt = 1;
      } else {
        float_digits(a, p, &digits, &decpt);
      }
      bool use_exp = decpt <= -4 || decpt > p;
      if (!sp.alt)
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      if (a == 0 && !sp.alt) digits = "0";
      body = layout(digits, decpt, use_exp, false);
      if (sp.alt && body.find('.') == std::string::npos) {
        size_t e = body.find('e');
        if (e == std::string::npos) body += ".";
        else body.insert(e, ".");
      }
      break;
    }
    case 0: {
      std::string digits;
      int decpt;
      if (prec < 0) {
        if (a == 0) body = "0.0";
        else {
          float_digits(a, 0, &digits, &decpt);
          while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
          body = layout(digits, decpt, decpt <= -4 || decpt > 16, true);
        }
      } else {
        int p = prec == 0 ? 1 : prec;
        if (a == 0) {
          digits = std::string(sp.alt ? size_t(p) : 1, '0');
          decpt = 1;
        } else {
          float_digits(a, p, &digits, &decpt);
        }
        // '#' keeps the digits the precision asks for, trailing zeros too
        if (!sp.alt)
          while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        bool use_exp = decpt <= -4 || decpt > p - 1 + (int(digits.size()) > decpt && decpt > 0 ? 1 : 0);
        use_exp = decpt <= -4 || decpt > (p - 1);
        if (!use_exp && decpt <= p - 1) use_exp = false;
        body = layout(digits, decpt, use_exp, true);
      }
      if (sp.alt && body.find('.') == std::string::npos) {  // '#': a decimal point always
        size_t e = body.find('e');
        if (e == std::string::npos) body += ".";
        else body.insert(e, ".");
      }
      break;
    }
    default:
      throwf(e_ValueError, "Unknown format code '%s' for object of type 'float'", code_text(t).c_str());
  }
  if (upper) for (auto& c : body) c = char(toupper(c));
  // (a '%' of the largest floats is an infinity, which takes no grouping)
  if (sp.grouping && body.find_first_of("0123456789") != std::string::npos) {
    size_t dot = body.find_first_of(".eE%");
    std::string ip = body.substr(0, dot == std::string::npos ? body.size() : dot);
    std::string rest = dot == std::string::npos ? "" : body.substr(dot);
    body = group_digits(ip, sp.grouping, 3) + rest;
    // zero padding takes part in grouping, as for ints
    if (sp.align == '=' && sp.fill == '0' && sp.width > 0 && int64_t(sign.size() + body.size()) < sp.width) {
      ip = zero_fill_grouped(ip, sp.width - int64_t(sign.size() + rest.size()), 3);
      body = group_digits(ip, sp.grouping, 3) + rest;
    }
  }
  if (sp.zflag && sign == "-" && body.find_first_of("123456789") >= body.find_first_of("eE%")) {
    sign = sp.sign == '+' ? "+" : sp.sign == ' ' ? " " : "";
  }
  return apply_align(body, sign, sp, '>');
}

// ---- the common specs, straight into a buffer -------------------------------------
// The specs programs write most ("<12", ">9.2f", ",.2f", "#06x", "03d",
// "^8") of exact ints, floats and strs, read and laid out with no host
// string between: fast_spec() takes an ASCII spec of a fill, an alignment,
// a sign, '#', '0', a width, a grouping, a precision and a type, each of
// the ordinary size, and anything else (a spec with an error among them)
// is left to parse_spec() and the rest, whose results and messages these
// give again.
struct FSpec {
  char fill = ' ', align = 0, sign = '-', grouping = 0, type = 0;
  bool alt = false, zero_align = false, sign_given = false;
  int width = -1, prec = -1;
};
static bool fast_spec(const char* s, size_t n, FSpec* sp) {
  auto is_align = [](char c) { return c == '<' || c == '>' || c == '^' || c == '='; };
  size_t i = 0;
  bool fill_given = false;
  if (n >= 2 && is_align(s[1])) {
    if ((unsigned char)s[0] >= 0x80) return false;
    sp->fill = s[0];
    sp->align = s[1];
    fill_given = true;
    i = 2;
  } else if (n >= 1 && is_align(s[0])) {
    sp->align = s[0];
    i = 1;
  }
  if (i < n && (s[i] == '+' || s[i] == '-' || s[i] == ' ')) {
    sp->sign = s[i++];
    sp->sign_given = true;
  }
  if (i < n && s[i] == '#') {
    sp->alt = true;
    i++;
  }
  bool zero = false;
  if (i < n && s[i] == '0') {
    zero = true;
    i++;
  }
  auto count = [&](int* out) {
    int v = 0, k = 0;
    for (; i < n && unsigned(s[i] - '0') < 10u && k < 4; i++, k++) v = v * 10 + (s[i] - '0');
    *out = v;
    return k > 0 && !(i < n && unsigned(s[i] - '0') < 10u);  // (more than 4 digits: the full way)
  };
  if (i < n && unsigned(s[i] - '0') < 10u && !count(&sp->width)) return false;
  if (i < n && (s[i] == ',' || s[i] == '_')) {
    sp->grouping = s[i++];
    if (i < n && (s[i] == ',' || s[i] == '_')) return false;
  }
  if (i < n && s[i] == '.') {
    i++;
    if (!count(&sp->prec) || sp->prec > 100) return false;
  }
  if (i < n) sp->type = s[i++];
  if (i < n || (unsigned char)sp->type >= 0x80) return false;
  if (zero) {
    if (!fill_given) sp->fill = '0';
    if (!sp->align) {
      sp->align = '=';
      sp->zero_align = true;
    }
  }
  return true;
}

// Digits of u in base b (10, 16, 8 or 2; 'X' upper case) before `end`,
// grouped by `sep` every `every`: where they start.
static char* put_digits(char* end, uint64_t u, int b, bool upper, char sep, int every) {
  const char* dig = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  int k = 0;
  do {
    if (sep && k == every) {
      *--end = sep;
      k = 0;
    }
    *--end = dig[u % unsigned(b)];
    u /= unsigned(b);
    k++;
  } while (u);
  return end;
}

// The format field's layout of body (bchars characters) after the sign and prefix
// `pre`, into out (room for cap bytes): its length, or -1 when it does not fit.
static long fast_align(char* out, size_t cap, const char* pre, size_t npre, const char* body, size_t nbody,
                       size_t bchars, const FSpec& sp, char default_align) {
  size_t w = npre + bchars;
  size_t pad = sp.width > 0 && size_t(sp.width) > w ? size_t(sp.width) - w : 0;
  if (npre + nbody + pad > cap) return -1;
  char al = sp.align ? sp.align : default_align;
  size_t before = al == '<' ? 0 : al == '^' ? pad / 2 : al == '=' ? 0 : pad;
  char* o = out;
  memset(o, sp.fill, before), o += before;
  memcpy(o, pre, npre), o += npre;
  if (al == '=') memset(o, sp.fill, pad), o += pad;
  memcpy(o, body, nbody), o += nbody;
  if (al != '=') memset(o, sp.fill, pad - before), o += pad - before;
  return long(o - out);
}

// v formatted by the format field s[0..n) into out (room for cap bytes, at least
// 256): the length, with *chars its characters; -1 when the full way must
// do it.
static long fast_format_spec(V v, FSpec sp, char* out, size_t cap, size_t* chars);
static long fast_format(V v, const char* s, size_t n, char* out, size_t cap, size_t* chars) {
  FSpec sp;
  if (!fast_spec(s, n, &sp)) return -1;
  return fast_format_spec(v, sp, out, cap, chars);
}
static long fast_format_spec(V v, FSpec sp, char* out, size_t cap, size_t* chars) {
  char num[400];
  char* end = num + sizeof num;
  if (is_small(v) || (!is_small(v) && O(v)->type == &t_float)) {
    char t = sp.type;
    double d;
    bool is_int = is_small(v);
    if (is_int && (t == 0 || t == 'd' || t == 'x' || t == 'X' || t == 'o' || t == 'b')) {
      if (sp.prec >= 0 || (sp.align == '=' && sp.fill == '0' && sp.grouping)) return -1;  // zeros grouped too
      int b = t == 'x' || t == 'X' ? 16 : t == 'o' ? 8 : t == 'b' ? 2 : 10;
      if (sp.grouping == ',' && b != 10) return -1;
      int64_t x = small_val(v);
      uint64_t u = x < 0 ? uint64_t(0) - uint64_t(x) : uint64_t(x);
      char* p = put_digits(end, u, b, t == 'X', sp.grouping, b == 10 ? 3 : 4);
      char pre[4];
      size_t np = 0;
      if (x < 0) pre[np++] = '-';
      else if (sp.sign != '-') pre[np++] = sp.sign;
      if (sp.alt && b != 10) {
        pre[np++] = '0';
        pre[np++] = t == 'X' ? 'X' : t == 'x' ? 'x' : t == 'o' ? 'o' : 'b';
      }
      size_t nb = size_t(end - p);
      *chars = 0;
      long r = fast_align(out, cap, pre, np, p, nb, nb, sp, '>');
      if (r >= 0) *chars = size_t(r);
      return r;
    }
    if (t != 'f' && t != 'F' && t != 'e' && t != 'E' && t != '%') return -1;
    if (is_int) {
      if (small_val(v) > (int64_t(1) << 53) || small_val(v) < -(int64_t(1) << 53)) return -1;
      d = double(small_val(v));
    } else {
      d = P<Float>(v)->d;
    }
    if (!std::isfinite(d) || sp.alt || (sp.align == '=' && sp.fill == '0' && sp.grouping)) return -1;
    if (sp.grouping && (t == 'e' || t == 'E')) return -1;
    double a = std::fabs(d) * (t == '%' ? 100 : 1);
    int prec = sp.prec < 0 ? 6 : sp.prec;
    char tmp[340];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, a, t == 'e' || t == 'E' ? std::chars_format::scientific : std::chars_format::fixed, prec);
    if (r.ec != std::errc()) return -1;
    size_t nt = size_t(r.ptr - tmp);
    if (t == 'E')
      for (size_t k = 0; k < nt; k++)
        if (tmp[k] == 'e') tmp[k] = 'E';
    // the integer part grouped, the rest after it
    size_t ip = 0;
    while (ip < nt && unsigned(tmp[ip] - '0') < 10u) ip++;
    if (nt + ip / 3 + 2 > sizeof num) return -1;  // (the separators and a '%' with the text)
    char* p = end;
    if (t == '%') *--p = '%';
    p -= nt - ip;
    memcpy(p, tmp + ip, nt - ip);
    if (sp.grouping) {
      int k = 0;
      for (size_t q = ip; q-- > 0;) {
        if (k == 3) {
          *--p = sp.grouping;
          k = 0;
        }
        *--p = tmp[q];
        k++;
      }
    } else {
      p -= ip;
      memcpy(p, tmp, ip);
    }
    char pre[1];
    size_t np = 0;
    if (std::signbit(d)) pre[np++] = '-';
    else if (sp.sign != '-') pre[np++] = sp.sign;
    size_t nb = size_t(end - p);
    long rr = fast_align(out, cap, pre, np, p, nb, nb, sp, '>');
    if (rr >= 0) *chars = size_t(rr);
    return rr;
  }
  if (!is_small(v) && O(v)->type == &t_str) {
    if ((sp.type && sp.type != 's') || sp.sign_given || sp.alt || sp.grouping) return -1;
    if (sp.zero_align) sp.align = '<';  // text pads with the zeros on the right
    if (sp.align == '=') return -1;
    Str* x = P<Str>(v);
    size_t nb = x->len, nc = x->nchars;
    if (sp.prec >= 0 && size_t(sp.prec) < nc) {
      nc = size_t(sp.prec);
      if (x->flags & 1) {
        nb = nc;
      } else {
        nb = 0;
        for (size_t c = 0; c < nc; c++) {
          nb++;
          while (nb < x->len && ((unsigned char)x->data[nb] & 0xC0) == 0x80) nb++;
        }
      }
    }
    long r = fast_align(out, cap, "", 0, x->data, nb, nc, sp, '<');
    if (r >= 0) *chars = size_t(r) - (nb - nc);
    return r;
  }
  return -1;
}

V format_value(V v, V specv) {
  if (kind_of(specv) == K_STR && (is_small(v) || O(v)->type == &t_float || O(v)->type == &t_str) &&
      P<Str>(specv)->len) {
    char buf[512];
    size_t chars;
    long n = fast_format(v, P<Str>(specv)->data, P<Str>(specv)->len, buf, sizeof buf, &chars);
    if (n >= 0) return size_t(n) == chars ? mkstr_ascii(buf, size_t(n)) : str_from_utf8_count(buf, size_t(n), uint32_t(chars));
  }

  Type* t = type_of(v);
  if (!t->builtin || kind_of(v) == K_INSTANCE) {
    V m = type_lookup(t, NAME(N_format));
    if (m && kind_of(m) != K_NATIVE) {
      V r = scall2(m, v, specv);
      if (kind_of(r) != K_STR) throwf(e_TypeError, "__format__ must return a str, not %s", type_name(r));
      return r;
    }
  }
  std::string spec = sv(specv);
  uint8_t k = kind_of(v);
  if (spec.empty()) return str_of(v);
  if (k == K_BIGINT || k == K_BOOL) {
    Spec sp = parse_spec(spec, 'd', type_name(v));
    if (sp.type && strchr("eEfFgG%", sp.type)) return mkstr(format_float(int_as_double(v), sp));
    if (sp.type && !strchr("bcdoxXn", sp.type))
      throwf(e_ValueError, "Unknown format code '%s' for object of type '%s'", code_text(sp.type).c_str(),
             type_name(v));
    if (sp.prec >= 0) throwf(e_ValueError, "Precision not allowed in integer format specifier");
    if (sp.zflag) throwf(e_ValueError, "Negative zero coercion (z) not allowed in integer format specifier");
    return mkstr(format_int(v, sp));
  }
  if (k == K_FLOAT) {
    Spec sp = parse_spec(spec, 0, "float");
    if (sp.type && !strchr("eEfFgGn%", sp.type))
      throwf(e_ValueError, "Unknown format code '%s' for object of type 'float'", code_text(sp.type).c_str());
    return mkstr(format_float(P<Float>(v)->d, sp));
  }
  if (k == K_STR) {
    Spec sp = parse_spec(spec, 's', "str");
    if (sp.type && sp.type != 's')
      throwf(e_ValueError, "Unknown format code '%s' for object of type 'str'", code_text(sp.type).c_str());
    if (sp.sign_given)
      throwf(e_ValueError, sp.sign == ' ' ? "Space not allowed in string format specifier"
                                          : "Sign not allowed in string format specifier");
    if (sp.zflag) throwf(e_ValueError, "Negative zero coercion (z) not allowed in string format specifier");
    if (sp.alt) throwf(e_ValueError, "Alternate form (#) not allowed in string format specifier");
    if (sp.zero_align) sp.align = '<';  // text pads with the zeros on the right
    if (sp.align == '=') throwf(e_ValueError, "'=' alignment not allowed in string format specifier");
    std::string s = sv(v);
    if (sp.prec >= 0) {
      size_t i = 0;
      int64_t c = 0;
      while (i < s.size() && c < sp.prec) {
        i++;
        while (i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80) i++;
        c++;
      }
      s = s.substr(0, i);
    }
    return mkstr(apply_align(s, "", sp, '<'));
  }
  throwf(e_TypeError, "unsupported format string passed to %s.__format__", type_name(v));
}

// ---- str.format ------------------------------------------------------------------
static V field_lookup(std::string_view field, int argc, V* argv, V kw, int* auto_idx) {
  size_t i = 0;
  while (i < field.size() && field[i] != '.' && field[i] != '[') i++;
  std::string_view first = field.substr(0, i);
  V obj;
  if (first.empty()) {
    if (argc < 0) throwf(e_ValueError, "Format string contains positional fields");
    if (*auto_idx < 0) throwf(e_ValueError, "cannot switch from manual field specification to automatic field numbering");
    int n = (*auto_idx)++;
    if (n >= argc) throwf(e_IndexError, "Replacement index %d out of range for positional args tuple", n);
    obj = argv[n];
  } else if (first.find_first_not_of("0123456789") == std::string_view::npos) {  // an index; else a name ('0]')
    if (first.size() > 18) throwf(e_ValueError, "Too many decimal digits in format string");
    if (argc < 0) throwf(e_ValueError, "Format string contains positional fields");
    if (*auto_idx > 0) throwf(e_ValueError, "cannot switch from automatic field numbering to manual field specification");
    *auto_idx = -1;
    int64_t n = 0;
    for (char c : first) n = n * 10 + (c - '0');
    if (n >= argc) throwf(e_IndexError, "Replacement index %d out of range for positional args tuple", int(n));
    obj = argv[n];
  } else {
    V key = mkstr(first.data(), first.size());
    // a mapping of another type (a dict subclass with __missing__) looks up through its own []
    obj = kw ? (type_of(kw) == &t_dict ? dict_lookup(kw, key) : getitem(kw, key)) : 0;
    if (!obj) throw_exc(make_exc(e_KeyError, tuple_of({key})));
  }
  while (i < field.size()) {
    if (field[i] == '.') {
      size_t j = ++i;
      while (j < field.size() && field[j] != '.' && field[j] != '[') j++;
      if (j == i) throwf(e_ValueError, "Empty attribute in format string");
      obj = getattr(obj, intern(std::string(field.substr(i, j - i)).c_str()));
      i = j;
    } else if (field[i] == '[') {
      size_t j = field.find(']', i);
      if (j == std::string_view::npos) throwf(e_ValueError, "Missing ']' in format string");
      std::string key(field.substr(i + 1, j - i - 1));
      if (key.empty()) throwf(e_ValueError, "Empty attribute in format string");
      bool digits = !key.empty();
      for (char c : key)
        if (!isdigit((unsigned char)c)) digits = false;
      obj = getitem(obj, digits ? int_from_i64(atoll(key.c_str())) : mkstr(key));
      i = j + 1;
    } else {
      throwf(e_ValueError, "Only '.' or '[' may follow ']' in format field specifier");
    }
  }
  return obj;
}

// obj formatted by spec, onto out.
static void format_onto(std::string& out, V obj, std::string_view spec) {
  if (!is_small(obj) && O(obj)->type == &t_str && spec.empty()) {
    out.append(P<Str>(obj)->data, P<Str>(obj)->len);
    return;
  }
  if (!spec.empty() && (is_small(obj) || O(obj)->type == &t_float || O(obj)->type == &t_str)) {
    char buf[512];
    size_t chars;
    long n = fast_format(obj, spec.data(), spec.size(), buf, sizeof buf, &chars);
    if (n >= 0) {
      out.append(buf, size_t(n));
      return;
    }
  }
  V r = format_value(obj, mkstr(spec.data(), spec.size()));
  out.append(P<Str>(r)->data, P<Str>(r)->len);
}

static std::string do_format(std::string_view f, int argc, V* argv, V kw, int* auto_idx, int depth) {
  if (depth >= 2) throwf(e_ValueError, "Max string recursion exceeded");
  std::string out;
  size_t i = 0;
  while (i < f.size()) {
    size_room(out.size());  // each field's text is checked; so is what they make together
    char c = f[i];
    if (c == '{') {
      if (i + 1 < f.size() && f[i + 1] == '{') {
        out += '{';
        i += 2;
        continue;
      }
      // find the } that ends the field: in its name a [key] may hold braces
      // and a { is refused; in its spec braces nest
      size_t j = i + 1;
      int d = 1;
      bool in_key = false, in_spec = false;
      while (j < f.size()) {
        char ch = f[j];
        if (in_key) {
          in_key = ch != ']';
        } else if (!in_spec && ch == '[') {
          in_key = true;
        } else if (!in_spec && (ch == ':' || ch == '!')) {
          in_spec = true;
          if (ch == '!' && j + 1 < f.size()) j++;  // the conversion's letter, whatever it is
        } else if (ch == '{') {
          if (!in_spec) throwf(e_ValueError, "unexpected '{' in field name");
          d++;
        } else if (ch == '}' && --d == 0) {
          break;
        }
        j++;
      }
      if (j >= f.size()) {
        if (i + 1 == f.size()) throwf(e_ValueError, "Single '{' encountered in format string");
        throwf(e_ValueError, in_spec ? "unmatched '{' in format spec" : "expected '}' before end of string");
      }
      std::string_view inner = f.substr(i + 1, j - i - 1);
      size_t k = 0;
      while (k < inner.size() && inner[k] != '!' && inner[k] != ':') {
        if (inner[k] == '[') {
          size_t e = inner.find(']', k);
          if (e == std::string_view::npos) throwf(e_ValueError, "expected '}' before end of string");
          k = e;
        }
        k++;
      }
      std::string_view field = inner.substr(0, k);
      char conv = 0;
      std::string_view spec;
      if (k < inner.size() && inner[k] == '!') {
        if (k + 1 >= inner.size()) throwf(e_ValueError, "end of string while looking for conversion specifier");
        conv = inner[k + 1];
        k += 2;
        if (k < inner.size() && inner[k] != ':') throwf(e_ValueError, "expected ':' after conversion specifier");
      }
      if (k < inner.size() && inner[k] == ':') spec = inner.substr(k + 1);
      V obj = field_lookup(field, argc, argv, kw, auto_idx);
      if (conv == 'r') obj = repr_of(obj);
      else if (conv == 'a') obj = ascii_of(obj);
      else if (conv == 's') obj = str_of(obj);
      else if (conv) throwf(e_ValueError, "Unknown conversion specifier %c", conv);
      if (spec.find('{') != std::string_view::npos) {
        std::string nested = do_format(spec, argc, argv, kw, auto_idx, depth + 1);
        format_onto(out, obj, nested);
      } else {
        format_onto(out, obj, spec);
      }
      i = j + 1;
      continue;
    }
    if (c == '}') {
      if (i + 1 < f.size() && f[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      throwf(e_ValueError, "Single '}' encountered in format string");
    }
    // the text up to the next brace as it is
    size_t e = i + 1;
    while (e < f.size() && f[e] != '{' && f[e] != '}') e++;
    out.append(f.data() + i, e - i);
    i = e;
  }
  return out;
}

V str_format(V fmt, int argc, V* argv, V kw) {
  int auto_idx = 0;
  // the format's text is read in place: a str never changes
  std::string r = do_format(std::string_view(P<Str>(fmt)->data, P<Str>(fmt)->len), argc, argv, kw, &auto_idx, 0);
  return mkstr(r.data(), r.size());
}

// ---- % formatting ------------------------------------------------------------------
// %s, %r, %a and %c: spaces to the width, on the left unless the '-' flag
// was given; bytes count as bytes, text as characters.
static std::string pad_text(const std::string& s, const Spec& sp, bool bytes) {
  size_t w = bytes ? s.size() : text_width(s);
  if (sp.width < 0 || int64_t(w) >= sp.width) return s;
  std::string fill(size_room(size_t(sp.width) - w), ' ');
  return sp.align == '<' ? s + fill : fill + s;
}

static std::string percent_impl(std::string_view f, V args, bool bytes) {
  std::string out;
  out.reserve(f.size() + 16);
  uint32_t ai = 0;
  bool is_tuple = kind_of(args) == K_TUPLE;
  uint32_t nargs = is_tuple ? P<Tuple>(args)->len : 1;
  bool is_map = !is_tuple && (kind_of(args) == K_DICT || (!type_of(args)->builtin && type_lookup(type_of(args), NAME(N_getitem)) && kind_of(args) != K_STR));
  bool used_map = false;
  // after a keyed conversion the mapping is no longer a positional argument
  auto next_arg = [&]() -> V {
    if (ai >= nargs || used_map) throwf(e_TypeError, "not enough arguments for format string");
    return is_tuple ? P<Tuple>(args)->items[ai++] : (ai++, args);
  };
  size_t i = 0;
  while (i < f.size()) {
    size_room(out.size());  // each conversion's text is checked; so is what they make together
    if (f[i] != '%') {
      // the text up to the next conversion as it is
      size_t e = f.find('%', i);
      if (e == std::string_view::npos) e = f.size();
      out.append(f.data() + i, e - i);
      i = e;
      continue;
    }
    i++;
    if (i >= f.size()) throwf(e_ValueError, "incomplete format");
    size_t spec_start = i;
    V mapped = 0;
    if (f[i] == '(') {
      size_t e = f.find(')', i);
      if (e == std::string_view::npos) throwf(e_ValueError, "incomplete format key");
      if (!is_map && kind_of(args) != K_DICT) throwf(e_TypeError, "format requires a mapping");
      V key = bytes ? mkbytes(f.data() + i + 1, e - i - 1) : mkstr(f.data() + i + 1, e - i - 1);
      mapped = getitem(args, key);
      used_map = true;
      i = e + 1;
    }
    Spec sp;
    sp.align = '>';
    std::string flags;
    while (i < f.size() && strchr("-+ #0", f[i])) {
      char fl = f[i++];
      if (fl == '-') sp.align = '<';
      else if (fl == '+') sp.sign = '+';
      else if (fl == ' ') { if (sp.sign != '+') sp.sign = ' '; }
      else if (fl == '#') sp.alt = true;
      else if (fl == '0') sp.zero = true;
    }
    if (i < f.size() && f[i] == '*') {
      V wv = next_arg();
      if (!int_is(wv)) throwf(e_TypeError, "* wants int");  // an int itself, no __index__
      sp.width = index_of(wv);
      if (sp.width < 0) {
        sp.align = '<';
        sp.width = sp.width == INT64_MIN ? -1 : -sp.width;  // python3's too: no width at all
      }
      i++;
    } else if (i < f.size() && isdigit((unsigned char)f[i])) {
      if (!read_count(f, &i, &sp.width)) throwf(e_ValueError, "width too big");
    }
    if (i < f.size() && f[i] == '.') {
      i++;
      sp.prec = 0;
      if (i < f.size() && f[i] == '*') {
        V pv = next_arg();
        if (!int_is(pv)) throwf(e_TypeError, "* wants int");
        if ((!int_fits_i64(pv) || int_as_i64(pv) > INT32_MAX || int_as_i64(pv) < INT32_MIN))
          throwf(e_OverflowError, "Python int too large to convert to C int");
        sp.prec = index_of(pv);
        if (sp.prec < 0) sp.prec = 0;  // a negative precision counts as none past the point
        i++;
      } else if (!read_count(f, &i, &sp.prec) || sp.prec > INT32_MAX) {
        throwf(e_ValueError, "precision too big");
      }
    }
    while (i < f.size() && (f[i] == 'l' || f[i] == 'h' || f[i] == 'L')) i++;
    if (i >= f.size()) throwf(e_ValueError, "incomplete format");
    char t = f[i++];
    if (t == '%' && i == spec_start + 1) {
      out += '%';
      continue;
    }
    if (sp.zero && sp.align != '<' && strchr("diouxXeEfFgG", t)) {
      sp.fill = '0';
      sp.fill_s = "0";
      sp.align = '=';
    }
    V v = mapped ? mapped : next_arg();
    if (sp.width < 0 && sp.prec < 0 && !bytes) {
      // the plain cases: text as it is, a small int's digits
      if (t == 's' && kind_of(v) == K_STR && O(v)->type == &t_str) {
        out.append(P<Str>(v)->data, P<Str>(v)->len);
        continue;
      }
      if ((t == 'd' || t == 'i' || t == 'u' || t == 's') && is_small(v) && sp.sign == '-') {
        char buf[24];
        out.append(buf, small_to_dec(small_val(v), buf));
        continue;
      }
    }
    if (sp.width >= 0 && sp.prec < 0 && !bytes && sp.fill == ' ' && sp.width <= 4096) {
      // the same with a width: spaces on the side the '-' flag says, the
      // text or digits written straight after
      const char* p = nullptr;
      size_t n = 0, w = 0;
      char buf[24];
      if (t == 's' && kind_of(v) == K_STR && O(v)->type == &t_str) {
        p = P<Str>(v)->data;
        n = P<Str>(v)->len;
        w = P<Str>(v)->nchars;
      } else if ((t == 'd' || t == 'i' || t == 'u') && is_small(v) && sp.sign == '-') {
        p = buf;
        n = w = small_to_dec(small_val(v), buf);
      }
      if (p) {
        size_t pad = int64_t(w) < sp.width ? size_t(sp.width) - w : 0;
        if (sp.align != '<') out.append(pad, ' ');
        out.append(p, n);
        if (sp.align == '<') out.append(pad, ' ');
        continue;
      }
    }
    if (!bytes && sp.width <= 4096 && sp.prec <= 100 && !sp.alt &&
        (is_small(v) || O(v)->type == &t_float) && strchr("dieEfFxXo", t)) {
      // a number of the common kinds, laid out as format() does it
      FSpec fs;
      fs.fill = sp.fill;
      fs.align = sp.align;
      fs.sign = sp.sign;
      fs.width = int(sp.width);
      fs.type = t == 'i' ? 'd' : t;
      bool whole = t == 'd' || t == 'i' || t == 'x' || t == 'X' || t == 'o';
      fs.prec = whole ? -1 : sp.prec < 0 ? 6 : int(sp.prec);
      char buf[512];
      size_t chars;
      long n = whole && (!is_small(v) || sp.prec >= 0) ? -1 : fast_format_spec(v, fs, buf, sizeof buf, &chars);
      if (n >= 0) {
        out.append(buf, size_t(n));
        continue;
      }
    }
    if (t == 's' && !bytes && sp.width < 0 && sp.prec < 0 && !is_small(v) && O(v)->type == &t_float) {
      char buf[32];
      out.append(buf, float_repr_buf(P<Float>(v)->d, buf));
      continue;
    }
    switch (t) {
      case 's': case 'r': case 'a': case 'b': {
        if (t == 'b' && !bytes) throwf(e_ValueError, "unsupported format character 'b' (0x62) at index %zu", i - 1);
        std::string s;
        if (bytes && (t == 's' || t == 'b')) {
          uint8_t k = kind_of(v);
          if (k != K_BYTES && k != K_BYTEARRAY && k != K_MEMVIEW)
            throwf(e_TypeError, "%%b requires a bytes-like object, or an object that implements __bytes__, not '%s'",
                   type_name(v));
          size_t n;
          uint8_t* p = bytes_data(v, &n);
          s.assign(reinterpret_cast<char*>(p), n);
        } else {
          s = t == 's' ? str_s(v) : t == 'r' ? repr_s(v) : sv(call1(builtin_lookup(intern("ascii")), v));
        }
        if (sp.prec >= 0) {
          size_t k = 0;
          int64_t cnt = 0;
          while (k < s.size() && cnt < sp.prec) {
            k++;
            while (!bytes && k < s.size() && ((unsigned char)s[k] & 0xC0) == 0x80) k++;
            cnt++;
          }
          s = s.substr(0, k);
        }
        out += pad_text(s, sp, bytes);
        break;
      }
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
        if (kind_of(v) == K_FLOAT && (t == 'x' || t == 'X' || t == 'o'))  // only the decimal ones truncate a float
          throwf(e_TypeError, "%%%c format: an integer is required, not float", t);
        if (kind_of(v) == K_FLOAT) v = int_from_double(P<Float>(v)->d);
        if (!int_is(v)) {
          // the decimal ones take any real number, the others an integer alone
          bool decimal = t == 'd' || t == 'i' || t == 'u';
          V m = decimal ? type_lookup(type_of(v), NAME(N_int)) : 0;
          if (!m) m = type_lookup(type_of(v), NAME(N_index));
          V r = m ? scall1(m, v) : 0;
          if (!r || !int_is(r))
            // bytes name %i as the %d it is
            throwf(e_TypeError, "%%%c format: %s is required, not %s", bytes && t == 'i' ? 'd' : t,
                   decimal ? "a real number" : "an integer", type_name(v));
          v = r;
        }
        Spec s2 = sp;
        s2.type = (t == 'i' || t == 'u') ? 'd' : t;
        int64_t prec = s2.prec;
        if (prec > INT32_MAX - 3) throwf(e_OverflowError, "precision too large");
        s2.prec = -1;
        std::string r = format_int(v, s2);
        if (prec > 0) {
          // precision pads the digits with zeros
          bool neg = int_sign(v) < 0;
          std::string digits = int_to_string(neg ? int_neg(v) : v, s2.type == 'x' || s2.type == 'X' ? 16 : s2.type == 'o' ? 8 : 10);
          if (s2.type == 'X') for (auto& ch : digits) ch = char(toupper(ch));
          if (int64_t(digits.size()) < prec) digits.insert(0, size_room(size_t(prec) - digits.size()), '0');
          std::string pre = (sp.alt && (s2.type == 'x' || s2.type == 'X')) ? (s2.type == 'x' ? "0x" : "0X") : (sp.alt && s2.type == 'o') ? "0o" : "";
          std::string sign = neg ? "-" : sp.sign == '+' ? "+" : sp.sign == ' ' ? " " : "";
          r = apply_align(digits, sign + pre, s2, '>');
        }
        out += r;
        break;
      }
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
        if (bytes && !int_is(v) && kind_of(v) != K_FLOAT && (is_small(v) || type_of(v)->builtin))
          throwf(e_TypeError, "float argument required, not %s", type_name(v));
        double d = num_as_double(v);
        Spec s2 = sp;
        s2.type = t;
        if (s2.prec < 0) s2.prec = 6;
        if ((t == 'g' || t == 'G') && s2.prec == 0) s2.prec = 1;
        out += format_float(d, s2);
        break;
      }
      case 'c': {
        std::string ch;
        if (!int_is(v) && !is_small(v) && !type_of(v)->builtin)
          if (V m = type_lookup(type_of(v), NAME(N_index))) {  // an integer of its own kind
            v = scall1(m, v);
            if (!int_is(v))
              throwf(e_TypeError, bytes ? "%%c requires an integer in range(256) or a single byte" : "%%c requires int or char");
          }
        if (int_is(v)) {
          V big = v;
          bool ok = int_fits_i64(big);
          int64_t cp = ok ? int_as_i64(big) : -1;
          if (cp < 0 || cp >= (bytes ? 256 : 0x110000))
            throwf(e_OverflowError, bytes ? "%%c arg not in range(256)" : "%%c arg not in range(0x110000)");
          if (bytes) ch = char(cp);
          else ch = sv(call1(builtin_lookup(intern("chr")), mk_small(cp)));
        } else if (!bytes && kind_of(v) == K_STR && P<Str>(v)->nchars == 1) {
          ch = sv(v);
        } else if (bytes && (kind_of(v) == K_BYTES || kind_of(v) == K_BYTEARRAY)) {
          size_t n;
          uint8_t* p = bytes_data(v, &n);
          if (n != 1) throwf(e_TypeError, "%%c requires an integer in range(256) or a single byte");
          ch = char(p[0]);
        } else {
          throwf(e_TypeError, bytes ? "%%c requires an integer in range(256) or a single byte" : "%%c requires int or char");
        }
        out += pad_text(ch, sp, bytes);
        break;
      }
      default:
        throwf(e_ValueError, "unsupported format character '%c' (0x%x) at index %zu", t, t, i - 1);
    }
  }
  const char* unused = bytes ? "not all arguments converted during bytes formatting"
                             : "not all arguments converted during string formatting";
  if (is_tuple && ai < nargs && !used_map) throwf(e_TypeError, "%s", unused);
  if (!is_tuple && !is_map && ai == 0 && !used_map) {
    // an argument that can be indexed counts as a mapping no conversion used
    // (text itself, and for bytes also bytes, excepted)
    uint8_t k = kind_of(args);
    bool indexable = k == K_LIST || k == K_BYTES || k == K_BYTEARRAY || k == K_MEMVIEW || k == K_RANGE ||
                     type_lookup(type_of(args), NAME(N_getitem));
    if (!indexable || k == K_STR || (bytes && (k == K_BYTES || k == K_BYTEARRAY))) throwf(e_TypeError, "%s", unused);
  }
  return out;
}

V str_percent(V fmt, V args) {
  // the format's text is read in place: nothing it runs can change a str
  return mkstr(percent_impl(std::string_view(P<Str>(fmt)->data, P<Str>(fmt)->len), args, false));
}

V bytearray_from(const void* p, size_t n);

V bytes_percent(V fmt, V args) {
  size_t n;
  uint8_t* p = bytes_data(fmt, &n);
  std::string r = percent_impl(std::string(reinterpret_cast<char*>(p), n), args, true);
  return kind_of(fmt) == K_BYTEARRAY ? bytearray_from(r.data(), r.size()) : mkbytes(r.data(), r.size());
}

}  // namespace pykit
