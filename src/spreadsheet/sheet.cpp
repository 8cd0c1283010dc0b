#include "spreadsheet/sheet.h"
