#include "HeapTuning.h"

#include <malloc.h>

void KeepHeapUntrimmed()
{
#ifdef __GLIBC__
    // 64 MiB kept before a trim; blocks up to 32 MiB from the heap rather than
    // from mmap (setting either also stops glibc's own sliding thresholds).
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}
