#include "core/xml/xml_document.h"
