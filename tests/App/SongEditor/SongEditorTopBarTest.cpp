// The control row above the song editor: the editing-mode pop-up switching modes (the phrase choices
// only in the phrase modes), the choices stored as the main window's preferences, the group track, the
// file, structure and help requests, and the browser menu.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/ViewMutex.h"
#include "SongEditorFixture.h"
#include "support/LooperState.h"
#include "support/MenuDriving.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the top bar asks the main window for: asked on the window's looper, read by the test.
class Requests {
public:
    void Add(uint32 code) {
        std::lock_guard guard(mMutex);
        mCodes.push_back(code);
    }
    void Clear() {
        std::lock_guard guard(mMutex);
        mCodes.clear();
    }
    std::vector<uint32> Codes() const {
        std::lock_guard guard(mMutex);
        return mCodes;
    }

private:
    mutable std::mutex mMutex;
    std::vector<uint32> mCodes;
};

class SongEditorTopBarTest : public SongEditorFixture {
protected:
    static constexpr float kBarTop = 440;
    // The preferences the bar's presses store.
    static constexpr const char* kWorkerChoices[] = {"db_display",     "snap",        "grid",
                                                     "transpose_mode", "resize_mode", "enablepreview",
                                                     "phrasepreview",  "notepreview"};

    void SetUp() override {
        SongEditorFixture::SetUp();
        SongEditorSettings::Get().preferenceSlot = [this](const char* key) -> int32* {
            // The bar's choices are changed on the mouse worker while this test and the window's
            // threads read them: each of them under the view lock.
            if (std::this_thread::get_id() != testThread &&
                std::any_of(std::begin(kWorkerChoices), std::end(kWorkerChoices),
                            [key](const char* choice) { return std::strcmp(key, choice) == 0; }) &&
                !CallerHoldsViews())
                unguardedChoices.fetch_add(1);
            auto found = preferences.find(key);
            return found != preferences.end() ? &found->second : nullptr;
        };
        bar = context.BuildTopBar();
        ASSERT_TRUE(window->window->LockViews());
        bar->MoveTo(CxPoint(0, kBarTop), false);
        bar->CalcSizes();
        bar->Layout(kWidth, kHeight - kBarTop);
        bar->ResizeTo(kWidth, kHeight - kBarTop, false);
        window->window->UnlockViews();
        window->Add(bar);
    }
    void TearDown() override {
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        SongEditorSettings::Get().preferenceSlot = nullptr;
        SongEditorFixture::TearDown();
    }
    // The context's hooks are called from the window's looper (the bar's requests come as its messages):
    // they are set under its lock, never beside a delivery.
    void SetHooks(std::function<int32(int32)> count, std::function<void(uint32)> request) {
        ASSERT_TRUE(looperstate::Under(window->window, [&] {
            if (count)
                context.browserRecordCount = std::move(count);
            context.topBarRequest = [request = std::move(request)](uint32 code, uint32) {
                if (request)
                    request(code);
            };
            return true;
        }));
    }
    void Press(const UIView* view, uint32 modifiers = 0) {
        ASSERT_TRUE(window->window->LockViews());
        const CxRect frame = view->Frame();
        window->window->UnlockViews();
        const int32 x = int32((frame.left + frame.right) / 2), y = int32((frame.top + frame.bottom) / 2);
        window->native->InjectClicks(x, y, 1, 1, modifiers);
        ASSERT_TRUE(window->Settle());
    }
    // A preference as the program's threads store it: under the view lock.
    int32 Stored(const char* key) {
        const UIViewLock views(window->window);
        return preferences.at(key);
    }
    // Whether the calling thread holds the window's view lock: held by someone (a thread of its own
    // finds it taken), and taken again at once by the caller, as only its holder can while it is held.
    bool CallerHoldsViews() {
        bool free = false;
        std::thread probe([&] {
            ViewMutex& lock = window->window->ViewLock();
            free = lock.try_lock();
            if (free)
                lock.unlock();
        });
        probe.join();
        if (free || !window->window->TryLockViews())
            return false;
        window->window->UnlockViews();
        return true;
    }
    void ChooseMode(const char* item) {
        // A mode that adds or removes fields lays the bar out again on the window's thread: a press
        // read from the frame before that can miss the button, so it is pressed again.
        bool open = false;
        for (int32 attempt = 0; attempt < 5 && !open; ++attempt) {
            Press(context.editingModeButton);
            open = WaitUntil([&] { return context.editingModePopup != nullptr; }, 4);
        }
        ASSERT_TRUE(open);
        UIView* choice = context.editingModePopup->view->FindChild(item);
        ASSERT_NE(choice, nullptr) << item;
        Press(choice);
        ASSERT_TRUE(WaitUntil([&] { return context.editingModePopup == nullptr; }));
    }

