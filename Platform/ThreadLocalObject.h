// A per-thread object of a type with a destructor, destroyed when its thread ends.
#pragma once

#if defined(_WIN32)
#include <new>

#include "Platform/ThreadExitHook.h"
#endif

namespace qel::platform {

// ThreadLocalObject<T, Tag>::get() is the calling thread's T, value-initialised on the thread's
// first call and destroyed when the thread ends; Tag tells apart two uses of the same T. Use it
// in place of a thread_local whose type has a destructor.
//
// Windows: thread_local is emulated there (each variable a heap block of a per-thread array
// that the runtime frees at thread exit), and the runtime frees those blocks before it runs
// the C++ destructors, which then work on freed memory: a vector's buffer is freed twice and
// the heap is corrupted. The object is therefore kept on the heap, reached through a plain
// pointer, and deleted by a thread-exit hook that is handed the object itself. The hook is
// retired when the module unloads; the objects of threads still alive then are deleted with it.
template <typename T, typename Tag = T>
class ThreadLocalObject {
public:
#if defined(_WIN32)
    static T& get() {
        if (T* object = t_object) return *object;
        return make();
    }

private:
    static T& make() {
        (void)&s_retirer;  // instantiates the retirement at unload
        T* object = new T();
        // Without a hook (no key left) the object outlives its thread: a leak, not a fault.
        armThreadExitHook(s_hook, object);
        t_object = object;
        return *object;
    }

    // Runs at thread exit with the thread's own object, or on the unloading thread for every
    // thread's object when the hook is retired.
    static void destroy(void* object) {
        if (t_object == object) t_object = nullptr;
        delete static_cast<T*>(object);
    }

    struct Retirer {
        constexpr Retirer() = default;
        ~Retirer() { retireThreadExitHook(s_hook); }
    };

    static inline thread_local T* t_object = nullptr;
    static constinit inline ThreadExitHook s_hook{&destroy};
    static inline Retirer s_retirer;
#else
    static T& get() {
        static thread_local T object{};
        return object;
    }
#endif
};

}  // namespace qel::platform
