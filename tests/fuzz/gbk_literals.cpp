// Copies a UTF-8 C++ source with every plain string and character literal that holds non-ASCII
// text rewritten as octal escapes of its GBK bytes: what g++ makes of the literal under
// -fexec-charset=GBK, for a compiler (clang) that has no such option. Prefixed literals (u8,
// u, U, L) keep their own encodings and are copied as they are.
//
//   gbk_literals IN OUT
#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no UTF-8 to GBK conversion");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = out.data();
  size_t toLeft = out.size();
  const size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1))
    throw std::runtime_error("text not in GBK: " + utf8 + " (" + std::strerror(errno) + ")");
  out.resize(out.size() - toLeft);
  return out;
}

std::string OctalEscapes(const std::string& bytes) {
  std::string out;
  char esc[5];
  for (unsigned char c : bytes) {
    std::snprintf(esc, sizeof esc, "\\%03o", c);
    out += esc;
  }
  return out;
}

// The body of a literal (between its quotes) with each run of non-ASCII bytes converted;
// escape sequences are copied whole, so an escape never swallows what follows it.
std::string ConvertBody(const std::string& body) {
  std::string out, run;
  auto flush = [&] {
    if (!run.empty()) out += OctalEscapes(ToGbk(run));
    run.clear();
  };
  for (size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c >= 0x80) {
      run += body[i];
      continue;
    }
    flush();
    out += body[i];
    if (c == '\\' && i + 1 < body.size()) out += body[++i];
  }
  flush();
  return out;
}

bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The identifier characters just before position i: a literal's encoding prefix, or the tail
// of a number when the quote is a digit separator.
std::string WordBefore(const std::string& s, size_t i) {
  size_t b = i;
  while (b > 0 && IsIdentChar(s[b - 1])) --b;
  return s.substr(b, i - b);
}

std::string Convert(const std::string& src) {
  std::string out;
  size_t i = 0;
  while (i < src.size()) {
    const char c = src[i];
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      const size_t end = src.find('\n', i);
      const size_t stop = end == std::string::npos ? src.size() : end;
      out += src.substr(i, stop - i);
      i = stop;
    } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const size_t end = src.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? src.size() : end + 2;
      out += src.substr(i, stop - i);
      i = stop;
    } else if (c == '"' || c == '\'') {
      const std::string word = WordBefore(src, i);
      const bool raw = !word.empty() && word.back() == 'R' && c == '"';
      if (raw) {
        const size_t open = src.find('(', i);
        if (open == std::string::npos) throw std::runtime_error("unterminated raw string");
        const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
        const size_t end = src.find(close, open);
        if (end == std::string::npos) throw std::runtime_error("unterminated raw string");
        const std::string whole = src.substr(i, end + close.size() - i);
        for (unsigned char b : whole)
          if (b >= 0x80) throw std::runtime_error("non-ASCII raw string: write it escaped");
        out += whole;
        i = end + close.size();
        continue;
      }
      const bool separator =
          c == '\'' && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]));
      if (separator) {
        out += c;
        ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < src.size() && src[j] != c && src[j] != '\n') j += src[j] == '\\' ? 2 : 1;
      if (j >= src.size() || src[j] != c) throw std::runtime_error("unterminated literal");
      const std::string body = src.substr(i + 1, j - i - 1);
      const bool plain =
          word.empty() || !(word == "u8" || word == "u" || word == "U" || word == "L");
      out += c;
      out += plain ? ConvertBody(body) : body;
      out += c;
      i = j + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gbk_literals IN OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "gbk_literals: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    const std::string converted = Convert(text.str());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "#line 1 \"" << argv[1] << "\"\n" << converted;
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
