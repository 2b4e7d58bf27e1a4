// The xdlhost commands; each returns the exit status.
#pragma once

#include "host/cli/arguments.h"

namespace kvhost::cli {

int run_convert(const CommandLine& line);
int run_batch(const CommandLine& line);
int run_info(const CommandLine& line);
int run_version(const CommandLine& line);

}  // namespace kvhost::cli
