/*
 * Keeps a tree of named contexts and carries messages and events between them. A posted message
 * goes to the context's own looper, to the one shared looper, or straight to the handler on the
 * calling thread; one that finds its context busy is handed over to a looper instead of waiting. A
 * raised event is matched by key against the subscriptions of the listed contexts and ends in a
 * callback or a message. Contexts can also hold preferences, stored under their name in the
 * nearest ancestor that has some. Process-wide state sits in one registry, and destruction first
 * cuts a context off from deliveries, then unlinks it.
 */
#include "CORVEX/ApplicationKit/Context.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Platform/DebugOutput.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Carried beside "sending_context" on "ContextLooper" so that a new context at a dead sender's address
// is not taken for it; removed again before the receiver sees the message.
constexpr const char* kSerialField = "sending_context_serial";
// Longest wait DispatchShared honours, in the unit Snooze takes. A value outside 1 to this limit
// is not shortened to fit; the message then goes out without any wait.
constexpr int32 kMaxWait = 4999999;
// A message another thread brought while the context was busy, carried whole to "ContextLooper".
constexpr const char* kHandedOverField = "handed_over_message";

} // namespace

// State shared by all contexts. Event callbacks run with subscriptionLock held and may build a
// context, which takes treeMutex and listLock. Code that already holds one of those two must
// therefore not go on to take subscriptionLock.
struct Context::Registry {
    CxLock listLock{""};
    CxLock subscriptionLock{"context events", CxLockRank::kEvents};
    // Every live context in construction order; under listLock.
    std::vector<Context*> contexts;
    // The contexts events may still reach, with their serials; under subscriptionLock.
    std::unordered_map<const Context*, uint64> eventTargets;
    // Guards every context's list of children: panels come and go on several threads under one parent.
    std::recursive_mutex treeMutex;
    // Guards the sharedLooper pointer. Posting happens under it as well, so StopSharedLooper
    // cannot take the looper away between the null check and the post.
    std::mutex sharedLooperMutex;
    CxLooper* sharedLooper = nullptr;
    // Starts at 1, so the 0 that DispatchShared assumes for a message without a serial matches no
    // context.
    std::atomic<uint64> nextSerial{1};
};

// The first call builds the registry; the language makes other threads calling at that moment wait
// for the same construction.
Context::Registry& Context::Global() {
    // Never destroyed: contexts and the shared looper may outlive static destruction.
    static Registry* registry = new Registry();
    return *registry;
}

namespace {

// Innermost hiding scope of this thread, or null. Contexts built meanwhile on other threads are
// not affected by it.
thread_local Context::HiddenUntilPublished* tHiding = nullptr;

} // namespace

// Scopes form a stack through mOuter, so they have to end in reverse order on the thread that
// opened them.
Context::HiddenUntilPublished::HiddenUntilPublished() : mOuter(tHiding) {
    tHiding = this;
}

Context::HiddenUntilPublished::~HiddenUntilPublished() {
    // Contexts already published by an explicit call have left mHidden, so this handles just those
    // built since.
    Publish();
    tHiding = mOuter;
}

// Joins the hidden contexts to their waiting parents and to the registry list, in the order they
// were built. Until then Find does not see them, Raise does not pick them as receivers, and
// DispatchShared drops what they post through the shared looper, because all three go by that
// list.
void Context::HiddenUntilPublished::Publish() {
    Registry& registry = Global();
    for (Context* context : mHidden) {
        // With this cleared, deleting the context no longer reaches into mHidden, the list this
        // loop is walking.
        context->mHiddenBy = nullptr;
        if (context->mJoinsParentOnPublish) {
            std::lock_guard<std::recursive_mutex> tree(registry.treeMutex);
            context->mParent.load()->mChildren.push_back(context);
        }
        context->mJoinsParentOnPublish = false;
        CxAutoLock guard(registry.listLock);
        if (guard.IsLocked())
            registry.contexts.push_back(context);
    }
    mHidden.clear();
}

// Registration comes last, after the preferences are loaded, because Raise needs both the list
// entry and the eventTargets entry before it reaches a context. A derived class's constructor
// still runs after this one; a hiding scope can keep the context off the list until the whole
// object is built.
Context::Context(const char* contextName, Context* parentContext, bool ownLooper) : name(contextName) {
    Registry& registry = Global();
    mSerial = registry.nextSerial.fetch_add(1);
    HiddenUntilPublished* hiding = tHiding;
    if (hiding != nullptr) {
        mHiddenBy = hiding;
        hiding->mHidden.push_back(this);
    }
    if (ownLooper) {
        auto* own = new CxLooper(name.Text());
        // The handler is added and mLooper set before Run, so the first message the looper takes
        // finds both in place.
        own->AddHandler(kCxAnyMessage, &Context::LooperHandler, this);
        mLooper = own;
        own->Run();
    }
    mParent = parentContext;
    if (parentContext != nullptr) {
        // A visible parent must not show a child that is still hidden, so joining waits for
        // Publish. A parent that is hidden itself takes the child at once, and the child then
        // comes into view along with it.
        if (hiding != nullptr && parentContext->mHiddenBy.load() == nullptr) {
            mJoinsParentOnPublish = true;
        } else {
            std::lock_guard<std::recursive_mutex> tree(registry.treeMutex);
            parentContext->mChildren.push_back(this);
        }
        // If no ancestor holds preferences, mPreferences stays null and LoadMembers is not called;
        // EnsurePreferences makes an empty message later, when a value is first needed.
        if (Context* ancestor = AncestorWithPreferences()) {
            mPreferences = new CxMessage();
            {
                CxSettings::Guard preferences(CxSettings::SharedLock());
                // Settings are filed under the context's name alone, so two contexts of the same
                // name below the same ancestor share one entry.
                ancestor->mPreferences->FindMessage(name.Text(), mPreferences);
            }
            LoadMembers(this);
        }
    }
    if (hiding == nullptr) {
        CxAutoLock guard(registry.listLock);
        if (guard.IsLocked())
            registry.contexts.push_back(this);
    }
    CxLockGuard guard(registry.subscriptionLock);
    // Hidden contexts are entered here too. Raise still passes them by, since it draws its
    // receivers from registry.contexts.
    registry.eventTargets[this] = mSerial;
}

