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

CxWeakRefList::CxWeakRefList() : shared(std::make_shared<Shared>()) {}

CxWeakRefList::~CxWeakRefList() {
    Invalidate();
}

bool CxWeakRefList::IsInvalidated() const {
    return shared->dead.load();
}

bool CxWeakRefList::IsDying() const {
    return shared->dead.load() || shared->lock.ExclusiveThread() != 0;
}

void CxWeakRefList::Invalidate() {
    Shared& state = *shared;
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
        Unlink(*link.list->shared, link.callback);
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
        CxAutoLock guard(shared->lock);
        if (!guard.IsLocked() || shared->dead.load())
            return;
        shared->links.push_back({other, callback});
    }
    CxAutoLock guard(other->shared->lock);
    if (guard.IsLocked() && !other->shared->dead.load())
        other->shared->links.push_back({this, nullptr});
}

void CxWeakRefList::Remove(CxWeakRefList* linked) {
    CxAutoLock guard(shared->lock);
    if (!guard.IsLocked())
        return;
    for (auto it = shared->links.begin(); it != shared->links.end(); ++it) {
        if (it->list == linked) {
            shared->links.erase(it);
            return;
        }
    }
}

bool CxWeakRefList::HasLink(const CxWeakRefList* linked) const {
    CxAutoLock guard(shared->lock);
    if (!guard.IsLocked())
        return false;
    for (const Shared::Link& link : shared->links) {
        if (link.list == linked)
            return true;
    }
    return false;
}

int32 CxWeakRefList::CountReferences() const {
    return shared->dead.load() ? 0 : std::max<int32>(shared->references.load(), 0);
}

CxWeakRef::CxWeakRef(CxWeakRefList* target, void* value) {
    Set(target, value);
}

CxWeakRef::~CxWeakRef() {
    Release();
}

void CxWeakRef::Release() {
    if (target == nullptr)
        return;
    if (!target->dead.load())
        target->references.fetch_sub(1);
    target.reset();
}

void CxWeakRef::Set(CxWeakRefList* list, void* newValue) {
    Release();
    value = newValue;
    // A list that is being destroyed takes no new references.
    if (list == nullptr || list->IsDying())
        return;
    target = list->shared;
    target->references.fetch_add(1);
}

bool CxWeakRef::Lock() {
    // A dead target is refused before its lock is taken, so no path takes and gives back the lock.
    if (target == nullptr || target->dead.load() || !target->lock.LockIfPermitted())
        return false;
    if (!target->dead.load())
        return true;
    target->lock.Unlock();
    return false;
}

void CxWeakRef::Unlock() {
    if (target != nullptr && target->lock.IsHeldByCurrentThread())
        target->lock.Unlock();
}

bool CxWeakRef::IsSet() const {
    return target != nullptr && !target->dead.load();
}
