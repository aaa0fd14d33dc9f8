// Test support: replaces the C heap's entry points of a test executable (malloc, calloc, realloc,
// free and the aligned ones, which operator new also reaches), each forwarded to glibc's own
// (a lookup through dlsym would itself call calloc), so that a test can count the calls made on
// the threads it watches. Include it in one file of an executable that no sanitizer builds; that
// file defines noteHeapCall. [any-thread]
#pragma once

#include <cerrno>
#include <cstddef>

// Called before every allocation (`release` false) and every free of a block (`release` true).
void noteHeapCall(bool release);

extern "C"
{
  void* __libc_malloc(std::size_t size);
  void* __libc_calloc(std::size_t count, std::size_t size);
  void* __libc_realloc(void* memory, std::size_t size);
  void* __libc_memalign(std::size_t alignment, std::size_t size);
  void* __libc_valloc(std::size_t size);
  void* __libc_pvalloc(std::size_t size);
  void __libc_free(void* memory);

  void* malloc(std::size_t size)
  {
    noteHeapCall(false);
    return __libc_malloc(size);
  }
  void* calloc(std::size_t count, std::size_t size)
  {
    noteHeapCall(false);
    return __libc_calloc(count, size);
  }
  void* realloc(void* memory, std::size_t size)
  {
    noteHeapCall(false);
    return __libc_realloc(memory, size);
  }
  void free(void* memory)
  {
    if (memory != nullptr)
      noteHeapCall(true);
    __libc_free(memory);
  }
  void* memalign(std::size_t alignment, std::size_t size)
  {
    noteHeapCall(false);
    return __libc_memalign(alignment, size);
  }
  void* aligned_alloc(std::size_t alignment, std::size_t size)
  {
    noteHeapCall(false);
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
      errno = EINVAL;
      return nullptr;
    }
    return __libc_memalign(alignment, size);
  }
  int posix_memalign(void** memory, std::size_t alignment, std::size_t size)
  {
    noteHeapCall(false);
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
      return EINVAL;
    void* allocated = __libc_memalign(alignment, size);
    if (allocated == nullptr)
      return ENOMEM;
    *memory = allocated;
    return 0;
  }
  void* valloc(std::size_t size)
  {
    noteHeapCall(false);
    return __libc_valloc(size);
  }
  void* pvalloc(std::size_t size)
  {
    noteHeapCall(false);
    return __libc_pvalloc(size);
  }
}
