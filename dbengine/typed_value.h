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
  int64_t integer = 0;             // byte, short, int, int64, logical, subroutine pointer
  double real = 0;                 // float, double, date-time
  std::string text;                // text (GBK)
  std::vector<uint8_t> bytes;      // byte set
  std::vector<std::string> texts;  // array of texts

  static TypedValue Absent() { return {}; }
  static TypedValue Text(std::string t) {
    TypedValue v;
    v.type = TypeText;
    v.text = std::move(t);
    return v;
  }
  static TypedValue Int(int32_t n) {
    TypedValue v;
    v.type = TypeInt;
    v.integer = n;
    return v;
  }
  static TypedValue Of(BasicTypeCode type, int64_t n) {
    TypedValue v;
    v.type = type;
    v.integer = n;
    return v;
  }
  static TypedValue Real(BasicTypeCode type, double x) {
    TypedValue v;
    v.type = type;
    v.real = x;
    return v;
  }
  static TypedValue Bytes(std::vector<uint8_t> b) {
    TypedValue v;
    v.type = TypeByteSet;
    v.bytes = std::move(b);
    return v;
  }
  static TypedValue Logical(bool b) { return Of(TypeLogical, b ? 1 : 0); }
  static TypedValue TextArray(std::vector<std::string> t) {
    TypedValue v;
    v.type = TypeTextArray;
    v.texts = std::move(t);
    return v;
  }
};

// The value kind a field type is read and written as; TypeAbsent for an unknown type.
BasicTypeCode FieldValueType(int fieldType);
// byte, short, int, int64, float and double.
inline bool IsNumericType(BasicTypeCode type) {
  switch (type) {
    case TypeByte:
    case TypeShort:
    case TypeInt:
    case TypeInt64:
    case TypeFloat:
    case TypeDouble:
      return true;
    default:
      return false;
  }
}
// Bytes a kind occupies (a text or byte set counts as its 4-byte reference); 0 for none.
int BasicTypeSize(BasicTypeCode type);

// The raw bytes of a value: numbers little-endian at their kind's size, a logical as 4 bytes,
// a text with its NUL, a byte set as its data.
std::vector<uint8_t> ValueBytes(const TypedValue& value);
// A numeric value converted to another numeric kind (`CastNumber`).
TypedValue ConvertNumericValue(const TypedValue& value, BasicTypeCode to);
// A float widened to a double through its 6 significant decimal digits (0.1f becomes 0.1).
double FloatToDouble(float value);
// A numeric value as a 32-bit int (byte zero-extended, short sign-extended, int64 cut to its
// low 32 bits, float and double truncated toward zero).
int32_t NumericToInt(const TypedValue& value);
// The value of a kind held by a buffer of field bytes.
TypedValue ValueFromBytes(BasicTypeCode type, const std::vector<uint8_t>& bytes);
// What stands for a missing value of a kind: a NUL for a text, nothing for a byte set, else
// BasicTypeSize zero bytes.
std::vector<uint8_t> DefaultValueBytes(BasicTypeCode type);

}  // namespace tvdb
