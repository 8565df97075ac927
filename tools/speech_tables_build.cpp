// Builds the sound board's speech tables from their two data files:
//   the letter-to-sound rules, {"lists": {"non-letter": [...], "A": [...], ... "Z": [...]}}
//   with each rule [left context, match, right context, output], kept in file order;
//   the pronouncing dictionary, {"words": {"WORD": "ARPABET NAMES", ...}}, sorted here
//   by byte order of the words (the board looks words up by binary search).
// Writes one C++ source defining kLetterRules, kLetterRuleListStart, kSpeechDictionary
// and kSpeechDictionaryCount (declared in boards/sound/speech_internal.h). Data that is
// not of that shape stops the build with a message naming the file and the place.
//
// usage: speech_tables_build RULES.json DICTIONARY.json OUT.cpp
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- A small JSON reader: objects keep their keys in file order --------------------------------

struct Json {
  // A string's value or a number's or literal's spelling goes in text; numbers are never
  // converted. An object keeps keys[i] paired with items[i], so its values stay in file order; an
  // array leaves keys empty.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  std::string text;                // a string's value, a number's or literal's spelling
  std::vector<std::string> keys;   // an object's keys
  std::vector<Json> items;         // an array's items, or an object's values

  // Scans the keys in order. The reader refuses duplicate keys, so at most one entry can match.
  // Returns nullptr when the key is absent, and also for any non-object, whose keys are empty.
  const Json* Find(const std::string& key) const {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string text) : s_(std::move(text)) {}

  // Parses a single value from the start, after which only whitespace may remain; for example "{}
  // x" fails here.
  Json Document() {
    Json value = Value(0);
    Space();
    if (p_ != s_.size()) Fail("text after the end of the document");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    const size_t line = 1 + static_cast<size_t>(std::count(s_.begin(), s_.begin() + static_cast<long>(p_), '\n'));
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
  }
  void Space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
  }
  // Whitespace is skipped even when c is not there, so p_ may move without a match being taken.
  bool Take(char c) {
    Space();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }

  // Depth rises by one per enclosing object or array; more than 16 levels stops the read instead
  // of recursing further.
  Json Value(int depth) {
    if (depth > 16) Fail("nested too deeply");
    Space();
    if (p_ >= s_.size()) Fail("unexpected end of the file");
    Json v;
    const char c = s_[p_];
    if (c == '{') {
      ++p_;
      v.kind = Json::kObject;
      if (Take('}')) return v;
      do {
        Space();
        v.keys.push_back(String());
        // Compares the new key with every earlier key of the same object; the key is already
        // pushed, so the last slot is left out of the search.
        if (std::find(v.keys.begin(), v.keys.end() - 1, v.keys.back()) != v.keys.end() - 1) {
          Fail("the key \"" + v.keys.back() + "\" appears twice");
        }
        Expect(':');
        v.items.push_back(Value(depth + 1));
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++p_;
      v.kind = Json::kArray;
      if (Take(']')) return v;
      do {
        v.items.push_back(Value(depth + 1));
      } while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = Json::kString;
      v.text = String();
    } else {
      // A literal (letters) or a number (digits, sign, point, exponent).
      const bool word = c >= 'a' && c <= 'z';
      const size_t start = p_;
      while (p_ < s_.size() && (word ? (s_[p_] >= 'a' && s_[p_] <= 'z')
                                     : std::string("+-.0123456789eE").find(s_[p_]) != std::string::npos)) {
        ++p_;
      }
      v.text = s_.substr(start, p_ - start);
      if (v.text == "null") {
        v.kind = Json::kNull;
      } else if (v.text == "true" || v.text == "false") {
        v.kind = Json::kBool;
      } else if (!v.text.empty() && (v.text[0] == '-' || (v.text[0] >= '0' && v.text[0] <= '9'))) {
        v.kind = Json::kNumber;
      } else {
        Fail("not a JSON value");
      }
    }
    return v;
  }

  // A string; the speech data is plain ASCII, so \u escapes above 0x7F are refused.
  std::string String() {
    // Callers skip whitespace first, so the opening quote must sit exactly at p_. Escapes are
    // resolved into the returned text.
    if (p_ >= s_.size() || s_[p_] != '"') Fail("expected a string");
    ++p_;
    std::string out;
    for (;;) {
      if (p_ >= s_.size()) Fail("unterminated string");
      const char c = s_[p_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      // Refusing bytes of 0x80 and above keeps every string ASCII, so char values stay
      // non-negative for Literal's comparisons.
      if (static_cast<unsigned char>(c) >= 0x80) Fail("a character outside ASCII");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= s_.size()) Fail("unterminated string");
      const char e = s_[p_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (p_ + 4 > s_.size()) Fail("short \\u escape");
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = s_[p_++];
            const int digit = (h >= '0' && h <= '9') ? h - '0'
                              : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                              : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                       : -1;
            if (digit < 0) Fail("bad \\u escape");
            code = code * 16 + static_cast<unsigned>(digit);
          }
          if (code == 0 || code >= 0x80) Fail("a \\u escape outside ASCII");
          out += static_cast<char>(code);
          break;
        }
        default: Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  std::string s_;
  size_t p_ = 0;
};

// The file is read in binary so its bytes reach the parser unchanged. The bare "cannot open it" is
// completed by main with the path.
Json ReadJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open it");
  std::ostringstream text;
  text << in.rdbuf();
  return JsonReader(text.str()).Document();
}

