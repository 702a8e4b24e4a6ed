// The Generator tab's "Save" and "Save Rhythm": a form over the window asks for a group and a name; OK
// stores the edited phrase in the phrase library (a preset of its generator, following a shared rhythm by
// a copy of it) or the rhythm its rhythm generator plays in the rhythm library; Cancel or an empty name
// stores nothing.
#include "App/UIPhraseInspector/UIPhraseInspector.h"

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ShippedLibraries.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the inspector's host so the tests can see what the form saves. The selection is
// empty because SaveThrough passes the phrase inside the command message. The song must be set
// before the inspector asks for it, as LockSong dereferences it unchecked.
struct SavingHost : PhraseInspectorHost {
    std::vector<Phrase*> SelectedPhrases() override { return {}; }
    Song* CurrentSong() override { return song; }
    Song* LockSong() override {
        song->GetLock().Lock();
        return song;
    }
    void UnlockSong(Song* locked) override { locked->GetLock().Unlock(); }
    bool LockViews() override { return true; }
    void UnlockViews() override {}
    void AddHistoryStep(const char*) override {}
    // Takes ownership of the definition and copies the group text into a string. Both vectors grow
    // together, so groups[i] is always the group of stored[i].
    void StoreLibraryPhrase(std::unique_ptr<PhraseDefinition> definition, const char* group) override {
        groups.emplace_back(group);
        stored.push_back(std::move(definition));
    }
    Song* song = nullptr;
    std::vector<std::string> groups;
    std::vector<std::unique_ptr<PhraseDefinition>> stored;
};

