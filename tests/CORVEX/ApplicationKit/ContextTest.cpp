/*
 * Exercises contexts as a tree of named nodes, as keepers of preferences and as receivers of
 * messages. A context's preferences are a message nested under its name in the message of the
 * nearest ancestor that has one, so a tree rebuilt with the same names finds its values again.
 * Panel loads its registered members from there as it is built and stores them as it is destroyed.
 * Recorder notes each message in an Inbox. Asynchronous posts are handled on another thread, so
 * tests wait on the inbox, and stop the shared looper before reading plain fields.
 */
#include "CORVEX/ApplicationKit/Context.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "ContextTestSupport.h"
#include "Platform/DebugOutput.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr uint32 kPing = FourCC("ping");
constexpr uint32 kMarker = FourCC("mark");
constexpr uint32 kBlock = FourCC("blck");
constexpr uint32 kSuicide = FourCC("die!");

// Unpacks the code from its highest byte down, so FourCC("ping") reads "ping" again.
std::string Code(uint32 code) {
    return std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Records every message it receives as "<name> <code>".
class Recorder : public Context {
public:
    Recorder(const char* name, Context* parent, Inbox* inbox, bool ownLooper = false)
        : Context(name, parent, ownLooper), inbox(inbox) {}
    // Stops deliveries before the members go and before virtual calls fall back to the base class.
    ~Recorder() override { StopDeliveries(); }

    int32 MessageReceived(CxMessage* message) override {
        // A copy, since the test looks at it after the handler has returned. Each message replaces
        // the one before, and nothing guards it against a reader on another thread.
        last.reset(new CxMessage(*message));
        // Without a gate, kBlock is recorded like any other code. With one it leaves two entries,
        // "blocked" before the wait and "blck" after it.
        if (message->what == kBlock && gate != nullptr) {
            inbox->Push(std::string(Name().Text()) + " blocked");
            gate->Wait();
        }
        if (message->what == kSuicide) {
            inbox->Push(std::string(Name().Text()) + " dies");
            // The name has to be pushed before this. Afterwards no member may be touched, so the
            // handler returns at once.
            delete this;
            return 1;
        }
        inbox->Push(std::string(Name().Text()) + " " + Code(message->what));
        // An unusual result, so that a direct post can be seen to return the handler's own value.
        return 7;
    }

    Inbox* inbox;
    // Borrowed, and set by the test before anything is posted.
    Gate* gate = nullptr;
    std::unique_ptr<CxMessage> last;
};

using ContextTest = ContextTestBase;

// The tree is root > a > a1 > "b" and root > "b" > "root", so two names occur twice and each
// lookup has to choose.
TEST_F(ContextTest, TreeLookups) {
    Context root("root");
    Context* a = new Context("a", &root);
    Context* a1 = new Context("a1", a);
    Context* b = new Context("b", &root);
    Context* deep = new Context("b", a1); // a second "b", deeper but earlier in depth-first order
    Context* later = new Context("root", b);

    EXPECT_EQ(Context::Find("root"), &root); // the earliest built of two
    EXPECT_EQ(Context::Find("nobody"), nullptr);
    EXPECT_EQ(later->Root(), &root);
    EXPECT_EQ(root.Root(), &root);
    Context* found = nullptr;
    EXPECT_TRUE(root.FindDescendant("b", &found));
    EXPECT_EQ(found, deep);
    EXPECT_EQ(root.FindByName("a1"), a1);
    EXPECT_EQ(root.FindByName("zz"), nullptr);
    EXPECT_FALSE(root.FindDescendant("zz", nullptr));

    // Deletes the whole subtree and not just the first level: "a1", two levels down, can't be
    // found afterwards. The pointers above dangle from here on.
    root.DeleteChildren();
    EXPECT_EQ(root.CountChildren(), 0);
    EXPECT_EQ(Context::Find("a1"), nullptr);
    (void)b;
}

// A panel being built (its derived part, its handler) is found by no other thread until it is published;
// its own children come with it, and one deleted before then leaves nothing behind.
TEST_F(ContextTest, AHiddenContextIsFoundByOtherThreadsOnlyOncePublished) {
    Context root("root");
    struct Seen {
        Context* byName;
        Context* inTree;
        Context* child;
        int32 rootChildren;
    };
    // Looks from a new thread each time, because hiding concerns threads other than the one
    // building the panel. The join lets the results be read without a lock.
    auto look = [&root] {
        Seen seen{};
        std::thread([&] {
            seen.byName = Context::Find("panel");
            seen.inTree = root.FindByName("panel");
            seen.child = root.FindByName("field");
            seen.rootChildren = root.CountChildren();
        }).join();
        return seen;
    };
    Context* panel = nullptr;
    Context* field = nullptr;
    {
        Context::HiddenUntilPublished hidden;
        panel = new Context("panel", &root);
        field = new Context("field", panel);
        // Deleted while still hidden, so Publish must no longer know of it; the count of one child
        // below would show if it did.
        delete new Context("gone", &root);
        const Seen before = look();
        EXPECT_EQ(before.byName, nullptr);
        EXPECT_EQ(before.inTree, nullptr);
        EXPECT_EQ(before.child, nullptr);
        EXPECT_EQ(before.rootChildren, 0);
        EXPECT_EQ(panel->ChildAt(0), field) << "a hidden context's own children join it at once";
        hidden.Publish();
        const Seen after = look();
        EXPECT_EQ(after.byName, panel);
        EXPECT_EQ(after.inTree, panel);
        EXPECT_EQ(after.child, field);
        // Only the panel counts here: the field is a child of the panel, not of the root.
        EXPECT_EQ(after.rootChildren, 1);
    }
    // A scope left without Publish publishes as it ends.
    Context* later = nullptr;
    {
        Context::HiddenUntilPublished unpublished;
        later = new Context("later", &root);
    }
    // The panel and "later" make two.
    EXPECT_EQ(look().rootChildren, 2);
    EXPECT_EQ(Context::Find("later"), later);
    EXPECT_EQ(Context::Find("gone"), nullptr);
    root.DeleteChildren();
    EXPECT_EQ(Context::Find("field"), nullptr);
}

TEST_F(ContextTest, ChildrenKeepTheirPreferencesInTheNearestAncestor) {
    Context root("root");
    root.SetPreferences(new CxMessage(), false);
    CxMessage stored;
    stored.AddInt32("x", 5);
    // A nested message under a context's name is where that context looks for its preferences when
    // it is built.
    root.Preferences()->AddMessage("child", stored);

    Context* middle = new Context("middle", &root); // takes a message: root has one
    EXPECT_NE(middle->Preferences(), nullptr);
    // Leaves a gap between the root and the child, so the child's lookup has to go past its
    // parent.
    middle->SetPreferences(nullptr, false);
    auto* child = new Context("child", middle); // takes its preferences from the grandparent
    ASSERT_NE(child->Preferences(), nullptr);
    EXPECT_EQ(child->Preferences()->GetInt32("x"), 5);
    child->SetPreferenceInt("x", 6);
    delete child;
    CxMessage after;
    // By the time the child has been deleted, its changed message is back in the root's under
    // "child".
    ASSERT_EQ(root.Preferences()->FindMessage("child", &after), kCxOk);
    EXPECT_EQ(after.GetInt32("x"), 6);

    auto* skipped = new Context("child", middle);
    // Keeps this context's values out of its ancestor's message: the 99 set below is lost and the
    // 6 stored earlier stays.
    skipped->skipPreferences = true;
    skipped->SetPreferenceInt("x", 99);
    delete middle; // deletes the skipped child too
    ASSERT_EQ(root.Preferences()->FindMessage("child", &after), kCxOk);
    EXPECT_EQ(after.GetInt32("x"), 6);

    // With no parent and no message of its own it has nowhere to keep preferences, so there are
    // none.
    Context orphan("orphan");
    EXPECT_EQ(orphan.Preferences(), nullptr);
}

TEST_F(ContextTest, PreferenceAccessors) {
    Context root("root");
    root.SetPreferences(new CxMessage(), false);
    auto* history = new Context("history", &root);
    EXPECT_EQ(history->GetPreferenceInt("n", 3), 3);
    EXPECT_EQ(history->GetPreferenceInt("n", 8), 3); // the default was stored
    history->SetPreferenceString("n", "text");
    EXPECT_EQ(history->GetPreferenceInt("n", 4), 4); // a field of another type counts as missing
    // Neither the string nor the first integer is left beside the new value; the field was
    // replaced each time although its type changed.
    int32 count = 0;
    history->Preferences()->GetInfo("n", nullptr, &count);
    EXPECT_EQ(count, 1);

    CxMessage shared;
    shared.AddString("entry", "one");
    history->StoreSharedPreferences(&shared);
    // A second context with the same name and parent reads what the first one stored as shared.
    auto* twin = new Context("history", &root);
    CxMessage loaded;
    twin->LoadSharedPreferences(&loaded);
    EXPECT_STREQ(loaded.GetString("entry"), "one");

    Context bare("bare");
    CxBuffer bytes;
    // A failed lookup still leaves the context with a message, although it had none before. The
    // test relies on that when it adds data below.
    EXPECT_EQ(bare.FindPreferenceBuffer("none", bytes), kCxError);
    EXPECT_NE(bare.Preferences(), nullptr);
    const uint8 raw[3] = {1, 2, 3};
    bare.Preferences()->AddData("raw", FourCC("XBUF"), raw, 3);
    ASSERT_EQ(bare.FindPreferenceBuffer("raw", bytes), kCxOk);
    // After a successful lookup the offset is the number of bytes read.
    EXPECT_EQ(bytes.offset, 3);
    EXPECT_EQ(bytes.buffer[2], 3);
}

// A settings panel that registers one member of every stored kind.
struct ChordSettings : Object {
    // Registers its own members, so that Panel can load and store them as a single member,
    // "chord_settings".
    ChordSettings() {
        AddMemberInt32(&diversity, 4, "last_chord_diversity", 2);
        AddMemberString(&ruleSet, sizeof ruleSet, "last_rule_set", "Pop");
    }
    int32 diversity = 0;
    CxString ruleSet;
};

class Panel : public Context {
public:
    // The base class is built first, so the preferences for this name are already there. Members
    // are registered by address and byte size, and LoadMembers must come last because it fills
    // only what is registered by then.
    Panel(const char* name, Context* parent) : Context(name, parent) {
        // LoadMembers calls this with the value it settles on. The default initializer of
        // lastCallback has run before the constructor's body, so it doesn't overwrite the result.
        AddMemberInt32WithCallback(&lines, 4, "lines_per_part", 4,
                                   [this](int32 value) { lastCallback = value; });
        AddMemberInt16(&offset, 2, "offset", -2);
        AddMemberFloat(&scaling, 4, "font_scaling", 1.25f);
        AddMemberCharArray(group, sizeof group, "group", "Strings");
        AddMemberString(&title, sizeof title, "title", "Untitled");
        // The size covers eight rectangles, each kept in a field of its own with its index added,
        // from "window_sizes_0" to "window_sizes_7". All eight start from the one default.
        AddMemberRect(windowSizes, sizeof windowSizes, "window_sizes", CxRect(1, 2, 3, 4));
        AddMemberInt32(history, sizeof history, "history", 0);
        AddMemberObject(&chordSettings, sizeof chordSettings, "chord_settings");
        AddMemberInt64(&ignored, 8, "ignored", 0);
        LoadMembers(this);
    }
    // Must run in this destructor: the members are destroyed straight after it, before the base
    // class's destructor begins.
    ~Panel() override { StoreMembers(this); }

    int32 lines = 0;
    int32 lastCallback = -1;
    int16 offset = 0;
    float scaling = 0.0f;
    char group[512] = {};
    CxString title;
    CxRect windowSizes[8];
    int32 history[3] = {};
    ChordSettings chordSettings;
    int64 ignored = 0;
};

TEST_F(ContextTest, ATreeStoresItsMembersAndARebuiltTreeLoadsThem) {
    // Declared outside the block because it is all that passes from the first tree to the second.
    CxMessage saved;
    {
        Context root("main");
        root.SetPreferences(new CxMessage(), false);
        auto* panel = new Panel("panel", &root);
        auto* inner = new Panel("inner", panel);

        // Defaults, each written once into the message.
        EXPECT_EQ(panel->lines, 4);
        EXPECT_EQ(panel->lastCallback, 4);
        EXPECT_EQ(panel->offset, -2);
        EXPECT_STREQ(panel->group, "Strings");
        EXPECT_EQ(panel->title, "Untitled");
        EXPECT_EQ(panel->windowSizes[7], CxRect(1, 2, 3, 4));
        CxMessage* prefs = panel->Preferences();
        int32 fields = 0;
        prefs->GetInfo("lines_per_part", nullptr, &fields);
        EXPECT_EQ(fields, 1);
        EXPECT_EQ(prefs->GetInt32("offset"), -2);
        EXPECT_EQ(prefs->FindRect("window_sizes_7", nullptr), kCxOk);
        // Unlike the simple members, the array and the nested object have no data in the message
        // right after loading. They get it when the tree is saved, and the second half of the test
        // reads it back.
        EXPECT_EQ(prefs->FindData("history", FourCC("XBUF"), nullptr, nullptr), kCxError);
        EXPECT_EQ(prefs->FindData("chord_settings", FourCC("XBUF"), nullptr, nullptr), kCxError);
        EXPECT_EQ(prefs->FindData("ignored", kCxTypeAny, nullptr, nullptr), kCxError);

        panel->lines = 9;
        // Too large for one byte, so both bytes and the sign must survive the round trip.
        panel->offset = -300;
        panel->scaling = 2.5f;
        // Fills the rest of the array with zeros, so the short text is terminated.
        std::strncpy(panel->group, "Brass", sizeof panel->group);
        panel->title.SetTo("Song");
        // Only one of the eight changes, so the rebuilt panel must show this one at index 3 and
        // the default still at index 4.
        panel->windowSizes[3] = CxRect(10, 20, 30, 40);
        panel->history[0] = 11;
        panel->history[2] = 33;
        panel->chordSettings.diversity = 5;
        panel->chordSettings.ruleSet.SetTo("Jazz");
        inner->lines = 21;

        // Collects the values of contexts that are still alive, so nothing has to be destroyed
        // first.
        root.SavePreferences(&saved);
        // One nested message: the inner panel's lives inside the panel's.
        CxMessage panelPrefs;
        ASSERT_EQ(saved.FindMessage("panel", &panelPrefs), kCxOk);
        CxMessage innerPrefs;
        ASSERT_EQ(panelPrefs.FindMessage("inner", &innerPrefs), kCxOk);
        EXPECT_EQ(innerPrefs.GetInt32("lines_per_part"), 21);
        panelPrefs.GetInfo("lines_per_part", nullptr, &fields);
        EXPECT_EQ(fields, 1); // stored over the loaded field, not beside it
    }

    Context root("main");
    // The same names in the same nesting are what lets the new panels find their messages.
    root.SetPreferences(new CxMessage(saved), false);
    auto* panel = new Panel("panel", &root);
    auto* inner = new Panel("inner", panel);
    EXPECT_EQ(panel->lines, 9);
    // Loading from preferences calls the callback for a stored value too, not just for a default.
    // LoadMembersFromMessage differs in this.
    EXPECT_EQ(panel->lastCallback, 9);
    EXPECT_EQ(panel->offset, -300);
    EXPECT_EQ(panel->scaling, 2.5f);
    EXPECT_STREQ(panel->group, "Brass");
    EXPECT_EQ(panel->title, "Song");
    EXPECT_EQ(panel->windowSizes[3], CxRect(10, 20, 30, 40));
    EXPECT_EQ(panel->windowSizes[4], CxRect(1, 2, 3, 4));
    EXPECT_EQ(panel->history[0], 11);
    EXPECT_EQ(panel->history[2], 33);
    EXPECT_EQ(panel->chordSettings.diversity, 5);
    EXPECT_EQ(panel->chordSettings.ruleSet, "Jazz");
    EXPECT_EQ(inner->lines, 21);
}

// The application's contexts keep their messages in the settings store, and panels open and close on
// other threads than the one that archives the shortcuts into the store at quit. Unguarded, the two
// threads' field tables overlapped: a field copied over by one thread's shift kept a nested message the
// other had freed, and the store's destructor freed it again.
TEST_F(ContextTest, PanelsComingAndGoingOnAnotherThreadLeaveTheStoreWhole) {
    TempFolder folder;
    auto store = std::make_unique<CxSettings>("settings", folder.Path().c_str(), true);
    for (int32 i = 0; i < 30; ++i)
        store->SetInt32(("key" + std::to_string(i)).c_str(), i);
    Context root("app");
    // Passed with true because the store still belongs to the unique_ptr here; the messages made
    // with new elsewhere are handed over with false.
    root.SetPreferences(store.get(), true);
    constexpr int32 kRounds = 20000;
    std::atomic<int32> ready{0};
    // Each thread counts itself in and spins until both are there, so that neither loop can finish
    // before the other starts.
    auto startTogether = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
    };
    std::thread panels([&] {
        startTogether();
        for (int32 i = 0; i < kRounds; ++i) {
            // As an inspector does: its frame read from the store, the root's choices written as it goes.
            auto* panel = new Context(i % 2 == 0 ? "userinput" : "timeline", &root);
            // The value goes into the panel's own message, which reaches the store under the
            // panel's name when the panel is deleted. Two alternating names mean two nested
            // messages being replaced over and over.
            panel->SetPreferenceInt("frame", i);
            root.SetPreferenceInt("active_button", i);
            root.SetPreferenceInt("button_minimize_level", i);
            delete panel;
        }
    });
    startTogether();
    for (int32 i = 0; i < kRounds; ++i) {
        CxMessage shortcuts;
        shortcuts.AddInt32("count", i);
        store->SetMessage("shortcuts", shortcuts);
        store->SetString("lastsession", i % 2 == 0 ? "a.qvCOMP" : "b.qvCOMP");
    }
    panels.join();

    // One field for every key, each holding its last value.
    for (const char* name : {"shortcuts", "lastsession", "active_button", "userinput", "timeline", "key7"}) {
        // A count above one would mean a value was added beside the old one instead of replacing
        // it.
        int32 fields = 0;
        store->GetInfo(name, nullptr, &fields);
        EXPECT_EQ(fields, 1) << name;
    }
    CxMessage shortcuts;
    ASSERT_EQ(store->GetMessage("shortcuts", &shortcuts), kCxOk);
    EXPECT_EQ(shortcuts.GetInt32("count"), kRounds - 1);
    EXPECT_EQ(store->GetInt32("active_button", -1), kRounds - 1);
    EXPECT_EQ(store->GetInt32("key29", -1), 29);
    // The root has to let go of the store before it is freed, since the root itself lives until
    // the end of the test.
    root.SetPreferences(nullptr, false);
    // Freeing the store frees every nested message once (AddressSanitizer watches).
    store.reset();
}

