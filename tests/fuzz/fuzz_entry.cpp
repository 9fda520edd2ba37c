// libFuzzer's entry point, the same for every harness: the harness is its FuzzOne.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvdb::fuzz::FuzzInput in(data, size);
  tvdb::fuzz::FuzzOne(in);
  return 0;
}
