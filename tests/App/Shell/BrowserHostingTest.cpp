// The main window's side of the browsers: where a browser opens, and what a dragged phrase row carries.
#include "App/Shell/Hosting/BrowserHosting.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/ChordSelector/ProgressionDragImage.h"
#include "App/Inspectors/UIInspector.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UILinkView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Checks what the main window does for its browsers: the message and picture a dragged row gives,
// the place a browser takes in the window, the credits panel and the page that asks for a history
// comment. The drag tests feed records to the drag functions and compare message fields, sizes and
// pixels. The window tests open real panels and wait for them, since panels appear and close some
// time after the call that asks for it. Several tests change state shared by the whole process,
// such as model settings, browser services and the progression library, so the order of setting up
// and putting back matters. Library below gives the phrase test a store in a temporary folder,
// holding the stock generators and one hand-made phrase.
struct Library {
    Library() {
        BuildGeneratorRegistry(registry);
        ModelSettings::ResetAll();
        phrases = std::make_unique<PhraseDB>(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
        // Riff gets a note but no length, which the third case of the drag test relies on. After
        // StorePhrase nothing here frees it.
        auto* riff = new PhraseDefinition();
        riff->name = "Riff";
        riff->AddNote(PhraseNote(0, 128, 60, -1));
        phrases->StorePhrase(1, riff, "Rock");
    }
    // The model settings outlive this object, so the generator length a test chose is reset here,
    // before the next test can see it.
    ~Library() { ModelSettings::ResetAll(); }
    // Members are destroyed in reverse order: phrases goes first, while the registry and the
    // folder it was built with still exist. Keep it declared last.
    TempFolder folder;
    GeneratorRegistry registry;
    std::unique_ptr<PhraseDB> phrases;
};

TEST(BrowserHostingTest, ADraggedPhraseRowCarriesItsRecordAndACopyOfItsPhrase) {
    Library library;
    struct Case {
        const char* name;
        const char* group;
        // The setting is no plain count of bars: 3 gives 3072 ticks, three bars of 1024, while 104
        // gives 1024, a single bar. Riff runs with 3 as well and still comes out at 1024, so the
        // setting leaves a phrase without a generator alone.
        int32 genlength;
        int32 length;
        uint32 flags;
    } const kCases[] = {
        {"Chord Generator", "Generators", 3, 3072,
         PhraseDefinition::kGenerated | PhraseDefinition::kNeedsRegeneration},
        {"Chord Generator", "Generators", 104, 1024,
         PhraseDefinition::kGenerated | PhraseDefinition::kNeedsRegeneration},
        // A phrase without a length drops as one bar of four beats.
        {"Riff", "Rock", 3, 1024, 0},
    };
    for (const Case& c : kCases) {
        // Set before the message is built, because the length of a generator's copy is settled
        // when the drag starts and not when the phrase is stored.
        ModelSettings::Set(ModelSetting::kGenLength, c.genlength);
        Record2* record = library.phrases->FindByName(c.name, c.group);
        ASSERT_NE(record, nullptr) << c.name;
        CxMessage message(FourCC("UIli"));
        message.AddInt32("stale", 1);
        PhraseDragMessage(record, &message);
        EXPECT_EQ(message.what, FourCC("DRph"));
        EXPECT_EQ(message.GetInt32("stale"), 0) << "the message is emptied first";
        EXPECT_EQ(message.GetPointer("record"), record);
        // The drag keeps its copy: a drop that goes nowhere loses nothing, and no target frees it twice.
        EXPECT_FALSE(message.GetBool("delete_phrase"));
        const auto* phrase = static_cast<const PhraseDefinition*>(message.GetPointer("phrase"));
        ASSERT_NE(phrase, nullptr);
        EXPECT_NE(phrase, PhraseDB::DefinitionOf(record));
        EXPECT_EQ(phrase->length, c.length) << c.name << " " << c.genlength;
        // Other flag bits are masked out, so a copy may carry more flags without failing here.
        EXPECT_EQ(phrase->flags & (PhraseDefinition::kGenerated | PhraseDefinition::kNeedsRegeneration),
                  c.flags);
    }
    // A record without a phrase gives neither message fields nor an image.
    Record2 empty;
    CxMessage message(FourCC("UIli"));
    PhraseDragMessage(&empty, &message);
    EXPECT_EQ(message.GetPointer("phrase"), nullptr);
    CxPoint hot;
    EXPECT_EQ(PhraseDragImage(&empty, &hot), nullptr);
    // The image functions hand back a window that the caller has to free, hence the unique_ptr
    // around each result.
    std::unique_ptr<CxBufferWindow> image(PhraseDragImage(library.phrases->FindByName("Riff", "Rock"), &hot));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 64);
    EXPECT_EQ(image->Height(), 32);
    EXPECT_EQ(hot.x, 4);
    // A rhythm carries the larger picture.
    std::unique_ptr<CxBufferWindow> rhythm(
        RhythmDragImage(library.phrases->FindByName("Riff", "Rock"), &hot));
    ASSERT_NE(rhythm, nullptr);
    EXPECT_EQ(rhythm->Width(), 128);
    EXPECT_EQ(rhythm->Height(), 64);
    EXPECT_EQ(RhythmDragImage(&empty, &hot), nullptr);
}

