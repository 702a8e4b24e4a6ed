// The voicing and inversion dialog on a headless window: the universal text (empty opens as the default),
// keys clicked into a section with extension marks, sizes derived from smaller ones, saving under a name,
// and a concrete chord's custom voicing and reset.
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UILayer.h"
#include "support/BuiltinFaces.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class VoicingInversionDialogTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        scale.SetByName("Major", 0);
        voicings = std::make_unique<ChordVoicingDB>(folder.Path().c_str());
        previous = gChordVoicingDB;
        gChordVoicingDB = voicings.get();
        window = std::make_unique<TestWindow>(900, 400);
    }
    void TearDown() override {
        window.reset();
        gChordVoicingDB = previous;
        voicings.reset();
        BuiltinFacesTest::TearDown();
    }
    VoicingInversionDialog* Open(const Chord* chord, const char* text) {
        const CxString given(text != nullptr ? text : "");
        VoicingInversionDialog* dialog = ShowVoicingInversionDialog(
            chord != nullptr, chord, chord != nullptr ? &scale : nullptr, &given,
            [this](const CxString& voicing) { reported.emplace_back(voicing.Text()); });
        dialog->ResizeTo(880, 300, false);
        window->Add(dialog);
        return dialog;
    }
    // What a person's click would do, called under the view lock as the window's own threads would.
    template <typename Action> void Locked(Action action) {
        ASSERT_TRUE(window->window->LockViews());
        action();
        window->window->UnlockViews();
    }
    // Clicks the key by injection, on its lower half where no black key lies over a white one.
    void ClickKey(UIKeyboard* keys, int32 note) {
        const CxRect frame = keys->Frame();
        const float y = std::floor(frame.bottom - 4);
        for (float x = frame.left; x < frame.right; x += 1) {
            if (keys->KeyAt(CxPoint(x, y)) == note) {
                const float at = x + 3;
                window->native->InjectClicks(int32(at), int32(y), 1, 1, 0);
                ASSERT_TRUE(window->Settle());
                return;
            }
        }
        FAIL() << "no key " << note;
    }
    static std::vector<uint8> Keys(UIKeyboard* keys) {
        std::vector<uint8> notes;
        keys->GetSelectedNotes(notes);
        return notes;
    }

    StandardHarmonyLibraries harmony;
    TempFolder folder;
    std::unique_ptr<ChordVoicingDB> voicings;
    ChordVoicingDB* previous = nullptr;
    std::unique_ptr<TestWindow> window;
    Scale scale;
    std::vector<std::string> reported;
};

TEST_F(VoicingInversionDialogTest, AnEmptyUniversalTextOpensAsTheDefaultAndKeysWriteItsSections) {
    VoicingInversionDialog* dialog = Open(nullptr, "");
    EXPECT_STREQ(dialog->Text().Text(), VoicingInversionDialog::kDefaultText);
    // One section for each size from 3 to 7 notes, and no empty one after the last.
    std::vector<int32> sizes;
    const std::string text = dialog->Text().Text();
    for (size_t at = text.find('@') + 1, end = 0; at <= text.size(); at = end + 1) {
        end = std::min(text.find('$', at), text.size());
        sizes.push_back(VoicingSectionNoteCount(text.substr(at, end - at).c_str()));
    }
    EXPECT_EQ(sizes, (std::vector<int32>{3, 4, 5, 6, 7}));
    EXPECT_STREQ(dialog->PresetLabel(), "New");
    EXPECT_EQ(dialog->ShowValue(), 0);
    EXPECT_FALSE(dialog->SaveButton()->IsEnabled());
    EXPECT_EQ(Keys(dialog->Keyboard()), (std::vector<uint8>{60, 64, 67}));
    EXPECT_EQ(dialog->Keyboard()->keyDegrees[72], 1);
    EXPECT_EQ(dialog->Keyboard()->keyDegrees[71], 0);
    // "Add 7th" marks the B keys; B4 clicked joins the triad as its 7th.
    UICheckBox* seventh = dialog->ExtraNoteBox(0);
    ASSERT_TRUE(seventh->IsEnabled());
    Locked([&] { seventh->SetValue(1); });
    Locked([&] { dialog->OnExtraNoteToggled(0); });
    EXPECT_EQ(dialog->Keyboard()->keyDegrees[71], 7);
    ClickKey(dialog->Keyboard(), 71);
    EXPECT_EQ(Keys(dialog->Keyboard()), (std::vector<uint8>{60, 64, 67, 71}));
    EXPECT_EQ(std::string(VoicingSectionForCount(dialog->Text().Text(), 3).Text()), "0;0;0;+7:0");
    EXPECT_EQ(std::string(VoicingName(dialog->Text().Text()).Text()), "*New");
    EXPECT_TRUE(dialog->SaveButton()->IsEnabled());
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), dialog->Text().Text());
    // The other sizes are left as they were.
    EXPECT_EQ(std::string(VoicingSectionForCount(dialog->Text().Text(), 4).Text()), "0;0;0;0");
    // Unchecking takes the mark out of this size's section only.
    Locked([&] { seventh->SetValue(0); });
    Locked([&] { dialog->OnExtraNoteToggled(0); });
    EXPECT_EQ(std::string(VoicingSectionForCount(dialog->Text().Text(), 3).Text()), "0;0;0");
    // The caller, who holds its own copy, is told.
    EXPECT_EQ(reported.back(), dialog->Text().Text());
    // Saved under a name holding '@', stored with '_' in its place.
    dialog->SaveAs("My@Voicing");
    EXPECT_EQ(std::string(VoicingName(dialog->Text().Text()).Text()), "My_Voicing");
    std::vector<ChordVoicingDB::MenuEntry> entries;
    voicings->CollectMenuEntries(0, CxString(), entries);
    bool stored = false;
    for (const auto& entry : entries)
        stored = stored || entry.label == "My_Voicing";
    EXPECT_TRUE(stored);
    EXPECT_STREQ(dialog->PresetLabel(), "My_Voicing");
}