// ---- The tables ---------------------------------------------------------------------------------

struct Rule {
  std::string left, match, right, out;
};

// A C++ string literal for an ASCII text.
std::string Literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c < 0x20 || c == 0x7F) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += octal;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// List 0 holds the rules for characters that are not letters, lists 1-26 those of A-Z.
std::vector<std::vector<Rule>> ReadRules(const Json& doc) {
  // Index 0 is "non-letter" and 1-26 are A-Z, so "C" goes to index 3. Duplicate list names cannot
  // reach this point, because the reader refuses repeated keys.
  const Json* lists = doc.kind == Json::kObject ? doc.Find("lists") : nullptr;
  if (!lists || lists->kind != Json::kObject) throw std::runtime_error("no \"lists\" object");
  std::vector<std::vector<Rule>> out(27);
  for (size_t k = 0; k < lists->keys.size(); ++k) {
    const std::string& name = lists->keys[k];
    int index = -1;
    if (name == "non-letter") {
      index = 0;
    } else if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
      index = name[0] - 'A' + 1;
    } else {
      throw std::runtime_error("unknown rule list \"" + name + "\"");
    }
    const Json& rules = lists->items[k];
    // Every list must be a non-empty array, and every rule exactly four strings; rules keep their
    // file order within their list.
    if (rules.kind != Json::kArray || rules.items.empty()) {
      throw std::runtime_error("rule list \"" + name + "\" is not a list of rules");
    }
    for (size_t r = 0; r < rules.items.size(); ++r) {
      const Json& rule = rules.items[r];
      const std::string where = "rule " + std::to_string(r + 1) + " of list \"" + name + "\"";
      if (rule.kind != Json::kArray || rule.items.size() != 4) {
        throw std::runtime_error(where + " is not four texts");
      }
      for (const Json& part : rule.items) {
        if (part.kind != Json::kString) throw std::runtime_error(where + " is not four texts");
      }
      Rule made{rule.items[0].text, rule.items[1].text, rule.items[2].text, rule.items[3].text};
      const bool letter = !made.match.empty() && made.match[0] >= 'A' && made.match[0] <= 'Z';
      // A non-letter rule's match must not start with A-Z; a letter list's must start with its own
      // letter. In list "B", "BB" passes and "AB" fails. An empty match always fails.
      if (made.match.empty() || (index == 0 ? letter : made.match[0] != name[0])) {
        throw std::runtime_error(where + " matches \"" + made.match + "\", which does not belong to its list");
      }
      out[static_cast<size_t>(index)].push_back(made);
    }
  }
  // All 27 lists must be present, because Generate writes one start per list into a table of fixed
  // size.
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].empty()) {
      throw std::runtime_error("no rule list \"" + (i == 0 ? std::string("non-letter") : std::string(1, char('A' + i - 1))) +
                               "\"");
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ReadDictionary(const Json& doc) {
  const Json* words = doc.kind == Json::kObject ? doc.Find("words") : nullptr;
  // An empty words object is refused as well as a missing one.
  if (!words || words->kind != Json::kObject || words->keys.empty()) throw std::runtime_error("no \"words\" object");
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < words->keys.size(); ++i) {
    const std::string& word = words->keys[i];
    // Words must be one or more of A-Z; the pronunciation text must be a non-empty string but is
    // not checked further.
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      throw std::runtime_error("the word \"" + word + "\" is not in capital letters A-Z");
    }
    if (words->items[i].kind != Json::kString || words->items[i].text.empty()) {
      throw std::runtime_error("the word \"" + word + "\" has no pronunciation text");
    }
    out.emplace_back(word, words->items[i].text);
  }
  // Words are unique after the duplicate-key check, so the word alone decides the order.
  std::sort(out.begin(), out.end());  // std::string compares by byte
  return out;
}