TEST(BrowserHostingTest, BrowsersStackOnTheirSideUntilAFrameIsStored) {
    Context app("app");
    // The services object is shared by the process. A fresh one drops whatever an earlier test
    // installed before the browsers are made.
    BrowserServices::Get() = BrowserServices();
    PhraseBrowser first(&app, "PhraseDB", nullptr);
    PhraseBrowser second(&app, "Second", nullptr);
    PhraseBrowser right(&app, "Right", nullptr);
    BrowserPlacement placement;
    // In a host of 1000 by 700 the first browser on the left starts at x 0 below the top 64
    // pixels, so its height is 636. The second starts where the first ends, and the right side is
    // counted apart, from x 1000 inwards.
    const CxRect a = placement.Place(&first, true, 1000, 700);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 64);
    EXPECT_EQ(a.Height(), 700 - 64);
    const CxRect b = placement.Place(&second, true, 1000, 700);
    EXPECT_EQ(b.left, a.right);
    const CxRect r = placement.Place(&right, false, 1000, 700);
    EXPECT_EQ(r.right, 1000);

    // A stored frame wins, clamped into the host; one that is no frame (NaN, negative) counts as none.
    struct Stored {
        // The expected right edge is x + w: 300 + 200 = 500. For x 5000 the width is kept and the
        // frame pushed back to 1000 - 200 = 800. The last two rows expect the frame of the first
        // placement, although the second browser still stands beside it: a browser placed again
        // keeps its own slot.
        float x, y, w, h;
        CxRect expected;
    } const kFrames[] = {
        {300, 100, 200, 400, CxRect(300, 100, 500, 500)},
        {5000, 100, 200, 400, CxRect(800, 100, 1000, 500)},
        {std::numeric_limits<float>::quiet_NaN(), 100, 200, 400, a},
        {10, 10, -5, 400, a},
    };
    for (const Stored& s : kFrames) {
        // All four values are replaced in each round, so nothing from the previous row mixes into
        // the next.
        CxMessage* prefs = first.EnsurePreferences();
        prefs->ReplaceFloat("posx", s.x);
        prefs->ReplaceFloat("posy", s.y);
        prefs->ReplaceFloat("posw", s.w);
        prefs->ReplaceFloat("posh", s.h);
        const CxRect placed = placement.Place(&first, true, 1000, 700);
        EXPECT_EQ(placed.left, s.expected.left) << s.x;
        EXPECT_EQ(placed.top, s.expected.top) << s.x;
        EXPECT_EQ(placed.Width(), s.expected.Width()) << s.x;
    }
    // Snapping keeps the top edge.
    const CxPoint snapped = BrowserPlacement::Snap(CxRect(300, 120, 470, 500), false, 1000);
    // The frame is 470 - 300 = 170 wide, so on the right side it starts at 1000 - 170 = 830.
    EXPECT_EQ(snapped.x, 830);
    EXPECT_EQ(snapped.y, 120);
    // A closed browser gives its place up: the next one to open takes the edge.
    placement.Forget(&first);
    placement.Forget(&second);
    // Without posx, and with the negative width left by the last row, the first browser has no
    // usable frame and must take a stacked place again.
    first.EnsurePreferences()->RemoveName("posx");
    EXPECT_EQ(placement.Place(&second, true, 1000, 700).left, 0);
    // The order is now reversed: the second browser has the edge and the first starts one browser
    // width in. The width of a serves as the measure because both are equally wide.
    EXPECT_EQ(placement.Place(&first, true, 1000, 700).left, a.right - a.left);
}