TEST_F(ContextTest, MemberLoadEdgeCases) {
    Context holder("holder");
    holder.SetPreferences(new CxMessage(), false);
    // Longer than the 512-byte member, which can take 511 characters and the terminating zero.
    const std::string longText(600, 'c');
    holder.Preferences()->AddString("group", longText.c_str());
    // Sixteen stored bytes for a member of eight: only 1 and 2 fit.
    const int32 longer[4] = {1, 2, 3, 4};
    holder.Preferences()->AddData("history", FourCC("XBUF"), longer, sizeof longer);

    struct Members : Object {
        char group[512] = {};
        int32 history[2] = {};
        CxRect tooSmall[1];
    } members;
    members.AddMemberCharArray(members.group, sizeof members.group, "group", "");
    members.AddMemberInt32(members.history, sizeof members.history, "history", 0);
    // The size given is too small for even one rectangle, so nothing is loaded and no "small_0"
    // field is written.
    members.AddMemberRect(members.tooSmall, 8, "small", CxRect(5, 5, 5, 5));
    // The object being loaded needn't be a context; it uses the preferences of the one it is
    // given.
    members.LoadMembers(&holder);
    EXPECT_EQ(std::string(members.group), longText.substr(0, 511));
    EXPECT_EQ(members.history[1], 2); // a longer stored array fills only the member
    EXPECT_EQ(holder.Preferences()->FindRect("small_0", nullptr), kCxError);
}

