#include "host/host_noise.h"

#include "engine/pattern_batch.h"

namespace {

// The entry in the module that holds noise3, looked up once.
NoiseBatchEntry FindEntry() {
  HMODULE host = nullptr;
  if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(&noise3), &host))
    return nullptr;
  // Through void (*)(): GetProcAddress's type says nothing of the entry's own.
  return reinterpret_cast<NoiseBatchEntry>(
      reinterpret_cast<void (*)()>(GetProcAddress(host, kNoiseBatchEntry)));
}

}  // namespace

const NoiseBatch& HostNoiseBatch() {
  static const NoiseBatchEntry entry = FindEntry();
  const NoiseBatch* batch = entry ? entry(kNoiseBatchVersion) : nullptr;
  return batch ? *batch : OnePointNoiseBatch();
}