    std::unique_ptr<UIView> larger;
    std::map<std::string, int32> preferences{
        {"snap", 256},        {"grid", 256},        {"transpose_mode", 0},
        {"resize_mode", 3},   {"enablepreview", 1}, {"phrasepreview", 255},
        {"notepreview", 255}, {"pe_algo", 5},       {"db_display", 3}};
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<int32> unguardedChoices{0};
    UIView* bar = nullptr;
};

TEST_F(SongEditorTopBarTest, TheModePopUpSwitchesModesAndThePhraseChoicesFollowThem) {
    // A stored transpose mode of 0 is no choice: the first entry stands for it.
    EXPECT_EQ(preferences["transpose_mode"], 1);
    EXPECT_EQ(editor->phraseTransposeMode, 1);
    EXPECT_EQ(editor->phraseResizeMode, 3);
    // Phrase editing hides the note mapping; the stored one (5) is the marked entry.
    EXPECT_TRUE(context.noteMappingBox->IsHidden());
    EXPECT_TRUE(context.noteMappingField->Menu()->ItemAt(3)->IsMarked());

    // The button shows the mode's picture.
    // The button keeps the picture it last drew: read under the view lock its drawing holds.
    const auto shownPicture = [&] {
        const UIViewLock views(window->window);
        return context.editingModeButton->OffImage();
    };
    const CxBufferWindow* phrasePicture = shownPicture();
    EXPECT_NE(phrasePicture, nullptr);
    EXPECT_EQ(context.editingModeButton->FaceStyle(), UIControl::kFaceImageButton);
    ChooseMode("Note Editing");
    EXPECT_EQ(editor->EditMode(), 1);
    EXPECT_STREQ(context.editingModeButton->Label(), "NOT");
    const CxBufferWindow* notePicture = shownPicture();
    EXPECT_NE(notePicture, nullptr);
    EXPECT_NE(notePicture, phrasePicture);
    EXPECT_TRUE(context.transposeBox->IsHidden());
    EXPECT_TRUE(context.resizeBox->IsHidden());
    EXPECT_FALSE(context.noteMappingBox->IsHidden());

    ChooseMode("Phrase Envelope Editing");
    EXPECT_EQ(editor->EditMode(), 3);
    EXPECT_STREQ(context.editingModeButton->Label(), "ENV");
    EXPECT_NE(shownPicture(), nullptr);
    EXPECT_NE(shownPicture(), notePicture);
    EXPECT_NE(shownPicture(), phrasePicture);
    EXPECT_FALSE(context.transposeBox->IsHidden());
    EXPECT_TRUE(context.noteMappingBox->IsHidden());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Note editing finished"), 1);

    // The idea tool adds its workflow choice; a stored workflow without an entry falls back to the first.
    song.workflow = 7;
    // This window's editor lies under the bar: its tracks' idea panels, placed by the paint, would take
    // the bar's presses. Excluded tracks have none.
    for (int32 i = 0; i < song.CountTracks(); ++i)
        song.TrackAt(i)->idea.generationEnabled = 0;
    ChooseMode("Idea Tool");
    ASSERT_NE(bar->FindChild("hidea"), nullptr);
    EXPECT_EQ(song.workflow, 0);
    ASSERT_NE(context.workflowField, nullptr);
    EXPECT_STREQ(context.workflowField->Label(), "Generate Master Track And Independent Tracks");
    ChooseMode("Phrase Envelope Editing");
    EXPECT_EQ(bar->FindChild("hidea"), nullptr);

    // The mode already active changes nothing.
    const size_t recorded = steps.size();
    ChooseMode("Phrase Envelope Editing");
    EXPECT_EQ(steps.size(), recorded);
}

