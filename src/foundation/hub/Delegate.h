#pragma once
// An event method that compares by identity: the object and the method it is bound to, a
// (code, data) pair. Two delegates are equal when they call the same method (or free
// function) on the same object, which std::function cannot tell.
#include <cstring>
#include <cstddef>
#include <type_traits>
#include <utility>

template <class Sig>
class TDelegate;

template <class R, class... Args>
class TDelegate<R(Args...)> {
public:
    TDelegate() = default;
    TDelegate(std::nullptr_t) {}

    // Binds a member function to an object (the object is borrowed, never owned).
    template <class C, class M>
    TDelegate(C* object, M method)
    {
        static_assert(std::is_member_function_pointer_v<M>, "a member function is expected");
        static_assert(sizeof(M) <= sizeof(FCode), "member function pointer too large");
        FObject = const_cast<std::remove_const_t<C>*>(object);
        std::memcpy(FCode, &method, sizeof(M));
        FThunk = &CallMember<std::remove_const_t<C>, M>;
    }
    // Binds a free function.
    TDelegate(R (*function)(Args...))
    {
        if (!function)
            return;
        std::memcpy(FCode, &function, sizeof function);
        FThunk = &CallFunction;
    }

    R operator()(Args... args) const { return FThunk(FObject, FCode, std::forward<Args>(args)...); }

    bool Assigned() const { return FThunk != nullptr; }
    explicit operator bool() const { return Assigned(); }
    // The object the method is bound to (null for a free function).
    void* Object() const { return FObject; }

    friend bool operator==(const TDelegate& a, const TDelegate& b)
    {
        return a.FThunk == b.FThunk && a.FObject == b.FObject && std::memcmp(a.FCode, b.FCode, sizeof a.FCode) == 0;
    }

private:
    using TThunk = R (*)(void*, const unsigned char*, Args...);

    template <class C, class M>
    static R CallMember(void* object, const unsigned char* code, Args... args)
    {
        M method;
        std::memcpy(&method, code, sizeof(M));
        return (static_cast<C*>(object)->*method)(std::forward<Args>(args)...);
    }
    static R CallFunction(void*, const unsigned char* code, Args... args)
    {
        R (*function)(Args...);
        std::memcpy(&function, code, sizeof function);
        return function(std::forward<Args>(args)...);
    }

    TThunk FThunk = nullptr;
    void* FObject = nullptr;
    alignas(void*) unsigned char FCode[2 * sizeof(void*)] = {};
};
