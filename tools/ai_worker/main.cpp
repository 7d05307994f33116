// vorlane-ai-worker: the stand-in for the AI curve worker that the plug-in
// starts through PowerShell. No language model is reached: it answers from
// fixed rules, deterministically, and opens no network connection whatever
// the request names. It shares no code with the plug-in's side of the
// exchange, so it reads the request as any other program would: a request
// that is not valid JSON is answered with a failure.
//
//   vorlane-ai-worker -In REQUEST.json -Out REPLY.json [switches]
//
// Switches (also read, split at blanks, from VORLANE_AI_WORKER_SWITCHES, so a
// test can set them for the worker the plug-in starts):
//   --exit N         exit with code N before writing anything
//   --hang           never finish (until killed)
//   --no-reply       exit 0 without writing a reply
//   --reply-file F   copy the bytes of F as the reply
//   --reply-size N   write a reply of N zero bytes (made sparse: cheap to write)
//   --not-ok TEXT    reply {"ok":false,"err":TEXT}
//   --pace MS        wait MS milliseconds after each status line
//   --record F       copy the request to F before answering
//   --request-mode F write the request file's permission bits (octal) to F
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- a small JSON reader ----

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  // Looks up an object member; a missing key and a value that is not an object both give null, so
  // lookups can be chained without checking the kind first. The pointer goes into this value's own
  // map and lasts only as long as that entry does.
  const Json* Member(const std::string& key) const {
    const auto it = members.find(key);
    return kind == Object && it != members.end() ? &it->second : nullptr;
  }
  // A missing member, one of another kind and an empty string all come back as "", so callers
  // treat them alike.
  std::string StringOf(const std::string& key) const {
    const Json* m = Member(key);
    return m && m->kind == String ? m->text : std::string();
  }
};

