// The instrument, SoundFont group and preset menus over a small instrument library of a MIDI file and a
// SoundFont file whose presets sit in the library groups A, A and B.
#include "App/Shell/Commands/InstrumentMenus.h"

#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts a small library on disk and installs it as the global instrument database. The menu
// functions are not passed a database, so each test depends on this global being set.
class InstrumentMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // Both files are written before the database is constructed on their folder. A file's name
        // without its extension becomes the group name, and its kind the prefix in the menu, as in
        // "SF2: CustomPads".
        Write("MIDI_Synth.qvINST", "name=\"Piano\"; kind=MIDI; _program=0; \r\n");
        // The group2 values give the runs the preset test expects: Warm and Soft in A, then Glass
        // in B.
        Write("CustomPads.qvINST",
              "name=\"Warm\"; kind=SF2; _file=\"Pads.sf2\"; _program=1; group2=\"A\"; \r\n"
              "name=\"Soft\"; kind=SF2; _file=\"Pads.sf2\"; _program=2; group2=\"A\"; \r\n"
              "name=\"Glass\"; kind=SF2; _file=\"Pads.sf2\"; _program=3; group2=\"B\"; \r\n");
        gInstrumentDB = new InstrumentDB(folder.Path().c_str());
    }
    void TearDown() override {
        // The folder is a member of the fixture, so it still exists while the database is deleted.
        // Clearing the global keeps later tests from finding a dangling pointer.
        delete gInstrumentDB;
        gInstrumentDB = nullptr;
    }
    void Write(const char* name, const char* text) {
        // Binary mode keeps the \r\n line ends exactly as given. The temporary stream closes at
        // the end of the statement, so the text is on disk before the database is made.
        std::ofstream(folder.Path() + "/" + name, std::ios::binary) << text;
    }
    // Separators are listed as "-", so one comparison covers both the items and the breaks between
    // them.
    static std::vector<std::string> Labels(const UIMenu& menu) {
        std::vector<std::string> labels;
        for (int32 i = 0; i < menu.CountItems(); ++i)
            labels.push_back(menu.ItemAt(i)->IsSeparator() ? "-" : menu.ItemAt(i)->Label());
        return labels;
    }
    static std::string Field(const UIMenuItem* item, const char* name) {
        const char* text = nullptr;
        if (item->Message() == nullptr || item->Message()->FindString(name, &text, 0) != kCxOk)
            return "<none>";
        return text;
    }

    TempFolder folder;
};

TEST_F(InstrumentMenus, InstrumentAndSoundFontGroupsNameTheirKind) {
    UIMenu instruments;
    EXPECT_EQ(FillInstrumentMenu(&instruments, true, nullptr), 2);
    EXPECT_EQ(Labels(instruments), (std::vector<std::string>{"MIDI: MIDI_Synth", "SF2: CustomPads"}));
    EXPECT_EQ(instruments.ItemAt(1)->Message()->what, kInstrumentGroupCode);
    EXPECT_EQ(Field(instruments.ItemAt(1), "group"), "CustomPads");

    Context target("menus", nullptr);
    UIMenu soundFonts;
    // The result is 2 although the menu holds one item, so it must not be taken for the number of
    // items added.
    EXPECT_EQ(FillSoundFontGroupMenu(&soundFonts, &target, "CustomPads"), 2);
    ASSERT_EQ(Labels(soundFonts), (std::vector<std::string>{"SF2: CustomPads"}));
    EXPECT_TRUE(soundFonts.ItemAt(0)->IsMarked());
    void* context = nullptr;
    ASSERT_EQ(soundFonts.ItemAt(0)->Message()->FindPointer("context", &context, 0), kCxOk);
    // The message carries the address of the context itself, so the context has to outlive any use
    // of the menu; here it is declared first and destroyed last.
    EXPECT_EQ(context, &target);
    UIMenu unmarked;
    FillSoundFontGroupMenu(&unmarked, nullptr, "custompads");
    EXPECT_FALSE(unmarked.ItemAt(0)->IsMarked()) << "the current group is matched exactly";
}

