/*
 * Calls a 32-bit procedure and measures what it does to the stack pointer and the registers it
 * must preserve. probe_call passes the arguments to the assembly routine, which fills in the
 * ProbeResult. ESP is saved in one global, so probes must run one at a time.
 */
#include "tests/win32/abi_probe.h"

#include <cstddef>
#include <vector>

extern "C" {
// kvjf_probe_call(procedure, arguments, count, result): cdecl, written out in
// assembly so that nothing but the instructions below stands between the
// measurement and the call.
void kvjf_probe_call(const void* procedure, const uint32_t* arguments, uint32_t count,
                     kvjf_win32::ProbeResult* result);
uintptr_t kvjf_probe_esp = 0;
}

// With three arguments, stack_change is 0 if the procedure popped them itself and -12 if it left
// them to the caller. ESP is then restored from EBP, so both cases return correctly, provided the
// procedure kept EBP.
asm(R"(
    .text
    .globl _kvjf_probe_call
    .def _kvjf_probe_call; .scl 2; .type 32; .endef
_kvjf_probe_call:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  %esp, _kvjf_probe_esp      # ESP before the arguments: ebp - 12
    movl  12(%ebp), %esi             # arguments
    movl  16(%ebp), %ecx             # count
1:  testl %ecx, %ecx
    jz    2f
    pushl -4(%esi,%ecx,4)            # the last argument first
    decl  %ecx
    jmp   1b
2:  movl  $0x5EB11111, %ebx
    movl  $0x5EB22222, %esi
    movl  $0x5EB33333, %edi
    call  *8(%ebp)
    movl  20(%ebp), %ecx             # result
    movl  %eax, 0(%ecx)
    movl  %esp, %edx
    subl  _kvjf_probe_esp, %edx
    movl  %edx, 4(%ecx)              # stack_change
    xorl  %edx, %edx
    cmpl  $0x5EB11111, %ebx
    jne   3f
    cmpl  $0x5EB22222, %esi
    jne   3f
    cmpl  $0x5EB33333, %edi
    jne   3f
    movl  $1, %edx
3:  movb  %dl, 8(%ecx)               # registers_kept
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace kvjf_win32 {

static_assert(sizeof(void*) == 4, "the probe is 32-bit x86 code");
// The assembly stores its results at fixed offsets 0, 4 and 8, so the struct layout must match.
static_assert(offsetof(ProbeResult, stack_change) == 4 && offsetof(ProbeResult, registers_kept) == 8);

ProbeResult probe_call(const void* procedure, std::initializer_list<uint32_t> arguments) {
  const std::vector<uint32_t> args(arguments);
  ProbeResult result{};
  kvjf_probe_call(procedure, args.data(), static_cast<uint32_t>(args.size()), &result);
  return result;
}

// ESP before the last probe's arguments were pushed: with two arguments, the first was at this
// value minus 8.
uintptr_t probe_base() { return kvjf_probe_esp; }

}  // namespace kvjf_win32
