// The full chord and scale pickers: what their sub-controls list for a chord and a scale, what a pick
// changes and posts, the MIDI take that becomes the chord, and the take a destroyed controller withdraws.
#include "App/MusicControls/MidiChordRecorder.h"
#include "App/MusicControls/PickerLibraries.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/HeldListener.h"
#include "support/ReceivedMessages.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kChanged = FourCC("frCh");
constexpr uint32 kScaleChanged = FourCC("DeSc");

using Received = ReceivedMessages;

std::vector<std::string> Entries(const UIMenuSelector2* selector) {
    std::vector<std::string> names;
    for (int32 i = 0; i < selector->CountEntries(); ++i)
        names.emplace_back(selector->EntryAt(i)->name);
    return names;
}

std::vector<std::string> Labels(const UIMenu* menu) {
    std::vector<std::string> labels;
    for (int32 i = 0; i < menu->CountItems(); ++i)
        labels.emplace_back(menu->ItemAt(i)->Label());
    return labels;
}

Scale Named(const char* name, int16 base) {
    Scale scale;
    scale.SetByName(name, base);
    return scale;
}

// A chord library with the one record "Major", installed for the pickers while it lives.
struct InstalledChords {
    InstalledChords() : chords(folder.Path().c_str()), previous(gChordDB), installed(&chords) {
        const int16 triad[] = {0, 4, 7};
        chords.AddRecord(new ::Chord(::Chord::ChordFromNotes("Major", 3, triad, ::Chord::kKeyboardChord,
                                                             ::Chord::kNoBass, false)),
                         "");
        gChordDB = &chords;
    }
    ~InstalledChords() { gChordDB = previous; }
    void Change() { chords.RecordChanged(chords.FindByName("Major", "")); }
    TempFolder folder;
    ChordDB chords;
    ChordDB* previous;
    ChordLibrary::Scoped installed;
};

class FullPickersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Received::Instance().Clear();
        target.handler = &Received::Handle;
    }
    void TearDown() override { EXPECT_TRUE(UIDriver::WaitIdle(window.window)); }
    // What a choice in the control does, called under the view lock as the window's threads call it.
    template <typename Action> void Locked(Action action) {
        ASSERT_TRUE(window.window->LockViews());
        action();
        window.window->UnlockViews();
    }
    UIChordController* Chord(uint32 flags, uint32 code = kChanged) {
        auto* made = new UIChordController(flags, code, FourCC("prCh"));
        made->UIView::SetTarget(&target);
        made->onChange = [this](UIChordController*) { ++changes; };
        return window.Add(made);
    }
    ScaleController* ScalePicker(uint32 flags, uint32 code = kScaleChanged) {
        auto* made = new ScaleController(flags, code, FourCC("DeSp"), nullptr, nullptr);
        made->UIView::SetTarget(&target);
        made->SetChangeFunction([this](ScaleController*) { ++changes; });
        return window.Add(made);
    }
    std::vector<CxMessage> PostedOf(uint32 code) {
        EXPECT_TRUE(UIDriver::WaitIdle(window.window));
        return Received::Instance().Of(code);
    }

    StandardHarmonyLibraries libraries;
    Context target{"target"};
    TestWindow window{500, 200};
    int32 changes = 0;
};