TEST_F(SongEditorTopBarTest, EnvelopeEditingClosesTheGroupTrackAndTheIdeaToolHidesTheEditingChoices) {
    Press(context.groupTrackButton);
    ASSERT_EQ(song.groupTrackState, 1);
    ChooseMode("Phrase Envelope Editing");
    EXPECT_EQ(song.groupTrackState, 0);
    EXPECT_EQ(context.groupTrackButton->Value(), 0);
    EXPECT_FALSE(context.groupTrackButton->IsEnabled());
    // Greyed, the switch opens nothing.
    Press(context.groupTrackButton);
    EXPECT_EQ(song.groupTrackState, 0);
    ChooseMode("Phrase Editing");
    EXPECT_TRUE(context.groupTrackButton->IsEnabled());
    for (const UIView* box : {context.snapBox, context.gridBox, context.previewBox})
        EXPECT_FALSE(box->IsHidden());

    // This window's editor lies under the bar: excluded tracks have no idea panels to take the presses.
    for (int32 i = 0; i < song.CountTracks(); ++i)
        song.TrackAt(i)->idea.generationEnabled = 0;
    ChooseMode("Idea Tool");
    for (const UIView* box : {context.snapBox, context.gridBox, context.previewBox})
        EXPECT_TRUE(box->IsHidden());
    ChooseMode("Note Editing");
    for (const UIView* box : {context.snapBox, context.gridBox, context.previewBox})
        EXPECT_FALSE(box->IsHidden());
}

// The phrase envelope mode puts the composition on its global envelope (its phrases then answer no
// clicks), and every track without an envelope of its own takes a copy of it; the other modes take the
// composition off it. A composition given to the editor in that mode is put on it too.
TEST_F(SongEditorTopBarTest, ThePhraseEnvelopeModePutsTheCompositionOnItsGlobalEnvelope) {
    Edit([&] {
        song.globalEnvelope.SetValueAt(0, 512, 33.0f);
        song.TrackAt(1)->SetOwnEnvelope(true);
    });
    struct Step {
        const char* mode;
        int32 envelopeMode;
    };
    const Step steps[] = {{"Note Editing", 0}, {"Phrase Envelope Editing", 1}, {"Phrase Editing", 0}};
    for (const Step& step : steps) {
        ChooseMode(step.mode);
        EXPECT_EQ(song.globalEnvelopeMode, step.envelopeMode) << step.mode;
    }
    ChooseMode("Phrase Envelope Editing");
    Edit([&] {
        EXPECT_EQ(song.TrackAt(0)->phraseEnvelope.GetValueAt(0, 512), 33.0f);
        EXPECT_NE(song.TrackAt(1)->phraseEnvelope.GetValueAt(0, 512), 33.0f);
    });

    Song other;
    other.CreateTrack(nullptr, 0);
    other.globalEnvelope.SetValueAt(0, 512, 44.0f);
    {
        UIViewLock views(window->window);
        editor->SetSong(&other);
        EXPECT_EQ(other.globalEnvelopeMode, 1);
        EXPECT_EQ(other.TrackAt(0)->phraseEnvelope.GetValueAt(0, 512), 44.0f);
        editor->SetSong(&song);
    }
}

// A note mapping choice becomes the mapping of new notes and empties the note inspector, also with no
// note selected, recording "Notes changed" all the same.
TEST_F(SongEditorTopBarTest, ANoteMappingChoiceIsStoredAndEmptiesTheNoteInspector) {
    int32 cleared = 0;
    context.clearNoteInspector = [&] { ++cleared; };
    UIMenu* menu = context.noteMappingField->Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->CountItems(), 6);
    EXPECT_STREQ(menu->ItemAt(5)->Label(), "Absolute Note (C-1 To G9)");
    ASSERT_TRUE(window->window->LockViews());
    context.noteMappingField->selectionFunctionObject(context.noteMappingField, menu->ItemAt(5));
    window->window->UnlockViews();
    EXPECT_EQ(preferences["pe_algo"], 6);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Notes changed"), 1);
}

