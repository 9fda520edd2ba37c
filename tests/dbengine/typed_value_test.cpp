// Values of the commands: the conversions between numeric kinds and to and from field bytes.
#include "dbengine/typed_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "data_file_fixture.h"

namespace tvdb {
namespace {

using fixture::Bytes;
using fixture::DoubleBytes;
using fixture::Le32;

TypedValue Dbl(double x) {
  return TypedValue::Real(TypeDouble, x);
}

// Widening 0.1f directly would give about 0.1000000015; FloatToDouble rounds to six significant
// digits instead, so 123456.7f becomes 123457.
TEST(TypedValueConversion, FloatToDoubleKeepsSixDigits) {
  const struct {
    float in;
    double out;
  } cases[] = {{0.1f, 0.1},
               {1.0f / 3, 0.333333},
               {123456.7f, 123457.0},
               {-2.5f, -2.5},
               {9.9999996f, 10.0},
               {1e-10f, 1e-10},
               {3.4e38f, 3.4e38},
               {0.0f, 0.0},
               // Exact halves at the sixth digit go away from zero.
               {123456.5f, 123457.0},
               {-123456.5f, -123457.0},
               {1234565.0f, 1234570.0},
               {0.1234565f, 0.123457},  // not a half: the float lies just above it
               // Far from 1 the result is still the double nearest to the six digits.
               {3.46883386e-19f, 3.46883e-19},
               {-7.90699113e28f, -7.90699e28},
               {1.32834774e30f, 1.32835e30},
               {1.0e-45f, 1.4013e-45}};
  // The comparison is exact on purpose: the result must be the very double that the decimal
  // literal denotes, not one close to it.
  for (const auto& c : cases) EXPECT_EQ(FloatToDouble(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isinf(FloatToDouble(INFINITY)));
}

// Integers that do not fit keep their low bits (0x12345 as a short is 0x2345), while reals lose
// their fraction toward zero. 5e9 leaves the 32-bit range and wraps to 5000000000 - 4294967296 =
// 705032704; NaN turns into 0. As a float, 16777217 (2^24 + 1) rounds to 16777216.
TEST(TypedValueConversion, NumericCasts) {
  const struct {
    TypedValue from;
    BasicTypeCode to;
    int64_t integer;
    double real;
  } cases[] = {
      {TypedValue::Of(TypeShort, -2), TypeInt, -2, 0},
      {TypedValue::Of(TypeByte, 255), TypeInt64, 255, 0},
      {TypedValue::Of(TypeInt, 0x12345), TypeShort, 0x2345, 0},
      {TypedValue::Of(TypeInt, 0x1FF), TypeByte, 0xFF, 0},
      {TypedValue::Of(TypeInt, 16777217), TypeFloat, 0, 16777216.0},
      {Dbl(-7.99), TypeShort, -7, 0},
      {Dbl(1e40), TypeFloat, 0, INFINITY},
      {Dbl(5e9), TypeInt, static_cast<int32_t>(static_cast<uint32_t>(5000000000LL)), 0},
      {Dbl(NAN), TypeInt, 0, 0},
  };
  // Both members are compared, so the one the target type does not use must come out as 0.
  for (const auto& c : cases) {
    const TypedValue v = ConvertNumericValue(c.from, c.to);
    EXPECT_EQ(v.type, c.to);
    EXPECT_EQ(v.integer, c.integer) << c.from.integer << " " << c.from.real;
    EXPECT_EQ(v.real, c.real) << c.from.integer << " " << c.from.real;
  }
  // The low 32 bits are all ones, which reads as -1.
  EXPECT_EQ(NumericToInt(TypedValue::Of(TypeInt64, 0x1FFFFFFFFLL)), -1);
  // A logical looks at the low 16 bits only: {0, 2} is 0x0200 and true, whereas the 1 in the third
  // byte below is ignored.
  EXPECT_EQ(ValueFromBytes(TypeLogical, {0, 2}).integer, 1);
  EXPECT_EQ(ValueFromBytes(TypeLogical, {0, 0, 1}).integer, 0);
  EXPECT_EQ(ValueFromBytes(TypeText, {'a', 'b'}).text, "ab");
  // Date-times above the upper limit are clamped to it.
  EXPECT_EQ(ValueFromBytes(TypeDateTime, DoubleBytes(1e9)).real, 2958465);
  // Text gains a closing NUL on the way to bytes.
  EXPECT_EQ(ValueBytes(TypedValue::Text("ab")), (Bytes{'a', 'b', 0}));
  EXPECT_EQ(ValueBytes(TypedValue::Logical(true)), Le32(1));
  EXPECT_EQ(FieldValueType(MemoField), TypeText);
  // A field kind without a matching value type yields TypeAbsent.
  EXPECT_EQ(FieldValueType(13), TypeAbsent);
}

}  // namespace
}  // namespace tvdb
