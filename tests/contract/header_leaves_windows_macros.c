/* The header leaves WIN32_LEAN_AND_MEAN and NOMINMAX as the includer had
 * them: undefined again if it defined them, defined if the includer did
 * (OWN_MACROS). */
#if defined(OWN_MACROS)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#endif
#include "xdl_host.h"

#if defined(OWN_MACROS) != defined(WIN32_LEAN_AND_MEAN) || defined(OWN_MACROS) != defined(NOMINMAX)
#error "xdl_host.h changed WIN32_LEAN_AND_MEAN or NOMINMAX"
#endif

int main(void) { return 0; }