TEST_F(SongEditorTopBarTest, TheWorkflowMenuOffersInstrumentTracksAndMarksTheMelodyTrack) {
    song.TrackAt(1)->SetKind(Track::kDrumTrack);
    Track* audio = song.CreateTrack(nullptr, 0);
    audio->SetKind(Track::kAudioTrack);
    // The preview track is an instrument track too, and is never offered.
    song.CreateTrack(nullptr, 0)->SetId(Track::kPreviewTrackId);
    song.workflow = 2;
    song.melodyTrackId = song.TrackAt(2)->GetId();
    std::unique_ptr<UIMenu> menu(context.WorkflowMenu(&song));
    ASSERT_EQ(menu->CountItems(), 3);
    for (int32 workflow : {1, 2}) {
        SCOPED_TRACE(workflow);
        UIMenu* tracks = menu->ItemAt(workflow)->Submenu();
        ASSERT_NE(tracks, nullptr);
        // The heading, then the first and third tracks: neither the drums nor the audio track.
        ASSERT_EQ(tracks->CountItems(), 3);
        EXPECT_STREQ(tracks->ItemAt(0)->Label(), "Melody Track:");
        EXPECT_FALSE(tracks->ItemAt(0)->IsEnabled());
        EXPECT_STREQ(tracks->ItemAt(1)->Label(), song.TrackAt(0)->GetDisplayName().Text());
        EXPECT_STREQ(tracks->ItemAt(2)->Label(), song.TrackAt(2)->GetDisplayName().Text());
        EXPECT_FALSE(tracks->ItemAt(1)->IsMarked());
        EXPECT_EQ(tracks->ItemAt(2)->IsMarked(), workflow == 2);
    }
    // Choosing the first track for the existing melody workflow sets both.
    UIMenuItem* first = menu->ItemAt(1)->Submenu()->ItemAt(1);
    first->GetCallback()(first);
    EXPECT_EQ(song.workflow, 1);
    EXPECT_EQ(song.melodyTrackId, song.TrackAt(0)->GetId());

    // With only the drums, the audio and the preview track left, the menus say no track qualifies. The
    // choice has the song editor rebuild its rows on its looper: the kinds change under what it holds.
    {
        UIViewLock views(window->window);
        CxAutoLock held(song.GetLock());
        song.TrackAt(0)->SetKind(Track::kDrumTrack);
        song.TrackAt(2)->SetKind(Track::kAudioTrack);
    }
    menu.reset(context.WorkflowMenu(&song));
    for (int32 workflow : {1, 2}) {
        UIMenu* tracks = menu->ItemAt(workflow)->Submenu();
        ASSERT_EQ(tracks->CountItems(), 2) << workflow;
        EXPECT_STREQ(tracks->ItemAt(1)->Label(), "<No Suitable Tracks Found>");
        EXPECT_FALSE(tracks->ItemAt(1)->IsEnabled());
    }
}

// Choosing a melody track for the harmonizing workflow in the idea tool gives that track its
// harmonization options at once, as one step; the field names the workflow with its track, and only the
// choice in force is marked.
TEST_F(SongEditorTopBarTest, ChoosingAWorkflowGivesTheMelodyTrackItsPanelAtOnce) {
    {
        UIViewLock views(window->window);
        CxAutoLock held(song.GetLock());
        for (int32 i = 0; i < song.CountTracks(); ++i) {
            song.TrackAt(i)->idea.generationEnabled = i == 0 ? 1 : 0;
            song.TrackAt(i)->SetName(i == 0 ? "Lead" : i == 1 ? "Keys" : "Pad");
        }
        song.workflow = 0;
    }
    ChooseMode("Idea Tool");
    ASSERT_NE(context.workflowField, nullptr);
    auto harmonized = [&] {
        Paint();
        UIViewLock views(window->window);
        const SongEditorRow& row = TrackRow(0);
        return row.ideaPanel != nullptr && (std::strcmp(row.ideaPanel->Name(), "harmonization") == 0 ||
                                            row.ideaPanel->FindChild("harmonization") != nullptr);
    };
    ASSERT_FALSE(harmonized());
    {
        // The idea tool's fields take their places as the bar is laid out again.
        UIViewLock views(window->window);
        bar->CalcSizes();
        bar->Layout(kWidth, kHeight - kBarTop);
    }
    UIMenu* menu = context.workflowField->Menu();
    ASSERT_TRUE(menu != nullptr && menu->CountItems() == 3);
    const auto choose = [&](int32 workflow, int32 row) {
        CxRect field;
        {
            UIViewLock views(window->window);
            field = context.workflowField->Frame();
        }
        // The menu holds the press until a choice ends it: nothing settles meanwhile.
        window->native->InjectClicks(int32((field.left + field.right) / 2),
                                     int32((field.top + field.bottom) / 2), 1, 1, 0);
        NativeWindowHeadless* menuWindow = menu_driving::WaitForMenuWindow(0);
        ASSERT_NE(menuWindow, nullptr);
        menu_driving::Click(menuWindow, menu_driving::RowCentre(*menu, workflow));
        NativeWindowHeadless* tracks = menu_driving::WaitForMenuWindow(1);
        ASSERT_NE(tracks, nullptr);
        menu_driving::Click(tracks, menu_driving::RowCentre(*menu->ItemAt(workflow)->Submenu(), row));
    };
    const auto marks = [&] {
        UIViewLock views(window->window);
        std::vector<std::string> marked;
        for (int32 i = 0; i < menu->CountItems(); ++i) {
            if (menu->ItemAt(i)->IsMarked())
                marked.emplace_back(menu->ItemAt(i)->Label());
            if (UIMenu* tracks = menu->ItemAt(i)->Submenu())
                for (int32 k = 0; k < tracks->CountItems(); ++k)
                    if (tracks->ItemAt(k)->IsMarked())
                        marked.push_back(std::to_string(i) + ":" + tracks->ItemAt(k)->Label());
        }
        return marked;
    };
    const auto label = [&] {
        UIViewLock views(window->window);
        return std::string(context.workflowField->Label());
    };
    const std::string first = "Lead", second = "Keys";
    const size_t before = StepCount();
    choose(1, 1);
    // The choice writes the composition under its lock on the mouse worker.
    ASSERT_TRUE(WaitUntil([&] {
        CxAutoLock held(song.GetLock());
        return song.workflow == 1 && song.melodyTrackId == song.TrackAt(0)->GetId();
    }));
    EXPECT_TRUE(WaitUntil([&] { return harmonized(); }));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(StepCount(), before + 1);
    EXPECT_EQ(label(),
              "Use Existing Melody Track '" + first + "' Then Harmonize Melody Then Render Other Tracks");
    EXPECT_EQ(marks(), std::vector<std::string>{"1:" + first});

    // Another workflow with another track moves the one mark there.
    choose(2, 2);
    ASSERT_TRUE(WaitUntil([&] {
        CxAutoLock held(song.GetLock());
        return song.workflow == 2 && song.melodyTrackId == song.TrackAt(1)->GetId();
    }));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(label(),
              "Generate Melody Track '" + second + "' Then Harmonize Melody Then Render Other Tracks");
    EXPECT_EQ(marks(), std::vector<std::string>{"2:" + second});
    menu_driving::CloseMenus();
    ChooseMode("Phrase Editing");
}

