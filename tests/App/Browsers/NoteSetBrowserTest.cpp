// The scale and chord browsers in a headless window: kind buttons and their filters, "New Scale" that
// replaces an unnamed one, notes set by clicking the panel's keyboard, names cut on a character boundary,
// the preview without an instrument, the chord kinds from a stored filter and a chord of many keys.
#include "App/Browsers/NoteSetBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"
#include "support/BrowserDriving.h"
#include "support/BrowserHost.h"
#include "support/LooperState.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

CxPoint Centre(const UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

template <typename TLibrary, typename TBrowser> struct Fixture : BrowserHost {
    Fixture() : BrowserHost(900, 640, "notesets") {
        library = std::make_unique<TLibrary>(folder.Path().c_str());
    }
    ~Fixture() { delete browser; }
    void Make() {
        browser = new TBrowser(&app, name, library.get());
        Show(browser);
    }
    // The record selected as the browser's looper selects it: under the looper's lock, so that a regroup
    // of the shown records on its thread never runs beside it.
    void Select(Record2* record) {
        ASSERT_TRUE(looperstate::Under(browser->Looper(), [&] {
            browser->View()->SelectRecord(record, true);
            return true;
        }));
    }
    // The record panel of the selected record, opened as a right click asks for it.
    bool OpenPanel() {
        CxMessage open(BrowserPanel::kProperties);
        open.AddPoint("pos", CxPoint(260, 120));
        browser->PostMessage(&open, true, 0);
        return WaitUntil([this] { return Keyboard() != nullptr; }) && UIDriver::WaitIdle(window.window);
    }
    UIKeyboard* Keyboard() {
        if (browser->SelectionLayer() == nullptr || !window.window->LockViews())
            return nullptr;
        auto* keyboard = dynamic_cast<UIKeyboard*>(window.window->FindView("scalekb"));
        window.window->UnlockViews();
        return keyboard;
    }
    // Clicks the key where the keyboard shows it.
    bool ClickKey(int32 key) {
        UIKeyboard* keyboard = Keyboard();
        if (keyboard == nullptr)
            return false;
        const CxRect frame = keyboard->Frame();
        for (float y : {frame.bottom - 4, frame.top + 6})
            for (float x = frame.left; x < frame.right; x += 1)
                if (keyboard->KeyAt(CxPoint(x, y)) == key)
                    return UIDriver::Click(window.window, CxPoint(x, y));
        return false;
    }
    bool TypeInto(const char* field, const std::string& text) {
        UIView* view = window.window->FindView(field);
        return view != nullptr && UIDriver::Click(window.window, Centre(view)) &&
               UIDriver::TypeText(window.window, text) && UIDriver::Key(window.window, 0xFF0D);
    }

    TempFolder folder;
    std::unique_ptr<TLibrary> library;
    TBrowser* browser = nullptr;
    const char* name = "ScaleDB";
};

using ScaleFixture = Fixture<ScaleDB, ScaleBrowser>;
using ChordFixture = Fixture<ChordDB, ChordBrowser>;

std::vector<int32> Intervals(const Record2* record) {
    const auto* scale = static_cast<const Scale*>(record->object);
    return std::vector<int32>(scale->intervals, scale->intervals + scale->UsedIntervalCount());
}

int32 CountNamed(Database2& library, const char* name) {
    int32 count = 0;
    for (int32 i = 0; i < library.CountRecords(); ++i)
        count += std::strcmp(library.RecordAt(i)->name, name) == 0;
    return count;
}

// Whether the text ends inside a UTF-8 character.
bool EndsMidCharacter(const char* text) {
    const size_t length = std::strlen(text);
    size_t lead = length;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return false;
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return length - (lead - 1) != need;
}

} // namespace

