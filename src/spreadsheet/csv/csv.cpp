#include "spreadsheet/csv/csv.h"
