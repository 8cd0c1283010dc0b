#include "core/xml/xml_stream.h"