TEST_F(InstrumentMenus, PresetsGoIntoSubmenusByRunsOfTheirLibraryGroup) {
    UIMenu grouped;
    // With the last argument true, Warm, Soft and Glass (groups A, A, B) become two submenus, A
    // with two presets and B with one. The mark for the current preset "Soft" goes on the item
    // inside A.
    FillPresetMenu(&grouped, "CustomPads", "Soft", false, true);
    ASSERT_EQ(Labels(grouped), (std::vector<std::string>{"A", "B"}));
    const UIMenu* a = grouped.ItemAt(0)->Submenu();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Labels(*a), (std::vector<std::string>{"Warm", "Soft"}));
    EXPECT_TRUE(a->ItemAt(1)->IsMarked());
    EXPECT_EQ(Field(a->ItemAt(1), "preset"), "Soft");
    ASSERT_NE(grouped.ItemAt(1)->Submenu(), nullptr);
    EXPECT_EQ(Labels(*grouped.ItemAt(1)->Submenu()), (std::vector<std::string>{"Glass"}));

    UIMenu flat;
    // The same three presets without grouping, in file order.
    FillPresetMenu(&flat, "CustomPads", nullptr, false, false);
    EXPECT_EQ(Labels(flat), (std::vector<std::string>{"Warm", "Soft", "Glass"}));

    UIMenu unknown;
    // A group the library does not have still gives a usable menu: the fourth argument adds the
    // item for the current state and a separator, and a placeholder stands where the presets would
    // be.
    FillPresetMenu(&unknown, "Nowhere", nullptr, true, true);
    EXPECT_EQ(Labels(unknown), (std::vector<std::string>{"Add Current VSTi State As New Preset", "-",
                                                         "<no instruments found>"}));
    EXPECT_EQ(unknown.ItemAt(0)->Message()->what, kAddStateCode);
    // The placeholder has no message, so there is no command for it to send.
    EXPECT_EQ(unknown.ItemAt(2)->Message(), nullptr);
}

// Makes a descriptor with just a name and flags, the two things the cases below differ in.
std::unique_ptr<GeneratorDescriptor> Processor(const char* name, uint32 flags) {
    auto descriptor = std::make_unique<GeneratorDescriptor>();
    descriptor->name.SetTo(name);
    descriptor->flags = flags;
    return descriptor;
}

// The processors a track can take: audio-only ones for audio tracks, the others for the rest, and
// without a track only those meant for neither; "Expression" is shown but cannot be chosen.
TEST(ProcessorMenu, ListsWhatSuitsTheTrack) {
    // Declared before the library that is built on it, so the registry is destroyed after it.
    VariationRegistry registry;
    registry.AddVariation(Processor("Expression", 0));
    registry.AddVariation(Processor("Audio Gain", GeneratorDescriptor::kAudioTracksOnly));
    registry.AddVariation(Processor("Track Only", GeneratorDescriptor::kTracksOnly));
    registry.AddVariation(Processor("Swing", 0));
    ScriptDB library("/nonexistent", registry);
    // The global points at a local object, so it is reset at the end of the test, before the
    // library goes out of scope.
    gScriptDB = &library;
    Song song;
    Track* midi = song.CreateTrack(nullptr, 0);
    Track* audio = song.CreateTrack(nullptr, 0);
    audio->SetKind(3);
    struct Case {
        const Track* track;
        std::vector<std::string> labels;
    };
    // Labels follow the order of registration. Without a track both flagged processors drop out;
    // the MIDI track loses only "Audio Gain"; the audio track keeps only "Audio Gain", since a
    // processor with no flags does not suit it.
    const Case cases[] = {{nullptr, {"Expression", "Swing"}},
                          {midi, {"Expression", "Track Only", "Swing"}},
                          {audio, {"Audio Gain"}}};
    for (const Case& c : cases) {
        UIMenu menu;
        FillProcessorMenu(&menu, c.track);
        std::vector<std::string> labels;
        for (int32 i = 0; i < menu.CountItems(); ++i)
            labels.push_back(menu.ItemAt(i)->Label());
        EXPECT_EQ(labels, c.labels);
        // The labels were read from this same menu, so the index is in range even when the
        // comparison above has failed.
        for (int32 i = 0; i < menu.CountItems(); ++i)
            EXPECT_EQ(menu.ItemAt(i)->IsEnabled(), labels[size_t(i)] != "Expression") << labels[size_t(i)];
    }
    UIMenu menu;
    FillProcessorMenu(&menu, nullptr);
    const char* name = nullptr;
    // Without a track the menu is "Expression", "Swing", so item 1 is "Swing", the one that can be
    // chosen.
    ASSERT_EQ(menu.ItemAt(1)->Message()->FindString("name", &name, 0), kCxOk);
    EXPECT_STREQ(name, "Swing");
    EXPECT_EQ(menu.ItemAt(1)->Message()->what, kProcessorCode);
    gScriptDB = nullptr;
}

} // namespace