// The credits open with their top-right corner at the point and close when chosen again.
TEST(BrowserHostingTest, CreditsToggleAtTheirCorner) {
    Context app("app");
    TestWindow window(800, 600, "credits");
    // The return value tells which way the toggle went: true when the credits open, false when the
    // same call closes them.
    ASSERT_TRUE(ToggleCredits(&app, window.window, CxPoint(700, 40)));
    PanelLink* credits = PanelLink::FindOpen(&app, "copyr");
    ASSERT_NE(credits, nullptr);
    // The layer is added, and the panel laid out, under the window's view lock.
    CxRect frame;
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window.window, [&] {
        // FindOpen can name the panel before its layer exists, so a missing layer means try again.
        // The frame is copied inside the same lock that showed the layer to be there.
        if (credits->Layer() == nullptr)
            return false;
        frame = credits->View()->Frame();
        return true;
    }));
    EXPECT_EQ(frame.right, 700);
    EXPECT_EQ(frame.top, 40);
    // They name the plug-in and SoundFont technologies, each with a link to its maker, and the libraries
    // the program is built on.
    std::string lines;
    int32 links = 0;
    // The tree is walked with an explicit stack while the views are locked. Nothing up to
    // UnlockViews may leave the test early, or the window stays locked.
    ASSERT_TRUE(window.window->LockViews());
    std::vector<UIView*> views = {credits->View()};
    while (!views.empty()) {
        UIView* view = views.back();
        views.pop_back();
        // A link is counted if it has an address, and its text is not collected, so the names
        // sought below have to stand in ordinary text views. The stack visits the last child
        // first, so the lines are not in reading order and each text is searched for by itself.
        if (auto* link = dynamic_cast<UILinkView*>(view))
            links += link->Address().Length() > 0 ? 1 : 0;
        else if (auto* line = dynamic_cast<UITextView*>(view))
            lines += std::string(line->Text()) + "\n";
        for (int32 i = 0; i < view->CountChildren(); ++i)
            views.push_back(view->ChildAt(i));
    }
    window.window->UnlockViews();
    for (const char* text : {"VST PlugIn Interface Technology", "by Steinberg Media Technologies GmbH",
                             "SoundFont\xC2\xAE is a registered trademark of", "E-mu Systems, Inc."})
        EXPECT_NE(lines.find(text), std::string::npos) << text;
    // Exactly two, so the lines naming the libraries must not bring links of their own.
    EXPECT_EQ(links, 2);
    for (const char* library : {"FreeType", "FluidSynth", "ALSA", "JACK", "Xlib", "Xcursor"})
        EXPECT_NE(lines.find(library), std::string::npos) << library;
    EXPECT_FALSE(ToggleCredits(&app, window.window, CxPoint(700, 40)));
    // Closing finishes later than the call, so the finished panel is deleted once it can no longer
    // be found open, and before the window and context go away.
    ASSERT_TRUE(WaitUntil([&] { return PanelLink::FindOpen(&app, "copyr") == nullptr; }));
    PanelLink::DeleteFinished();
}

