/*
 * Without a registered host procedure, the error is dropped silently.
 */
#include "job/report_error.h"

#include "job/process_state.h"

void report_error(int32_t code, const char* output_name) {
  if (host_error_proc != nullptr) host_error_proc(instance_handle, code, module_name, output_name);
}