TEST_F(FullPickersTest, RootMenuFollowsConstrainAndTheScale) {
    UIChordController* controller = Chord(0);
    const Scale major = Named("Major", 0);
    Locked([&] { controller->SetScale(major); });
    Locked([&] { controller->SetChord(nullptr); });
    std::vector<std::string> all = Entries(controller->RootSelector());
    ASSERT_EQ(all.size(), 39u); // header, 12 notes, separator, header, 24 numerals
    EXPECT_EQ(all[0], "-Notes:");
    EXPECT_EQ(all[13], "-");
    EXPECT_EQ(all[14], "-Roman Numerals:");
    EXPECT_EQ(all[15], "bI");
    EXPECT_EQ(all[38], "XII");
    EXPECT_GT(controller->ChordPopup()->Menu()->CountItems(), 10);

    controller->ToggleConstrain();
    const std::vector<std::string> fitting = Entries(controller->RootSelector());
    std::vector<std::string> notes(fitting.begin() + 1, fitting.begin() + 8);
    for (const std::string& note : notes)
        EXPECT_NE(note.find(" chords)"), std::string::npos) << note;
    EXPECT_EQ(notes[0].substr(0, 2), "C ");
    EXPECT_EQ(notes[6].substr(0, 2), "B ");
    // The lowered numerals only where the lowered degree differs from the degree below: no bIV in major.
    const std::vector<std::string> numerals(fitting.begin() + 10, fitting.end());
    EXPECT_EQ(numerals, (std::vector<std::string>{"I", "bII", "II", "bIII", "III", "IV", "bV", "V", "bVI",
                                                  "VI", "bVII", "VII"}));
    // The constrained chord menu holds only chords of the scale on C: no minor triad.
    const std::vector<std::string> types = Labels(controller->ChordPopup()->Menu());
    EXPECT_NE(std::find(types.begin(), types.end(), "Major"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "Minor"), types.end());
}

// With a scale to filter by, the chord menu keeps the library's groups: the chords without a group come
// first, then one submenu per group holding its chords that fit (or, marking outside chords, all of them).
TEST_F(FullPickersTest, TheScaleFilteredChordMenuKeepsTheLibrarysGroups) {
    UIChordController* constrained = Chord(0);
    UIChordController* marking = Chord(UIChordController::kMarkOutsideScale);
    TempFolder folder;
    ChordDB chords(folder.Path().c_str());
    const auto add = [&](const char* name, std::initializer_list<int16> notes, const char* group) {
        const std::vector<int16> list(notes);
        chords.AddRecord(
            new ::Chord(::Chord::ChordFromNotes(name, int32(list.size()), list.data(),
                                                ::Chord::kKeyboardChord, ::Chord::kNoBass, false)),
            group);
    };
    add("Major", {0, 4, 7}, "");
    add("Sus4", {0, 5, 7}, "Suspended");
    add("Minor", {0, 3, 7}, "");
    add("Sus2", {0, 2, 7}, "Suspended");
    add("Aug", {0, 4, 8}, "Altered");
    ChordDB* previous = gChordDB;
    gChordDB = &chords;
    {
        ChordLibrary::Scoped installed(&chords);
        const auto shape = [](UIMenu* menu) {
            std::vector<std::string> out;
            for (int32 i = 0; i < menu->CountItems(); ++i) {
                UIMenuItem* item = menu->ItemAt(i);
                std::string text = item->Label();
                if (UIMenu* inner = item->Submenu()) {
                    text += " [";
                    for (int32 k = 0; k < inner->CountItems(); ++k)
                        text += (k > 0 ? ", " : "") + std::string(inner->ItemAt(k)->Label());
                    text += "]";
                }
                out.push_back(text);
            }
            return out;
        };
        const Scale major = Named("Major", 0);
        ::Chord c = ::Chord::ChordFromText("C");
        Locked([&] {
            constrained->SetScale(major);
            constrained->SetChord(&c);
            marking->SetScale(major);
            marking->SetChord(&c);
        });
        constrained->ToggleConstrain();
        EXPECT_EQ(shape(constrained->ChordPopup()->Menu()),
                  (std::vector<std::string>{"Major", "Suspended [Sus4, Sus2]", "Altered []"}));
        EXPECT_EQ(
            shape(marking->ChordPopup()->Menu()),
            (std::vector<std::string>{"Major", "Minor (!)", "Suspended [Sus4, Sus2]", "Altered [Aug (!)]"}));
        // A chord picked inside a group carries its record, as the ungrouped ones do.
        UIMenu* suspended = constrained->ChordPopup()->Menu()->ItemAt(1)->Submenu();
        ASSERT_NE(suspended, nullptr);
        UIMenuItem* sus2 = suspended->ItemAt(1);
        Record2* record = nullptr;
        ASSERT_NE(sus2->Message(), nullptr);
        EXPECT_EQ(sus2->Message()->FindPointer("record", reinterpret_cast<void**>(&record)), kCxOk);
        EXPECT_EQ(record, chords.FindByName("Sus2", "Suspended"));
    }
    gChordDB = previous;
}

