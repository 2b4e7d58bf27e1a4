// The host's error procedure and what the plug-in's error codes mean.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/outcome.h"
#include "include/xdl_host.h"

namespace kvhost {

struct PluginReport {
  int32_t code = 0;
  std::string module;  // the plug-in's module name, as it gave it
  std::string output;  // the output name it was given
};

// The procedure registered with KVXDLget_ext. The plug-in reports only while
// KVXDLbegin_write runs, on the calling thread, so each thread collects its
// own reports between start_collecting_reports and take_reports.
XDLERRORPROC error_procedure();
void start_collecting_reports();
std::vector<PluginReport> take_reports();

// What a code means for the conversion, and a message naming the output.
Outcome outcome_of(int32_t code);
std::string describe(const PluginReport& report);

}  // namespace kvhost