// The order matters: deliveries stop first, so no handler runs on a half-destroyed object. The
// children go while mPreferences still exists, because they store their own settings into it, and
// this context's message is deleted only after it has been copied to the ancestor.
Context::~Context() {
    Registry& registry = Global();
    // Does nothing if Destroy has already run it. It does the work for a context that ends without
    // operator delete, such as a local variable.
    StopDeliveries();
    // Deleted before it was published: its scope forgets it.
    if (HiddenUntilPublished* hiding = mHiddenBy.exchange(nullptr)) {
        std::erase(hiding->mHidden, this);
        mJoinsParentOnPublish = false;
    }
    {
        CxAutoLock guard(registry.listLock);
        auto it = std::find(registry.contexts.begin(), registry.contexts.end(), this);
        if (it != registry.contexts.end())
            registry.contexts.erase(it);
    }
    DeleteChildren();
    {
        // Under the tree lock: a parent deleted meanwhile has let this context go (its parent is then
        // null), and one still here outlives the store and the leave.
        std::lock_guard<std::recursive_mutex> tree(registry.treeMutex);
        if (Context* parent = mParent.load()) {
            // Copies mPreferences as it stands. Member values get into it through StoreMembers,
            // which SavePreferences runs and this path does not.
            if (!skipPreferences)
                StoreIntoAncestor();
            auto it = std::find(parent->mChildren.begin(), parent->mChildren.end(), this);
            if (it != parent->mChildren.end())
                parent->mChildren.erase(it);
        }
    }
    // A borrowed message belongs to whoever passed it to SetPreferences.
    if (!mBorrowedPreferences)
        delete mPreferences;
    mPreferences = nullptr;
    {
        CxLockGuard guard(registry.subscriptionLock);
        mSubscriptions.clear();
    }
    mRegisteredEvents.clear();
}

// A destroying operator delete is called before the destructor, so it can still decide to leave
// the object alone. In return it must run the destructor and free the memory itself, which Destroy
// does.
void Context::operator delete(Context* context, std::destroying_delete_t) {
    // A context deleting itself on its own thread while its parent deletes it: the deletion that takes
    // it first destroys it, the other leaves it alone.
    {
        std::lock_guard<std::recursive_mutex> tree(Global().treeMutex);
        if (context->mDeleting)
            return;
        // DeleteChildren tests and sets the same flag under the same lock, so just one of the two
        // paths gets to call Destroy.
        context->mDeleting = true;
    }
    Destroy(context);
}

// The caller must have set mDeleting under the tree lock beforehand; this method does not check
// it.
void Context::Destroy(Context* context) {
    // The whole object's start, taken while its dynamic type is still known: Context need not be its
    // first base.
    void* block = dynamic_cast<void*>(context);
    // Done ahead of the destructor, while the members of derived classes still exist for a handler
    // that is running on another thread.
    context->StopDeliveries();
    // The destructor is called by hand because a delete expression would enter Context::operator
    // delete again, find mDeleting set and return without destroying anything.
    context->~Context();
    ::operator delete(block);
}

void Context::StopDeliveries() {
    // The atomic exchange lets one caller through, so Destroy followed by ~Context does the work
    // once.
    if (mDeliveriesStopped.exchange(true))
        return;
    // Waits for a delivery to this context on another thread; later ones are dropped. On the delivering
    // thread itself it does not wait.
    mDeliveryGuard.Invalidate();
    // Waits for an event walk in progress; later walks pass this context by. A plain Lock: this removal
    // must never be skipped.
    Registry& registry = Global();
    {
        CxLockGuard guard(registry.subscriptionLock);
        registry.eventTargets.erase(this);
    }
    // The pointer is swapped out before Quit, so PostMessage and HandOver stop finding this looper
    // from here on.
    if (CxLooper* own = mLooper.exchange(nullptr))
        own->Quit();
}

// A context without a handler answers 0, which LooperHandler reports as false.
int32 Context::MessageReceived(CxMessage* message) {
    return handler != nullptr ? handler(this, message) : 0;
}

