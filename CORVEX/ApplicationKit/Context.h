#pragma once
// Context: a named Object in a tree of contexts. It keeps its user preferences in a message nested in
// its nearest ancestor's preference message under its name, receives messages (through its own looper,
// through the shared looper "ContextLooper", or by a direct call) and raises and subscribes to named
// events.
//
// Every live context is in one global list, in construction order. Messages and events queued on
// "ContextLooper" whose sending context has died are dropped.
//
// A context's messages reach its MessageReceived one at a time, whichever thread brings them: its own
// looper, "ContextLooper", another looper that has it as a message's target (a window's, for the
// controls of a panel), a direct post or a raised event. Each delivery holds the context's delivery lock
// (recursive), so a handler never runs beside itself.
//
// Deleting a context first ends its deliveries, before any destructor of the object runs: one running on
// another thread is waited for, later ones are dropped; on the delivering thread itself (a handler
// deleting its own context) nothing is waited for. So neither a delivery nor an event callback may wait
// for another thread that could be deleting the context, and event callbacks run with the subscription
// lock held.

#include "CORVEX/ApplicationKit/CxMessageTarget.h"
#include "CORVEX/ApplicationKit/CxWeakRef.h"
#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

class CxBuffer;
class CxLooper;
class CxMessage;

// Codes of the messages "ContextLooper" carries.
constexpr uint32 kContextMessage = FourCC("Mssg");
constexpr uint32 kContextEvent = FourCC("Evnt");
// The field type of byte blocks in preference messages.
constexpr uint32 kPreferenceBufferType = kCxTypeBuffer;

class Context;

// One subscription: the key, and either a callback or (null callback) delivery as an 'Evnt' message.
struct ContextSubscription {
    static constexpr int32 kKeySize = 64;
    // Receives the cookie, the raising context, the event's object, its state and its data (may be null).
    using Callback = void (*)(void* cookie, Context* source, void* object, int32 state, CxMessage* data);

    char key[kKeySize] = {};
    Callback callback = nullptr;
    void* cookie = nullptr;
};

class Context : public Object, public CxMessageTarget {
public:
    using Handler = int32 (*)(Context* context, CxMessage* message);
    using EventCallback = ContextSubscription::Callback;
    // Longest event key and matched name (the buffers hold a terminator besides).
    static constexpr int32 kMaxKeyLength = 511;

    // Contexts built on this thread while one of these lives are hidden from the other threads until
    // Publish (or the end of the scope): no name look-up, walk of a parent's children or event reaches
    // them, so nobody finds a context whose derived part or handler is still being built. A hidden
    // context's own children join it at once (nobody else can reach them through it).
    class HiddenUntilPublished {
    public:
        HiddenUntilPublished();
        ~HiddenUntilPublished();
        HiddenUntilPublished(const HiddenUntilPublished&) = delete;
        HiddenUntilPublished& operator=(const HiddenUntilPublished&) = delete;
        // Makes the contexts built so far findable, in the order they were built.
        void Publish();

    private:
        friend class Context;
        HiddenUntilPublished* mOuter;
        std::vector<Context*> mHidden;
    };

    // Joins the parent's children and takes its preferences from the nearest ancestor that has a
    // preference message. With ownLooper the context gets a running looper named like it.
    Context(const char* name, Context* parent = nullptr, bool ownLooper = false);
    ~Context() override;
    // Deleting ends the deliveries before the most derived destructor starts: a delivery on another
    // thread would otherwise run in a half-destroyed object.
    static void operator delete(Context* context, std::destroying_delete_t);

    // Stores the tree's preferences: children first, then this context's members; a root assigns the
    // whole nested message to target, others store into their nearest ancestor.
    virtual void SavePreferences(CxMessage* target);
    virtual void WillSavePreferences() {}
    // Forwards to the handler; 0 without one.
    int32 MessageReceived(CxMessage* message) override;
    // MessageReceived under the delivery lock: what every delivery path calls. 0, and nothing is
    // delivered, once deliveries have ended.
    int32 Deliver(CxMessage* message) override;
    // Deliver for a caller that holds no lock (a test, a thread of its own): waits for a delivery running
    // on another thread instead of handing the message on.
    int32 DeliverWaiting(CxMessage* message);

    // Lookup and tree.
    static Context* Find(const char* name);
    Context* Root();
    bool FindDescendant(const char* name, Context** found);
    Context* FindByName(const char* name);
    void DeleteChildren();
    Context* Parent() const { return mParent.load(); }
    int32 CountChildren() const;
    Context* ChildAt(int32 index) const;
    // A copy of the children as they are now.
    std::vector<Context*> Children() const;
    const CxString& Name() const { return name; }
    CxLooper* Looper() const { return mLooper.load(); }