// The point is used as a click position in the window without conversion. A frame with left 100
// and width 40 gives x = 120. The view must not be null.
CxPoint Centre(const UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

// The library folder is loaded once for the whole suite, while window, song, host and inspector
// are new for each test. Groups remembered by one test's inspector therefore do not show up
// through the next one's.
class PhraseLibrarySavingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        ASSERT_TRUE(LoadShippedLibraries(*folder / "VellatoneV3"));
    }
    static void TearDownTestSuite() {
        FreeLibraries();
        delete folder;
    }
    void SetUp() override {
        // Both animation preferences are set to 0 before the inspector exists, so no form opens or
        // closes with the usual panel animation while the tests wait for it.
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        host.song = &song;
        inspector = std::make_unique<UIPhraseInspector>(&app, &host);
    }
    void TearDown() override {
        // The window is left to go idle first, so that work still queued by the form is done
        // before the inspector goes away.
        UIDriver::WaitIdle(window.window);
        inspector.reset();
    }

    // Sends the command for the phrase, then answers the form: the group and name typed (null keeps the
    // preset), OK or Cancel. The form's title and the presets it showed.
    struct Shown {
        std::string title, group, name;
    };
    // Works as a user would: it sends the command, waits for the form to appear under the name
    // "userinput", reads its presets, types, clicks and waits for the form to go. Checks are
    // EXPECT with explicit returns, because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    Shown SaveThrough(uint32 code, Phrase& phrase, const char* group, const char* name, bool ok) {
        Shown shown;
        CxMessage save(code);
        save.AddPointer("renderedphrase", &phrase);
        save.AddPointer("window", window.window);
        inspector->MessageReceived(&save);
        UIInspector* form = nullptr;
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            form = dynamic_cast<UIInspector*>(Context::Find("userinput"));
            // The form can be found by name before its panel has a view, and the field lookups
            // below need that view, so both conditions are awaited.
            return form != nullptr && form->Link().panelView != nullptr;
        }));
        if (form == nullptr)
            return shown;
        shown.title = form->Title();
        auto* nameField = static_cast<UITextControlWin32*>(form->Link().panelView->FindChild("labl"));
        auto* groupField = static_cast<UITextControlWin32*>(form->Link().panelView->FindChild("grp"));
        EXPECT_TRUE(nameField != nullptr && groupField != nullptr);
        if (nameField == nullptr || groupField == nullptr)
            return shown;
        // Read before anything is typed, so this is the preset and not the caller's text.
        shown.group = groupField->TextString().Text();
        // Keys sent before both the field and the window have the edit open could be lost. The
        // name is the field that opens for editing by itself, which is why it is filled in before
        // the group.
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            return nameField->IsEditOpen() && window.window->TextEditState() == UIWindow::kTextEditOpen;
        }));
        shown.name = nameField->TextString().Text();
        if (name != nullptr) {
            // This key empties the field, so the typed text replaces the preset. With an empty
            // name nothing is typed after it and the field stays empty, unlike null, which leaves
            // the preset in place.
            EXPECT_TRUE(UIDriver::Key(window.window, 0xFF08));
            EXPECT_TRUE(UIDriver::TypeText(window.window, name));
        }
        if (group != nullptr) {
            // The views are locked only while the frame is read and released before the click, so
            // the lock is not held while the window handles it.
            EXPECT_TRUE(window.window->LockViews());
            const CxPoint at = Centre(groupField);
            window.window->UnlockViews();
            EXPECT_TRUE(UIDriver::Click(window.window, at));
            // The click moves the edit from the name to the group, and typing must wait until that
            // has happened.
            EXPECT_TRUE(UIDriver::WaitUntil([&] { return groupField->IsEditOpen(); }));
            EXPECT_TRUE(UIDriver::Key(window.window, 0xFF08));
            EXPECT_TRUE(UIDriver::TypeText(window.window, group));
        }
        EXPECT_TRUE(window.window->LockViews());
        const CxPoint button = Centre(form->Link().panelView->FindChild(ok ? "OK" : "Cancel"));
        window.window->UnlockViews();
        EXPECT_TRUE(UIDriver::Click(window.window, button));
        // Callers check the stored results straight after this returns, and a following call must
        // not find the old form under the same name.
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return Context::Find("userinput") == nullptr; }));
        return shown;
    }
    static std::unique_ptr<Phrase> Generated(const char* generator) {
        auto phrase = std::make_unique<Phrase>(GeneratorRegistry::Global().FindPhraseGenerator(generator));
        phrase->SetLength(1024);
        return phrase;
    }

    static inline TempFolder* folder = nullptr;
    Context app{"app"};
    TestWindow window{800, 600};
    Song song;
    SavingHost host;
    std::unique_ptr<UIPhraseInspector> inspector;
};

TEST_F(PhraseLibrarySavingTest, APlainPhraseIsSavedUnderTheNameTypedAndItsGroupRemembered) {
    Phrase plain(nullptr);
    plain.definition.AddNote(PhraseNote(0, 256, 60, 100));
    plain.SetLength(1024);

    // Nothing typed into the name: Cancel stores nothing.
    Shown shown = SaveThrough(FourCC("SavP"), plain, nullptr, nullptr, false);
    EXPECT_EQ(shown.title, "Save Phrase To Library");
    EXPECT_EQ(shown.group, "User") << "no group remembered yet";
    EXPECT_EQ(shown.name, "New Phrase");
    EXPECT_TRUE(host.stored.empty());

    SaveThrough(FourCC("SavP"), plain, "Riffs", "Riff", true);
    ASSERT_EQ(host.stored.size(), 1u);
    EXPECT_EQ(host.groups[0], "Riffs");
    EXPECT_EQ(host.stored[0]->name, "Riff");
    EXPECT_EQ(host.stored[0]->explanation, "'Riff' Preset");
    EXPECT_EQ(host.stored[0]->CountNotes(), 1);
    // A third save with the group untouched shows "Riffs", remembered from the save before. Its
    // name is cleared, so although OK is clicked the count stays at 1.
    EXPECT_EQ(SaveThrough(FourCC("SavP"), plain, nullptr, "", true).group, "Riffs");
    EXPECT_EQ(host.stored.size(), 1u) << "an empty name stores nothing";
}