TEST_F(SongEditorTopBarTest, ChoicesAreStoredAsTheMainWindowsPreferences) {
    struct Case {
        UIMenuSelector2* selector;
        const char* key;
        int32 before;
    };
    for (const Case& c :
         {Case{context.snapSelector, "snap", 256}, Case{context.resizeSelector, "resize_mode", 3}}) {
        ASSERT_EQ(c.selector->Value(), c.before) << c.key;
        const CxRect frame = c.selector->Frame();
        window->native->InjectMotion(int32(frame.left + 10), int32(frame.top + frame.Height() / 2), 0);
        Wheel(frame.left + 10, frame.top + frame.Height() / 2, 1, 0);
        EXPECT_NE(c.selector->Value(), c.before) << c.key;
        EXPECT_EQ(Stored(c.key), c.selector->Value()) << c.key;
    }
    EXPECT_EQ(PianoRollSettings::Get().songEditorSnap, Stored("snap"));
    EXPECT_EQ(editor->phraseResizeMode, Stored("resize_mode"));

    // Chosen from their menus the choices are made on the mouse worker, while the window thread draws
    // the grid and the editor they change.
    // The menu is read once it is open: opening builds it anew.
    auto pick = [&](auto* control, int32 row, const char* key, int32 value) {
        CxRect field;
        {
            UIViewLock views(window->window);
            field = control->Frame();
        }
        window->native->InjectClicks(int32(field.left + 10), int32((field.top + field.bottom) / 2), 1, 1, 0);
        NativeWindowHeadless* menuWindow = menu_driving::WaitForMenuWindow(0);
        ASSERT_NE(menuWindow, nullptr) << key;
        menu_driving::Click(menuWindow, menu_driving::RowCentre(*control->Menu(), row));
        EXPECT_TRUE(WaitUntil([&] { return Stored(key) == value; })) << key;
        ASSERT_TRUE(window->Settle());
    };
    pick(context.gridSelector, 3, "grid", 64);
    pick(context.transposeSelector, 2, "transpose_mode", 3);
    EXPECT_EQ(Stored("grid"), PianoRollSettings::Get().songEditorGrid);
    // The preview menu's switch and a phrase preview flag (its rows after the switch's separator).
    pick(context.previewField, 0, "enablepreview", 0);
    pick(context.previewField, 2, "phrasepreview", 254);
    {
        UIViewLock views(window->window);
        EXPECT_STREQ(context.previewField->Label(), "Off");
    }
    EXPECT_EQ(unguardedChoices.load(), 0) << "a choice was read or changed outside the lock";

    // The group track opens and closes with its switch.
    ASSERT_FALSE(song.IsGroupTrackOpen());
    Press(context.groupTrackButton);
    EXPECT_TRUE(song.IsGroupTrackOpen());
    EXPECT_NE(editor->FindRow(kGroupTrackRow), nullptr);
    Press(context.groupTrackButton);
    EXPECT_FALSE(song.IsGroupTrackOpen());

    // "Off" stores 1, which a bar built later shows as "1/1024", the first entry of that value.
    {
        const UIViewLock views(window->window);
        preferences["snap"] = 1;
    }
    std::unique_ptr<UIView> later(context.BuildTopBar());
    const UIMenuSelector2::Entry* shown =
        context.snapSelector->EntryAt(context.snapSelector->SelectedIndex());
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->name, "1/1024");
}