TEST_F(ContextTest, MembersFromAndIntoAGivenMessage) {
    struct Members : Object {
        int32 value = 0;
        int32 calls = 0;
        float ratio = 0.0f;
        CxString text;
    } members;
    members.AddMemberInt32WithCallback(&members.value, 4, "value", 3, [&](int32) { ++members.calls; });
    members.AddMemberFloat(&members.ratio, 4, "ratio", 0.5f);
    members.AddMemberString(&members.text, sizeof members.text, "text", "default");

    CxMessage message;
    message.AddInt32("value", 8);
    // A missing field gives its member the default without adding it to the message, so the
    // message still has just the one field. Loading from a context's preferences writes such
    // defaults back.
    members.LoadMembersFromMessage(&message);
    EXPECT_EQ(members.value, 8);
    EXPECT_EQ(members.calls, 0); // a value found calls nothing
    EXPECT_EQ(members.ratio, 0.5f);
    EXPECT_EQ(members.text, "default");
    EXPECT_EQ(message.CountFields(), 1u);

    CxMessage empty;
    members.LoadMembersFromMessage(&empty);
    // With the field missing, the default is applied and the callback is called for it.
    EXPECT_EQ(members.value, 3);
    EXPECT_EQ(members.calls, 1);

    CxMessage out;
    // Storing adds and doesn't replace, so the second call leaves two values for "value". A caller
    // who wants one must pass a message without these fields.
    members.StoreMembersInMessage(&out);
    members.StoreMembersInMessage(&out);
    int32 count = 0;
    out.GetInfo("value", nullptr, &count);
    EXPECT_EQ(count, 2);
}

