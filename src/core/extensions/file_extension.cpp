#include "core/extensions/file_extension.h"
