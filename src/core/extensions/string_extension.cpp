#include "core/extensions/string_extension.h"