TEST_F(ContextTest, DirectAndOwnLooperDelivery) {
    Inbox inbox;
    Recorder direct("direct", nullptr, &inbox);
    // Without a looper of its own and not asynchronous, the handler runs inside the call and its
    // result is returned.
    EXPECT_EQ(direct.PostWhat(kPing, false, 0), 7);
    EXPECT_EQ(inbox.Entries().back(), "direct ping");

    Context plain("plain");
    EXPECT_EQ(plain.PostWhat(kPing, false, 0), 0); // no handler
    // Gives 2 for a ping and 1 for any other code, so the result shows that the handler ran and
    // which code it saw.
    plain.handler = [](Context*, CxMessage* message) -> int32 { return int32(message->what == kPing) + 1; };
    EXPECT_EQ(plain.PostWhat(kPing, false, 0), 2);

    auto* looped = new Recorder("looped", nullptr, &inbox, true);
    CxMessage message(kPing);
    // The 1 isn't the handler's result, which would be 7; the handler runs later on the context's
    // own thread.
    EXPECT_EQ(looped->PostMessage(&message, true, 0), 1); // its own looper wins over async
    // The caller's message stays as it was on this path, whereas posting through the shared looper
    // changes it.
    EXPECT_EQ(message.what, kPing);
    EXPECT_EQ(message.CountFields(), 0u);
    ASSERT_TRUE(inbox.WaitFor(2));
    EXPECT_EQ(inbox.Entries()[1], "looped ping");
    EXPECT_NE(inbox.ThreadOf(1), std::this_thread::get_id());
    delete looped;
}