TEST_F(FullPickersTest, ARomanRootOffersDegreeBassesAndMarksOutsideNotes) {
    UIChordController* controller = Chord(UIChordController::kMarkOutsideScale);
    Locked([&] { controller->SetScale(Named("Major", 0)); });
    Locked([&] { controller->SetChord(nullptr); });
    const std::vector<std::string> roots = Entries(controller->RootSelector());
    EXPECT_EQ(roots[2], "C#/Db (!)");
    EXPECT_EQ(roots[1], "C");
    controller->OnRootSelected(-108); // bVII
    const std::vector<std::string> basses = Entries(controller->BassSelector());
    ASSERT_EQ(basses.size(), 16u);
    EXPECT_EQ(basses[0], "Root");
    EXPECT_EQ(basses[2], "bI");
    EXPECT_EQ(basses[15], "VII");
    const std::vector<CxMessage> posted = PostedOf(kChanged);
    ASSERT_EQ(posted.size(), 1u);
    int32 note = 0, lowered = 0;
    posted[0].FindInt32("note", &note);
    posted[0].FindInt32("relnotemod", &lowered);
    EXPECT_EQ(note, -8);
    EXPECT_EQ(lowered, -1);
}

TEST_F(FullPickersTest, KeyboardPictureSpansTheChord) {
    UIChordController* controller = Chord(0);
    const int16 intervals[] = {0, 7, 19};
    const ::Chord wide =
        ::Chord::ChordFromNotes("wide", 3, intervals, ::Chord::kKeyboardChord, ::Chord::kNoBass, false);
    Locked([&] { controller->SetChord(&wide); });
    UIKeyboard* keys = controller->Keyboard();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->FirstNote(), 0);
    EXPECT_EQ(keys->LastNote(), 19);
    EXPECT_EQ(keys->Height(), 48);
    EXPECT_EQ(keys->RootKey(), 0);
    EXPECT_TRUE(keys->IsKeyOn(0) && keys->IsKeyOn(7) && keys->IsKeyOn(19));
    EXPECT_EQ(keys->CountKeys(), 3);
}

TEST_F(FullPickersTest, ChordTypeAndVoicingChoices) {
    UIChordController* controller = Chord(0);
    ::Chord d = ::Chord::ChordFromText("D");
    Locked([&] { controller->SetChord(&d); });
    UIMenu* types = controller->ChordPopup()->Menu();
    UIMenuItem* minor = types->FindItem("Minor");
    ASSERT_NE(minor, nullptr);
    Locked([&] { controller->OnChordTypeSelected(minor); });
    EXPECT_STREQ(controller->GetChord()->name, "Minor");
    EXPECT_EQ(controller->GetChord()->base, 2); // the root is kept
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(PostedOf(kChanged).size(), 1u);

    // An empty voicing marks "Closed Voicing"; choosing it asks for an empty voicing and changes nothing.
    UIMenu* voicings = controller->VoicingPopup()->Menu();
    ASSERT_TRUE(voicings->ItemAt(0)->IsMarked());
    Locked([&] { controller->OnVoicingSelected(voicings->ItemAt(0)); });
    const std::vector<CxMessage> posted = PostedOf(kChanged);
    ASSERT_EQ(posted.size(), 2u);
    const char* voicing = "x";
    posted[1].FindString("voicing", &voicing);
    EXPECT_STREQ(voicing, "");
}

