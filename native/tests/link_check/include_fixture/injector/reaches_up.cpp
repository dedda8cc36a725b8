// Fixture of the include check: the injector may not use the plugins.
#include "common/result.h"
#include "plugins/store.h"