std::string Generate(const std::vector<std::vector<Rule>>& lists,
                     const std::vector<std::pair<std::string, std::string>>& dictionary) {
  std::ostringstream s;
  s << "// Generated by tools/speech_tables_build from boards/sound/data/; edit the data, not this file.\n"
       "// The dictionary derives from the CMU Pronouncing Dictionary: its notice is in\n"
       "// boards/sound/data/README.md.\n"
       "#include \"boards/sound/speech_internal.h\"\n\n";
  // The rule array is sized by the total of all lists, written before any rule.
  size_t total = 0;
  for (const auto& list : lists) total += list.size();
  s << "const LetterRule kLetterRules[" << total << "] = {\n";
  // starts[i] is the index of list i's first rule, and the final push adds the total, so list i
  // spans starts[i] up to starts[i+1]. 27 lists plus one end give the 28 entries declared. With 10
  // non-letter rules and 30 for A, the table begins 0, 10, 40.
  std::vector<size_t> starts;
  size_t at = 0;
  for (size_t i = 0; i < lists.size(); ++i) {
    starts.push_back(at);
    s << "    // " << (i == 0 ? std::string("non-letter") : std::string(1, char('A' + i - 1))) << "\n";
    for (const Rule& r : lists[i]) {
      s << "    {" << Literal(r.left) << ", " << Literal(r.match) << ", " << Literal(r.right) << ", " << Literal(r.out)
        << "},\n";
    }
    at += lists[i].size();
  }
  starts.push_back(at);
  s << "};\n\nconst uint16_t kLetterRuleListStart[28] = {";
  for (size_t i = 0; i < starts.size(); ++i) s << (i ? ", " : "") << starts[i];
  s << "};\n\nconst DictionaryEntry kSpeechDictionary[" << dictionary.size() << "] = {\n";
  for (const auto& [word, pronunciation] : dictionary) {
    s << "    {" << Literal(word) << ", " << Literal(pronunciation) << "},\n";
  }
  s << "};\n\nconst size_t kSpeechDictionaryCount = " << dictionary.size() << ";\n";
  return s.str();
}

}  // namespace

// Exits with 2 on wrong usage, 1 on any read, shape or write failure, and 0 on success.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: speech_tables_build RULES.json DICTIONARY.json OUT.cpp\n");
    return 2;
  }
  // current names the file being handled, so the catch reports the right one.
  std::string current = argv[1];
  try {
    const auto lists = ReadRules(ReadJson(current));
    current = argv[2];
    const auto dictionary = ReadDictionary(ReadJson(current));
    current = argv[3];
    std::ofstream out(current, std::ios::binary | std::ios::trunc);
    out << Generate(lists, dictionary);
    // A stream that failed to open is already in a failed state, so this check catches that too
    // and reports "cannot write it".
    if (!out.flush()) throw std::runtime_error("cannot write it");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "speech_tables_build: %s: %s\n", current.c_str(), e.what());
    // The output is removed only when the failure came while writing it; a failure in either input
    // happens before the output is opened, so the output is never touched.
    if (current == argv[3]) std::remove(argv[3]);
    return 1;
  }
  return 0;
}