TEST_F(VoicingInversionDialogTest, ALargerSizeStartsFromTheNextSmallerSection) {
    VoicingInversionDialog* dialog = Open(nullptr, "X@1;0;0");
    EXPECT_STREQ(dialog->PresetLabel(), "X");
    EXPECT_FALSE(dialog->SaveButton()->IsEnabled());
    Locked([&] { dialog->OnShowChanged(2); });
    EXPECT_STREQ(dialog->Text().Text(), "X@1;0;0$1;0;0;0;0");
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), dialog->Text().Text());
    EXPECT_FALSE(dialog->ExtraNoteBox(0)->IsEnabled());
    EXPECT_FALSE(dialog->ExtraNoteBox(1)->IsEnabled());
    EXPECT_TRUE(dialog->ExtraNoteBox(2)->IsEnabled());
    EXPECT_EQ(dialog->Keyboard()->keyDegrees[62], 9);
    Locked([&] { dialog->OnReset(); });
    EXPECT_STREQ(dialog->Text().Text(), VoicingInversionDialog::kDefaultText);
    EXPECT_STREQ(dialog->PresetLabel(), "New");
    EXPECT_EQ(dialog->ShowValue(), 0);
}

// A preset chosen over an edited text is the text from now on: nothing of it is left to save, and the
// keys show its triad.
TEST_F(VoicingInversionDialogTest, AChosenPresetDisablesSaveAndShowsTheTriad) {
    VoicingInversionDialog* dialog = Open(nullptr, "");
    Locked([&] { dialog->OnShowChanged(1); });
    ClickKey(dialog->Keyboard(), 72);
    ASSERT_TRUE(dialog->SaveButton()->IsEnabled());
    Locked([&] { dialog->OnPresetChosen(CxString("Open@0;1;0$0;1;0;0")); });
    EXPECT_FALSE(dialog->SaveButton()->IsEnabled());
    EXPECT_EQ(dialog->ShowValue(), 0);
    EXPECT_STREQ(dialog->Text().Text(), "Open@0;1;0$0;1;0;0");
    EXPECT_EQ(Keys(dialog->Keyboard()), (std::vector<uint8>{60, 67, 76}));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), "Open@0;1;0$0;1;0;0");
}

TEST_F(VoicingInversionDialogTest, AConcreteChordGetsACustomVoicingAndResetsToClosed) {
    Chord chord = Chord::ChordFromText("C");
    chord.Render(&scale);
    VoicingInversionDialog* dialog = Open(&chord, nullptr);
    ASSERT_FALSE(dialog->Universal());
    EXPECT_EQ(Keys(dialog->Keyboard()), (std::vector<uint8>{60, 64, 67}));
    ClickKey(dialog->Keyboard(), 72);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), "Custom@0,1;0;0");
    EXPECT_STREQ(dialog->PresetLabel(), "Custom");
    // C is still lowest; without the lower C, E is, and the chord is C/E.
    EXPECT_EQ(dialog->EditedChord().bass, Chord::kNoBass);
    ClickKey(dialog->Keyboard(), 60);
    EXPECT_EQ(Keys(dialog->Keyboard()), (std::vector<uint8>{64, 67, 72}));
    EXPECT_EQ(dialog->EditedChord().bass, 4);
    // The caller's chord is the caller's: the dialog changed its own copy.
    EXPECT_EQ(chord.voicing.Length(), 0);
    Locked([&] { dialog->OnReset(); });
    EXPECT_STREQ(dialog->PresetLabel(), "Closed");
    EXPECT_EQ(dialog->EditedChord().bass, Chord::kNoBass);
    EXPECT_EQ(reported.back(), "");
    EXPECT_EQ(Keys(dialog->Keyboard()), (std::vector<uint8>{60, 64, 67}));
}

TEST_F(VoicingInversionDialogTest, APopupRunsItsCloseActionAndItsOwnerCanCloseIt) {
    bool closed = false;
    const CxString text;
    UILayer* layer = ShowVoicingInversionPopup(
        window->window, false, nullptr, nullptr, &text, CxPoint(100, 50), 1, [&] { closed = true; }, nullptr);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(window->window->HasLayer(layer));
    EXPECT_TRUE(dynamic_cast<VoicingInversionDialog*>(layer->view) != nullptr ||
                layer->view->FindChild("voicingdialog") != nullptr);
    CloseVoicingInversionPopup(window->window, layer);
    EXPECT_FALSE(window->window->HasLayer(layer));
    EXPECT_TRUE(closed);
    // A second close of a layer already gone does nothing.
    CloseVoicingInversionPopup(window->window, layer);
}

} // namespace
