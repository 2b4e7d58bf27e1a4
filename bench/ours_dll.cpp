// Our plug-in as the DLL a Windows host loads: LoadLibraryA, procedures by
// ordinal. Its stage forms come from KVJF_SIMD, read when it loads; its
// memory comes from the real kernel and is not counted here.
#include <cstdio>
#include <cstdlib>

#include "bench/encoders.h"

namespace bench {
namespace {

template <class Procedure>
Procedure by_ordinal(HMODULE module, int ordinal, const char* path) {
  const auto found = find_procedure<Procedure>(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal)));
  if (found == nullptr) {
    std::fprintf(stderr, "%s: no export with ordinal %d\n", path, ordinal);
    std::exit(2);
  }
  return found;
}

}  // namespace

void load_plugin(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) {
    std::fprintf(stderr, "%s: cannot be loaded\n", path);
    std::exit(2);
  }
  register_host({by_ordinal<KVXDLGETEXTPROC>(module, xdl_ordinal_get_ext, path),
                 by_ordinal<KVXDLBEGINWRITEPROC>(module, xdl_ordinal_begin_write, path),
                 by_ordinal<KVXDLWRITEBLOCKPROC>(module, xdl_ordinal_write_block, path),
                 by_ordinal<KVXDLENDWRITEPROC>(module, xdl_ordinal_end_write, path)});
}

void choose_job_forms(bool reference_path) {
  if (reference_path) {
    std::fprintf(stderr, "the DLL takes its stage forms from KVJF_SIMD only\n");
    std::exit(2);
  }
}

void reset_job_memory_peak() {}
uint64_t job_memory_peak() { return 0; }

}  // namespace bench