TEST_F(ContextTest, AsyncDeliveryRestoresTheCodeAndKeepsTheFields) {
    Inbox inbox;
    Recorder receiver("receiver", nullptr, &inbox);
    CxMessage message(kPing);
    EXPECT_EQ(receiver.PostMessage(&message, true, 0), 0);
    // The caller's own message is rewritten: its code moves into "original_what" and
    // kContextMessage takes its place. A caller who posts the same message again must allow for
    // that.
    EXPECT_EQ(message.what, kContextMessage);
    EXPECT_EQ(message.GetInt32("original_what"), int32(kPing));
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.Entries()[0], "receiver ping");
    EXPECT_NE(inbox.ThreadOf(0), std::this_thread::get_id());
    Context::StopSharedLooper(); // joins the thread, so `last` is settled
    ASSERT_NE(receiver.last, nullptr);
    EXPECT_EQ(receiver.last->GetPointer("sending_context"), &receiver);
    EXPECT_EQ(receiver.last->GetInt32("original_what"), int32(kPing));
    EXPECT_EQ(receiver.last->GetInt32("wait"), 0);
    // The handler sees its original code again, but the three fields added for the journey stay:
    // "sending_context", "original_what" and "wait".
    EXPECT_EQ(receiver.last->CountFields(), 3u);
}