    // Preferences.
    CxMessage* Preferences() const { return mPreferences; }
    // Creates an empty preference message when there is none.
    CxMessage* EnsurePreferences();
    // Replaces the preference message (the old one is deleted unless borrowed); a borrowed one is not
    // deleted by this context.
    void SetPreferences(CxMessage* message, bool borrowed);
    int32 GetPreferenceInt(const char* name, int32 defaultValue);
    void SetPreferenceInt(const char* name, int32 value);
    void SetPreferenceString(const char* name, const char* text);
    void LoadSharedPreferences(CxMessage* out);
    void StoreSharedPreferences(const CxMessage* message);
    // Copies the first 'XBUF' field of the name into the buffer (offset = its length): 0, or -1 when absent.
    int32 FindPreferenceBuffer(const char* name, CxBuffer& buffer);

    // Delivery: 1 when the message went to the own looper, 0 through "ContextLooper" (the caller's
    // message then carries code 'Mssg' and the fields "sending_context", "original_what", "wait"),
    // otherwise the result of MessageReceived.
    int32 PostMessage(CxMessage* message, bool async, int32 wait);
    int32 PostWhat(uint32 code, bool async, int32 wait);
    static bool LooperHandler(void* cookie, CxMessage* message);
    static bool DispatchShared(void* cookie, CxMessage* message);
    static void StopSharedLooper();
    static void ForgetSharedLooper();
    static CxLooper* SharedLooper();
    // True from the moment deleting the context (or StopDeliveries) begins to end its deliveries.
    bool DeliveriesEnding() const { return mDeliveryGuard.IsDying(); }

    // Debug dump to the debugger output, four spaces per depth.
    void Dump(int32 depth);
    static void DumpAll();

    // Events.
    const char* RegisterEvent(const char* eventName);
    void UnregisterEvent(const char* eventName);
    int32 CountRegisteredEvents() const { return int32(mRegisteredEvents.size()); }
    // Keys longer than 63 characters are cut.
    void Subscribe(const char* key, EventCallback callback, void* cookie);
    void Unsubscribe(const char* key);
    int32 CountSubscriptions() const;
    // Matches this context's subscriptions against a key; matchedName (512 bytes) receives the name the
    // event is delivered under. The caller holds the subscription lock (or owns the context alone).
    bool FindSubscription(const char* key, EventCallback* callback, void** cookie, char* matchedName) const;
    void RaiseEvent(const char* eventName, const char* objectName, void* object, int32 state,
                    const CxMessage* data, bool self);
    void PostEvent(const char* eventName, const char* objectName, void* object, int32 state,
                   const CxMessage* data, bool self);

    // Set directly by the code that builds the context.
    Handler handler = nullptr;
    // The parent's SavePreferences skips this child, and its destructor stores nothing.
    bool skipPreferences = false;

protected:
    // Ends every delivery to this context: waits for one running on another thread, then refuses
    // queued messages and events. Also quits the own looper. Idempotent; the destructor calls it.
    void StopDeliveries();

private:
    // The subscription part of Dump, under the subscription lock.
    void DumpSubscriptions(const char* indent) const;
    struct Registry;
    static Registry& Global();

    // Ends deliveries, runs the destructors and frees the block, for the one deletion that took it.
    static void Destroy(Context* context);
    void StoreIntoAncestor();
    Context* AncestorWithPreferences() const;
    static void Raise(Context* source, const char* eventName, const char* objectName, void* object,
                      int32 state, const CxMessage* data, bool self);
    static void BuildKey(char (&key)[kMaxKeyLength + 1], const char* contextName, const char* objectName,
                         const char* eventName);
    static bool EnsureSharedLooper();
    // Posts a copy to "ContextLooper" unless it has been stopped (then false).
    static bool PostToSharedLooper(const CxMessage* message);
    // Queues a delivery that found the context busy on "ContextLooper", behind the ones before it.
    void HandOver(const CxMessage* message);

    std::vector<std::unique_ptr<std::string>> mRegisteredEvents;
    std::vector<ContextSubscription> mSubscriptions; // guarded by the subscription lock
    // Cleared under the tree lock by a parent deleted while this context deletes itself.
    std::atomic<Context*> mParent{nullptr};
    CxMessage* mPreferences = nullptr;
    bool mBorrowedPreferences = false;
    CxString name;
    // Read by posting threads while StopDeliveries clears it.
    std::atomic<CxLooper*> mLooper{nullptr};
    std::vector<Context*> mChildren; // guarded by the tree lock
    // Set, under the tree lock, by the deletion that takes this context; a later one does nothing.
    bool mDeleting = false;
    // The scope this context waits in to be published; only its building thread sees it set.
    std::atomic<HiddenUntilPublished*> mHiddenBy{nullptr};
    // Published into its parent's children with the global list, the parent being findable already.
    bool mJoinsParentOnPublish = false;
    // Identifies this context in queued messages, so a later context at the same address is not taken
    // for a dead sender.
    uint64 mSerial = 0;
    // The delivery lock: held for every delivery to this context and for every "ContextLooper" event it
    // raises; its invalidation ends them.
    CxWeakRefList mDeliveryGuard;
    std::atomic<bool> mDeliveriesStopped{false};
    // Deliveries handed on to "ContextLooper" and not yet made there.
    std::atomic<int32> mHandedOver{0};
};
