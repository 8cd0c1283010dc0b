#include "cli/briefing_cli.h"