TEST_F(ContextTest, AsyncWaitSleepsOnlyInItsRange) {
    // Declared first so that it outlives the contexts, and time moves only when the test advances
    // it.
    CxManualClock clock;
    Inbox inbox;
    Recorder receiver("receiver", nullptr, &inbox);
    // Outside 1..4999999 nothing is slept, so these arrive without moving the clock.
    receiver.PostWhat(kPing, true, 0);
    // The first value above the range, so it counts as no wait at all.
    receiver.PostWhat(kPing, true, 5000000);
    ASSERT_TRUE(inbox.WaitFor(2));

    receiver.PostWhat(kMarker, true, 1500);
    EXPECT_EQ(inbox.Entries().size(), 2u); // the shared thread sleeps until the clock moves
    // Move the clock only while a thread sleeps on it, so the wake time is fixed before it passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls instead of blocking on the inbox, because the message can't arrive until this thread
    // moves the clock. The deadline ends the loop if no one ever sleeps.
    while (inbox.Entries().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        if (clock.Sleepers() > 0)
            clock.Advance(1500);
        std::this_thread::yield();
    }
    ASSERT_TRUE(inbox.WaitFor(3));
    EXPECT_EQ(inbox.Entries()[2], "receiver mark");
    Context::StopSharedLooper();
}

