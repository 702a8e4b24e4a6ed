#pragma once
// Weak references. An object that others refer to weakly holds a CxWeakRefList; a CxWeakRef names that
// list and is locked before its value is used. Locking fails at once while the target is being destroyed
// and for ever after; while a reference is locked the target's destruction waits.
//
// The lock and the "dead" mark live in a block shared by the list and its references, so a reference may
// outlive its target (and the target may outlive its references) without either touching freed memory.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>

class CxWeakRefList {
public:
    // Called when a linked list dies.
    using LinkCallback = void (*)();

    CxWeakRefList();
    // Invalidates the list (see Invalidate).
    ~CxWeakRefList();
    CxWeakRefList(const CxWeakRefList&) = delete;
    CxWeakRefList& operator=(const CxWeakRefList&) = delete;

    // What the destructor does, for owners that must stop weak users before tearing themselves down:
    // makes the calling thread the lock's exclusive thread, waits for references locked by other
    // threads, then marks every reference dead and resolves the links. Later calls do nothing.
    void Invalidate();
    bool IsInvalidated() const;
    // True from the moment Invalidate begins (references then fail to lock at once on other threads).
    bool IsDying() const;

    // Links this list to another: when this list dies, the callback runs and the other list forgets the
    // link. Both lists keep a record naming the other.
    void AddLink(CxWeakRefList* other, LinkCallback callback);
    // Removes the first record linking to the other list; nothing when none does.
    void Remove(CxWeakRefList* linked);
    bool HasLink(const CxWeakRefList* linked) const;

    // References registered with this list (alive ones that have not been reset).
    int32 CountReferences() const;

    struct Shared;

private:
    friend class CxWeakRef;
    void Unlink(Shared& other, LinkCallback callback) const;
    std::shared_ptr<Shared> mShared;
};

class CxWeakRef {
public:
    CxWeakRef() = default;
    // Registers with the list unless it is being destroyed (then the reference stays empty).
    CxWeakRef(CxWeakRefList* target, void* value);
    // Unregisters from a living target.
    ~CxWeakRef();
    CxWeakRef(const CxWeakRef&) = delete;
    CxWeakRef& operator=(const CxWeakRef&) = delete;

    // Unregisters from the previous target, then registers with the new one (null empties it).
    void Set(CxWeakRefList* target, void* value);
    // True with the target's lock held (recursively); false for an empty, dying or dead target.
    bool Lock();
    // Lock that never waits: false also while another thread holds the lock.
    bool TryLock();
    // Releases one level taken by a successful Lock or TryLock.
    void Unlock();
    bool IsHeldByCurrentThread() const;
    // The value: meaningful only between a successful Lock and Unlock.
    void* Get() const { return mValue; }
    // False when the reference is empty or its target has died.
    bool IsSet() const;

private:
    void Release();

    std::shared_ptr<CxWeakRefList::Shared> mTarget;
    void* mValue = nullptr;
};
