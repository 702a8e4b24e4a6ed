#include "CORVEX/ApplicationKit/CxWeakRef.h"

#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <algorithm>
#include <atomic>
#include <vector>

struct CxWeakRefList::Shared {
    struct Link {
        CxWeakRefList* list;
        LinkCallback callback;
    };

    CxLock lock{""};
    std::atomic<bool> dead{false};
    // Registration only counts, so it needs no lock and cannot wait behind a holder.
    std::atomic<int32> references{0};
    // Guarded by the lock.
    std::vector<Link> links;
};

CxWeakRefList::CxWeakRefList() : mShared(std::make_shared<Shared>()) {}

CxWeakRefList::~CxWeakRefList() {
    Invalidate();
}

bool CxWeakRefList::IsInvalidated() const {
    return mShared->dead.load();
}

bool CxWeakRefList::IsDying() const {
    return mShared->dead.load() || mShared->lock.ExclusiveThread() != 0;
}

void CxWeakRefList::Invalidate() {
    Shared& state = *mShared;
    if (state.dead.load())
        return;
    // From here on other threads fail at once instead of queueing for a lock that is about to die; one
    // that holds it already keeps us waiting until it lets go.
    state.lock.SetExclusiveThread(CurrentThreadId());
    std::vector<Shared::Link> links;
    {
        CxLockGuard guard(state.lock);
        if (state.dead.exchange(true))
            return;
        state.references = 0;
        links.swap(state.links);
    }
    for (const Shared::Link& link : links)
        Unlink(*link.list->mShared, link.callback);
}

// The link's callback runs under the linked list's lock, together with the removal of its record there:
// a list that is being destroyed itself (its lock refused) is told nothing.
void CxWeakRefList::Unlink(Shared& other, LinkCallback callback) const {
    CxAutoLock guard(other.lock);
    if (!guard.IsLocked())
        return;
    if (callback != nullptr)
        callback();
    for (auto it = other.links.begin(); it != other.links.end(); ++it) {
        if (it->list == this) {
            other.links.erase(it);
            break;
        }
    }
}

void CxWeakRefList::AddLink(CxWeakRefList* other, LinkCallback callback) {
    if (other == nullptr || other == this)
        return;
    {
        CxAutoLock guard(mShared->lock);
        if (!guard.IsLocked() || mShared->dead.load())
            return;
        mShared->links.push_back({other, callback});
    }
    CxAutoLock guard(other->mShared->lock);
    if (guard.IsLocked() && !other->mShared->dead.load())
        other->mShared->links.push_back({this, nullptr});
}

void CxWeakRefList::Remove(CxWeakRefList* linked) {
    CxAutoLock guard(mShared->lock);
    if (!guard.IsLocked())
        return;
    for (auto it = mShared->links.begin(); it != mShared->links.end(); ++it) {
        if (it->list == linked) {
            mShared->links.erase(it);
            return;
        }
    }
}

bool CxWeakRefList::HasLink(const CxWeakRefList* linked) const {
    CxAutoLock guard(mShared->lock);
    if (!guard.IsLocked())
        return false;
    for (const Shared::Link& link : mShared->links) {
        if (link.list == linked)
            return true;
    }
    return false;
}

int32 CxWeakRefList::CountReferences() const {
    return mShared->dead.load() ? 0 : std::max<int32>(mShared->references.load(), 0);
}

CxWeakRef::CxWeakRef(CxWeakRefList* target, void* value) {
    Set(target, value);
}

CxWeakRef::~CxWeakRef() {
    Release();
}

void CxWeakRef::Release() {
    if (mTarget == nullptr)
        return;
    if (!mTarget->dead.load())
        mTarget->references.fetch_sub(1);
    mTarget.reset();
}

void CxWeakRef::Set(CxWeakRefList* list, void* newValue) {
    Release();
    mValue = newValue;
    // A list that is being destroyed takes no new references.
    if (list == nullptr || list->IsDying())
        return;
    mTarget = list->mShared;
    mTarget->references.fetch_add(1);
}

namespace {

// A dead target is refused before its lock is taken, so no path takes and gives back the lock.
bool TakeLock(CxWeakRefList::Shared* target, bool wait) {
    if (target == nullptr || target->dead.load() ||
        !(wait ? target->lock.LockIfPermitted() : target->lock.TryLock()))
        return false;
    if (!target->dead.load())
        return true;
    target->lock.Unlock();
    return false;
}

} // namespace

bool CxWeakRef::Lock() {
    return TakeLock(mTarget.get(), true);
}

bool CxWeakRef::TryLock() {
    return TakeLock(mTarget.get(), false);
}

bool CxWeakRef::IsHeldByCurrentThread() const {
    return mTarget != nullptr && mTarget->lock.IsHeldByCurrentThread();
}

void CxWeakRef::Unlock() {
    if (mTarget != nullptr && mTarget->lock.IsHeldByCurrentThread())
        mTarget->lock.Unlock();
}

bool CxWeakRef::IsSet() const {
    return mTarget != nullptr && !mTarget->dead.load();
}