// Each button asks the main window once its press is over; a Ctrl-click of the file button is left to
// the composition's drag out.
TEST_F(SongEditorTopBarTest, TheFileStructureAndHelpButtonsAskTheMainWindow) {
    // Ctrl on the file button drags the composition out as a MIDI file.
    ScratchWorkingFolder scratch;
    Requests requests;
    SetHooks(nullptr, [&](uint32 code) { requests.Add(code); });
    struct Case {
        UIControl* button;
        uint32 modifiers;
        std::vector<uint32> expected;
    };
    for (const Case& c :
         {Case{context.fileButton, kModifierControl, {}}, Case{context.fileButton, 0, {FourCC("fil!")}},
          Case{context.structureButton, 0, {FourCC("Strc")}},
          Case{context.editingHelpButton, 0, {FourCC("Keys")}},
          Case{context.shortcutsHelpButton, 0, {FourCC("Keyb")}}}) {
        requests.Clear();
        ASSERT_LE(c.button->Frame().right, kWidth) << c.button->Name();
        Press(c.button, c.modifiers);
        if (!c.expected.empty()) {
            ASSERT_TRUE(WaitUntil([&] { return !requests.Codes().empty(); })) << c.button->Name();
        }
        ASSERT_TRUE(window->Settle());
        EXPECT_EQ(requests.Codes(), c.expected) << c.button->Name() << " modifiers " << c.modifiers;
    }
}

// The composition dragged from the file button onto the master track brings the chords of its own
// sections: with Ctrl they go into the sections from the one under the drop on, which keep their lengths.
// They are the sections' chords, not what the file's notes suggest: with every track muted the file holds
// no notes at all.
TEST_F(SongEditorTopBarTest, TheCompositionDraggedOntoTheMasterTrackGivesItsSectionsChords) {
    ScratchWorkingFolder scratch;
    Edit([&] {
        for (int32 i = 0; i < song.CountTracks(); ++i)
            song.TrackAt(i)->SetMuted(true);
    });
    const SongEditorRow& master = Row(kMasterTrackRow);
    const CxRect row = editor->RowWindowRect(master);
    // Early in the third section: the drop tick, snapped, stays in it.
    const CxPoint to(XOfTick(master, 2200), (row.top + row.bottom) / 2);
    const CxPoint from = MiddleOf(context.fileButton);
    // The press starts the window's drag, which polls the pointer: each move waits for a poll after it.
    NativeWindowHeadless* native = window->native;
    NativeWindowHeadless::SetVirtualModifierKeys(kModifierControl);
    native->InjectMotion(int32(from.x), int32(from.y), kModifierControl);
    native->InjectButton(int32(from.x), int32(from.y), 1, true, kModifierControl);
    bool dragged = WaitUntil([&] { return window->window->IsDragging(); });
    for (int32 step = 1; dragged && step <= 4; ++step) {
        const int32 polls = native->PointerPolls();
        native->InjectMotion(int32(from.x + (to.x - from.x) * float(step) / 4),
                             int32(from.y + (to.y - from.y) * float(step) / 4), kModifierControl);
        dragged =
            WaitUntil([&] { return native->PendingEvents() == 0 && native->PointerPolls() > polls + 1; });
    }
    native->InjectButton(int32(to.x), int32(to.y), 1, false, kModifierControl);
    dragged = WaitUntil([&] { return !window->window->IsDragging(); }) && dragged && window->Settle();
    NativeWindowHeadless::SetVirtualModifierKeys(0);
    ASSERT_TRUE(dragged);
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(steps.back(), "Chords were dropped on the master track");
    std::vector<std::string> names;
    std::vector<int32> starts;
    Held([&] {
        for (SongFragment* section = song.FragmentAt(0, -1); section != nullptr;
             section = song.NextFragment(section, 1)) {
            Chord chord = section->chord;
            const char* name = chord.DisplayName(false, 0, section->GetScale());
            names.emplace_back(name != nullptr ? name : "");
            starts.push_back(section->position);
        }
    });
    EXPECT_EQ(names, (std::vector<std::string>{"C", "F", "C", "F", "G", "C"}));
    EXPECT_EQ(starts, (std::vector<int32>{0, 1024, 2048, 3072, 4096, 5120}));
}

