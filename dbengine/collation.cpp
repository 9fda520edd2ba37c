/*
 * Compares index keys part by part and builds the folded form of their text parts. Both walks take
 * the layout from IndexInfo's typeCodes, and KeyFieldWidth gives the step from one part to the
 * next. CompareKeys stops at the first part that differs and folds nothing itself, so keys must go
 * through NormaliseTextKey first if case, spaces or pinyin are to count. NormaliseTextKey runs
 * text parts through FoldText, which takes its codes from SortCodeOf and, in folded mode,
 * RemapSortCodeByte.
 */
#include "dbengine/collation.h"

#include <cmath>
#include <cstring>

#include "dbengine/byte_order.h"
#include "dbengine/data_file_format.h"
#include "dbengine/index_file.h"
#include "dbengine/sort_code_table.h"
#include "platform/gbk_scan.h"

namespace tvdb {

namespace {

// A NaN has one place in the order, equal to itself and after every number: an entry of it
// must be found again to be removed.
template <typename T>
int CompareFloating(T a, T b) {
  const bool nanA = std::isnan(a), nanB = std::isnan(b);
  if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;
}

// Negative dates carry their time of day as a positive fraction.
double DatePosition(double v) {
  // -1.25 gives -2 + 1.25 = -0.75 and -1.75 gives -0.25, so the later time of the same day sorts
  // later. A NaN stays a NaN for CompareFloating.
  return v >= 0 ? v : 2 * std::ceil(v) - v;
}

bool IsCompareLead(uint8_t c) {
  return c >= 0x81 && c <= 0xFE;
}

// One character of a text part at i: its value (0 = end of text) and byte count.
uint32_t TextChar(const uint8_t* p, int i, int n, int* width) {
  *width = 1;
  if (IsCompareLead(p[i])) {
    // Half a character at the end counts as the end of the text. The test for n - 1 comes first,
    // so p[i + 1] stays inside the part.
    if (i == n - 1 || p[i + 1] == 0) return 0;
    *width = 2;
    return p[i] * 256u + p[i + 1];
  }
  return p[i];
}

// Stops at a NUL or after n bytes, so a text may fill its part without a NUL, and bytes after a
// NUL do not affect the order.
int CompareText(const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  while (i < n) {
    int wa, wb;
    uint32_t ca = TextChar(a, i, n, &wa);
    uint32_t cb = TextChar(b, i, n, &wb);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    i += wa;  // equal characters have equal widths
  }
  return 0;
}

int ComparePart(const uint8_t* a, const uint8_t* b, int32_t code) {
  // Numbers are loaded before they are compared because byte order would missort them: in
  // little-endian form 256 is 00 01 and would come before 1, which is 01 00.
  switch (code) {
    case 1:
      return a[0] == b[0] ? 0 : (a[0] < b[0] ? -1 : 1);
    case 2: {
      int16_t x = LoadValue<int16_t>(a), y = LoadValue<int16_t>(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    case 3: {
      int32_t x = LoadValue<int32_t>(a), y = LoadValue<int32_t>(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    case 4: {
      int64_t x = LoadValue<int64_t>(a), y = LoadValue<int64_t>(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    case 5:
      return CompareFloating(LoadValue<float>(a), LoadValue<float>(b));
    case 6:
      return CompareFloating(LoadValue<double>(a), LoadValue<double>(b));
    case 7: {
      bool x = a[0] != 0, y = b[0] != 0;
      return x == y ? 0 : (x ? 1 : -1);
    }
    case 8:
      return CompareFloating(DatePosition(LoadValue<double>(a)),
                             DatePosition(LoadValue<double>(b)));
    case 9: {
      uint32_t x = LoadValue<uint32_t>(a), y = LoadValue<uint32_t>(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    default:
      return code < 0 ? CompareText(a, b, -code) : 0;
  }
}

// out must hold n zeroed bytes. No step writes more than it consumes, so o cannot pass i, and
// skipped spaces leave zeros at the end.
void FoldText(const uint8_t* in, uint8_t* out, int n, int32_t mode, int32_t flags) {
  const bool pinyin = mode == kCollatePinyin || mode == kCollatePinyinFolded;
  int i = 0, o = 0;
  while (i < n && in[i] != 0) {
    uint8_t k = in[i];
    if (flags & kCollateIgnoreSpaces) {
      if (k == 0x20) {
        ++i;
        continue;
      }
      // A1 A1 is the two-byte ideographic space of GBK.
      if (k == 0xA1 && i + 1 < n && in[i + 1] == 0xA1) {
        i += 2;
        continue;
      }
    }
    if ((flags & kCollateIgnoreCase) && k >= 'a' && k <= 'z') k -= 0x20;
    if (pinyin && tvplat::IsGbkLeadByte(k) && i + 1 < n) {
      uint8_t t = in[i + 1];
      uint16_t code = SortCodeOf(k, t);
      if (code != 0) {
        uint8_t low = code & 0xFF, high = code >> 8;
        if (mode == kCollatePinyinFolded) {
          // The low byte is folded first because the high byte's rules look at the folded value.
          // Code 0x370B gives low 0x0A, and only with that context does 0x37 become 0x36. The
          // bytes go out low first, as BA E6, so the low one weighs more in CompareText.
          low = RemapSortCodeByte(low, 0);
          high = RemapSortCodeByte(high, low);
        }
        out[o++] = static_cast<uint8_t>(low + 0xB0);
        out[o++] = static_cast<uint8_t>(high + 0xB0);
      } else {
        out[o++] = k;
        out[o++] = t;
      }
      i += 2;
      continue;
    }
    out[o++] = k;
    if (tvplat::IsGbkLeadByte(k)) {
      if (i == n - 1) break;
      out[o++] = in[i + 1];  // a trail byte is never folded
      i += 2;
    } else {
      ++i;
    }
  }
}

}  // namespace

int KeyFieldWidth(int32_t code) {
  return code < 0 ? -code : FieldTypeSize(code);
}

int CompareKeys(const uint8_t* a, const uint8_t* b, const IndexInfo& info) {
  for (int f = 0; f < info.keyFieldCount; ++f) {
    int32_t code = info.typeCodes[f];
    int r = ComparePart(a, b, code);
    if (r != 0) return r;
    int w = KeyFieldWidth(code);
    a += w;
    b += w;
  }
  return 0;
}

uint16_t SortCodeOf(uint8_t lead, uint8_t trail) {
  if (lead < kSortCodeFirstLead || lead > kSortCodeLastLead || trail < kSortCodeFirstTrail ||
      trail > kSortCodeLastTrail)
    return 0;
  uint16_t e =
      SortCodeTable[(lead - kSortCodeFirstLead) * kSortCodeColumns + (trail - kSortCodeFirstTrail)];
  // An entry with this bit holds a row number of SortCodeOverflow instead of a code; a row past
  // the table's end counts as no code.
  if (e & kSortCodeOverflowBit) {
    int r = e & ~kSortCodeOverflowBit;
    return r < SortCodeOverflowCount ? SortCodeOverflow[r][0] : 0;
  }
  return e;
}

// The first matching rule returns, so a byte is mapped at most once. Context 0 meets none of the
// context rules and leaves just the switch.
uint8_t RemapSortCodeByte(uint8_t x, uint8_t context) {
  if (x == 0) return 0;
  const bool jqxy = context == 0x0F || context == 0x10 || context == 0x11 || context == 0x16;
  if (jqxy) {
    if (x == 0x32) return 0x27;
    if (x == 0x37) return 0x36;
    if (x == 0x2C) return 0x2A;
  }
  switch (x) {
    case 0x01:
      return 0x13;
    case 0x02:
      return 0x14;
    case 0x03:
      return 0x15;
    case 0x0B:
      return 0x0A;
    case 0x2F:
      return 0x30;
    case 0x31:
      return 0x27;
    case 0x1F:
      return 0x19;
    default:
      break;
  }
  if (context == 0x0A && x == 0x37) return 0x36;
  if (context == 0x16 && x == 0x1A) return 0x2A;
  return x;
}

// The result borrows from key or from out, so it lasts only as long as that buffer is unchanged.
// key must not point into out, which is cleared first.
const uint8_t* NormaliseTextKey(const uint8_t* key, std::vector<uint8_t>* out,
                                const IndexInfo& info) {
  out->clear();
  const int32_t mode = info.collationMode, flags = info.collationFlags;
  if (mode == kCollatePlain && (flags & (kCollateIgnoreCase | kCollateIgnoreSpaces)) == 0)
    return key;
  bool anyText = false;
  for (int f = 0; f < info.keyFieldCount; ++f) anyText |= info.typeCodes[f] < 0;
  if (!anyText) return key;
  const uint8_t* in = key;
  for (int f = 0; f < info.keyFieldCount; ++f) {
    int32_t code = info.typeCodes[f];
    int w = KeyFieldWidth(code);
    size_t at = out->size();
    if (code < 0) {
      // The offset is kept, not a pointer, since growing out may move its data. The zero fill pads
      // a shortened text: "a b" in 6 bytes, with both flags set, becomes "AB" and four zeros.
      out->resize(at + w, 0);
      FoldText(in, out->data() + at, w, mode, flags);
    } else {
      out->insert(out->end(), in, in + w);
    }
    in += w;
  }
  return out->data();
}

}  // namespace tvdb