// The voicing popup knows its presets by name: the preset of the chord's voicing is marked, and a voicing
// no preset holds shows its name, never the whole text with its sections.
TEST_F(FullPickersTest, TheVoicingPopupShowsTheVoicingByName) {
    TempFolder folder;
    ChordVoicingDB presets(folder.Path().c_str());
    presets.AddVoicing(new CxString("1ST INV@1;0;0$1;0;0;0"), "");
    PickerLibraries& services = PickerLibraries::Get();
    const auto previous = services.voicings;
    services.voicings = [&presets](int32 count, const CxString& current,
                                   std::vector<PickerLibraries::Voicing>& out) {
        std::vector<ChordVoicingDB::MenuEntry> entries;
        presets.CollectMenuEntries(count, current, entries);
        for (const auto& entry : entries)
            out.push_back({entry.label, entry.voicing, entry.marked});
    };
    UIChordController* controller = Chord(0);
    UIPopupField* popup = controller->VoicingPopup();
    struct Case {
        const char* voicing;
        const char* label;
        bool presetMarked;
    };
    for (const Case& c :
         {Case{"1ST INV@1;0;0$1;0;0;0", "1ST INV", true}, Case{"2ND INV@1;1;0$1;1;0;0", "2ND INV", false}}) {
        ::Chord chord = ::Chord::ChordFromText("C");
        chord.SetVoicing(CxString(c.voicing));
        Locked([&] { controller->SetChord(&chord); });
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        EXPECT_STREQ(popup->Label(), c.label) << c.voicing;
        UIMenuItem* preset = popup->Menu()->FindItem("1ST INV");
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->IsMarked(), c.presetMarked) << c.voicing;
        EXPECT_FALSE(popup->Menu()->ItemAt(0)->IsMarked()) << c.voicing;
    }
    services.voicings = previous;
}

TEST_F(FullPickersTest, CompactRowHasNoKeyboardLabelsOrButtons) {
    UIChordController* controller = Chord(0x33, 0);
    EXPECT_EQ(controller->Keyboard(), nullptr);
    EXPECT_EQ(controller->PreviewButton(), nullptr);
    EXPECT_EQ(controller->RecordButton(), nullptr);
    EXPECT_EQ(controller->VoicingPopup(), nullptr);
    EXPECT_EQ(controller->Kind(), UIView::kKindRow);
    // root, octave and chord popup, then "/" and the bass selector.
    ASSERT_EQ(controller->CountChildren(), 5);
    EXPECT_EQ(controller->ChildAt(0)->CountChildren(), 3);
    EXPECT_EQ(controller->ChildAt(4), controller->BassSelector());
    // Change code 0: the action runs, nothing is posted.
    Locked([&] { controller->OnOctaveSelected(3); });
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(PostedOf(0).empty());

    UIChordController* found = nullptr;
    EXPECT_TRUE(UIChordController::FromView(controller->BassSelector(), &found));
    EXPECT_EQ(found, controller);
    EXPECT_FALSE(UIChordController::FromView(window.root, &found));
}

constexpr uint32 On(uint32 note) {
    return 0x90u | note << 8 | 100u << 16;
}
constexpr uint32 Off(uint32 note) {
    return 0x80u | note << 8;
}

TEST_F(FullPickersTest, RecordedNotesHeldAfterTheLastNoteOnBecomeTheChord) {
    UIChordController* controller = Chord(0);
    const struct {
        std::vector<uint32> take;
        const char* name; // null: the chord stays as it was
        int16 root;
    } cases[] = {
        {{On(62), On(65), On(69)}, "Minor", 2},
        // The note released before the last note-on is not part of the chord.
        {{On(55), On(60), Off(55), On(64), On(67)}, "Major", 0},
        // A single note left after the last note-on is ignored.
        {{On(60), On(64), Off(60), Off(64), On(67)}, nullptr, 0},
    };
    for (const auto& c : cases) {
        ::Chord before = ::Chord::ChordFromText("F");
        Locked([&] { controller->SetChord(&before); });
        controller->RecordButton()->SetValue(1);
        auto* events = new MidiTakeEvent[c.take.size()];
        for (size_t i = 0; i < c.take.size(); ++i)
            events[i] = {uint32(i * 10), c.take[i]};
        UIChordController::RecorderCallback(controller, events, uint32(c.take.size()), 0);
        if (c.name == nullptr) {
            EXPECT_EQ(controller->GetChord()->base, 5);
            EXPECT_EQ(controller->RecordButton()->Value(), 1);
            continue;
        }
        EXPECT_STREQ(controller->GetChord()->name, c.name);
        EXPECT_EQ(controller->GetChord()->base, c.root);
        EXPECT_EQ(controller->RecordButton()->Value(), 0);
    }
    EXPECT_EQ(PostedOf(kChanged).size(), 2u);
}

