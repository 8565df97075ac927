// Tokenizer: indentation, brackets, line joining, literals.
#include <cstdio>
#include <cstring>

#include "python/kit/lexer.h"
#include "python/kit/unicode.h"
#include "python/kit/utf8.h"

namespace pykit {

// Any byte past ASCII is let through here as part of a name, so a UTF-8 sequence is gathered
// whole; check_name then judges its decoded characters.
static bool is_id_start(unsigned char c) { return c == '_' || isalpha(c) || c >= 0x80; }
static bool is_id_char(unsigned char c) { return c == '_' || isalnum(c) || c >= 0x80; }

// A name with characters past ASCII: each must be a letter, mark or digit
// that names may hold (the first one that may start a name); the first that
// is not is refused.
static void check_name(const std::string& w, int line) {
  bool first = true;
  // utf8_get sets l to the byte length of the character it decodes, and the loop steps by it; only
  // the first character is held to U_ID_START, the rest to U_ID_CONTINUE.
  for (size_t k = 0, l; k < w.size(); k += l, first = false) {
    uint32_t c = utf8_get(w.data() + k, w.size() - k, &l);
    if (uni_flags(c) & (first ? U_ID_START : U_ID_CONTINUE)) continue;
    char buf[64];
    // A printable character is quoted as it stands beside its code point; any other is named by
    // its code alone, since echoing it would show nothing useful.
    if (uni_flags(c) & U_PRINTABLE)
      snprintf(buf, sizeof buf, "invalid character '%.*s' (U+%04X)", int(l), w.data() + k, unsigned(c));
    else
      snprintf(buf, sizeof buf, "invalid non-printable character U+%04X", unsigned(c));
    throw SyntaxErr{buf, line};
  }
}

static int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A bad escape in a str literal at s[start], its last character at s[last]:
// positions count as python3's decoder counts them, a character past ASCII
// as the ten of its \U escape.
[[noreturn]] static void escape_error(const std::string& s, size_t start, size_t last, const std::string& what,
                                      int line) {
  // Counts characters before byte end: an ASCII byte as 1, a UTF-8 lead byte as 10, a continuation
  // byte as 0. For example, with "é" followed by a bad \x at byte 2, the reported start is 10.
  auto pos = [&](size_t end) {
    size_t n = 0;
    for (size_t k = 0; k < end; k++) {
      unsigned char c = static_cast<unsigned char>(s[k]);
      n += c < 0x80 ? 1 : (c & 0xc0) == 0x80 ? 0 : 10;
    }
    return n;
  };
  throw SyntaxErr{"(unicode error) 'unicodeescape' codec can't decode bytes in position " + std::to_string(pos(start)) +
                      "-" + std::to_string(pos(last)) + ": " + what,
                  line};
}

std::string decode_escapes(const std::string& s, bool bytes, int line) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    // A lone backslash as the last character of the body has nothing to escape, so it is copied as
    // it is.
    if (c != '\\' || i + 1 >= s.size()) {
      if (bytes && (unsigned char)c >= 0x80)
        throw SyntaxErr{"bytes can only contain ASCII literal characters", line};
      out += c;
      continue;
    }
    char e = s[++i];
    switch (e) {
      // A backslash before a newline joins the lines and adds nothing to the value.
      case '\n': break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      // Takes up to three octal digits in all. For example, \101 gives 65 ('A'). In a str, values
      // up to 0777 are written as UTF-8; in bytes, only the low 8 bits are kept.
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        int v = e - '0';
        for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; k++)
          v = v * 8 + (s[++i] - '0');
        if (bytes) out += char(v & 0xff);
        else utf8_put(out, v);
        break;
      }
      case 'x': case 'u': case 'U': {
        // Needs exactly 2, 4 or 8 hex digits; fewer before a non-hex character or the end raises a
        // truncated-escape error.
        int nd = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        if (bytes && e != 'x') {
          out += '\\';
          out += e;
          break;
        }
        // start is the index of the backslash, used for the error positions.
        size_t start = i - 1;
        uint32_t v = 0;
        for (int k = 0; k < nd; k++) {
          if (i + 1 >= s.size() || hexval(s[i + 1]) < 0) {
            if (bytes)
              throw SyntaxErr{"(value error) invalid \\x escape at position " + std::to_string(start), line};
            escape_error(s, start, i, std::string("truncated \\") + e + std::string(nd, 'X') + " escape", line);
          }
          v = v * 16 + hexval(s[++i]);
        }
        if (!bytes && v > 0x10ffff) escape_error(s, start, i, "illegal Unicode character", line);
        if (bytes) out += char(v);
        else utf8_put(out, v);
        break;
      }
      case 'N':
        throw SyntaxErr{"(unicode error) \\N escapes are not supported", line};
      // An unknown escape keeps both the backslash and the character, so "\q" stays two
      // characters.
      default:
        out += '\\';
        out += e;
    }
  }
  return out;
}

