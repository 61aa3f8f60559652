// Binding records of a parameter: the match rule and the paged pool.
#include "Sources/Audio/Params/CAudioParamBinding.h"

#include <new>

#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// Decides which bindings a change concerns and moves binding records between free, live and
// detached. A record has one next field for both lists, so it can be in only one of them at a
// time, and a detached record is in neither. acquire takes a record from the free list, adding a
// page when that is empty, and release puts it back. Detaching leaves held_ alone, so parked
// records still count.
bool CAudioParamBinding::matches(const CAudioParamChange& c, int32_t group, int32_t element) {
    if (c.group == CAudioParamChange::kWholeSet) return true;
    const bool groupMatches =
        c.group == group || group == -1 || (c.format.isSingleGroup && c.group == 0);
    if (!groupMatches) return false;
    // Example: with first 2 and count 3, a binding to element 4 matches; one to element 5 matches
    // only when truncate is set, because the group then ends before it.
    if (element == -1) return true;
    if (c.format.isSingleElement && c.first == 0) return true;
    // 64-bit end: first + count cannot overflow.
    return element >= c.first &&
           (c.truncate || static_cast<int64_t>(element) < static_cast<int64_t>(c.first) + c.count);
}

CAudioParamBindingPool::~CAudioParamBindingPool() {
    while (pages_ != nullptr) {
        Page* next = pages_->nextPage;
        pages_->~Page();
        freeBlock(pages_);
        pages_ = next;
    }
}

CAudioParamBinding* CAudioParamBindingPool::acquire() {
    if (free_ == nullptr) {
        Page* page = new (allocBlock(sizeof(Page))) Page();
        page->nextPage = pages_;
        pages_ = page;
        // Pushed from the last record down, so that a new page is handed out from record 0
        // upwards.
        for (int32_t i = kPageSize - 1; i >= 0; --i) {
            page->records[i].next = free_;
            free_ = &page->records[i];
        }
    }
    CAudioParamBinding* binding = free_;
    free_ = binding->next;
    *binding = CAudioParamBinding{};
    binding->next = live_;
    live_ = binding;
    // A separate load and store suffice because one thread changes the count; the atomic is for
    // readers on other threads.
    held_.store(held_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return binding;
}

void CAudioParamBindingPool::release(CAudioParamBinding* binding) {
    // A detached record is not in the live list, so the search below would never find it.
    if (binding->detached) {
        held_.store(held_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        *binding = CAudioParamBinding{};
        binding->next = free_;
        free_ = binding;
        return;
    }
    for (CAudioParamBinding** p = &live_; *p != nullptr; p = &(*p)->next) {
        if (*p == binding) {
            held_.store(held_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            *p = binding->next;
            *binding = CAudioParamBinding{};
            binding->next = free_;
            free_ = binding;
            return;
        }
    }
}

void CAudioParamBindingPool::detach(CAudioParamBinding* binding) {
    if (binding->detached) return;
    for (CAudioParamBinding** p = &live_; *p != nullptr; p = &(*p)->next) {
        if (*p == binding) {
            *p = binding->next;
            binding->next = nullptr;
            binding->detached = true;
            return;
        }
    }
}

void CAudioParamBindingPool::attach(CAudioParamBinding* binding) {
    if (!binding->detached) return;
    binding->detached = false;
    binding->next = live_;
    live_ = binding;
}

}  // namespace qel
