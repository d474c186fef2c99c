#pragma once
// Reference-counted objects and lists.
//
// A TReleaseObj starts with FRefCount = 0, which stands for its one owner. Every borrow adds 1,
// every release subtracts 1, and the release that takes the count below 0 destroys the object,
// whoever makes it. The count changes atomically, so borrow and return are safe from any thread.
//
// TRefPtr<T> is the RAII holder: it keeps one borrowed share and returns it when it goes away,
// so no path forgets a Return. TRefPtr<T>::Adopt takes over a share the caller already holds
// (for example the owner's share of a new object).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TReleaseObj {
public:
    TReleaseObj(const TReleaseObj&) = delete;
    TReleaseObj& operator=(const TReleaseObj&) = delete;

    // Adds one share; returns the new count.
    virtual int32_t AddRef();
    // Gives up one share; the object is destroyed when the count drops below 0. Returns the new count.
    virtual int32_t Release();
    // The owner's release. Free is a release too, never an immediate destruction.
    void Free() { Release(); }
    // Null-safe release; null yields 0.
    static int32_t FreeRelease(TReleaseObj* obj) { return obj ? obj->Release() : 0; }

    int32_t RefCount() const { return FRefCount.load(std::memory_order_acquire); }

    // Plain destruction, bypassing the count: refused with an assertion failure while the object
    // still has its owner or a borrower (count 0 or more); the object then stays alive.
    void Destroy();

protected:
    TReleaseObj() = default;
    // Protected: the count decides when the object goes; use Release, Free or a TRefPtr.
    virtual ~TReleaseObj() = default;

private:
    std::atomic<int32_t> FRefCount{0};
};

// The counted interface of TRefObj: borrow, return and the object's id.
class IRefObj {
public:
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual int32_t GetID() const = 0;
    virtual void SetID(int32_t Value) = 0;

protected:
    virtual ~IRefObj() = default;
};

// Declared for the geometry curve's field of this type; no class implements it.
class ISharedObj {
public:
    virtual ~ISharedObj() = default;
};

class TRefObj : public TReleaseObj, public IRefObj {
public:
    int32_t AddRef() override { return TReleaseObj::AddRef(); }
    int32_t Release() override { return TReleaseObj::Release(); }
    int32_t GetID() const override { return FID; }
    void SetID(int32_t Value) override { FID = Value; }

    // Adds one share and returns this object.
    TRefObj* Borrow()
    {
        AddRef();
        return this;
    }
    // Gives one share back.
    void Return() { Release(); }

    // Null-safe forms that keep the caller's type: TRefObj::Borrow(shape) returns the shape.
    template <class T>
    static T* Borrow(T* obj)
    {
        if (obj)
            obj->AddRef();
        return obj;
    }
    template <class T>
    static void Return(T* obj)
    {
        if (obj)
            obj->Release();
    }

protected:
    TRefObj() = default;
    explicit TRefObj(int32_t id) : FID(id) {}
    ~TRefObj() override = default;

private:
    int32_t FID = 0;
};

// Takes the object out of the variable, leaves null there, then releases the object (null-safe).
template <class T>
void ReleaseAndClear(T*& obj)
{
    T* taken = obj;
    obj = nullptr;
    if (taken)
        taken->Release();
}

// Holds one share of a counted object (TReleaseObj, TRefObj, IRefObj or TRefList).
template <class T>
class TRefPtr {
public:
    TRefPtr() = default;
    TRefPtr(std::nullptr_t) {}
    // Borrows obj (adds a share).
    explicit TRefPtr(T* obj) : FObj(obj)
    {
        if (FObj)
            FObj->AddRef();
    }
    // Takes over a share the caller already holds, without adding one.
    static TRefPtr Adopt(T* obj)
    {
        TRefPtr p;
        p.FObj = obj;
        return p;
    }
    TRefPtr(const TRefPtr& other) : TRefPtr(other.FObj) {}
    TRefPtr(TRefPtr&& other) noexcept : FObj(std::exchange(other.FObj, nullptr)) {}
    template <class U>
    TRefPtr(const TRefPtr<U>& other) : TRefPtr(static_cast<T*>(other.Get()))
    {
    }
    TRefPtr& operator=(TRefPtr other) noexcept
    {
        std::swap(FObj, other.FObj);
        return *this;
    }
    ~TRefPtr() { Reset(); }