TEST(ScaleBrowserTest, FirstStartShowsAllSevenKindsAndMajorOffLeavesTheOthers) {
    ScaleFixture f;
    const int16 dorian[] = {0, 2, 3, 5, 7, 9, 10};
    f.library->AddScale(new Scale("Dorian", 7, dorian), "Modes", false);
    f.Make();
    EXPECT_STREQ(f.browser->View()->row_pattern, "{name}");
    EXPECT_STREQ(f.browser->View()->sort_pattern, "{filename}/{group}/{position}");
    EXPECT_STREQ(f.browser->View()->filter_expression, "{scalekind}&127");
    ASSERT_EQ(f.browser->KindButtons().size(), 7u);
    for (UIControl* button : f.browser->KindButtons())
        EXPECT_EQ(button->Value(), 1) << button->Label();
    // The buttons stand in two rows.
    EXPECT_GT(f.browser->KindButtons()[3]->Frame().top, f.browser->KindButtons()[0]->Frame().top);

    ASSERT_TRUE(UIDriver::Click(f.window.window, Centre(f.browser->KindButtons()[0])));
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] { return f.browser->KindMask() == 126; }));
    EXPECT_STREQ(f.browser->View()->filter_expression, "{scalekind}&126");

    // A plain search keeps the kind term; an expression joins it.
    const struct {
        const char* typed;
        const char* filter;
        const char* search;
    } searches[] = {{"dorian", "({scalekind}&126)", "dorian"},
                    {"{notecount}==7", "({scalekind}&126)&&({notecount}==7)", ""}};
    for (const auto& each : searches) {
        f.browser->SearchField()->SetText(each.typed);
        CxMessage search(BrowserPanel::kSearch);
        search.AddPointer("element", f.browser->SearchField());
        f.browser->PostMessage(&search, true, 0);
        ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] {
            return std::string(f.browser->View()->filter_expression) == each.filter;
        })) << f.browser->View()->filter_expression;
        EXPECT_STREQ(f.browser->View()->search_text, each.search);
    }
}

TEST(ScaleBrowserTest, NewScaleTwiceLeavesOneAndItsKeysAndNameAreKept) {
    ScaleFixture f;
    f.Make();
    Record2* record = nullptr;
    for (int32 round = 0; round < 2; ++round) {
        Record2* before = record;
        CxMessage add(NoteSetBrowser::kAdd);
        f.browser->PostMessage(&add, true, 0);
        // The new record is selected and the panel opens again on it.
        // The view is read once the browser's thread has nothing left to do.
        ASSERT_TRUE(WaitUntil([&] {
            if (f.Keyboard() == nullptr || !f.browser->Looper()->IsIdle())
                return false;
            record = f.browser->View()->SelectedRecordAt(0);
            return record != nullptr && record != before;
        }));
        ASSERT_TRUE(UIDriver::WaitIdle(f.window.window));
        EXPECT_EQ(CountNamed(*f.library, "New Scale"), 1);
    }
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "New Scale");
    EXPECT_EQ(Intervals(record), (std::vector<int32>{0, 2, 4, 5, 7, 9, 11}));

    // The five black keys make twelve: stored in order; clicking all twelve off stores none.
    for (const int32 key : {1, 3, 6, 8, 10})
        ASSERT_TRUE(f.ClickKey(key)) << key;
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] { return Intervals(record).size() == 12; }));
    EXPECT_EQ(Intervals(record), (std::vector<int32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] { return record->is_dirty == 0; }))
        << "saved at once";
    for (int32 key = 0; key < 12; ++key)
        ASSERT_TRUE(f.ClickKey(key)) << key;
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] { return Intervals(record).empty(); }));
    for (const int32 key : {0, 4, 7})
        ASSERT_TRUE(f.ClickKey(key));
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] { return Intervals(record).size() == 3; }));

    // A long name of two-byte letters is cut whole: 255 bytes for the record, 127 for the scale.
    std::string name;
    for (int32 i = 0; i < 140; ++i)
        name += "\xC3\xA9";
    ASSERT_TRUE(f.TypeInto("sclname", name));
    // The record is renamed first and its scale after it: both are waited for.
    const auto* scale = static_cast<const Scale*>(record->object);
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] {
        return std::strncmp(record->name, "\xC3\xA9", 2) == 0 &&
               std::strncmp(scale->name, "\xC3\xA9", 2) == 0;
    }));
    EXPECT_EQ(std::strlen(record->name), 254u);
    EXPECT_EQ(std::strlen(scale->name), 126u);
    EXPECT_FALSE(EndsMidCharacter(record->name));
    EXPECT_FALSE(EndsMidCharacter(scale->name));
    ASSERT_TRUE(f.TypeInto("sclgroup", "Mine"));
    ASSERT_TRUE(looperstate::WaitUntil(
        f.browser->Looper(), [&] { return std::string(f.library->GroupOfRecord(record)) == "Mine"; }));

    // The library read again holds the scale with its notes, name and group.
    // The file keeps the scale's name.
    const std::string stored = name.substr(0, 126);
    delete f.browser;
    f.browser = nullptr;
    PanelLink::DeleteFinished();
    ScaleDB again(f.folder.Path().c_str());
    Record2* found = again.FindByName(stored.c_str(), "Mine");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Intervals(found), (std::vector<int32>{0, 4, 7}));
}