TEST_F(SongEditorTopBarTest, TheBrowserMenuCountsRecordsOpensBrowsersAndShowsTheirButtons) {
    // The browser buttons of the main window's top bar; only the phrase and rhythm browsers are built.
    UIView* buttons = context.BuildBrowserBar();
    buttons->ResizeTo(600, 40, false);
    window->Add(buttons);
    UIControl* phrases = context.browserButtons[0];
    UIControl* rhythms = context.browserButtons[1];
    ASSERT_TRUE(phrases != nullptr && rhythms != nullptr);
    EXPECT_FALSE(phrases->IsHidden());
    EXPECT_TRUE(context.browserButtons[2]->IsHidden());
    // Building the bar hid the buttons of the browsers not built and asked the window to fit: that
    // request is delivered before the test counts its own.
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    Requests requests;
    const auto counts = [](int32 index) { return index == 0 ? 12 : index == 1 ? 0 : -1; };
    SetHooks(counts, [&](uint32 code) { requests.Add(code); });

    Press(context.browsersMenuButton);
    ASSERT_TRUE(WaitUntil([&] { return context.browserMenuPopup != nullptr; }));
    UIView* menu = context.browserMenuPopup->view;
    EXPECT_EQ(context.browsersMenuButton->Value(), 0);
    struct Row {
        const char* name;
        const char* label;
        bool enabled;
    };
    for (const Row& row :
         {Row{"Phrases", "12 Phrases", true}, Row{"Rhythm Patterns", "0 Rhythm Patterns", true},
          Row{"Scales", "0 Scales", false}, Row{"Track Templates", "0 Track Templates", false}}) {
        auto* open = dynamic_cast<UIControl*>(menu->FindChild(row.name));
        ASSERT_NE(open, nullptr) << row.name;
        EXPECT_STREQ(open->Label(), row.label);
        EXPECT_EQ(open->IsEnabled(), row.enabled) << row.name;
    }

    // Unticking the phrase row's icon hides its button at once and leaves the menu open; ticking it
    // again brings the button back.
    auto* icon = dynamic_cast<UIControl*>(menu->FindChild("icon Phrases"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Value(), 1);
    // The toggle's face says which: the light picture of a ticked box, then of an empty one.
    auto lightPixels = [&] {
        EXPECT_TRUE(window->Settle());
        EXPECT_TRUE(window->window->UpdateNow());
        CxRect frame;
        {
            UIViewLock views(window->window);
            frame = icon->Frame();
        }
        int32 light = 0;
        for (int32 y = int32(frame.top); y < int32(frame.bottom); ++y)
            for (int32 x = int32(frame.left); x < int32(frame.right); ++x) {
                const uint32 pixel = window->native->PresentedPixel(x, y);
                light += ColorRed(pixel) > 0xC0 && ColorGreen(pixel) > 0xC0 && ColorBlue(pixel) > 0xC0;
            }
        return light;
    };
    const int32 ticked = lightPixels();
    Press(icon);
    ASSERT_TRUE(WaitUntil([&] { return Stored("db_display") == 2; }));
    const int32 empty = lightPixels();
    EXPECT_GT(empty, 40);
    EXPECT_GT(ticked, empty + 20);
    EXPECT_TRUE(phrases->IsHidden());
    EXPECT_FALSE(rhythms->IsHidden());
    EXPECT_NE(context.browserMenuPopup, nullptr);
    Press(icon);
    ASSERT_TRUE(WaitUntil([&] { return Stored("db_display") == 3; }));
    EXPECT_FALSE(phrases->IsHidden());
    // Each change of the bar's buttons asks the window to measure its smallest size again.
    WaitUntil([&] { return requests.Codes().size() >= 2; });
    ASSERT_EQ(requests.Codes(), (std::vector<uint32>(2, SongEditorContext::kFitWindowRequest)));
    requests.Clear();

    // A greyed row opens nothing; an open button asks for its browser and closes the menu.
    Press(menu->FindChild("Scales"));
    ASSERT_TRUE(window->Settle());
    EXPECT_TRUE(requests.Codes().empty());
    Press(menu->FindChild("Phrases"));
    ASSERT_TRUE(WaitUntil([&] { return !requests.Codes().empty(); }));
    EXPECT_EQ(requests.Codes(), std::vector<uint32>{FourCC("db!P")});
    EXPECT_EQ(context.browserMenuPopup, nullptr);
    EXPECT_EQ(unguardedChoices.load(), 0) << "a choice was read or changed outside the lock";
}

// The items of both pop-ups light up while the pointer rests on them, so a musician sees which one a
// click takes.
TEST_F(SongEditorTopBarTest, ThePopUpsItemsLightUpUnderThePointer) {
    SetHooks([](int32) { return 3; }, nullptr);
    struct Case {
        UIControl* button;
        UILayer** popup;
        const char* item;
    };
    for (const Case& c : {Case{context.editingModeButton, &context.editingModePopup, "Note Editing"},
                          Case{context.browsersMenuButton, &context.browserMenuPopup, "Phrases"}}) {
        Press(c.button);
        ASSERT_TRUE(WaitUntil([&] { return *c.popup != nullptr; })) << c.item;
        auto* item = dynamic_cast<UIControl*>((*c.popup)->view->FindChild(c.item));
        ASSERT_NE(item, nullptr) << c.item;
        CxRect frame;
        {
            UIViewLock views(window->window);
            frame = item->Frame();
        }
        // Beside the centred label, inside the face.
        const int32 x = int32(frame.left) + 6, y = int32((frame.top + frame.bottom) / 2);
        auto shown = [&] {
            EXPECT_TRUE(window->Settle());
            EXPECT_TRUE(window->window->UpdateNow());
            return window->native->PresentedPixel(x, y);
        };
        window->native->InjectMotion(int32(frame.right) + 200, y, 0);
        const uint32 resting = shown();
        // The hover mark is set as the window thread hands the move on: read under the view lock.
        const auto hovered = [&] {
            UIViewLock views(window->window);
            return item->IsHovered();
        };
        window->native->InjectMotion(x, y, 0);
        ASSERT_TRUE(WaitUntil(hovered)) << c.item;
        EXPECT_NE(shown(), resting) << c.item;
        window->native->InjectMotion(int32(frame.right) + 200, y, 0);
        ASSERT_TRUE(WaitUntil([&] { return !hovered(); })) << c.item;
        EXPECT_EQ(shown(), resting) << c.item;
        window->window->CloseTopLayer(true);
        ASSERT_TRUE(WaitUntil([&] { return *c.popup == nullptr; })) << c.item;
    }
}

TEST_F(SongEditorTopBarTest, APositiveFontSizeDeltaGrowsTheButtonsTwicePerStep) {
    struct Case {
        int32 delta;
        float side;
    };
    for (const Case c : {Case{0, 32}, Case{-3, 32}, Case{4, 40}}) {
        SongEditorSettings::Get().fontSizeDelta = c.delta;
        // A bar of its own: the one in the window keeps the sizes it was built with.
        larger.reset(context.BuildTopBar());
        larger->CalcSizes();
        // The browser buttons' bar joins the transport's row in the window; built alone here.
        const std::unique_ptr<UIView> browsers(context.BuildBrowserBar());
        browsers->CalcSizes();
        std::vector<UIControl*> buttons = {context.fileButton, context.structureButton,
                                           context.groupTrackButton, context.editingModeButton,
                                           context.browsersMenuButton};
        buttons.insert(buttons.end(), std::begin(context.browserButtons), std::end(context.browserButtons));
        for (UIControl* button : buttons) {
            float width = 0, height = 0;
            button->GetPreferredSize(&width, &height);
            EXPECT_EQ(height, c.side) << c.delta << " " << button->Label();
            // Square faces with a picture; the browsers menu's arrow is a narrow one.
            if (button != context.browsersMenuButton) {
                EXPECT_EQ(width, c.side) << c.delta << " " << button->Label();
                EXPECT_NE(button->OffImage(), nullptr) << button->Label();
            }
        }
    }
    SongEditorSettings::Get().fontSizeDelta = 0;
}

} // namespace
