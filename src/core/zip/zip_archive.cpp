#include "core/zip/zip_archive.h"