// A chord played into the recorder that the library lacks is named in the naming scheme and kept as a
// record of "User Defined"; one the library knows adds nothing.
TEST_F(FullPickersTest, ARecordedChordTheLibraryLacksBecomesAUserDefinedRecord) {
    InstalledChords library;
    library.chords.SetDefaultPath((library.folder / "UserChords.qvCHRD").c_str(), 1);
    library.chords.naming_mode = 3;
    UIChordController* controller = Chord(0);
    UIControl* record = controller->RecordButton();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(UIDriver::Click(window.window, viewsearch::Centre(record)));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    // The take comes back as the program hands it over: to the callback the button's request names.
    void* callback = nullptr;
    ASSERT_EQ(record->Message()->FindPointer("recorder_callback", &callback), kCxOk);
    const auto play = [&](std::initializer_list<uint32> notes) {
        auto* events = new MidiTakeEvent[notes.size()];
        uint32 i = 0;
        for (uint32 note : notes) {
            events[i] = {i * 10, On(note)};
            ++i;
        }
        reinterpret_cast<MidiChordRecorder::Callback>(callback)(controller, events, i, 0);
    };
    const int32 before = library.chords.CountRecords();
    play({60, 64, 67});
    EXPECT_STREQ(controller->GetChord()->name, "Major");
    EXPECT_EQ(library.chords.CountRecords(), before);
    // An inversion and a doubled note are the library's chord, on its own root: nothing is added.
    for (const auto& notes : {std::initializer_list<uint32>{64, 67, 72}, {60, 64, 67, 72}}) {
        play(notes);
        EXPECT_STREQ(controller->GetChord()->name, "Major");
        EXPECT_EQ(controller->GetChord()->RootOrZero() % 12, 0);
        EXPECT_EQ(library.chords.CountRecords(), before);
    }
    play({60, 61, 62});
    EXPECT_STREQ(controller->GetChord()->name, "(R-b2-2)");
    ASSERT_EQ(library.chords.CountRecords(), before + 1);
    EXPECT_NE(library.chords.FindByName("(R-b2-2)", "User Defined"), nullptr);
    EXPECT_NE(TempFolder::Read(library.folder / "UserChords.qvCHRD").find("(R-b2-2)"), std::string::npos);
}

TEST_F(FullPickersTest, ADestroyedControllerWithdrawsItsPendingTake) {
    int32 ended = 0;
    MidiChordRecorder::SetEndHook([&] { ++ended; });
    UIChordController* controller = Chord(0);
    UIChordController* other = Chord(0);
    MidiChordRecorder::Register(controller, &UIChordController::RecorderCallback);
    // Another recorder going away leaves the take alone.
    window.window->LockViews();
    window.root->RemoveChild(other);
    window.window->UnlockViews();
    delete other;
    EXPECT_EQ(MidiChordRecorder::PendingInstance(), controller);
    EXPECT_EQ(ended, 0);
    window.window->LockViews();
    window.root->RemoveChild(controller);
    window.window->UnlockViews();
    delete controller;
    EXPECT_EQ(MidiChordRecorder::PendingInstance(), nullptr);
    EXPECT_EQ(ended, 1);
    void* instance = nullptr;
    MidiChordRecorder::Callback callback = nullptr;
    EXPECT_FALSE(MidiChordRecorder::TakeRegistration(&instance, &callback));
    MidiChordRecorder::SetEndHook(nullptr);
}

// The base notes are named by the note-naming setting of the moment the picker is built.
TEST_F(FullPickersTest, BaseNoteNamesFollowTheNoteNaming) {
    const int32 previous = ModelSettings::ChordNotation();
    struct Case {
        int32 notation;
        const char* second;
        const char* eleventh;
    };
    for (const Case& c : {Case{0, "C#/Db", "A#/Bb"}, Case{1, "C#", "A#"}, Case{2, "Db", "Bb"}}) {
        ModelSettings::Set(ModelSetting::kChordNotation, c.notation);
        const std::vector<std::string> names = Entries(ScalePicker(3)->BaseSelector());
        ASSERT_EQ(names.size(), 12u);
        EXPECT_EQ(names[0], "C");
        EXPECT_EQ(names[1], c.second) << c.notation;
        EXPECT_EQ(names[10], c.eleventh) << c.notation;
        EXPECT_EQ(names[11], "B");
    }
    ModelSettings::Set(ModelSetting::kChordNotation, previous);
}