// Runs the handler on the calling thread and returns its answer. A message that was handed over or
// dropped also gives 0, so 0 does not tell the caller that a handler ran.
int32 Context::Deliver(CxMessage* message) {
    if (message == nullptr)
        return 0;
    CxWeakRef reference(&mDeliveryGuard, this);
    // A handler posting to its own context is answered at once. Any other delivery that finds the
    // context busy, or finds messages handed on before it still queued, is handed on too: it never
    // waits for the delivery lock, so two contexts delivering to each other (or a raised event's walk)
    // cannot deadlock, and the messages keep their order.
    const bool nested = reference.IsHeldByCurrentThread();
    // Example: one message is still queued, so mHandedOver is 1. A second message is queued behind
    // it even if the context is free by now, because running it here would overtake the first.
    if (!nested && mHandedOver.load() > 0) {
        if (!mDeliveryGuard.IsDying())
            HandOver(message);
        return 0;
    }
    if (!reference.TryLock()) {
        if (!nested && !mDeliveryGuard.IsDying())
            HandOver(message);
        return 0;
    }
    const int32 result = MessageReceived(message);
    reference.Unlock();
    return result;
}

// Unlike Deliver, this waits for a delivery in progress, so the caller must not hold a lock the
// running handler may need. It does not look at mHandedOver either and can overtake messages still
// queued. It gives 0 if the context can no longer be locked.
int32 Context::DeliverWaiting(CxMessage* message) {
    if (message == nullptr)
        return 0;
    CxWeakRef reference(&mDeliveryGuard, this);
    CxScopedLock<CxWeakRef> delivering(reference);
    return delivering.IsLocked() ? MessageReceived(message) : 0;
}

// Puts the message whole into an envelope, so its code and fields arrive unchanged. LooperHandler
// or DispatchShared unwraps it and counts mHandedOver down again.
void Context::HandOver(const CxMessage* message) {
    CxMessage queued(kContextMessage);
    queued.AddPointer("sending_context", this);
    queued.AddInt64(kSerialField, int64(mSerial));
    queued.AddMessage(kHandedOverField, *message);
    // Counted before posting: the looper thread may take the message and count it down before the
    // post even returns.
    mHandedOver.fetch_add(1);
    // A context with a looper of its own takes them there, on its own thread.
    if (CxLooper* own = mLooper.load()) {
        own->PostMessage(&queued);
        return;
    }
    EnsureSharedLooper();
    // The shared looper may have been stopped since it was ensured. The count is then taken back,
    // or Deliver would go on queueing later messages behind one that will not arrive.
    if (!PostToSharedLooper(&queued))
        mHandedOver.fetch_sub(1);
}

// If names repeat, the first in list order wins. The list lock is released on return and does not
// keep the context alive, so the caller has to be sure of its lifetime by other means.
Context* Context::Find(const char* contextName) {
    Registry& registry = Global();
    CxAutoLock guard(registry.listLock);
    if (!guard.IsLocked())
        return nullptr;
    for (Context* context : registry.contexts) {
        if (context->name == contextName)
            return context;
    }
    return nullptr;
}

// Returns a copy, so SavePreferences and Dump can walk it without holding the tree lock. The copy
// does not keep the children alive.
std::vector<Context*> Context::Children() const {
    std::lock_guard<std::recursive_mutex> tree(Global().treeMutex);
    return mChildren;
}

Context* Context::Root() {
    Context* context = this;
    while (Context* parent = context->mParent.load())
        context = parent;
    return context;
}

// Searches depth first. If the first child A has a child X and a later sibling of A is also named
// X, the one below A is found. The tree lock is taken again at each level, which needs a recursive
// mutex. On false, *found is left untouched; found may be null when just the answer matters.
bool Context::FindDescendant(const char* contextName, Context** found) {
    std::lock_guard<std::recursive_mutex> tree(Global().treeMutex);
    for (Context* child : mChildren) {
        if (child->name == contextName) {
            if (found != nullptr)
                *found = child;
            return true;
        }
        if (child->FindDescendant(contextName, found))
            return true;
    }
    return false;
}

Context* Context::FindByName(const char* contextName) {
    Context* found = nullptr;
    return FindDescendant(contextName, &found) ? found : nullptr;
}

int32 Context::CountChildren() const {
    std::lock_guard<std::recursive_mutex> tree(Global().treeMutex);
    return int32(mChildren.size());
}

// The list may shrink between CountChildren and this call. An index that no longer fits gives
// null.
Context* Context::ChildAt(int32 index) const {
    std::lock_guard<std::recursive_mutex> tree(Global().treeMutex);
    return index >= 0 && index < int32(mChildren.size()) ? mChildren[size_t(index)] : nullptr;
}

// Takes one child per round and looks at the list afresh each time, because the tree lock is let
// go while a child is destroyed and the list may change meanwhile.
void Context::DeleteChildren() {
    Registry& registry = Global();
    for (;;) {
        Context* child = nullptr;
        {
            std::lock_guard<std::recursive_mutex> tree(registry.treeMutex);
            // A child already being deleted (by itself, on its own thread) is let go: it finishes
            // without this context, which waits for nothing.
            std::erase_if(mChildren, [](Context* each) {
                if (!each->mDeleting)
                    return false;
                each->mParent = nullptr;
                return true;
            });
            if (mChildren.empty())
                return;
            child = mChildren.front();
            // From here a delete of this child on another thread returns early in operator delete.
            child->mDeleting = true;
        }
        // The grandchildren go while the child is still a complete object. Left to ~Context, they
        // would go after the child's derived destructors had run.
        child->DeleteChildren();
        {
            // The child leaves the list but keeps mParent, through which ~Context still stores its
            // preferences.
            std::lock_guard<std::recursive_mutex> tree(registry.treeMutex);
            auto it = std::find(mChildren.begin(), mChildren.end(), child);
            if (it != mChildren.end())
                mChildren.erase(it);
        }
        Destroy(child);
    }
}

