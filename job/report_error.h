// Hands one error to the host's error procedure, when one is registered.
#pragma once

#include <cstdint>

void report_error(int32_t code, const char* output_name);
