// What the host asks before any job: capabilities, error procedure, option
// getter, filter and version texts.
#include "job/process_state.h"

extern "C" {

const char* XDL_CALL KVXDLget_ext(XDLINFO* info) {
  info->capabilities = XDL_CAPABILITIES;
  host_error_proc = info->error_proc;
  // Without a host module the getter of an earlier call stays in use.
  if (info->host_module != nullptr) {
    option_getter = find_procedure<XDLOPTGETPROC>(info->host_module, "TavXOptBlkGet");
  }
  return filter_text;
}

const char* XDL_CALL KVXDLget_ver() { return version_text; }

void XDL_CALL WEP(int32_t /*ignored*/) {}

}  // extern "C"
