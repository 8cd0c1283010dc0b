#include "core/text/whitespace.h"
