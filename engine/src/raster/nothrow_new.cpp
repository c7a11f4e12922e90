// `new (std::nothrow)` must return null when memory runs out: tryAlloc, Buffer, the surfaces and
// every picture-sized allocation in the engine rely on it to turn running out of memory into a
// refusal. Emscripten's C++ library, built without exceptions, implements the nothrow forms by
// calling the throwing operator new, which it makes abort() when malloc fails, so there a failed
// "non-throwing" allocation kills the module. These replacements (the standard lets a program
// replace them) go straight to malloc, which -sABORTING_MALLOC=0 lets return null. The library's
// operator delete frees with free(), so either side may release what the other allocated.
// Native builds keep their C++ library's own, which already return null.
#ifdef __EMSCRIPTEN__
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
#endif
