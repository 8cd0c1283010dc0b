#include "app/handlers/spreadsheet_handler.h"
