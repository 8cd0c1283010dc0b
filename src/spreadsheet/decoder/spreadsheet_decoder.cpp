#include "spreadsheet/decoder/spreadsheet_decoder.h"