// The chord picker's root names follow the spelling its owner gives it: both, sharps or flats.
TEST_F(FullPickersTest, ChordRootNamesFollowTheControllersSpelling) {
    UIChordController* controller = Chord(0);
    struct Case {
        int32 notation;
        const char* second;
        const char* eleventh;
    };
    for (const Case& c : {Case{0, "C#/Db", "A#/Bb"}, Case{1, "C#", "A#"}, Case{2, "Db", "Bb"}}) {
        controller->notation = c.notation;
        Locked([&] { controller->SetChord(nullptr); });
        const std::vector<std::string> roots = Entries(controller->RootSelector());
        ASSERT_GT(roots.size(), 13u);
        EXPECT_EQ(roots[1], "C");
        EXPECT_EQ(roots[2], c.second) << c.notation;
        EXPECT_EQ(roots[11], c.eleventh) << c.notation;
        EXPECT_EQ(roots[12], "B");
    }
}

TEST_F(FullPickersTest, ScalePicksKeepTheOtherHalf) {
    ScaleController* picker = ScalePicker(0);
    const Scale d = Named("Major", 2);
    Locked([&] { picker->SetScale(&d); });
    EXPECT_STREQ(picker->ScalePopup()->Label(), "Major");
    EXPECT_EQ(picker->BaseSelector()->Value(), 2);
    EXPECT_TRUE(picker->Keyboard()->IsKeyOn(1)); // C#
    UIMenuItem* dorian = picker->ScalePopup()->Menu()->FindItem("Dorian");
    ASSERT_NE(dorian, nullptr);
    Locked([&] { picker->OnScaleChosen(dorian); });
    EXPECT_STREQ(picker->GetScale()->name, "Dorian");
    EXPECT_EQ(picker->GetScale()->Base(), 2);
    Locked([&] { picker->OnBaseNoteChosen(7); });
    EXPECT_STREQ(picker->GetScale()->name, "Dorian");
    EXPECT_EQ(picker->GetScale()->Base(), 7);
    EXPECT_EQ(changes, 2);
    const std::vector<CxMessage> posted = PostedOf(kScaleChanged);
    ASSERT_EQ(posted.size(), 2u);
    int32 note = -1;
    posted[1].FindInt32("note", &note);
    EXPECT_EQ(note, 7);

    // "None" is held as "Chromatic"; null keeps the intervals, shows "Not Set!" and clears the keys.
    Scale none = Named("Major", 4);
    std::snprintf(none.name, sizeof(none.name), "%s", "None");
    Locked([&] { picker->SetScale(&none); });
    EXPECT_STREQ(picker->GetScale()->name, "Chromatic");
    Locked([&] { picker->SetScale(nullptr); });
    EXPECT_STREQ(picker->ScalePopup()->Label(), "Not Set!");
    EXPECT_EQ(picker->BaseSelector()->Value(), 0);
    EXPECT_EQ(picker->Keyboard()->CountKeys(), 0);
    EXPECT_EQ(picker->GetScale()->Base(), 4);
}

TEST_F(FullPickersTest, WithoutAChangeCodeOnlyTheBaseNotePosts) {
    ScaleController* picker = ScalePicker(ScaleController::kCompact, 0);
    EXPECT_EQ(picker->Keyboard(), nullptr);
    EXPECT_EQ(picker->PreviewButton(), nullptr);
    Locked([&] { picker->OnScaleChosen(picker->ScalePopup()->Menu()->FindItem("Minor")); });
    EXPECT_TRUE(PostedOf(0).empty());
    Locked([&] { picker->OnBaseNoteChosen(3); });
    EXPECT_EQ(PostedOf(0).size(), 1u);
}

