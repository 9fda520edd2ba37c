// Values in the bytes of the engine's files. The formats are little-endian, as is every host
// the engine is built for, so a value is its bytes copied.
#pragma once

#include <cstdint>
#include <cstring>

namespace tvdb {

template <typename T>
T LoadValue(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void StoreValue(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

inline int32_t GetI32(const uint8_t* p) {
  return LoadValue<int32_t>(p);
}
inline void PutI32(uint8_t* p, int32_t v) {
  StoreValue(p, v);
}
inline int16_t GetI16(const uint8_t* p) {
  return LoadValue<int16_t>(p);
}
inline void PutI16(uint8_t* p, int16_t v) {
  StoreValue(p, v);
}

}  // namespace tvdb