// Begins at the parent, so a context does not find itself. Levels without preferences are skipped:
// for root > group > panel with none in group, panel's settings land directly in root under
// "panel".
Context* Context::AncestorWithPreferences() const {
    for (Context* ancestor = mParent.load(); ancestor != nullptr; ancestor = ancestor->mParent.load()) {
        if (ancestor->mPreferences != nullptr)
            return ancestor;
    }
    return nullptr;
}

// ~Context calls this with the tree lock held, so the settings lock is the inner one. Code holding
// the settings lock must not go on to wait for the tree lock.
void Context::StoreIntoAncestor() {
    Context* ancestor = AncestorWithPreferences();
    if (ancestor == nullptr || mPreferences == nullptr)
        return;
    CxSettings::Guard preferences(CxSettings::SharedLock());
    ancestor->mPreferences->ReplaceMessage(name.Text(), *mPreferences);
}

// The methods here call it with the settings lock held, so two of them cannot both create the
// message. A message made here is owned by the context, hence the cleared flag.
CxMessage* Context::EnsurePreferences() {
    if (mPreferences == nullptr) {
        mPreferences = new CxMessage();
        mBorrowedPreferences = false;
    }
    return mPreferences;
}

// With borrowed false the context takes ownership and deletes the message later. With true it
// stays the caller's, who must keep it alive while the context uses it. Passing the current
// pointer again changes just the flag.
void Context::SetPreferences(CxMessage* message, bool borrowed) {
    if (message != mPreferences && !mBorrowedPreferences)
        delete mPreferences;
    mPreferences = message;
    mBorrowedPreferences = borrowed;
}

// Children save first, so this context's message already holds theirs when it is copied upward:
// for root > group > panel, panel goes into group, group into root, and root into target. The
// target is passed down but used by a context without a parent alone. A child with skipPreferences
// leaves out its whole subtree.
void Context::SavePreferences(CxMessage* target) {
    for (Context* child : Children()) {
        if (!child->skipPreferences)
            child->SavePreferences(target);
    }
    WillSavePreferences();
    StoreMembers(this);
    if (mParent.load() == nullptr) {
        if (mPreferences != nullptr && target != nullptr) {
            CxSettings::Guard preferences(CxSettings::SharedLock());
            *target = *mPreferences;
        }
    } else {
        StoreIntoAncestor();
    }
}

// Reading can write: if no int32 is found, the default is entered under the name, so a later save
// contains it. Whatever else stood under that name is removed first.
int32 Context::GetPreferenceInt(const char* fieldName, int32 defaultValue) {
    CxSettings::Guard preferences(CxSettings::SharedLock());
    CxMessage* message = EnsurePreferences();
    int32 value = 0;
    if (message->FindInt32(fieldName, &value) == kCxOk)
        return value;
    message->RemoveName(fieldName);
    message->AddInt32(fieldName, defaultValue);
    return defaultValue;
}

// Removes and adds under one hold of the lock, so a reader that takes the lock does not see the
// field missing in between.
void Context::SetPreferenceInt(const char* fieldName, int32 value) {
    CxSettings::Guard preferences(CxSettings::SharedLock());
    CxMessage* message = EnsurePreferences();
    message->RemoveName(fieldName);
    message->AddInt32(fieldName, value);
}

void Context::SetPreferenceString(const char* fieldName, const char* text) {
    CxSettings::Guard preferences(CxSettings::SharedLock());
    CxMessage* message = EnsurePreferences();
    message->RemoveName(fieldName);
    message->AddString(fieldName, text);
}

// For a context named "mixer" this reads the parent's field "mixer_shared". It asks the direct
// parent and no further ancestor, and leaves out untouched if that parent has no preferences.
void Context::LoadSharedPreferences(CxMessage* out) {
    Context* parent = mParent.load();
    if (out == nullptr || parent == nullptr || parent->mPreferences == nullptr)
        return;
    const CxString key = name + "_shared";
    CxSettings::Guard preferences(CxSettings::SharedLock());
    parent->mPreferences->FindMessage(key.Text(), out);
}

// Creates the parent's message if there is none yet, unlike LoadSharedPreferences, which just
// returns.
void Context::StoreSharedPreferences(const CxMessage* message) {
    Context* parent = mParent.load();
    if (message == nullptr || parent == nullptr)
        return;
    const CxString key = name + "_shared";
    CxSettings::Guard preferences(CxSettings::SharedLock());
    parent->EnsurePreferences()->ReplaceMessage(key.Text(), *message);
}

// Gives kCxError if the field cannot be found. An empty field, or one larger than INT32_MAX, gives
// kCxOk with a fresh buffer, since the buffer counts in int32. The bytes are copied with the
// settings lock still held, so the setters here cannot change the field meanwhile.
int32 Context::FindPreferenceBuffer(const char* fieldName, CxBuffer& buffer) {
    CxSettings::Guard preferences(CxSettings::SharedLock());
    const CxMessage* message = EnsurePreferences();
    const void* data = nullptr;
    uint32 size = 0;
    if (message->FindData(fieldName, kPreferenceBufferType, &data, &size, 0) != kCxOk)
        return kCxError;
    if (size == 0 || data == nullptr || size > uint32(INT32_MAX)) {
        buffer = CxBuffer();
        return kCxOk;
    }
    // The offset is 0 while room is made and ends just past the copied bytes: a 12-byte field
    // leaves it at 12.
    buffer.offset = 0;
    buffer.EnsureCapacity(int32(size), 0);
    std::memcpy(buffer.buffer, data, size);
    buffer.offset = int32(size);
    return kCxOk;
}

