#pragma once
// An allocator whose value-less construct default-initialises: resize(n) of a vector of a trivial
// type leaves the new elements unset, for storage that is written in full before it is read.
// resize(n, value) and every other construct still set the value.
#include <memory>
#include <type_traits>
#include <utility>

template <typename T, typename A = std::allocator<T>>
class TDefaultInitAllocator : public A {
    using Traits = std::allocator_traits<A>;

public:
    template <typename U>
    struct rebind {
        using other = TDefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
    };
    using A::A;

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        Traits::construct(static_cast<A&>(*this), p, std::forward<Args>(args)...);
    }
};