TEST_F(FullPickersTest, LibraryChangeRebuildsTheMenuOnAnotherThread) {
    ScaleController* picker = ScalePicker(0);
    Scale odd = Named("Major", 0);
    std::snprintf(odd.name, sizeof(odd.name), "%s", "Not In The Library");
    Locked([&] { picker->SetScale(&odd); });
    const int32 items = picker->ScalePopup()->Menu()->CountItems();
    std::thread reporter([&] { ScaleController::OnScaleLibraryChanged(picker); });
    reporter.join();
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(picker->ScalePopup()->Menu()->CountItems(), items);
    UIMenuItem* marked = picker->ScalePopup()->Menu()->FindMarkedItem();
    ASSERT_NE(marked, nullptr);
    EXPECT_STREQ(marked->Label(), "Major");
}

// A picker on a page the window takes out (an inspector showing another of its pages, or closed) hears
// its library change while it is out; put back, in the same window or in a window of its own, it lists
// the changed library.
TEST_F(FullPickersTest, APickerTakenOutAsItsLibraryChangesListsTheChangeWhenShownAgain) {
    auto* page = window.Add(new UIView(UIView::kKindColumn, "page", 0, 0));
    auto* picker = new ScaleController(0, kScaleChanged, FourCC("DeSp"), nullptr, nullptr);
    Locked([&] { page->AddChild(picker); });
    const auto lists = [picker](const char* name) {
        const std::vector<std::string> labels = Labels(picker->ScalePopup()->Menu());
        return std::find(labels.begin(), labels.end(), name) != labels.end();
    };
    const auto changeWhileOut = [&](UIWindow* shownIn, const char* added) {
        ASSERT_TRUE(shownIn->LockViews());
        page->Parent()->RemoveChild(page);
        shownIn->UnlockViews();
        libraries.scales.Add(added, {0, 1, 5, 7});
        std::thread([picker] { ScaleController::OnScaleLibraryChanged(picker); }).join();
        ASSERT_TRUE(UIDriver::WaitIdle(shownIn));
    };

    changeWhileOut(window.window, "Taken Out");
    window.Add(page);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    Locked([&] { EXPECT_TRUE(lists("Taken Out")); });

    TestWindow own{300, 200, "own"};
    changeWhileOut(window.window, "In Its Own Window");
    own.Add(page);
    ASSERT_TRUE(UIDriver::WaitIdle(own.window));
    ASSERT_TRUE(own.window->LockViews());
    EXPECT_TRUE(lists("In Its Own Window"));
    own.window->UnlockViews();
    // Back home from its own window.
    changeWhileOut(own.window, "Back Home");
    window.Add(page);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    Locked([&] { EXPECT_TRUE(lists("Back Home")); });
}

// The chord library changed on another thread while the window draws: the controller's chord is the
// window's, so the refresh waits for the view lock before it reads or rewrites the chord; the report
// itself waits for nothing, so the thread that changed the library goes on.
TEST_F(FullPickersTest, AChordLibraryChangedOnAnotherThreadWaitsForTheWindowToDraw) {
    InstalledChords library;
    UIChordController* controller = Chord(UIChordController::kAlwaysConstrain);
    const Scale major = Named("Major", 0);
    const ::Chord c = ::Chord::ChordFromText("C");
    Locked([&] {
        controller->SetScale(major);
        controller->SetChord(&c);
    });
    // Mid-draw the window shows a chord outside the scale, which a refresh would move into it.
    ASSERT_TRUE(window.window->LockViews());
    controller->chord = ::Chord::ChordFromText("D");
    std::thread editor([&] { library.Change(); });
    editor.join();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return window.window->ViewLockWaiters() > 0; }));
    EXPECT_EQ(controller->chord.RootOrZero(), 2);
    window.window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    Locked([&] { EXPECT_TRUE(major.ContainsChordNotes(controller->chord)); });
    // It stops listening before the library goes.
    Locked([&] {
        window.root->RemoveChild(controller);
        UIWindow::DeleteRemoved(window.window, controller);
    });
}