// Created on first need, and again on the next need after StopSharedLooper. The mutex covers
// creation and Run, so racing callers end up with one looper and PostToSharedLooper does not see
// it before it has been started.
bool Context::EnsureSharedLooper() {
    Registry& registry = Global();
    std::lock_guard<std::mutex> guard(registry.sharedLooperMutex);
    if (registry.sharedLooper == nullptr) {
        registry.sharedLooper = new CxLooper("ContextLooper");
        registry.sharedLooper->AddHandler(kCxAnyMessage, &Context::DispatchShared, nullptr);
        registry.sharedLooper->Run();
    }
    return true;
}

// Does not create the looper. The result false means there is none to post to and the message was
// not queued.
bool Context::PostToSharedLooper(const CxMessage* message) {
    Registry& registry = Global();
    std::lock_guard<std::mutex> guard(registry.sharedLooperMutex);
    if (registry.sharedLooper == nullptr)
        return false;
    registry.sharedLooper->PostMessage(message);
    return true;
}

CxLooper* Context::SharedLooper() {
    Registry& registry = Global();
    std::lock_guard<std::mutex> guard(registry.sharedLooperMutex);
    return registry.sharedLooper;
}

// Takes one of three routes. With an own looper the message is posted there, async and wait are
// ignored, and the result is 1. Otherwise async goes through the shared looper and gives 0. The
// direct route returns what Deliver returns.
int32 Context::PostMessage(CxMessage* message, bool async, int32 wait) {
    if (message == nullptr)
        return 0;
    if (CxLooper* own = mLooper.load()) {
        own->PostMessage(message);
        return 1;
    }
    if (async) {
        EnsureSharedLooper();
        // This route changes the caller's message: its code becomes kContextMessage and three
        // fields are added. The real code travels in "original_what"; the casts keep its 32 bits,
        // so 0xFFFFFFFE is stored as -2 and comes back as 0xFFFFFFFE in DispatchShared. The serial
        // is put on the queued copy alone.
        message->AddPointer("sending_context", this);
        message->AddInt32("original_what", int32(message->what));
        message->AddInt32("wait", wait);
        message->what = kContextMessage;
        CxMessage queued(*message);
        queued.AddInt64(kSerialField, int64(mSerial));
        PostToSharedLooper(&queued);
        return 0;
    }
    return Deliver(message);
}

int32 Context::PostWhat(uint32 code, bool async, int32 wait) {
    CxMessage message(code);
    return PostMessage(&message, async, wait);
}

// Receives both plain posts and HandOver envelopes on the context's own looper. Envelopes are
// unwrapped, so the handler sees the message as it was sent.
bool Context::LooperHandler(void* cookie, CxMessage* message) {
    auto* context = static_cast<Context*>(cookie);
    CxMessage handedOver;
    const bool isHandedOver =
        message->what == kContextMessage && message->FindMessage(kHandedOverField, &handedOver) == kCxOk;
    // The own thread waits its turn instead of handing on: what others found busy comes here.
    CxWeakRef reference(&context->mDeliveryGuard, context);
    CxScopedLock<CxWeakRef> delivering(reference);
    if (!delivering.IsLocked())
        return true;
    // Counted down only once it is this message's turn, so Deliver keeps queueing behind it until
    // then. It comes ahead of the handler because the handler may delete the context.
    if (isHandedOver)
        context->mHandedOver.fetch_sub(1);
    return context->MessageReceived(isHandedOver ? &handedOver : message) != 0;
}