// The comment page records what was typed, "%" and all, only with "OK" and only when not empty.
TEST(BrowserHostingTest, AHistoryCommentIsRecordedAsTypedOnlyWithOkAndText) {
    const struct {
        const char* typed;
        const char* button;
        std::vector<std::string> recorded;
    } cases[] = {
        {"50% of 100%s", "OK", {"50% of 100%s"}},
        {"", "OK", {}},
        {"Kept back", "Cancel", {}},
    };
    for (const auto& c : cases) {
        // Each case has its own context and window, so a page or text left from one case cannot
        // reach the next. The animations are switched off before the page opens.
        Context app("app");
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        TestWindow window(800, 600, "comment");
        std::mutex mutex;
        std::vector<std::string> recorded;
        UIInspector* page = AskHistoryComment(&app, window.window, [&](const char* comment) {
            // The callback may run on another thread than the test, so both sides take the mutex.
            // The text is copied into a string, and the pointer is not kept.
            std::lock_guard guard(mutex);
            recorded.emplace_back(comment);
        });
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->Title(), "Store Composition In History With Comment");
        // The cast is not checked at run time: the child named "labl" has to be a
        // UITextControlWin32. A missing child stays null and is caught below.
        auto* field = static_cast<UITextControlWin32*>(page->Link().panelView->FindChild("labl"));
        ASSERT_NE(field, nullptr);
        // The page opens with the field's edit open on "Comment", all of it chosen: typing replaces it.
        ASSERT_TRUE(WaitUntil([&] {
            return field->IsEditOpen() && window.window->TextEditState() == UIWindow::kTextEditOpen;
        }));
        EXPECT_STREQ(field->TextString().Text(), "Comment");
        // This key removes the selected "Comment". The case that types nothing needs it, as it
        // would otherwise submit that default text instead of an empty field.
        ASSERT_TRUE(UIDriver::Key(window.window, 0xFF08));
        ASSERT_TRUE(UIDriver::TypeText(window.window, c.typed));
        EXPECT_STREQ(field->TextString().Text(), c.typed);
        UIView* button = page->Link().panelView->FindChild(c.button);
        ASSERT_NE(button, nullptr);
        const CxRect frame = button->Frame();
        ASSERT_TRUE(UIDriver::Click(window.window,
                                    CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)));
        // That nothing was recorded can be judged only once the page is gone, since until then a
        // comment might still arrive.
        ASSERT_TRUE(WaitUntil([&] { return Context::Find("userinput") == nullptr; })) << c.typed;
        std::lock_guard guard(mutex);
        EXPECT_EQ(recorded, c.recorded) << c.typed;
    }
}

// Chord and scale rows drag keyboards: a triad shows one octave at full key size whatever octave its notes
// are in, wide chords get narrower keys, and a record without its object drags nothing.
// A progression row drags the progression's card: its chord names and, once the chords have lengths,
// "Length: %d Quarter Notes" below them.
TEST(BrowserHostingTest, AProgressionRowDragsItsCardWithTheNamesAndTheLength) {
    StandardHarmonyLibraries harmony;
    TempFolder folder;
    ChordProgressionDB library(folder.Path().c_str());
    // The global is pointed at a library that lives on this test's stack, and the services are
    // saved as a copy before the real ones are installed. Both are put back at the end, or later
    // tests would follow a pointer to a destroyed library.
    ChordProgressionDB* previous = gChordProgressionDB;
    gChordProgressionDB = &library;
    const BrowserServices saved = BrowserServices::Get();
    InstallBrowserServices(nullptr);
    // Gives each chord the same length and returns a progression the caller must pass on or free:
    // one goes to the library, the other into a unique_ptr.
    auto progressionOf = [](std::initializer_list<const char*> names, int32 length) {
        auto* progression = new ChordProgression();
        for (const char* name : names) {
            Chord chord = Chord::ChordFromText(name);
            chord.length = length;
            progression->AddChord(chord);
        }
        return progression;
    };
    // Four chords of 1024 ticks make 4096, which at 256 ticks to a quarter note is the 16 in the
    // length text measured below.
    library.StoreProgression(progressionOf({"C", "Am", "F", "G"}, 1024), "Pop");
    ASSERT_EQ(library.CountRecords(), 1);
    Record2* record = library.RecordAt(0);
    ASSERT_NE(record, nullptr);
    CxPoint hot;
    std::unique_ptr<CxBufferWindow> shown(BrowserServices::Get().dragImage(&library, record, &hot));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(hot, CxPoint(3, 3));

    // Without lengths the card holds the names alone, 16 pixels wider and taller than they are.
    const std::unique_ptr<ChordProgression> unmeasured(progressionOf({"C", "Am", "F", "G"}, 0));
    const std::unique_ptr<CxBufferWindow> names = ProgressionDragImage(*unmeasured, nullptr);
    CxString text;
    unmeasured->FormatChordList(text);
    EXPECT_STREQ(text.Text(), "C - Am - F - G");
    CxFontEngine* fonts = CxFontEngine::Instance();
    int32 width = 0, height = 0;
    fonts->MeasureText("Length: 16 Quarter Notes", 24, fonts->DefaultFont(), &width, &height);
    // The length line adds exactly its own height. The width is only a lower bound, because the
    // names may be the wider of the two lines.
    EXPECT_EQ(shown->Bounds().Height(), names->Bounds().Height() + float(height));
    EXPECT_GE(shown->Bounds().Width(), float(width + 16));
    // Light yellow under the text, opaque.
    EXPECT_EQ(names->PixelAt(CxPoint(1, 1)), 0xFFFFFF80u);
    EXPECT_EQ(shown->PixelAt(CxPoint(shown->Bounds().Width() - 2, shown->Bounds().Height() - 2)),
              0xFFFFFF80u);

    BrowserServices::Get() = saved;
    gChordProgressionDB = previous;
}

