// An allocator for node-based containers (maps, lists) that hands out
// single objects from per-type slabs and keeps freed ones on a free list.
// Nodes made one after the other sit side by side, and a node freed is the
// next one handed out, so a container's nodes share cache lines instead of
// lying between unrelated heap blocks. Memory goes back to the free list,
// never to the heap. Arrays (n > 1) come from the heap as usual. The
// framework is single-threaded; so is the pool.
#pragma once

#include <cstddef>
#include <new>

namespace Kiv {

#if defined(__SANITIZE_ADDRESS__)
#define KIV_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_POOL_BYPASS 1
#endif
#endif

template <class T>
class PoolAllocator {
 public:
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(PoolAllocator<U> const&) {}

  T* allocate(std::size_t n) {
#ifndef KIV_POOL_BYPASS
    if (n == 1) return static_cast<T*>(take());
#endif
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
  }
  void deallocate(T* p, [[maybe_unused]] std::size_t n) {
#ifndef KIV_POOL_BYPASS
    if (n == 1) {
      give(p);
      return;
    }
#endif
    ::operator delete(p, std::align_val_t(alignof(T)));
  }
  template <class U>
  bool operator==(PoolAllocator<U> const&) const {
    return true;
  }

 private:
  // Under the sanitizers every node is its own heap block, so a use after
  // free is still caught.
  union Slot {
    Slot* next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  static constexpr std::size_t kSlabSlots = sizeof(Slot) >= 1024 ? 4 : 4096 / sizeof(Slot);

  static inline Slot* free_ = nullptr;

  static void* take() {
    if (!free_) {
      auto* slab = static_cast<Slot*>(::operator new(kSlabSlots * sizeof(Slot), std::align_val_t(alignof(Slot))));
      // Threaded back to front, so the slab is handed out in address order.
      for (std::size_t i = kSlabSlots; i-- > 0;) {
        slab[i].next = free_;
        free_ = &slab[i];
      }
    }
    Slot* s = free_;
    free_ = s->next;
    return s;
  }
  static void give(void* p) {
    auto* s = static_cast<Slot*>(p);
    s->next = free_;
    free_ = s;
  }
};

}  // namespace Kiv