// Handles three kinds of message on the shared looper: events from PostEvent, envelopes from
// HandOver, and async posts whose code has to be put back. Other codes are ignored, and so is a
// message whose sender is no longer listed.
bool Context::DispatchShared(void*, CxMessage* message) {
    if (message->what != kContextMessage && message->what != kContextEvent)
        return true;
    void* sender = nullptr;
    int64 senderSerial = 0;
    message->FindPointer("sending_context", &sender);
    message->FindInt64(kSerialField, &senderSerial);
    message->RemoveName(kSerialField);
    CxMessage handedOver;
    const bool isHandedOver =
        message->what == kContextMessage && message->FindMessage(kHandedOverField, &handedOver) == kCxOk;

    // Envelopes skip this step: the message inside kept its own code and carries no wait added by
    // PostMessage.
    if (message->what == kContextMessage && !isHandedOver) {
        int32 original = 0;
        int32 wait = 0;
        message->FindInt32("original_what", &original);
        // The wait is slept on the shared looper itself, so it also holds up whatever is queued
        // behind this message.
        message->FindInt32("wait", &wait);
        message->what = uint32(original);
        // Slept before the sender is locked, so that its destruction is not held up by the wait.
        if (wait >= 1 && wait <= kMaxWait)
            Snooze(wait);
    }

    // The sender is used only while it is alive and its destruction waits for us.
    CxWeakRef reference;
    {
        Registry& registry = Global();
        CxAutoLock guard(registry.listLock);
        if (!guard.IsLocked())
            return true;
        for (Context* context : registry.contexts) {
            // The sender pointer is compared here, not followed. If the message carries serial 5
            // and a new context with serial 8 now lives at that address, there is no match and the
            // message is dropped. The reference is set under the list lock, which ~Context needs
            // before it can take the context off the list.
            if (context == sender && context->mSerial == uint64(senderSerial)) {
                reference.Set(&context->mDeliveryGuard, context);
                break;
            }
        }
    }
    CxScopedLock<CxWeakRef> senderLock(reference);
    if (!senderLock.IsLocked())
        return true;
    Context* source = static_cast<Context*>(reference.Get());
    if (message->what == kContextEvent) {
        const char* eventName = nullptr;
        const char* objectName = nullptr;
        void* object = nullptr;
        int32 state = 0;
        // Its presence alone means true: PostEvent adds the field just when the source is to
        // receive its own event.
        void* self = nullptr;
        message->FindString("name", &eventName);
        message->FindString("objname", &objectName);
        message->FindPointer("object", &object);
        message->FindInt32("state", &state);
        message->FindPointer("self", &self);
        CxMessage data;
        const bool hasData = message->FindMessage("data", &data) == kCxOk;
        // senderLock stays held for the whole walk, so a deletion of the source on another thread
        // waits until the receivers are done with it.
        Raise(source, eventName, objectName, object, state, hasData ? &data : nullptr, self != nullptr);
    } else if (isHandedOver) {
        // Counted down first: the handler may delete the context.
        source->mHandedOver.fetch_sub(1);
        source->MessageReceived(&handedOver);
    } else {
        source->MessageReceived(message);
    }
    return true;
}

// Quit is called after the mutex is released, because a handler still running on that looper may
// want to post and needs the same mutex.
void Context::StopSharedLooper() {
    Registry& registry = Global();
    CxLooper* shared = nullptr;
    {
        std::lock_guard<std::mutex> guard(registry.sharedLooperMutex);
        shared = registry.sharedLooper;
        registry.sharedLooper = nullptr;
    }
    if (shared != nullptr)
        shared->Quit();
}

// Drops the pointer without calling Quit. The next EnsureSharedLooper starts a new looper.
void Context::ForgetSharedLooper() {
    Registry& registry = Global();
    std::lock_guard<std::mutex> guard(registry.sharedLooperMutex);
    registry.sharedLooper = nullptr;
}

void Context::Dump(int32 depth) {
    static const char kSpaces[] =
        "                                                                                      ";
    // Indents by four spaces a level, using the tail of kSpaces: depth 2 gives 8, so indent points
    // 8 characters before the terminator. A negative depth counts as 0, and deep levels stop at
    // the length of the string.
    const size_t indentLength = std::min<size_t>(size_t(std::max(depth, 0)) * 4, sizeof kSpaces - 1);
    const char* indent = kSpaces + (sizeof kSpaces - 1 - indentLength);
    std::string line;
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%sContext(name=\"", indent);
    line = buffer;
    // Appended outside the fixed buffer, so a long name is not cut short.
    line += name.Text();
    std::snprintf(buffer, sizeof buffer, "\"  is_looper=%s) ptr=%016llX  pref=%016llX\n",
                  mLooper.load() != nullptr ? "true" : "false",
                  static_cast<unsigned long long>(uintptr_t(this)),
                  static_cast<unsigned long long>(uintptr_t(mPreferences)));
    line += buffer;
    DebugOutput(line.c_str());

    if (mRegisteredEvents.empty()) {
        std::snprintf(buffer, sizeof buffer, "%s  events registered: NONE\n", indent);
        DebugOutput(buffer);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s  events registered: %d\n", indent,
                      int(mRegisteredEvents.size()));
        DebugOutput(buffer);
        for (const auto& eventName : mRegisteredEvents)
            DebugOutput((std::string(indent) + "    " + *eventName + "\n").c_str());
    }

    DumpSubscriptions(indent);
    for (Context* child : Children())
        child->Dump(depth + 1);
}

void Context::DumpSubscriptions(const char* indent) const {
    char buffer[160];
    Registry& registry = Global();
    CxAutoLock guard(registry.subscriptionLock);
    if (mSubscriptions.empty()) {
        std::snprintf(buffer, sizeof buffer, "%s  events subscribed: NONE\n", indent);
        DebugOutput(buffer);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s  events subscribed: %d\n", indent,
                      int(mSubscriptions.size()));
        DebugOutput(buffer);
        for (const ContextSubscription& subscription : mSubscriptions)
            DebugOutput((std::string(indent) + "    " + subscription.key + "\n").c_str());
    }
}

// Dumps each listed context from depth 0 together with its subtree. A grandchild therefore shows
// up at top level, below its parent and below its grandparent.
void Context::DumpAll() {
    Registry& registry = Global();
    // The subscription lock first, in the order an event callback that builds a context takes them.
    CxAutoLock subscriptionGuard(registry.subscriptionLock);
    CxAutoLock guard(registry.listLock);
    if (!guard.IsLocked())
        return;
    for (Context* context : registry.contexts)
        context->Dump(0);
}

