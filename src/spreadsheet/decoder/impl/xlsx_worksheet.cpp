#include "spreadsheet/decoder/impl/xlsx_decoder.h"