// A chord controller the window deletes, under its view lock, while its library reports a change on
// another thread: neither the report on its way nor a refresh already posted reaches it afterwards.
TEST_F(FullPickersTest, AChordControllerDeletedAsItsLibraryChangesIsNotReachedAfterwards) {
    InstalledChords library;
    // Registered before the controller, it holds the report on its way to it.
    HeldListener held;
    library.chords.AddListener(&held, &HeldListener::Called);
    UIChordController* controller = Chord(0);
    std::thread editor([&] { library.Change(); });
    ASSERT_TRUE(held.WaitEntered());
    Locked([&] {
        window.root->RemoveChild(controller);
        UIWindow::DeleteRemoved(window.window, controller);
    });
    held.Release();
    editor.join();

    // The refresh is posted while the window holds its view lock, then the controller goes.
    controller = Chord(0);
    ASSERT_TRUE(window.window->LockViews());
    library.Change();
    window.root->RemoveChild(controller);
    UIWindow::DeleteRemoved(window.window, controller);
    window.window->UnlockViews();
    EXPECT_TRUE(UIDriver::WaitIdle(window.window));
    library.chords.RemoveListener(&held);
}

// A chord dragged through the window over the picker lights it, over its root menu as over its gaps,
// and the colour goes when the pointer leaves it; anything else dragged gets the other colour.
TEST_F(FullPickersTest, AChordDraggedOverThePickerLightsItUntilThePointerLeaves) {
    UIChordController* controller = Chord(0);
    CxPoint overRoot, overCaption;
    Locked([&] {
        controller->MoveTo(CxPoint(0, 0), false);
        controller->LayoutTo(400, 120);
        overRoot = controller->RootSelector()->Frame().Center();
        overCaption = CxPoint(controller->PreviewButton()->Frame().left - 2,
                              controller->PreviewButton()->Frame().Center().y);
    });
    const CxMessage chord(FourCC("DRch"));
    const CxMessage phrase(FourCC("DRph"));
    const auto moveTo = [&](CxPoint at) {
        window.native->InjectMotion(int32(at.x), int32(at.y), 0);
        EXPECT_TRUE(window.Settle());
    };
    const auto background = [&] {
        uint32 shown = 0;
        Locked([&] { shown = controller->Background(); });
        return shown;
    };
    window.window->SetDragMessage(&chord);
    for (const CxPoint at : {overRoot, overCaption}) {
        moveTo(CxPoint(450, 190));
        EXPECT_EQ(background(), 0xFFFFFFu);
        moveTo(at);
        EXPECT_EQ(background(), 0xFF99BBDDu) << at.x << "," << at.y;
    }
    moveTo(CxPoint(450, 190));
    EXPECT_EQ(background(), 0xFFFFFFu);
    window.window->SetDragMessage(&phrase);
    moveTo(overRoot);
    EXPECT_EQ(background(), 0xFFDDBBBBu);
    moveTo(CxPoint(450, 190));
    window.window->SetDragMessage(nullptr);
    EXPECT_EQ(background(), 0xFFFFFFu);
}

TEST_F(FullPickersTest, DragHighlightNeedsAnEnabledFirstChild) {
    ScaleController* picker = ScalePicker(0);
    const CxMessage scale(FourCC("DRsc"));
    const CxMessage other(FourCC("DRph"));
    // The pointer's moves come under the views, where painting reads the background they set.
    Locked([&] {
        picker->SetEnabled(false); // the parts only: the rows stay enabled
        picker->MouseMoved(CxPoint(1, 1), UIView::kTransitEntered, &scale);
        EXPECT_EQ(picker->Background(), ScaleController::kScaleDragColor);
        picker->MouseMoved(CxPoint(1, 1), UIView::kTransitExited, nullptr);
        EXPECT_EQ(picker->Background(), ScaleController::kRestColor);
        picker->ChildAt(0)->SetEnabled(false);
        picker->MouseMoved(CxPoint(1, 1), UIView::kTransitEntered, &other);
        EXPECT_EQ(picker->Background(), ScaleController::kRestColor);
    });
    ScaleController* found = nullptr;
    EXPECT_TRUE(ScaleController::FromView(picker->Keyboard(), &found));
    EXPECT_EQ(found, picker);
}

} // namespace