TEST_F(PhraseLibrarySavingTest, AGeneratorPresetKeepsTheSharedRhythmItFollowsAsItsOwn) {
    std::unique_ptr<Phrase> phrase = Generated("Arpeggiator");
    ASSERT_NE(phrase->definition.rgenerator, nullptr);
    const int32 id = song.AddSharedRhythm(3, "Pulse", nullptr);
    const GeneratorDescriptor* shared = song.FindSharedRhythm(id);
    ASSERT_NE(shared, nullptr);
    DefineSharedRhythmGenerator(*phrase->definition.rgenerator, *shared, "Pulse");
    // Precondition for the checks below: the phrase really follows the shared rhythm before it is
    // saved.
    ASSERT_EQ(phrase->definition.rgenerator->referencedRhythmId, id);

    const Shown shown = SaveThrough(FourCC("SavP"), *phrase, nullptr, "Bright", true);
    // With no group typed, a generator's phrase is offered a group named after its generator,
    // where the plain phrase was offered "User".
    EXPECT_EQ(shown.group, "Generator Presets\\Arpeggiator");
    ASSERT_EQ(host.stored.size(), 1u);
    const PhraseDefinition& preset = *host.stored[0];
    EXPECT_EQ(preset.explanation, "'Arpeggiator' Preset");
    ASSERT_NE(preset.rgenerator, nullptr);
    // An id of 0 means no shared rhythm is followed. The slot count must still match the shared
    // one, which shows that the content was copied and not just unlinked.
    EXPECT_EQ(preset.rgenerator->referencedRhythmId, 0) << "the library knows no composition";
    EXPECT_EQ(preset.rgenerator->slots[0].count, shared->slots[0].count);
    EXPECT_EQ(phrase->definition.rgenerator->referencedRhythmId, id)
        << "the edited phrase keeps following it";
}

TEST_F(PhraseLibrarySavingTest, SaveRhythmStoresTheOnsetsTheRhythmGeneratorPlays) {
    RhythmDB library(folder->Path().c_str(), "Rhythms.qvRHYT");
    RhythmDB* previous = gRhythmDB;
    // The save reaches the rhythm library through this global, so pointing it at the local library
    // keeps the test's rhythm out of the shipped one.
    gRhythmDB = &library;
    std::unique_ptr<Phrase> phrase = Generated("Arpeggiator");
    auto manual = std::make_unique<GeneratorDescriptor>();
    DefineManualEditingGenerator(*manual);
    manual->length = 4;
    for (const int32 beat : {0, 1, 3})
        manual->SetPoint(0, beat * 256, 1.0f, 128);
    // Replaces the rhythm generator the phrase came with, so the saved onsets can only come from
    // the points set above.
    phrase->definition.rgenerator = std::move(manual);
    // Presets the remembered group directly instead of saving once beforehand. The form then shows
    // "Mine", and the null group passed below leaves it unchanged.
    std::snprintf(inspector->lastRhythmGroup, sizeof(inspector->lastRhythmGroup), "%s", "Mine");

    const Shown shown = SaveThrough(FourCC("SavR"), *phrase, nullptr, "Three", true);
    EXPECT_EQ(shown.title, "Save Rhythm To Library");
    EXPECT_EQ(shown.group, "Mine");
    EXPECT_EQ(shown.name, "New Rhythm");
    Record2* saved = library.FindByName("Three", "Mine");
    ASSERT_NE(saved, nullptr);
    const auto* rhythm = static_cast<const PhraseDefinition*>(saved->object);
    ASSERT_NE(rhythm, nullptr);
    std::vector<int32> starts;
    for (int32 i = 0; i < rhythm->CountNotes(); ++i)
        starts.push_back(rhythm->NoteAt(i).startbeat);
    EXPECT_EQ(starts, (std::vector<int32>{0, 256, 768}));
    EXPECT_TRUE(host.stored.empty()) << "nothing in the phrase library";
    gRhythmDB = previous;
}

} // namespace
