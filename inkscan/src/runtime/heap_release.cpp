#include "runtime/heap_release.hpp"

#include <cstdlib>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace inkscan {

void release_unused_heap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace inkscan
