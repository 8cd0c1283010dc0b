// Large memory pages for the allocator where the system allows them.
#pragma once

namespace vellor {

// Sets the allocator's options for the whole process, before it hands out memory: 2 MiB pages
// where the system allows them, and each of its segments (32 MiB) committed whole when it is made
// rather than piece by piece, which would leave it in small pages. A big table becomes millions of
// small blocks; with small pages every fresh 4 KiB costs a page fault, which on virtual machines
// is most of a run. The programs' operator new calls it as the program starts. Without the
// allocator that supports it (sanitizer and fuzz builds, Windows) it does nothing.
void useLargeMemoryPages();

}  // namespace vellor
