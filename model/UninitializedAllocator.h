#pragma once

#include <memory>
#include <new>
#include <utility>

// An allocator whose resize leaves new elements of a plain type uninitialised, as `new
// T[n]` does, instead of zeroing them: an array filled at once by several threads then
// takes its pages where each thread writes (RecordStore::sizeFor), not in one serial
// pass beforehand. Values given are constructed as usual.
template <typename T>
class UninitializedAllocator : public std::allocator<T> {
 public:
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };

  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};
