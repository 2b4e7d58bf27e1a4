// A stage file that includes a higher folder's header: the include-order
// check must refuse it.
#include "plugin/higher.h"
#include "job/lower.h"
