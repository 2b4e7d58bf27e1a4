// Inline code with a plain name, as any header of the plug-in may have.
#pragma once

inline int plain_inline_sum(int a, int b) { return a + b; }
