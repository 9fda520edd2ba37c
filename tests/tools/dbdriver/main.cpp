// Runs database commands from standard input, one a line, so that tests in any language can
// drive the engine from several processes at once. Every command answers one line:
// DbLastError, a blank, then the result.
//
//   open <path> [alias=<value>] [readonly=<value>] [share=<value>] [password=<value>]
//        [index=<value>]...
//   close [<name>]
//   count
//   goto <value>
//   skip [<value>]
//   read <field>
//   write <field> [<value>]
//   defaultplan <path>
//
// Texts are the hex of their GBK bytes, "-" the empty text. A field is #N (1-based) or a name;
// a value is typed: text:<hex> int:<n> short:<n> byte:<n> int64:<n> float:<x> double:<x>
// bool:<0|1> date:<x> bytes:<hex> sub:<n>. A password prompt takes its answers from
// DBDRIVER_PASSWORDS (hex texts separated by commas; an empty entry cancels that showing).
//
// Test extras: a field may also be given as a typed value (to reach the misuse faults), and
// "lock <n>" / "unlock <n>" take and give back the lock of record n (1-based) of the current
// database, so that another process can meet a held record lock; they answer the lock's code.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dbengine/commands.h"
#include "dbengine/database_list.h"
#include "dbengine/errors.h"
#include "dbengine/locks.h"
#include "dbengine/password_dialog.h"
#include "platform/native_path.h"
#include "resources/default_plan.h"