// Recursive descent over the string with a single cursor, m_at, which does not pass the end: each
// step checks the remaining length or the match before it advances. A false from any step ends the
// whole read, and the output may then be partly filled.
class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : m_s(s) {}
  // Reads one value and then insists that only blanks follow, so "{} x" is refused.
  bool Read(Json& out) {
    if (!Value(out, 0)) return false;
    Blanks();
    return m_at == m_s.size();
  }

 private:
  void Blanks() {
    while (m_at < m_s.size() && (m_s[m_at] == ' ' || m_s[m_at] == '\t' || m_s[m_at] == '\r' || m_s[m_at] == '\n'))
      ++m_at;
  }
  // Advances only on a full match, so Value can try one word after another from the same position.
  bool Literal(const char* word) {
    const std::string w(word);
    if (m_s.compare(m_at, w.size(), w) != 0) return false;
    m_at += w.size();
    return true;
  }
  // Encodes one code point in one to four bytes, with the leading byte giving the count: 0xE9
  // becomes C3 A9.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Reads exactly four hex digits, the length being checked once up front: "00e9" gives 0xE9.
  bool Hex4(unsigned& v) {
    if (m_at + 4 > m_s.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = m_s[m_at++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Appends to `out` without clearing it, so the caller passes an empty string. Running out of
  // input before the closing quote is a failure.
  bool StringValue(std::string& out) {
    if (m_at >= m_s.size() || m_s[m_at] != '"') return false;
    ++m_at;
    while (m_at < m_s.size()) {
      const char c = m_s[m_at++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would
      // otherwise compare as negative and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_at >= m_s.size()) return false;
      const char e = m_s[m_at++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && m_s.compare(m_at, 2, "\\u") == 0) {
            m_at += 2;
            unsigned low = 0;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Dispatches on the first character after blanks and fills a fresh `out`. The outermost value
  // has depth 0 and each container adds one; stopping past 64 keeps deeply nested input from
  // exhausting the stack.
  bool Value(Json& out, int depth) {
    if (depth > 64) return false;
    Blanks();
    if (m_at >= m_s.size()) return false;
    const char c = m_s[m_at];
    if (c == '{') {
      out.kind = Json::Object;
      ++m_at;
      Blanks();
      // The empty object is handled here because the loop below demands a key. That is also why a
      // comma before the closing brace fails.
      if (m_at < m_s.size() && m_s[m_at] == '}') return ++m_at, true;
      for (;;) {
        Blanks();
        std::string key;
        if (!StringValue(key)) return false;
        Blanks();
        if (m_at >= m_s.size() || m_s[m_at++] != ':') return false;
        Json value;
        if (!Value(value, depth + 1)) return false;
        // A repeated key overwrites the earlier value, so the last one wins.
        out.members[key] = std::move(value);
        Blanks();
        if (m_at >= m_s.size()) return false;
        if (m_s[m_at] == ',') { ++m_at; continue; }
        if (m_s[m_at] == '}') return ++m_at, true;
        return false;
      }
    }
    if (c == '[') {
      out.kind = Json::Array;
      ++m_at;
      Blanks();
      if (m_at < m_s.size() && m_s[m_at] == ']') return ++m_at, true;
      for (;;) {
        Json item;
        if (!Value(item, depth + 1)) return false;
        out.items.push_back(std::move(item));
        Blanks();
        if (m_at >= m_s.size()) return false;
        if (m_s[m_at] == ',') { ++m_at; continue; }
        if (m_s[m_at] == ']') return ++m_at, true;
        return false;
      }
    }
    if (c == '"') {
      out.kind = Json::String;
      return StringValue(out.text);
    }
    if (Literal("true")) return out.kind = Json::Bool, out.boolean = true, true;
    if (Literal("false")) return out.kind = Json::Bool, out.boolean = false, true;
    if (Literal("null")) return out.kind = Json::Null, true;
    // Anything left must be a number: the run of number characters is cut out first, then strtod
    // has to consume all of it. "1-2" is therefore refused, since strtod stops at the second sign.
    const std::size_t start = m_at;
    while (m_at < m_s.size() && std::string("+-0123456789.eE").find(m_s[m_at]) != std::string::npos) ++m_at;
    if (m_at == start) return false;
    char* end = nullptr;
    const std::string number = m_s.substr(start, m_at - start);
    out.kind = Json::Number;
    out.number = std::strtod(number.c_str(), &end);
    return end && *end == '\0';
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& m_s;
  std::size_t m_at = 0;
};

// ---- the reply ----

std::string Escape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out;
}

struct Key {
  double t, value, inSlope, outSlope;
};

struct Proposal {
  std::string name;
  std::string analysis;
  std::vector<Key> keys;
};

// Writes one line per key after two header lines; both weights and the mode are the same for every
// key. With 17 significant digits a double reads back exactly, and four such numbers of at most 24
// characters plus the fixed text fit in the buffer.
std::string CurveText(const std::vector<Key>& keys) {
  std::string text = "TMN_SPEEDCURVE 1\n# t value inSlope outSlope inWeight outWeight mode\n";
  for (const Key& k : keys) {
    char line[160];
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g 0.33333333333333331 0.33333333333333331 1\n", k.t,
                  k.value, k.inSlope, k.outSlope);
    text += line;
  }
  return text;
}

// Builds the JSON by hand, so each text goes through Escape; the curve text needs it for its line
// breaks.
std::string ReplyOf(const std::vector<Proposal>& proposals) {
  std::string out = "{\"ok\":true,\"variants\":[";
  for (std::size_t i = 0; i < proposals.size(); ++i) {
    if (i) out += ',';
    out += "{\"name\":\"" + Escape(proposals[i].name) + "\",\"aiAnalysis\":\"" + Escape(proposals[i].analysis) +
           "\",\"tmnText\":\"" + Escape(CurveText(proposals[i].keys)) + "\"}";
  }
  return out + "]}";
}

// ---- fixed rules ----

std::string Lower(std::string s) {
  // Changes ASCII letters only, whatever the locale, so multi-byte characters in a prompt stay
  // intact.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// A shape of strength s (0.5 soft .. 2 strong).
std::vector<Key> Shape(const std::string& shape, double s) {
  // Each shape runs from (0, 0) to (1, 1), and s scales slopes or moves inner keys. For "hold" the
  // jump ends at 0.5 + 0.05 / s, so at 0.6, 0.55 and 0.525 for strengths 0.5, 1 and 2; s must not
  // be zero. "linear" ignores s.
  if (shape == "ease in") return {{0, 0, 0, 0}, {1, 1, 2.0 * s, 2.0 * s}};
  if (shape == "ease out") return {{0, 0, 2.0 * s, 2.0 * s}, {1, 1, 0, 0}};
  if (shape == "linear") return {{0, 0, 1, 1}, {1, 1, 1, 1}};
  if (shape == "hold") return {{0, 0, 0, 0}, {0.5, 0, 0, 0}, {0.5 + 0.05 / s, 1, 0, 0}, {1, 1, 0, 0}};
  if (shape == "overshoot")
    return {{0, 0, 2.5 * s, 2.5 * s}, {0.55, 1, 0, 0}, {0.8, 1 - 0.08 * s, 0, 0}, {1, 1, 0, 0}};
  // ease in-out, the default
  return {{0, 0, 0, 0}, {0.5, 0.5, 1.5 * s, 1.5 * s}, {1, 1, 0, 0}};
}

// The shape the words ask for; empty when they name none.
std::string ShapeOfWords(const std::string& words) {
  const std::string w = Lower(words);
  // The first match wins, and the order matters: "ease in-out" also contains "ease in", so the
  // combined form has to be tested before the single ones.
  if (Has(w, "in-out") || Has(w, "in out") || Has(w, "inout")) return "ease in-out";
  if (Has(w, "overshoot") || Has(w, "bounce")) return "overshoot";
  if (Has(w, "hold") || Has(w, "step")) return "hold";
  if (Has(w, "linear") || Has(w, "constant")) return "linear";
  if (Has(w, "ease in") || Has(w, "ease-in") || Has(w, "gentle start") || Has(w, "slow start")) return "ease in";
  if (Has(w, "ease out") || Has(w, "ease-out") || Has(w, "gentle stop") || Has(w, "slow end")) return "ease out";
  return std::string();
}

// Takes the sent points in their given order with zero slopes. Entries that are not pairs are
// skipped, and an absent or malformed curve gives an empty list, which makes main propose new
// variants instead of a revision.
std::vector<Key> SentCurve(const Json& request) {
  std::vector<Key> keys;
  const Json* curve = request.Member("prevCurve");
  const Json* tv = curve ? curve->Member("tv") : nullptr;
  if (!tv || tv->kind != Json::Array) return keys;
  for (const Json& p : tv->items)
    if (p.kind == Json::Array && p.items.size() == 2) keys.push_back({p.items[0].number, p.items[1].number, 0, 0});
  return keys;
}

// ---- the run ----

struct Switches {
  std::string in, out, replyFile, notOk, record, requestMode;
  // -1 means not given, because 0 is a usable value for both the size and the exit code.
  long long replySize = -1;
  int exitCode = -1;
  bool hang = false, noReply = false;
  int paceMs = 0;
};

// A later switch overrides an earlier one. Unknown words, and a switch that lacks its value at the
// end of the list, are ignored.
void ReadSwitches(const std::vector<std::string>& args, Switches& s) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool more = i + 1 < args.size();
    if (a == "-In" && more) s.in = args[++i];
    else if (a == "-Out" && more) s.out = args[++i];
    else if (a == "--exit" && more) s.exitCode = std::atoi(args[++i].c_str());
    else if (a == "--hang") s.hang = true;
    else if (a == "--no-reply") s.noReply = true;
    else if (a == "--reply-file" && more) s.replyFile = args[++i];
    else if (a == "--reply-size" && more) s.replySize = std::atoll(args[++i].c_str());
    else if (a == "--not-ok" && more) s.notOk = args[++i];
    else if (a == "--pace" && more) s.paceMs = std::atoi(args[++i].c_str());
    else if (a == "--record" && more) s.record = args[++i];
    else if (a == "--request-mode" && more) s.requestMode = args[++i];
  }
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream all;
  all << file.rdbuf();
  bytes = all.str();
  return true;
}

// A file that cannot be opened leaves the stream failed, so the write does nothing and the result
// is false.
bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

class StatusLog {
 public:
  StatusLog(std::string path, int paceMs) : m_path(std::move(path)), m_paceMs(paceMs) {}
  // The file is opened and closed for each line, so the line is out before the pause and another
  // process can follow the progress. With no path there is no pause either.
  void Line(const std::string& line) {
    if (m_path.empty()) return;
    std::ofstream file(m_path, std::ios::binary | std::ios::app);
    file << line << '\n';
    file.close();
    if (m_paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_paceMs));
  }

 private:
  std::string m_path;
  int m_paceMs;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Appended after the command line, so on a conflict the environment's switch wins.
  if (const char* extra = std::getenv("VORLANE_AI_WORKER_SWITCHES")) {
    std::istringstream words(extra);
    for (std::string w; words >> w;) args.push_back(w);
  }
  Switches s;
  ReadSwitches(args, s);
  if (s.in.empty() || s.out.empty()) {
    std::fprintf(stderr, "usage: vorlane-ai-worker -In REQUEST -Out REPLY\n");
    return 64;
  }
  if (s.exitCode >= 0) return s.exitCode;
  if (s.hang)
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));

  std::string requestBytes;
  if (!ReadFileBytes(s.in, requestBytes)) return 66;
  // Done before parsing, so a malformed request is also recorded byte for byte.
  if (!s.record.empty()) WriteFileBytes(s.record, requestBytes);
  if (!s.requestMode.empty()) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o",
                  static_cast<unsigned>(std::filesystem::status(s.in).permissions()) & 0777u);
    WriteFileBytes(s.requestMode, mode);
  }
  Json request;
  // The outermost value must be an object. A failed read can leave members behind, so `valid`
  // decides whether the status path is used at all.
  const bool valid = JsonReader(requestBytes).Read(request) && request.kind == Json::Object;
  StatusLog status(valid ? request.StringOf("statusPath") : std::string(), s.paceMs);
  status.Line("start");
  if (s.noReply) return 0;
  // The canned replies come before the validity check, so they answer a malformed request too.
  if (!s.replyFile.empty()) {
    std::string reply;
    if (!ReadFileBytes(s.replyFile, reply)) return 66;
    return WriteFileBytes(s.out, reply) ? 0 : 74;
  }
  if (s.replySize >= 0) {
    std::error_code failed;
    // The file must exist before it can be resized.
    WriteFileBytes(s.out, "");
    std::filesystem::resize_file(s.out, static_cast<std::uintmax_t>(s.replySize), failed);
    return failed ? 74 : 0;
  }
  if (!s.notOk.empty()) return WriteFileBytes(s.out, "{\"ok\":false,\"err\":\"" + Escape(s.notOk) + "\"}") ? 0 : 74;
  if (!valid) return WriteFileBytes(s.out, "{\"ok\":false,\"err\":\"The request is not valid JSON\"}") ? 0 : 74;

  const Json* count = request.Member("variantsCount");
  const int wanted = count && count->kind == Json::Number ? static_cast<int>(count->number) : 1;
  const std::string revision = request.StringOf("revisionText");
  const std::string prompt = request.StringOf("prompt");
  // The revision's words take precedence; the prompt is consulted only when they name no shape.
  std::string shape = ShapeOfWords(revision.empty() ? prompt : revision);
  if (shape.empty() && !revision.empty()) shape = ShapeOfWords(prompt);
  const bool fallback = shape.empty();
  if (fallback) {
    status.Line("local fallback");
    shape = "ease in-out";
  }
  status.Line("variants");
  status.Line("keys");

  std::vector<Proposal> proposals;
  const std::vector<Key> sent = SentCurve(request);
  if (!revision.empty() && !sent.empty()) {
    // One revision of the sent curve: its samples thinned to five keys,
    // blended halfway towards the shape the change asks for.
    const std::vector<Key> target = Shape(shape, 1.0);
    Proposal p;
    p.name = "Revised " + shape;
    for (int i = 0; i <= 4; ++i) {
      // Multiplying before dividing spreads the picks and always includes both ends: 11 samples
      // give indices 0, 2, 5, 7 and 10.
      const Key& k = sent[static_cast<std::size_t>(i) * (sent.size() - 1) / 4];
      double goal = k.value;
      // The target's value at k.t by its straight segments (enough for a blend).
      for (std::size_t j = 1; j < target.size(); ++j) {
        // Picks the first segment ending at or after k.t, or the last one for later times. With
        // the ease in-out target, a sample (0.25, 0.1) has u = 0.5 and goal 0.25, so its new value
        // is 0.175.
        if (k.t <= target[j].t || j + 1 == target.size()) {
          const double span = target[j].t - target[j - 1].t;
          const double u = span > 0 ? std::fmin(1.0, std::fmax(0.0, (k.t - target[j - 1].t) / span)) : 1.0;
          goal = target[j - 1].value + u * (target[j].value - target[j - 1].value);
          break;
        }
      }
      p.keys.push_back({k.t, (k.value + goal) / 2.0, 0, 0});
    }
    // The revised curve must span 0 to 1 whatever times were sent; the end values stay as blended.
    p.keys.front().t = 0.0;
    p.keys.back().t = 1.0;
    p.analysis = "Revised from " + std::to_string(sent.size()) + " sample points of the sent curve towards " + shape;
    proposals.push_back(std::move(p));
  } else {
    const double strengths[] = {1.0, 0.5, 2.0};
    const char* labels[] = {"", " (soft)", " (strong)"};
    // Clamped to 1..3, the length of the two tables above: a request for 5 gives 3 variants.
    const int n = wanted < 1 ? 1 : (wanted > 3 ? 3 : wanted);
    for (int i = 0; i < n; ++i) {
      Proposal p;
      p.name = shape + labels[i];
      p.keys = Shape(shape, strengths[i]);
      p.analysis = (fallback ? "Local fallback: " : "Rule: ") + shape + labels[i];
      proposals.push_back(std::move(p));
    }
  }
  status.Line("validate");
  if (!WriteFileBytes(s.out, ReplyOf(proposals))) return 74;
  // Logged only once the reply has been written, so a follower that sees it can expect the file.
  status.Line("done");
  return 0;
}