// Scans the quoted literal whose opening quote (single or triple) is at src[i]:
// returns its body with escapes still raw, leaves i after the closing quote and
// counts the lines it crosses.
static std::string scan_quoted(const char* src, size_t n, size_t& i, int& line, bool* incomplete) {
  char q = src[i];
  // A triple quote is recognised only when all three quote characters are present; otherwise the
  // literal is single-quoted.
  bool triple = i + 2 < n && src[i + 1] == q && src[i + 2] == q;
  size_t k = i + (triple ? 3 : 1);
  std::string body;
  int start_line = line;
  for (;;) {
    if (k >= n) {
      // Only an open triple-quoted literal counts as incomplete, so the REPL asks for more lines.
      // An open single-quoted literal is an error that more lines cannot mend.
      if (incomplete && triple) *incomplete = true;
      // detected at the text's last line (a final newline starts none)
      int at = line - (n > 0 && src[n - 1] == '\n' ? 1 : 0);
      throw SyntaxErr{std::string(triple ? "unterminated triple-quoted string literal" : "unterminated string literal") +
                          " (detected at line " + std::to_string(at < start_line ? start_line : at) + ")",
                      start_line};
    }
    char d = src[k];
    // An escaped pair is copied raw, so an escaped quote never closes the literal; a
    // backslash-newline still counts as a crossed line.
    if (d == '\\' && k + 1 < n) {
      body += d;
      body += src[k + 1];
      if (src[k + 1] == '\n') line++;
      k += 2;
      continue;
    }
    if (d == '\n') {
      if (!triple)
        throw SyntaxErr{"unterminated string literal (detected at line " + std::to_string(line) + ")", start_line};
      line++;
    }
    if (d == q && (!triple || (k + 2 < n && src[k + 1] == q && src[k + 2] == q))) {
      k += triple ? 3 : 1;
      break;
    }
    body += d;
    k++;
  }
  i = k;
  return body;
}

// Whether a number's text runs straight into a keyword that may follow it
// (`1if x else 2`, `[0for _ in s]`): python3 still reads those.
static bool keyword_after_number(const char* s, size_t n) {
  // Only these keywords may follow a number with no space between, such as `1if` or `0for`.
  for (const char* kw : {"and", "else", "for", "if", "in", "is", "not", "or"}) {
    size_t k = strlen(kw);
    if (n >= k && !memcmp(s, kw, k)) return true;
  }
  return false;
}

// The end of the 0x, 0o or 0b literal at src[i]: digits of its base, an
// underscore only between two of them.
static size_t scan_prefixed(const char* src, size_t n, size_t i, int line) {
  // OR-ing with 0x20 lowercases the prefix letter, so 0X, 0O and 0B read like 0x, 0o and 0b.
  char p = char(src[i + 1] | 0x20);
  int base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
  const char* kind = p == 'x' ? "hexadecimal" : p == 'o' ? "octal" : "binary";
  auto digit = [&](size_t k) {
    if (k >= n) return false;
    int v = hexval(src[k]);
    return v >= 0 && v < base && (base == 16 || isdigit((unsigned char)src[k]));
  };
  auto bad = [&](size_t k) {
    if (k < n && isdigit((unsigned char)src[k]))
      throw SyntaxErr{std::string("invalid digit '") + src[k] + "' in " + kind + " literal", line};
    throw SyntaxErr{std::string("invalid ") + kind + " literal", line};
  };
  size_t k = i + 2;
  // One underscore may come right after the prefix, and one between digit runs. For example,
  // 0x_ff_00 passes. A bare 0x fails at the first digit test with "invalid hexadecimal literal".
  for (;;) {
    if (k < n && src[k] == '_') k++;
    if (!digit(k)) bad(k);
    while (digit(k)) k++;
    if (k >= n || src[k] != '_') break;
  }
  // A name character or dot right after the digits is refused. For example, in 0b12 the scan stops
  // before '2', and bad() reports "invalid digit '2' in binary literal".
  if (k < n && (is_id_char(src[k]) || src[k] == '.')) {
    if (src[k] == '.') throw SyntaxErr{"invalid syntax", line};
    bad(k);
  }
  return k;
}

