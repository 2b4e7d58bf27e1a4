#include "host/cancellation.h"

#include <atomic>

namespace kvhost {
namespace {
// Lock-free, so that a signal handler may store into it.
std::atomic<bool> cancel_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void request_cancel() noexcept { cancel_flag.store(true, std::memory_order_relaxed); }
bool cancel_requested() noexcept { return cancel_flag.load(std::memory_order_relaxed); }

}  // namespace kvhost
