#include "spreadsheet/vo/style.h"
