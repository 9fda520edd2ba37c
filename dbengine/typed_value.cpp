#include "dbengine/typed_value.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "dbengine/data_file_format.h"
#include "dbengine/records.h"

namespace tvdb {
namespace {

template <typename T>
void Append(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

// The first sizeof(T) bytes, little-endian; missing bytes read as zero.
template <typename T>
T Load(const std::vector<uint8_t>& bytes) {
  uint8_t b[sizeof(T)] = {};
  if (!bytes.empty()) std::memcpy(b, bytes.data(), std::min(bytes.size(), sizeof(T)));
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

bool IsIntegerType(BasicTypeCode t) {
  return t == TypeByte || t == TypeShort || t == TypeInt || t == TypeInt64;
}

// The integer a value of an integer kind holds, as its kind's bytes say.
int64_t IntegerOf(const TypedValue& v) {
  switch (v.type) {
    case TypeByte:
      return static_cast<uint8_t>(v.integer);
    case TypeShort:
      return static_cast<int16_t>(v.integer);
    case TypeInt:
      return static_cast<int32_t>(v.integer);
    default:
      return v.integer;
  }
}

// Truncation toward zero; what has no 64-bit value (NaN, out of range) becomes the
// "integer indefinite" 0x8000000000000000, as the processor's conversion gives it.
int64_t TruncToInt64(double x) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(x > -kLimit - 1024.0 && x < kLimit)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

float NarrowToFloat(double x) {
  // Beyond the largest float (plus half its last step) the nearest float is infinity.
  constexpr double kRoundsToInf = static_cast<double>(FLT_MAX) + 0x1p103;
  if (std::isfinite(x) && std::fabs(x) > FLT_MAX)
    return std::copysign(std::fabs(x) >= kRoundsToInf ? INFINITY : FLT_MAX, x > 0 ? 1.0f : -1.0f);
  return static_cast<float>(x);
}

TypedValue IntegerAs(BasicTypeCode to, int64_t v) {
  switch (to) {
    case TypeByte:
      return TypedValue::Of(to, static_cast<uint8_t>(v));
    case TypeShort:
      return TypedValue::Of(to, static_cast<int16_t>(v));
    case TypeInt:
      return TypedValue::Of(to, static_cast<int32_t>(v));
    default:
      return TypedValue::Of(to, v);
  }
}

}  // namespace

BasicTypeCode FieldValueType(int fieldType) {
  switch (fieldType) {
    case ByteField:
      return TypeByte;
    case ShortField:
      return TypeShort;
    case IntField:
      return TypeInt;
    case LongField:
      return TypeInt64;
    case FloatField:
      return TypeFloat;
    case DoubleField:
      return TypeDouble;
    case LogicalField:
      return TypeLogical;
    case DateTimeField:
      return TypeDateTime;
    case SubPointerField:
      return TypeSubPointer;
    case TextField:
      return TypeText;
    case ByteSetField:
      return TypeByteSet;
    case MemoField:
      return TypeText;
    default:
      return TypeAbsent;
  }
}

int BasicTypeSize(BasicTypeCode t) {
  switch (t) {
    case TypeByte:
      return 1;
    case TypeShort:
      return 2;
    case TypeInt:
    case TypeFloat:
    case TypeLogical:
    case TypeText:
    case TypeByteSet:
    case TypeSubPointer:
      return 4;
    case TypeInt64:
    case TypeDouble:
    case TypeDateTime:
      return 8;
    default:
      return 0;
  }
}

std::vector<uint8_t> ValueBytes(const TypedValue& v) {
  std::vector<uint8_t> out;
  switch (v.type) {
    case TypeByte:
      Append(out, static_cast<uint8_t>(v.integer));
      break;
    case TypeShort:
      Append(out, static_cast<int16_t>(v.integer));
      break;
    case TypeInt:
    case TypeLogical:
    case TypeSubPointer:
      Append(out, static_cast<int32_t>(v.integer));
      break;
    case TypeInt64:
      Append(out, v.integer);
      break;
    case TypeFloat:
      Append(out, NarrowToFloat(v.real));
      break;
    case TypeDouble:
    case TypeDateTime:
      Append(out, v.real);
      break;
    case TypeText:
      out.assign(v.text.begin(), v.text.end());
      out.push_back(0);
      break;
    case TypeByteSet:
      out = v.bytes;
      break;
    default:
      break;
  }
  return out;
}

// The textbook procedure (scale into 1 to 10, multiply by 100000, round, scale back) carried out
// in double arithmetic rounds at each scaling: an exact half such as 123456.5 lands below .5
// and is cut, and a result far from 1 ends a step away from its decimal. So the six digits are
// taken from the float's exact decimal expansion, rounded there, and the decimal is converted
// to the nearest double once.
double FloatToDouble(float value) {
  const double x = value;
  if (x == 0 || !std::isfinite(x)) return x;
  // A float's exact decimal expansion has at most 112 significant digits; 119 digits after the
  // point print all of them, so its first seven digits are exact. The conversions are those of
  // the C locale whatever the process locale is (the GUI sets it from the environment).
  char exact[160];
  const auto printed =
      std::to_chars(exact, exact + sizeof exact, std::fabs(x), std::chars_format::scientific, 119);
  long digits = exact[0] - '0';
  for (int k = 2; k <= 6; ++k) digits = digits * 10 + (exact[k] - '0');
  if (exact[7] >= '5') ++digits;  // halves away from zero
  int exponent = 0;
  const char* e = std::find(exact, printed.ptr, 'e') + 1;
  std::from_chars(*e == '+' ? e + 1 : e, printed.ptr, exponent);
  // The digits take at most seven places; bounding them there lets the compiler see the room
  // left for the exponent.
  char decimal[32];
  char* end = std::to_chars(decimal, decimal + 16, digits).ptr;
  *end++ = 'e';
  end = std::to_chars(end, decimal + sizeof decimal, exponent - 5).ptr;
  double rounded = 0;
  std::from_chars(decimal, end, rounded);
  return std::copysign(rounded, x);
}

int32_t NumericToInt(const TypedValue& v) {
  int64_t n = 0;
  if (IsIntegerType(v.type))
    n = IntegerOf(v);
  else if (v.type == TypeFloat)
    n = TruncToInt64(NarrowToFloat(v.real));
  else if (v.type == TypeDouble)
    n = TruncToInt64(v.real);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
}

TypedValue ConvertNumericValue(const TypedValue& v, BasicTypeCode to) {
  if (!IsNumericType(v.type) || !IsNumericType(to)) return TypedValue::Absent();
  if (IsIntegerType(v.type)) {
    const int64_t n = IntegerOf(v);
    if (IsIntegerType(to)) return IntegerAs(to, n);
    if (to == TypeFloat) return TypedValue::Real(to, static_cast<float>(n));
    return TypedValue::Real(to, static_cast<double>(n));
  }
  const double x = v.type == TypeFloat ? static_cast<double>(NarrowToFloat(v.real)) : v.real;
  if (IsIntegerType(to)) return IntegerAs(to, TruncToInt64(x));
  if (to == TypeFloat) return TypedValue::Real(to, NarrowToFloat(x));
  if (v.type == TypeFloat) return TypedValue::Real(to, FloatToDouble(static_cast<float>(x)));
  return TypedValue::Real(to, x);
}

TypedValue ValueFromBytes(BasicTypeCode type, const std::vector<uint8_t>& bytes) {
  switch (type) {
    case TypeLogical:
      return TypedValue::Logical(Load<uint16_t>(bytes) != 0);
    case TypeText: {
      TypedValue value;
      value.type = TypeText;
      if (!bytes.empty()) {
        const char* text = reinterpret_cast<const char*>(bytes.data());
        value.text.assign(text, strnlen(text, bytes.size()));
      }
      return value;
    }
    case TypeByteSet:
      return TypedValue::Bytes(bytes);
    case TypeDateTime:
      return TypedValue::Real(type, ClampDateTime(Load<double>(bytes)));
    case TypeByte:
      return TypedValue::Of(type, Load<uint8_t>(bytes));
    case TypeShort:
      return TypedValue::Of(type, Load<int16_t>(bytes));
    case TypeInt:
    case TypeSubPointer:
      return TypedValue::Of(type, Load<int32_t>(bytes));
    case TypeInt64:
      return TypedValue::Of(type, Load<int64_t>(bytes));
    case TypeFloat:
      return TypedValue::Real(type, Load<float>(bytes));
    case TypeDouble:
      return TypedValue::Real(type, Load<double>(bytes));
    default:
      return TypedValue::Absent();
  }
}

std::vector<uint8_t> DefaultValueBytes(BasicTypeCode type) {
  if (type == TypeText) return {0};
  if (type == TypeByteSet) return {};
  return std::vector<uint8_t>(static_cast<size_t>(BasicTypeSize(type)), 0);
}

}  // namespace tvdb
