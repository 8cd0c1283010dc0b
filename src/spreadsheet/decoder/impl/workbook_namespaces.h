// The namespaces of workbook parts stand with the package helpers, below the decoders; this name
// stays for the decoders that include it from here.
#pragma once

#include "spreadsheet/decoder/package/workbook_namespaces.h"
