#include "spreadsheet/spreadsheet.h"