// While the blocker holds the shared thread, everything below piles up behind it in a known order,
// so contexts can be deleted with messages surely still queued.
TEST_F(ContextTest, QueuedMessagesOfADestroyedSenderAreDropped) {
    Inbox inbox;
    Gate gate;
    Recorder blocker("blocker", nullptr, &inbox);
    blocker.gate = &gate;
    blocker.PostWhat(kBlock, true, 0);
    ASSERT_TRUE(inbox.WaitFor(1)); // "ContextLooper" is now held up

    auto* doomed = new Recorder("doomed", nullptr, &inbox);
    doomed->PostWhat(kPing, true, 0);
    // The event includes its raiser, which also subscribes to it, so it would reach "doomed" if
    // that were still there.
    doomed->PostEvent("Gone", nullptr, nullptr, 0, nullptr, true);
    doomed->Subscribe("Gone", nullptr, nullptr);
    delete doomed;
    auto* suicidal = new Recorder("suicidal", nullptr, &inbox);
    suicidal->PostWhat(kSuicide, true, 0);
    suicidal->PostWhat(kPing, true, 0); // queued behind its own end
    // Queued last, so its arrival shows that everything ahead of it was either delivered or
    // dropped.
    blocker.PostWhat(kMarker, true, 0);
    gate.Open();

    // Two entries from the blocking message, one from the context that deletes itself and one from
    // the marker.
    ASSERT_TRUE(inbox.WaitFor(4));
    EXPECT_EQ(inbox.Entries(),
              (std::vector<std::string>{"blocker blocked", "blocker blck", "suicidal dies", "blocker mark"}));
}

TEST_F(ContextTest, DumpListsEventsAndSubscriptions) {
    Context root("root");
    root.RegisterEvent("Changed");
    root.RegisterEvent("Moved");
    // Registering a name again adds nothing, so the dump reports two events.
    root.RegisterEvent("Changed");
    root.Subscribe("Other:Thing", nullptr, nullptr);
    auto* child = new Context("child", &root);
    (void)child;
    // Must exist before Dump is called, since the text is read back from it.
    DebugOutputCapture capture;
    root.Dump(0);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("Context(name=\"root\"  is_looper=false) ptr="), std::string::npos);
    EXPECT_NE(
        text.find(
            "  events registered: 2\n    Changed\n    Moved\n  events subscribed: 1\n    Other:Thing\n"),
        std::string::npos);
    // Each level is indented by four more spaces: the root's lists start at two, the child at four
    // and the child's lists at six.
    EXPECT_NE(text.find("    Context(name=\"child\""), std::string::npos);
    EXPECT_NE(text.find("      events registered: NONE\n      events subscribed: NONE\n"), std::string::npos);
}

} // namespace