namespace {

using namespace tvdb;

// Keeps "no text" and "empty text" apart: "-" gives an empty string, while an empty word, an odd
// number of digits or a character that is no hex digit gives nullopt. "4a4B" becomes the bytes
// 0x4A 0x4B, as both letter cases are accepted.
std::optional<std::string> FromHex(const std::string& hex) {
  if (hex == "-") return std::string();
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string ToHex(const std::string& bytes) {
  if (bytes.empty()) return "-";
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are read as unsigned, since a GBK byte such as 0xB1 may be negative as a plain char
  // and would then index before the table. Here it gives digits[11] and digits[1], "b1".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Accepts a decimal number only if it fills the whole text and lies within lo and hi, both
// included.
std::optional<int64_t> ParseInt(const std::string& s, int64_t lo, int64_t hi) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // A nonzero *end means characters were left over, as in "12x", or that nothing was converted, as
  // in "abc".
  if (errno != 0 || *end != 0 || v < lo || v > hi) return std::nullopt;
  return v;
}

// Takes whatever strtod reads to the end of the text, so "1e3" works as well as "1000"; "1.5x" is
// refused.
std::optional<double> ParseReal(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (*end != 0) return std::nullopt;
  return v;
}

// Splits at the first colon into a kind and a body and turns the body into a value of that type.
// For example, "short:-5" passes the 16-bit range check and becomes a TypeShort of -5, while
// "byte:256" is refused here and does not reach the engine.
std::optional<TypedValue> ParseValue(const std::string& word) {
  const size_t colon = word.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string kind = word.substr(0, colon), body = word.substr(colon + 1);
  auto integer = [&](BasicTypeCode type, int64_t lo, int64_t hi) -> std::optional<TypedValue> {
    auto n = ParseInt(body, lo, hi);
    if (!n) return std::nullopt;
    return TypedValue::Of(type, *n);
  };
  auto real = [&](BasicTypeCode type) -> std::optional<TypedValue> {
    auto x = ParseReal(body);
    if (!x) return std::nullopt;
    // A float is narrowed before it is stored, so the value carries only what 32 bits can hold:
    // 0.1 becomes about 0.100000001.
    return TypedValue::Real(type, type == TypeFloat ? static_cast<float>(*x) : *x);
  };
  if (kind == "text") {
    auto t = FromHex(body);
    if (!t) return std::nullopt;
    return TypedValue::Text(*t);
  }
  if (kind == "bytes") {
    auto t = FromHex(body);
    if (!t) return std::nullopt;
    return TypedValue::Bytes(std::vector<uint8_t>(t->begin(), t->end()));
  }
  if (kind == "int") return integer(TypeInt, INT32_MIN, INT32_MAX);
  if (kind == "short") return integer(TypeShort, INT16_MIN, INT16_MAX);
  if (kind == "byte") return integer(TypeByte, 0, 255);
  if (kind == "int64") return integer(TypeInt64, INT64_MIN, INT64_MAX);
  if (kind == "sub") return integer(TypeSubPointer, INT32_MIN, INT32_MAX);
  if (kind == "bool") return integer(TypeLogical, 0, 1);
  if (kind == "float") return real(TypeFloat);
  if (kind == "double") return real(TypeDouble);
  if (kind == "date") return real(TypeDateTime);
  return std::nullopt;
}

// Nine significant digits are enough to restore a float exactly and seventeen a double, which is
// why the callers pass those counts. The longest such text is well under 64 characters.
std::string Real(double x, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
  return buffer;
}

// Writes a value in the notation that ParseValue reads, so an answer can be sent back as an
// argument. The exception is "none", for a type outside the list, which has no colon and is not
// accepted as input.
std::string FormatValue(const TypedValue& v) {
  switch (v.type) {
    case TypeText:
      return "text:" + ToHex(v.text);
    case TypeByteSet:
      return "bytes:" + ToHex(std::string(v.bytes.begin(), v.bytes.end()));
    case TypeInt:
      return "int:" + std::to_string(v.integer);
    case TypeShort:
      return "short:" + std::to_string(v.integer);
    case TypeByte:
      return "byte:" + std::to_string(v.integer);
    case TypeInt64:
      return "int64:" + std::to_string(v.integer);
    case TypeSubPointer:
      return "sub:" + std::to_string(v.integer);
    case TypeLogical:
      return std::string("bool:") + (v.integer != 0 ? "1" : "0");
    case TypeFloat:
      return "float:" + Real(v.real, 9);
    case TypeDouble:
      return "double:" + Real(v.real, 17);
    case TypeDateTime:
      return "date:" + Real(v.real, 17);
    default:
      return "none";
  }
}

// The three spellings cannot be confused: "#2" is field number 2, a word with a colon is a typed
// value, and the rest must be hex, which contains neither sign. The number is not checked against
// the table, so "#0" also goes on to the engine.
std::optional<TypedValue> ParseField(const std::string& word) {
  if (!word.empty() && word[0] == '#') {
    auto n = ParseInt(word.substr(1), INT32_MIN, INT32_MAX);
    if (!n) return std::nullopt;
    return TypedValue::Int(static_cast<int32_t>(*n));
  }
  if (word.find(':') != std::string::npos) return ParseValue(word);
  auto name = FromHex(word);
  if (!name) return std::nullopt;
  return TypedValue::Text(*name);
}

// Answers the prompt from DBDRIVER_PASSWORDS, one entry a showing; past the last, cancel.
class EnvironmentPasswords : public PasswordDialogPresenter {
 public:
  // With the variable unset the queue stays empty, and the first prompt is already cancelled.
  EnvironmentPasswords() {
    const char* list = std::getenv("DBDRIVER_PASSWORDS");
    if (list == nullptr) return;
    std::string entry;
    std::istringstream in(list);
    while (std::getline(in, entry, ',')) answers_.push_back(entry);
    // getline yields no entry after a final comma, so the empty one is added here: "6162," means
    // the password "ab" once, then a cancel. The test for an empty list comes first because back()
    // needs at least one character.
    if (!std::string(list).empty() && std::string(list).back() == ',') answers_.push_back("");
  }
  bool Present(const PasswordDialogTexts&, std::string* typed) override {
    if (answers_.empty()) return false;
    const std::string entry = answers_.front();
    // The entry is used up before it is examined, so a cancel or bad hex also counts as one
    // showing. An empty password is written "-", since an empty entry cancels.
    answers_.pop_front();
    if (entry.empty()) return false;
    auto text = FromHex(entry);
    if (!text) return false;
    *typed = *text;
    return true;
  }

 private:
  std::deque<std::string> answers_;
};

std::string Logical(bool ok) {
  return ok ? "true" : "false";
}

// DbLastError is read inside the body, after the argument has been evaluated. A call such as
// Status(Logical(OpenDatabase(args))) therefore reports the code that this very operation left
// behind.
std::string Status(const std::string& result) {
  return std::to_string(DbLastError()) + " " + result;
}

// One command line; the answer line, or nothing when the line is not understood.
std::optional<std::string> Run(const std::vector<std::string>& words) {
  // The caller must pass at least one word. A known command with the wrong number of words matches
  // no branch and ends at the final nullopt.
  const std::string& command = words[0];
  const size_t n = words.size();
  if (command == "open" && n >= 2) {
    auto path = FromHex(words[1]);
    if (!path) return std::nullopt;
    // The first six places are fixed: path 0, alias 1, readonly 2, share 3 and password 5. Place 4
    // has no option here and keeps its default value. Index values are appended from place 6 in
    // the order given, while repeating another option replaces its earlier value.
    std::vector<TypedValue> args(6);
    args[0] = TypedValue::Text(*path);
    for (size_t i = 2; i < n; ++i) {
      const size_t eq = words[i].find('=');
      if (eq == std::string::npos) return std::nullopt;
      const std::string key = words[i].substr(0, eq);
      auto value = ParseValue(words[i].substr(eq + 1));
      // A malformed option ends the command before OpenDatabase is called, so nothing is left half
      // open.
      if (!value) return std::nullopt;
      if (key == "alias")
        args[1] = *value;
      else if (key == "readonly")
        args[2] = *value;
      else if (key == "share")
        args[3] = *value;
      else if (key == "password")
        args[5] = *value;
      else if (key == "index")
        args.push_back(*value);
      else
        return std::nullopt;
    }
    return Status(Logical(OpenDatabase(args)));
  }
  if (command == "close" && n <= 2) {
    if (n == 1) {
      CloseDatabase();
    } else {
      auto name = FromHex(words[1]);
      if (!name) return std::nullopt;
      CloseDatabase(TypedValue::Text(*name));
    }
    // The result is empty, so the answer is the code followed by a single blank.
    return Status("");
  }
  if (command == "count" && n == 1) {
    const int count = GetRecordCount();
    return Status(std::to_string(count));
  }
  if (command == "goto" && n == 2) {
    auto v = ParseValue(words[1]);
    if (!v) return std::nullopt;
    return Status(Logical(GotoRecord(*v)));
  }
  if (command == "skip" && n <= 2) {
    // Without an argument the engine receives a default-constructed value, not a count chosen
    // here.
    TypedValue v;
    if (n == 2) {
      auto parsed = ParseValue(words[1]);
      if (!parsed) return std::nullopt;
      v = *parsed;
    }
    return Status(Logical(SkipRecords(v)));
  }
  if (command == "read" && n == 2) {
    auto field = ParseField(words[1]);
    if (!field) return std::nullopt;
    const TypedValue value = ReadField(*field);
    return Status(FormatValue(value));
  }
  if (command == "write" && (n == 2 || n == 3)) {
    auto field = ParseField(words[1]);
    if (!field) return std::nullopt;
    // As with skip, a missing value is passed on as a default-constructed one.
    TypedValue value;
    if (n == 3) {
      auto parsed = ParseValue(words[2]);
      if (!parsed) return std::nullopt;
      value = *parsed;
    }
    return Status(Logical(WriteField(*field, value)));
  }
  // Writes the built-in image straight to a file without the engine, so the code in the answer is
  // made here and DbLastError is not consulted.
  if (command == "defaultplan" && n == 2) {
    auto path = FromHex(words[1]);
    if (!path || path->empty()) return std::nullopt;
    const std::vector<uint8_t>& image = tvapp::DefaultPlanDatabase();
    FILE* out = std::fopen(tvplat::NativePath(*path).c_str(), "wb");
    bool ok = out != nullptr && std::fwrite(image.data(), 1, image.size(), out) == image.size();
    // Buffered bytes may reach the disk only at fclose, so a failure there also turns the answer
    // to false.
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    return ok ? "0 true" : std::to_string(DbErrCreateFailed) + " false";
  }
  if ((command == "lock" || command == "unlock") && n == 2) {
    auto record = ParseInt(words[1], INT32_MIN, INT32_MAX);
    Database* database = OpenDatabases().Current();
    if (!record) return std::nullopt;
    // The code comes from LockRecord itself, not from DbLastError. Records are counted from 1 on
    // the command line and from 0 in the call, so "lock 1" locks record 0.
    const DbErrorCode rc =
        database == nullptr
            ? DbErrNoCurrentDatabase
            : LockRecord(*database, static_cast<int32_t>(*record - 1), command == "lock");
    return std::to_string(rc) + " " + Logical(rc == DbOk);
  }
  return std::nullopt;
}

}  // namespace

int main() {
  EnvironmentPasswords passwords;
  // The engine is given a pointer to a local object, so it must be withdrawn before main returns.
  SetPasswordDialogPresenter(&passwords);
  std::string line;
  while (std::getline(std::cin, line)) {
    // Input with CRLF line ends would otherwise carry the carriage return into the "not
    // understood" answer.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    // A blank line gets no answer, so a caller that counts replies must not wait for one.
    if (words.empty()) continue;
    auto answer = Run(words);
    // endl flushes each answer, which a caller on a pipe needs before it sends its next command.
    std::cout << (answer ? *answer : "error: not understood: " + line) << std::endl;
  }
  SetPasswordDialogPresenter(nullptr);
  // End of input closes whatever the commands left open.
  OpenDatabases().CloseAllDatabases();
  return 0;
}
