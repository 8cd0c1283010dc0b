#include "core/text/number_text.h"