TEST(ScaleBrowserTest, APreviewWithoutAScalePreviewInstrumentSaysSoAndPlaysNothing) {
    ScaleFixture f;
    bool asked = false;
    BrowserServices::Get().notesPreviewSong = [&asked](const Scale* scale, const Chord*, bool* found) {
        asked = scale != nullptr;
        *found = false;
        return static_cast<Song*>(nullptr);
    };
    const int16 major[] = {0, 2, 4, 5, 7, 9, 11};
    Record2* record = f.library->AddScale(new Scale("Ionian", 7, major), nullptr, false);
    f.Make();
    f.Select(record);
    ASSERT_TRUE(f.OpenPanel());
    UIView* preview = f.window.window->FindView("prvscl");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(UIDriver::Click(f.window.window, Centre(preview)));
    ASSERT_TRUE(WaitUntil([&] { return !f.Alerts().empty(); }));
    EXPECT_EQ(f.Alerts()[0], "Scale Preview Instrument not found!\nCheck the Settings/Preview tab.");
    EXPECT_TRUE(asked);
    EXPECT_FALSE(f.browser->Preview().Playing());
    ASSERT_TRUE(WaitUntil([&] { return static_cast<UIControl*>(preview)->Value() == 0; }));
}

TEST(ChordBrowserTest, AStoredKindFilterTurnsOnItsButtonsAndManyKeysKeepTheLowest32) {
    ChordFixture f;
    f.name = "ChordDB";
    CxMessage prefs;
    prefs.AddString("chr_filter", "{chordkind}&12");
    f.app.EnsurePreferences()->AddMessage("ChordDB", prefs);
    // A seventh chord, so that the stored filter shows it.
    auto* seventh = new Chord();
    std::strcpy(seventh->name, "Seventh");
    seventh->notecount = 4;
    seventh->notes[0] = 0;
    seventh->notes[1] = 4;
    seventh->notes[2] = 7;
    seventh->notes[3] = 10;
    Record2* record = f.library->AddRecord(seventh, "Basic");
    f.Make();
    ASSERT_EQ(f.browser->KindButtons().size(), 6u);
    std::vector<std::string> on;
    for (UIControl* button : f.browser->KindButtons())
        if (button->Value() != 0)
            on.push_back(button->Label());
    EXPECT_EQ(on, (std::vector<std::string>{"7th", "9th"}));
    EXPECT_EQ(f.browser->KindMask(), 12);

    f.Select(record);
    ASSERT_TRUE(f.OpenPanel());
    // The aliases field names the chord's short form.
    ASSERT_TRUE(f.TypeInto("sclalias", "tri,T"));
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(),
                                       [&] { return std::string(seventh->shortname) == "tri,T"; }));
    EXPECT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] { return record->is_dirty == 0; }))
        << "saved at once";

    // Forty keys highlighted: the 32 lowest are kept (the chord then leaves the shown kinds).
    UIKeyboard* keyboard = f.Keyboard();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(f.window.window->LockViews());
    for (int32 key = 0; key < 40; ++key)
        keyboard->SetKey(key, true);
    f.window.window->UnlockViews();
    f.browser->PostWhat(NoteSetBrowser::kNotesEdited, true, 0);
    ASSERT_TRUE(
        looperstate::WaitUntil(f.browser->Looper(), [&] { return seventh->notecount == Chord::kMaxNotes; }));
    EXPECT_EQ(seventh->notes[0], 0);
    EXPECT_EQ(seventh->notes[31], 31);
}
