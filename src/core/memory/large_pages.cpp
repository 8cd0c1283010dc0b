// Large memory pages for the allocator where the system allows them.
#include "core/memory/large_pages.h"

#ifdef VELLOR_MIMALLOC
#include <mimalloc.h>
#endif

namespace vellor {

void useLargeMemoryPages() {
#ifdef VELLOR_MIMALLOC
  // Tried as explicit huge pages first, then as transparent huge pages (madvise); a system that
  // has neither keeps small pages.
  mi_option_enable(mi_option_large_os_pages);
  // By default a thread's first segment is committed as it fills, and so never gets large pages.
  mi_option_set(mi_option_eager_commit_delay, 0);
#endif
}

}  // namespace vellor
