// A barrier for 32-bit x86, where eight registers of each kind cannot hold a
// loop's values and its work: what it is given goes to the stack there and
// is read back from there as it is needed (often as an instruction's memory
// operand). Left to itself, the register allocator keeps such values in
// registers and spills other ones, more of them and at worse places. An
// empty asm that reads and writes them in memory is the barrier; no
// instruction comes of it, and elsewhere it is nothing.
#pragma once

#include "platform/isa_form.h"

inline namespace KVJF_FORM {

template <class T>
inline void in_memory_on_i686(T& values) {
#if defined(__GNUC__) && defined(__i386__)
  asm("" : "+m"(values));
#else
  (void)values;
#endif
}

}  // namespace KVJF_FORM
