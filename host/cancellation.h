// The process-wide request to cancel: set from the interrupt handler, read
// by the progress procedure and between blocks.
#pragma once

namespace kvhost {

// Safe to call from a signal handler.
void request_cancel() noexcept;
bool cancel_requested() noexcept;

}  // namespace kvhost
