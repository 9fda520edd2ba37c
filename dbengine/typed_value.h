// A value exchanged with the database commands: its kind and its contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvdb {

enum BasicTypeCode : uint32_t {
  TypeAbsent = 0,
  TypeByte = 0x80000101,
  TypeShort = 0x80000201,
  TypeInt = 0x80000301,
  TypeInt64 = 0x80000401,
  TypeFloat = 0x80000501,
  TypeDouble = 0x80000601,
  TypeLogical = 0x80000002,
  TypeDateTime = 0x80000003,
  TypeText = 0x80000004,
  TypeByteSet = 0x80000005,
  TypeSubPointer = 0x80000006,
  TypeTextArray = 0x80010004,  // an array of texts (index names)
};

struct TypedValue {
  BasicTypeCode type = TypeAbsent;
  int64_t integer = 0;   // byte, short, int, int64, logical, subroutine pointer
  double real = 0;       // float, double, date-time
  std::string text;      // text (GBK)
  std::vector<uint8_t> bytes;       // byte set
  std::vector<std::string> texts;   // array of texts

  static TypedValue Absent() { return {}; }
  static TypedValue Text(std::string t) { TypedValue v; v.type = TypeText; v.text = std::move(t); return v; }
  static TypedValue Int(int32_t n) { TypedValue v; v.type = TypeInt; v.integer = n; return v; }
  static TypedValue Of(BasicTypeCode type, int64_t n) { TypedValue v; v.type = type; v.integer = n; return v; }
  static TypedValue Real(BasicTypeCode type, double x) { TypedValue v; v.type = type; v.real = x; return v; }
  static TypedValue Bytes(std::vector<uint8_t> b) { TypedValue v; v.type = TypeByteSet; v.bytes = std::move(b); return v; }
  static TypedValue Logical(bool b) { return Of(TypeLogical, b ? 1 : 0); }
};

}  // namespace tvdb