    void Reset()
    {
        if (T* obj = std::exchange(FObj, nullptr))
            obj->Release();
    }
    // Hands the held share to the caller, who must return it.
    T* Detach() { return std::exchange(FObj, nullptr); }

    T* Get() const { return FObj; }
    T* operator->() const { return FObj; }
    T& operator*() const { return *FObj; }
    explicit operator bool() const { return FObj != nullptr; }
    friend bool operator==(const TRefPtr& a, const TRefPtr& b) { return a.FObj == b.FObj; }
    friend bool operator==(const TRefPtr& a, std::nullptr_t) { return a.FObj == nullptr; }

private:
    T* FObj = nullptr;
};

// A new counted object whose owner share is held by the returned pointer.
template <class T, class... Args>
TRefPtr<T> MakeRef(Args&&... args)
{
    return TRefPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// A list of counted objects; each entry holds one share, which FreeRefs (and the destructor) gives
// back. Entries are added with a share the caller hands over (usually TRefObj::Borrow(obj)).
class TReleaseList {
public:
    TReleaseList() = default;
    TReleaseList(const TReleaseList&) = delete;
    TReleaseList& operator=(const TReleaseList&) = delete;
    virtual ~TReleaseList() { FreeRefs(); }

    int32_t Count() const { return int32_t(FItems.size()); }
    // Room for Count entries in all, so that adding up to that many does not grow the list again.
    void Reserve(int32_t Count) { FItems.reserve(size_t(std::max(Count, 0))); }
    // Entries the list holds room for.
    int32_t Capacity() const { return int32_t(FItems.capacity()); }
    // Gives back the room beyond the entries held.
    void ShrinkToFit() { FItems.shrink_to_fit(); }
    TReleaseObj* Items(int32_t Index) const { return FItems.at(size_t(Index)); }
    template <class T>
    T* ItemAs(int32_t Index) const
    {
        return static_cast<T*>(Items(Index));
    }
    // Appends an entry, taking over the share the caller holds; returns its position.
    int32_t Add(TReleaseObj* Item);
    void Insert(int32_t Index, TReleaseObj* Item);
    // Inserts the entries at Index in their order, taking over their shares.
    void InsertAll(int32_t Index, const std::vector<TReleaseObj*>& Items);
    // Takes the entry out without releasing it (its share passes to the caller).
    TReleaseObj* Extract(int32_t Index);
    // Takes out every entry that Take accepts, in list order, without releasing them; the others
    // keep their order. One pass over the list; Take must not throw.
    std::vector<TReleaseObj*> ExtractIf(const std::function<bool(TReleaseObj*)>& Take);
    // Takes out every entry, in list order, without releasing them; the list is left empty.
    std::vector<TReleaseObj*> ExtractAll() { return std::exchange(FItems, {}); }
    int32_t IndexOf(const TReleaseObj* Item) const;
    void Exchange(int32_t A, int32_t B);
    void Move(int32_t CurIndex, int32_t NewIndex);

    // Releases every entry from the last to the first, then empties the list.
    void FreeRefs();

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Entries moved to other positions by insertions and extractions since the list was made.
    int64_t EntriesShifted() const { return FShifted; }

private:
    std::vector<TReleaseObj*> FItems;
    int64_t FShifted = 0;
};

// A shared list: borrowed and returned like a counted object (plain counter, UI thread only).
// Returning its last share destroys it, and its destruction returns every entry.
class TRefList : public TReleaseList {
public:
    TRefList() = default;

    TRefList* Borrow()
    {
        ++FRefCount;
        return this;
    }
    void Return()
    {
        if (--FRefCount < 0)
            delete this;
    }
    void Free() { Return(); }
    static TRefList* Borrow(TRefList* list) { return list ? list->Borrow() : nullptr; }
    static void Return(TRefList* list)
    {
        if (list)
            list->Return();
    }
    // Counted-holder names, so that TRefPtr<TRefList> works.
    int32_t AddRef()
    {
        Borrow();
        return FRefCount;
    }
    int32_t Release()
    {
        const int32_t n = FRefCount - 1;
        Return();
        return n;
    }
    int32_t RefCount() const { return FRefCount; }

    // Appends a borrowed share of every entry of TL, in TL's order; nothing when TL is null.
    void AddRefs(const TReleaseList* TL);

protected:
    ~TRefList() override = default;

private:
    int32_t FRefCount = 0;
};