TEST(BrowserHostingTest, ChordAndScaleDragsShowTheirKeysAndCarryTheirObjects) {
    // Builds a chord from bare note numbers, with no bass note to add a key to the picture. The
    // list must not be longer than the chord's note array.
    auto chordOf = [](std::vector<int16> notes) {
        Chord chord;
        chord.notecount = int32(notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
            chord.notes[i] = notes[i];
        chord.bass = Chord::kNoBass;
        return chord;
    };
    CxPoint hot;
    std::unique_ptr<CxBufferWindow> low(ChordDragImage(chordOf({0, 4, 7}), &hot));
    std::unique_ptr<CxBufferWindow> high(ChordDragImage(chordOf({60, 64, 67}), nullptr));
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(hot, CxPoint(4, 4));
    EXPECT_EQ(low->Bounds().Height(), 48);
    // Equal sizes are asserted first, so that the comparison below cannot read past the end of
    // either buffer. The second triad is the first one moved up by 60, five whole octaves.
    ASSERT_EQ(low->ByteSize(), high->ByteSize());
    EXPECT_EQ(std::memcmp(low->Pixels(), high->Pixels(), size_t(low->ByteSize())), 0) << "same picture";
    // Four octaves and more: narrower keys.
    const struct {
        int32 octaves;
        int32 width;
    } widths[] = {{1, 48}, {3, 48}, {4, 36}, {5, 24}, {6, 24}, {7, 20}, {9, 20}};
    for (const auto& w : widths)
        EXPECT_EQ(ChordImageKeyWidth(w.octaves), w.width) << w.octaves;
    std::unique_ptr<CxBufferWindow> wide(ChordDragImage(chordOf({0, 48}), nullptr));
    ASSERT_NE(wide, nullptr);
    // Notes 0 and 48 are 48 / 12 = 4 octaves apart, and the picture is as high as the key width
    // for four octaves, 36, not the 24 for five.
    EXPECT_EQ(wide->Bounds().Height(), 36);
    // A chord without notes has no picture, so callers must expect null.
    EXPECT_EQ(ChordDragImage(chordOf({}), nullptr), nullptr);

    Scale scale;
    std::unique_ptr<CxBufferWindow> octave(ScaleDragImage(scale, &hot));
    ASSERT_NE(octave, nullptr);
    EXPECT_EQ(octave->Bounds().Height(), 48);

    Chord object = chordOf({0, 4, 7});
    Record2 record{};
    CxMessage message(FourCC("none"));
    // Without an object the message is left as it was, and its unchanged code tells the caller
    // that there is nothing to drag.
    ChordDragMessage(&record, &message);
    EXPECT_EQ(message.what, FourCC("none")) << "no object, no drag";
    record.object = &object;
    ChordDragMessage(&record, &message);
    EXPECT_EQ(message.what, FourCC("DRch"));
    EXPECT_EQ(message.GetPointer("record"), &record);
    // Unlike a phrase, a chord is not copied: the message points at the record's own object, which
    // must therefore outlive the drag.
    EXPECT_EQ(message.GetPointer("chord"), &object);
    // The record still holds a chord. The scale message passes the pointer on without looking at
    // its type, and reusing the message shows that the old "chord" field is cleared.
    ScaleDragMessage(&record, &message);
    EXPECT_EQ(message.what, FourCC("DRsc"));
    EXPECT_EQ(message.GetPointer("scale"), &object);
    EXPECT_EQ(message.GetPointer("chord"), nullptr) << "emptied first";
}

} // namespace