// Returns the stored text, and the same pointer again for the same name. The strings are allocated
// one by one, so the pointer survives growth of the vector; it ends with UnregisterEvent or with
// the context. A null name counts as the empty name.
const char* Context::RegisterEvent(const char* eventName) {
    const std::string text = eventName != nullptr ? eventName : "";
    for (const auto& registered : mRegisteredEvents) {
        if (*registered == text)
            return registered->c_str();
    }
    mRegisteredEvents.push_back(std::make_unique<std::string>(text));
    return mRegisteredEvents.back()->c_str();
}

void Context::UnregisterEvent(const char* eventName) {
    const std::string text = eventName != nullptr ? eventName : "";
    for (auto it = mRegisteredEvents.begin(); it != mRegisteredEvents.end(); ++it) {
        if (**it == text) {
            mRegisteredEvents.erase(it);
            return;
        }
    }
}

// A null callback asks for a kContextEvent message instead of a call. Keys are cut to kKeySize - 1
// characters. The same key can be entered twice: FindSubscription then uses the earlier entry, and
// Unsubscribe removes one entry per call.
void Context::Subscribe(const char* key, EventCallback callback, void* cookie) {
    ContextSubscription subscription;
    if (key != nullptr)
        std::strncpy(subscription.key, key, ContextSubscription::kKeySize - 1);
    subscription.callback = callback;
    subscription.cookie = cookie;
    Registry& registry = Global();
    CxAutoLock guard(registry.subscriptionLock);
    if (guard.IsLocked())
        mSubscriptions.push_back(subscription);
}

// Compares the whole key; the colon and slash rules of FindSubscription do not apply here.
void Context::Unsubscribe(const char* key) {
    Registry& registry = Global();
    CxAutoLock guard(registry.subscriptionLock);
    if (!guard.IsLocked() || key == nullptr)
        return;
    for (auto it = mSubscriptions.begin(); it != mSubscriptions.end(); ++it) {
        if (std::strcmp(it->key, key) == 0) {
            mSubscriptions.erase(it);
            return;
        }
    }
}

int32 Context::CountSubscriptions() const {
    Registry& registry = Global();
    CxAutoLock guard(registry.subscriptionLock);
    return int32(mSubscriptions.size());
}

// Raise calls this with subscriptionLock held, and that lock must cover the walk over
// mSubscriptions. The first pass looks for the whole key or the part after its last colon:
// "Mixer:Volume" finds subscriptions to "Mixer:Volume" and to plain "Volume". The slash forms are
// tried only if that finds nothing, so an exact match wins even over an earlier slash match.
bool Context::FindSubscription(const char* key, EventCallback* callback, void** cookie,
                               char* matchedName) const {
    if (key == nullptr)
        return false;
    const char* lastColon = std::strrchr(key, ':');
    const bool hasColon = lastColon != nullptr;
    const char* tail = hasColon ? lastColon + 1 : key;

    const ContextSubscription* match = nullptr;
    std::string matched;
    for (const ContextSubscription& subscription : mSubscriptions) {
        if (std::strcmp(subscription.key, key) == 0) {
            match = &subscription;
            matched = key;
        } else if (hasColon && std::strcmp(subscription.key, tail) == 0) {
            match = &subscription;
            matched = tail;
        }
        if (match != nullptr)
            break;
    }

    if (match == nullptr) {
        // Just a slash after the last colon counts; one in the context or object name before it
        // does not.
        const char* tailSlash = std::strrchr(tail, '/');
        for (const ContextSubscription& subscription : mSubscriptions) {
            if (tailSlash == nullptr) {
                // A subscription to "Name/Sub" also receives the plain "Name".
                const char* keySlash = std::strchr(subscription.key, '/');
                if (keySlash == nullptr)
                    continue;
                // For a subscription "Volume/Left" n is 6. With "Mixer:Volume" raised, the first
                // six characters of the key do not match, but those of the tail "Volume" do, and
                // "Volume" is reported.
                const size_t n = size_t(keySlash - subscription.key);
                if (std::strncmp(key, subscription.key, n) == 0) {
                    match = &subscription;
                    matched = key;
                } else if (hasColon && std::strncmp(tail, subscription.key, n) == 0) {
                    match = &subscription;
                    matched = tail;
                }
            } else {
                // "Name/Sub" also reaches the subscribers of "Name", under their own key.
                const size_t keyHead = size_t(tailSlash - key);
                // With "Mixer:Volume/Left" raised, keyHead is 12 and tailHead is 6. A subscription
                // "Mixer:Volume" passes the first test and is given the full raised key; a
                // subscription "Volume" passes the second and is given "Volume".
                const size_t tailHead = size_t(tailSlash - tail);
                if (std::strncmp(subscription.key, key, keyHead) == 0) {
                    match = &subscription;
                    matched = key;
                } else if (hasColon && std::strncmp(subscription.key, tail, tailHead) == 0) {
                    match = &subscription;
                    matched = subscription.key;
                }
            }
            if (match != nullptr)
                break;
        }
    }

    if (match == nullptr)
        return false;
    if (callback != nullptr)
        *callback = match->callback;
    if (cookie != nullptr)
        *cookie = match->cookie;
    // The caller's array must hold kMaxKeyLength + 1 characters; a longer text is cut and still
    // terminated.
    if (matchedName != nullptr)
        std::snprintf(matchedName, kMaxKeyLength + 1, "%s", matched.c_str());
    return true;
}

