// Large memory pages for the allocator where the system allows them.
#pragma once

namespace vellor {

// Asks the allocator to back its memory with 2 MiB pages where the system allows it. A big
// workbook becomes millions of small blocks; with small pages every fresh 4 KiB costs a page
// fault, which on virtual machines is most of a run. Memory the allocator takes from then on is
// affected. Without the allocator that supports it (sanitizer and fuzz builds, Windows) it does
// nothing.
void useLargeMemoryPages();

}  // namespace vellor