// Returns the token list, ending with T_EOF. incomplete marks text that more lines could finish.
// closers receives the brackets still open, innermost first. With open_end, an unclosed bracket
// ends the list with a T_EOF carrying the message instead of raising.
std::vector<Token> tokenize(const char* src, size_t n, bool* incomplete, std::string* closers, bool open_end) {
  std::vector<Token> toks;
  // Stacks of open indentation levels. indents is measured with tabs taken to multiples of 8;
  // alt_indents counts each tab as one column. Both stacks grow and shrink together.
  std::vector<int> indents{0}, alt_indents{0};
  int depth = 0;  // bracket nesting
  std::vector<std::pair<char, int>> open_brackets;
  int line = 1;
  size_t i = 0;
  bool at_line_start = true;
  if (incomplete) *incomplete = false;
  auto push = [&](TokType t, std::string text, int ln) {
    toks.push_back(Token{t, ln, std::move(text), 0});
  };
  while (i < n) {
    // Indentation is measured only on a line outside brackets; inside brackets, lines are joined
    // implicitly.
    if (at_line_start && depth == 0) {
      // measure indentation, with tabs to multiples of 8 and, as alt, a tab as
      // one space: the two must order the lines alike, else tabs and spaces
      // were mixed in a way that depends on the tab size
      int col = 0, alt = 0;
      size_t j = i;
      while (j < n && (src[j] == ' ' || src[j] == '\t' || src[j] == '\f')) {
        // Example: one tab gives col 8 and alt 1, while eight spaces give col 8 and alt 8. The
        // cols match but the alts differ, so the mixed-indentation error is raised.
        if (src[j] == '\t') col = (col / 8 + 1) * 8, alt++;
        else if (src[j] == ' ') col++, alt++;
        else col = alt = 0;  // a form feed starts the count again
        j++;
      }
      // Whitespace running to the end of the text adds no tokens.
      if (j >= n) { i = j; break; }
      if (src[j] == '\n' || src[j] == '#' || src[j] == '\r' ||
          (src[j] == '\\' && j + 1 < n && src[j + 1] == '\n')) {
        // blank or comment line: no indentation change
        while (j < n && src[j] != '\n') j++;
        if (j < n) { j++; line++; }
        i = j;
        continue;
      }
      i = j;
      at_line_start = false;
      const char* mixed = "inconsistent use of tabs and spaces in indentation";
      if (col > indents.back()) {
        // A deeper col must also be a deeper alt; otherwise the nesting would depend on the tab
        // size.
        if (alt <= alt_indents.back()) throw SyntaxErr{mixed, line};
        indents.push_back(col);
        alt_indents.push_back(alt);
        push(T_INDENT, "", line);
      } else {
        // One DEDENT is pushed for each level closed, and the line must then land exactly on an
        // outer level.
        while (col < indents.back()) {
          indents.pop_back();
          alt_indents.pop_back();
          push(T_DEDENT, "", line);
        }
        if (col != indents.back())
          throw SyntaxErr{"unindent does not match any outer indentation level", line};
        if (alt != alt_indents.back()) throw SyntaxErr{mixed, line};
      }
    }
    char c = src[i];
    // Whitespace inside a line (including a CR from CRLF endings) only separates tokens.
    if (c == ' ' || c == '\t' || c == '\f' || c == '\r') { i++; continue; }
    if (c == '#') {
      while (i < n && src[i] != '\n') i++;
      continue;
    }
    if (c == '\\') {
      // next is the index after a backslash-newline or backslash-CRLF continuation, or 0 when none
      // follows.
      size_t next = i + 1 < n && src[i + 1] == '\n' ? i + 2
                    : i + 2 < n && src[i + 1] == '\r' && src[i + 2] == '\n' ? i + 3 : 0;
      // a continued line with no line after it ends the text as the backslash does
      if (next && next < n) { i = next; line++; continue; }
      // A backslash at the very end, or a continuation with nothing after it, may be finished by
      // another line, so incomplete is set.
      if (next || i + 1 >= n) {
        if (incomplete) *incomplete = true;
        throw SyntaxErr{"unexpected EOF while parsing", line};
      }
      throw SyntaxErr{"unexpected character after line continuation character", line};
    }
    if (c == '\n') {
      // Newlines inside brackets, and repeated blank newlines, produce no NEWLINE token.
      if (depth == 0 && !toks.empty() && toks.back().type != T_NEWLINE)
        push(T_NEWLINE, "", line);
      i++;
      line++;
      if (depth == 0) at_line_start = true;
      continue;
    }
    // string prefixes
    if (is_id_start(c)) {
      size_t j = i;
      while (j < n && is_id_char(src[j])) j++;
      std::string word(src + i, j - i);
      bool is_prefix = false;
      uint8_t sf = 0;
      // A word of at most two letters directly followed by a quote may be a string prefix;
      // otherwise it is a plain name.
      if (j < n && (src[j] == '\'' || src[j] == '"') && word.size() <= 2) {
        // b, f, r in any order and case, each once, or a u alone
        is_prefix = true;
        for (char p : word) {
          char l = char(tolower(p));
          // The flags are b=1, f=2, r=4; u=8 is allowed only alone and is then dropped by the
          // mask. The combination b+f is refused. For example, rb'x' gives 5, while fb'x' lexes as
          // the name fb followed by a separate string.
          uint8_t bit = l == 'b' ? 1 : l == 'f' ? 2 : l == 'r' ? 4 : l == 'u' && word.size() == 1 ? 8 : 0;
          if (!bit || (sf & bit)) is_prefix = false;
          sf |= bit;
        }
        sf &= 7;
        if ((sf & 3) == 3) is_prefix = false;
      }
      if (!is_prefix) {
        for (unsigned char ch : word)
          if (ch >= 0x80) {
            check_name(word, line);
            break;
          }
        push(T_NAME, word, line);
        i = j;
        continue;
      }
      i = j;
      c = src[i];
      int start_line = line;
      std::string body = scan_quoted(src, n, i, line, incomplete);
      Token t{T_STRING, start_line, "", sf};
      // The bodies of f-strings and raw strings are kept with their escapes undecoded; the flags
      // are stored in the token for later stages.
      if (sf & 2) t.text = body;
      else if (sf & 4) t.text = body;
      else t.text = decode_escapes(body, sf & 1, start_line);
      // A raw bytes literal skips decode_escapes, so its ASCII-only check is made here instead.
      if ((sf & 4) && (sf & 1))
        for (unsigned char ch : body)
          if (ch >= 0x80) throw SyntaxErr{"bytes can only contain ASCII literal characters", start_line};
      toks.push_back(std::move(t));
      continue;
    }
    if (c == '\'' || c == '"') {
      int start_line = line;
      std::string body = scan_quoted(src, n, i, line, incomplete);
      toks.push_back(Token{T_STRING, start_line, decode_escapes(body, false, start_line), 0});
      continue;
    }
    // A leading dot followed by a digit starts a float such as .5.
    if (isdigit((unsigned char)c) || (c == '.' && i + 1 < n && isdigit((unsigned char)src[i + 1]))) {
      size_t j = i;
      bool isfloat = false;
      if (c == '0' && j + 1 < n && strchr("xXoObB", src[j + 1])) {
        j = scan_prefixed(src, n, i, line);
      } else {
        while (j < n && (isdigit((unsigned char)src[j]) || src[j] == '_')) j++;
        if (j < n && src[j] == '.') {
          isfloat = true;
          j++;
          while (j < n && (isdigit((unsigned char)src[j]) || src[j] == '_')) j++;
        }
        // An exponent is taken only when a digit follows it. In 1e, the 'e' is left over and is
        // then refused below as an invalid decimal literal.
        if (j < n && (src[j] == 'e' || src[j] == 'E')) {
          size_t k = j + 1;
          if (k < n && (src[k] == '+' || src[k] == '-')) k++;
          if (k < n && isdigit((unsigned char)src[k])) {
            isfloat = true;
            j = k;
            while (j < n && (isdigit((unsigned char)src[j]) || src[j] == '_')) j++;
          }
        }
        if (j < n && (src[j] == 'j' || src[j] == 'J'))
          throw SyntaxErr{"complex numbers are not supported", line};
      }
      std::string t(src + i, j - i);
      // an underscore stands only between two digits
      if (!t.empty() && (t.back() == '_' || t.find("__") != std::string::npos || t.find("_.") != std::string::npos ||
                         t.find("._") != std::string::npos || t.find("_e") != std::string::npos ||
                         t.find("_E") != std::string::npos))
        throw SyntaxErr{"invalid decimal literal", line};
      if (j < n && is_id_start(src[j]) && !keyword_after_number(src + j, n - j))
        throw SyntaxErr{"invalid decimal literal", line};
      // The last field is 1 for a float and 0 for an integer, including a prefixed one.
      Token tk{T_NUMBER, line, t, uint8_t(isfloat ? 1 : 0)};
      toks.push_back(tk);
      i = j;
      continue;
    }
    static const char* ops3[] = {"**=", "//=", ">>=", "<<=", "...", nullptr};
    static const char* ops2[] = {"**", "//", ">>", "<<", "<=", ">=", "==", "!=", "+=", "-=",
                                 "*=", "/=", "%=", "&=", "|=", "^=", "@=", "->", ":=", nullptr};
    std::string op;
    // Operators are matched longest first: three characters, then two, then one. So **= never
    // splits into ** and =.
    for (int k = 0; ops3[k]; k++)
      if (i + 3 <= n && memcmp(src + i, ops3[k], 3) == 0) { op = ops3[k]; break; }
    if (op.empty())
      for (int k = 0; ops2[k]; k++)
        if (i + 2 <= n && memcmp(src + i, ops2[k], 2) == 0) { op = ops2[k]; break; }
    if (op.empty()) {
      if ((c > 0 && c < 0x20) || c == 0x7f) {  // a control character is named by its code
        char buf[48];
        snprintf(buf, sizeof buf, "invalid non-printable character U+%04X", unsigned(c));
        throw SyntaxErr{buf, line};
      }
      if (!strchr("+-*/%@&|^~<>()[]{},:.;=!", c) || c == 0)  // $ ? ` among them
        throw SyntaxErr{c == 0 ? std::string("invalid character '") + c + "'" : "invalid syntax", line};
      // A lone '!' is not an operator; only != is valid.
      if (c == '!') throw SyntaxErr{"invalid syntax", line};
      op = std::string(1, c);
    }
    if (op == "(" || op == "[" || op == "{") {
      // Nesting deeper than 200 brackets is refused before anything else is done with it.
      if (++depth > 200) throw SyntaxErr{"too many nested parentheses", line};
      open_brackets.push_back({op[0], line});
    }
    if (op == ")" || op == "]" || op == "}") {
      if (depth == 0) throw SyntaxErr{std::string("unmatched '") + op + "'", line};
      char want = op == ")" ? '(' : op == "]" ? '[' : '{';
      // A closer must match the innermost opener, which the open_brackets stack keeps along with
      // its line for error messages.
      if (open_brackets.back().first != want)
        throw SyntaxErr{std::string("closing parenthesis '") + op + "' does not match opening parenthesis '" +
                            open_brackets.back().first + "'", line};
      open_brackets.pop_back();
      depth--;
    }
    push(T_OP, op, line);
    i += op.size();
  }
  if (depth > 0 && incomplete) *incomplete = true;
  if (depth > 0 && closers) {
    closers->clear();
    // closers is built from innermost to outermost. For example, "f([" gives "])".
    for (size_t k = open_brackets.size(); k-- > 0;)
      *closers += open_brackets[k].first == '(' ? ')' : open_brackets[k].first == '[' ? ']' : '}';
  }
  if (depth > 0) {
    // The error names the innermost unclosed bracket and the line it opened on.
    std::string msg = std::string("'") + open_brackets.back().first + "' was never closed";
    if (!open_end) throw SyntaxErr{msg, open_brackets.back().second};
    push(T_EOF, msg, open_brackets.back().second);
    return toks;
  }
  // The last logical line gets its NEWLINE even when the text does not end with one.
  if (!toks.empty() && toks.back().type != T_NEWLINE) push(T_NEWLINE, "", line);
  // Every indentation level still open is closed with a DEDENT before EOF.
  while (indents.size() > 1) {
    indents.pop_back();
    push(T_DEDENT, "", line);
  }
  // what ends the text is on its last line (a final newline starts none)
  int last = line - (n > 0 && src[n - 1] == '\n' && line > 1 ? 1 : 0);
  for (size_t k = toks.size(); k-- > 0 && toks[k].type == T_DEDENT;) toks[k].line = last;
  push(T_EOF, "", last);
  return toks;
}

}  // namespace pykit