// Gives "Mixer:Volume" without an object name and "Mixer:Slider:Volume" with one. A key that is
// too long is cut to kMaxKeyLength characters.
void Context::BuildKey(char (&key)[kMaxKeyLength + 1], const char* contextName, const char* objectName,
                       const char* eventName) {
    if (eventName == nullptr)
        eventName = "";
    if (objectName != nullptr)
        std::snprintf(key, sizeof key, "%s:%s:%s", contextName, objectName, eventName);
    else
        std::snprintf(key, sizeof key, "%s:%s", contextName, eventName);
}

// Works in two steps: it copies the listed contexts with their serials under listLock, then walks
// the copy under subscriptionLock. Because of the copy, callbacks may build or delete contexts
// without disturbing the loop, and a context built during the walk does not get this event.
void Context::Raise(Context* source, const char* eventName, const char* objectName, void* object, int32 state,
                    const CxMessage* data, bool self) {
    char key[kMaxKeyLength + 1];
    BuildKey(key, source->name.Text(), objectName, eventName);

    Registry& registry = Global();
    std::vector<std::pair<Context*, uint64>> receivers;
    {
        CxAutoLock guard(registry.listLock);
        if (!guard.IsLocked())
            return;
        receivers.reserve(registry.contexts.size());
        for (Context* context : registry.contexts)
            receivers.emplace_back(context, context->mSerial);
    }

    // Held while the walk looks up each context: it keeps a listed context alive until it has been
    // visited. Callbacks run under it (their cookies live until Unsubscribe, which waits for it); a
    // delivered message runs without it, below. The lock is recursive: a callback may subscribe,
    // unsubscribe or raise further events.
    CxAutoLock guard(registry.subscriptionLock);
    if (!guard.IsLocked())
        return;
    for (const auto& [context, contextSerial] : receivers) {
        // Contexts that died (or began to) since the copy was taken are passed by; their removal from
        // this table waits for the lock, so one still listed stays alive while it is looked at.
        auto alive = registry.eventTargets.find(context);
        if (alive == registry.eventTargets.end() || alive->second != contextSerial)
            continue;
        if (context == source && !self)
            continue;
        EventCallback callback = nullptr;
        void* cookie = nullptr;
        char matched[kMaxKeyLength + 1];
        // Yields one match at most, so a context gets a raised event once even if several of its
        // subscriptions fit.
        if (!context->FindSubscription(key, &callback, &cookie, matched))
            continue;
        if (callback != nullptr) {
            callback(cookie, source, object, state, const_cast<CxMessage*>(data));
            continue;
        }
        CxMessage message(kContextEvent);
        message.AddString("name", matched);
        if (objectName != nullptr)
            message.AddString("objname", objectName);
        message.AddPointer("context", source);
        message.AddPointer("cookie", cookie);
        message.AddPointer("object", object);
        message.AddInt32("state", state);
        if (data != nullptr)
            message.AddMessage("data", *data);
        // The post does not wait, so such a context may handle the event after the walk has ended.
        if (CxLooper* own = context->mLooper.load()) {
            own->PostMessage(&message);
            continue;
        }
        // Deliver, but with the walk's lock let go while the handler runs: handlers take the window's
        // views or the composition, and a thread holding those may be raising an event of its own,
        // waiting for this lock while the handler waits for it. Deleting the context waits for a
        // delivery on another thread, so the held delivery keeps it alive meanwhile.
        CxWeakRef reference(&context->mDeliveryGuard, context);
        const bool nested = reference.IsHeldByCurrentThread();
        const bool queued = !nested && context->mHandedOver.load() > 0;
        // TryLock comes while subscriptionLock is still held. A context being deleted must take
        // that lock to leave eventTargets, so the object is still there to be asked.
        if (queued || !reference.TryLock()) {
            if (!nested && !context->mDeliveryGuard.IsDying())
                context->HandOver(&message);
            continue;
        }
        registry.subscriptionLock.Unlock();
        context->MessageReceived(&message);
        reference.Unlock();
        // Taken back before the next receiver, and because the guard's destructor expects it held.
        // Subscriptions and contexts may have changed in between, which is why the loop looks each
        // receiver up again.
        registry.subscriptionLock.Lock();
    }
}

// Walks the receivers on the calling thread. Callbacks have returned by the time it does, while
// messages posted or handed over to loopers may still be waiting.
void Context::RaiseEvent(const char* eventName, const char* objectName, void* object, int32 state,
                         const CxMessage* data, bool self) {
    Raise(this, eventName, objectName, object, state, data, self);
}

// Packs the arguments into a message and leaves the walk to the shared looper. If this context is
// gone by then, the event is dropped. The object travels as a bare pointer, so it must stay valid
// until the receivers have used it.
void Context::PostEvent(const char* eventName, const char* objectName, void* object, int32 state,
                        const CxMessage* data, bool self) {
    EnsureSharedLooper();
    CxMessage message(kContextEvent);
    message.AddPointer("sending_context", this);
    message.AddInt64(kSerialField, int64(mSerial));
    // Null names are left out, so DispatchShared passes null on to Raise; BuildKey then uses an
    // empty event name or drops the object part.
    if (eventName != nullptr)
        message.AddString("name", eventName);
    if (objectName != nullptr)
        message.AddString("objname", objectName);
    message.AddPointer("object", object);
    message.AddInt32("state", state);
    if (data != nullptr)
        message.AddMessage("data", *data);
    if (self)
        message.AddPointer("self", this);
    PostToSharedLooper(&message);
}
