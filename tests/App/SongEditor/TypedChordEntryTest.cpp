// Typed chords over the master track's sections: the reader's items, scales and unknown names, and the
// pop-up the section press opens, with Enter laying the chords on and Tab moving on.
#include "App/SongEditor/TypedChordEntry.h"

#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "SongEditorFixture.h"
#include "support/Screenshots.h"
#include "support/TextInput.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

class TypedChordEntryTest : public SongEditorFixture {
protected:
    // The first line's four sections, C F G C, then the chorus's Am F.
    // Read as painting reads them, under the composition: the entry's Tab walks them on the window thread.
    std::vector<SongFragment*> Sections() {
        CxLockGuard hold(song.GetLock());
        std::vector<SongFragment*> sections;
        for (int32 tick = 0; tick < 6144; tick += 1024)
            sections.push_back(song.FragmentAt(tick, -1));
        return sections;
    }
    // The chord as the master track names it, with the scale in force.
    std::string ChordName(SongFragment* section) {
        CxLockGuard hold(song.GetLock());
        Chord chord = section->chord;
        const char* name = chord.DisplayName(false, 0, section->GetScale());
        return name != nullptr ? name : "";
    }
    int32 Selected() {
        const std::vector<SongFragment*> sections = Sections();
        for (size_t i = 0; i < sections.size(); ++i) {
            if (sections[i]->selected != 0)
                return int32(i);
        }
        return -1;
    }
};

TEST_F(TypedChordEntryTest, ItemsGoToTheSectionsThatFollowAndTheBlankMovesTheSelection) {
    struct Case {
        const char* text;
        std::vector<std::string> chords;
        int32 selected;
    };
    const std::string c = ChordName(Sections()[0]);
    const std::string f = ChordName(Sections()[1]);
    const std::string g = ChordName(Sections()[2]);
    const Case cases[] = {
        {"Dm Em Am ", {"Dm", "Em", "Am", c}, 3},
        {"Dm Em Am", {"Dm", "Em", "Am", c}, 2},
        {"Xyz Em", {c, "Em", g, c}, 1},
        // A scale item followed by another moves on without touching the first section's chord.
        {"(c minor) (g minor) Cm", {c, "Cm", g, c}, 1},
        {"   ", {c, f, g, c}, 0},
        // Past the song's end the rest is ignored; the last section gives its selection up.
        {"A B C D E F G A B", {"A", "B", "C", "D"}, -1},
        // An unclosed parenthesis ends the reading there.
        {"Em (d dorian Am", {"Em", f, g, c}, 1},
    };
    for (const Case& k : cases) {
        std::vector<SongFragment*> sections = Sections();
        const std::string names[] = {"C", "F", "G", "C", "Am", "F"};
        // The master track paints the sections' chords and selection: they change as the entry changes
        // them, under the views and the composition.
        const TypedChordEntry::Outcome outcome = Edit([&] {
            for (size_t i = 0; i < sections.size(); ++i) {
                sections[i]->chord = Chord::ChordFromText(names[i].c_str());
                sections[i]->selected = i == 0 ? 1 : 0;
                sections[i]->scale = Scale();
            }
            return TypedChordEntry::Apply(song, sections[0], k.text, true);
        });
        for (size_t i = 0; i < k.chords.size(); ++i)
            EXPECT_EQ(ChordName(sections[i]), k.chords[i]) << k.text << " section " << i;
        EXPECT_EQ(Selected(), k.selected) << k.text;
        EXPECT_EQ(outcome.unrecognized, std::string(k.text) == "Xyz Em" ? "Xyz" : "") << k.text;
        if (std::string(k.text).rfind("(c minor)", 0) == 0) {
            EXPECT_EQ(sections[0]->scale.Base(), 0);
            EXPECT_EQ(sections[1]->scale.Base(), 7);
            EXPECT_TRUE(sections[1]->scale.IsUsable());
        }
    }
    // A scale of its own: the root before a blank, the name after it.
    SongFragment* first = Sections()[0];
    Edit([&] { TypedChordEntry::Apply(song, first, "(d dorian) Dm7", true); });
    EXPECT_EQ(ChordName(first), "Dm7");
    EXPECT_TRUE(first->scale.IsUsable());
    EXPECT_EQ(first->scale.Base(), 2);
    // A name the library does not know leaves the section without a usable scale of its own.
    Edit([&] { TypedChordEntry::Apply(song, first, "(c m)", true); });
    EXPECT_FALSE(first->scale.IsUsable());
}

TEST(TypedChordRootTest, RootsStayWithinTheOctave) {
    struct Case {
        const char* text;
        int32 root;
        size_t used;
    };
    for (const Case c :
         {Case{"c minor", 0, 1}, Case{"Cb minor", 11, 2}, Case{"B# minor", 0, 2}, Case{"h moll", 11, 1},
          Case{"f# minor", 6, 2}, Case{"dorian", 0, 0}, Case{"", 0, 0}, Case{"Bb", 10, 2}}) {
        size_t used = 99;
        EXPECT_EQ(TypedChordEntry::ParseRoot(c.text, std::strlen(c.text), &used), c.root) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

TEST_F(TypedChordEntryTest, AFieldBelowThePressedSectionTakesTheTypedChords) {
    // Typed chords chosen as the way of entering chords (the chord entry menu's "Keyboard").
    Held([&] { editor->chordEntryMode = 2; });
    // A copy: painting lays the blocks out again.
    const SectionBlock block = Held([&] { return (*Row(kMasterTrackRow).sectionBlocks)[0]; });
    const CxPoint at(float(block.x) + 10 - editor->ScrollOffset().x, float(block.y) + 10);
    window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    EXPECT_EQ(EntrySection(), Sections()[0]);
    // The entry's mode changes on the window thread as it takes the keys, under the views.
    const auto entryMode = [&] { return Held([&] { return editor->chordEntryMode; }); };
    EXPECT_EQ(entryMode(), 2);
    // A pop-up pointing up at the section's bottom-left corner, with the help above the captioned field,
    // whose edit is the one open.
    UILayer* layer = PopupLayer();
    ASSERT_NE(layer, nullptr);
    auto* panel = dynamic_cast<UICalloutView*>(layer->view);
    ASSERT_NE(panel, nullptr);
    UITextView* help = nullptr;
    UITextControlWin32* field = nullptr;
    Held([&] {
        EXPECT_EQ(panel->PointerSide(), UICalloutView::kSideTop);
        help = dynamic_cast<UITextView*>(panel->FindChild("typedchordhelp"));
        field = dynamic_cast<UITextControlWin32*>(panel->FindChild("labl"));
    });
    ASSERT_NE(help, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Held([&] { return std::string(help->Text()); }),
              "Enter one or more chords separated by spaces.\nScale name may come before the "
              "chord in parenthesis,\ne.g. '(c minor) gm (g minor) cm' ");
    {
        UIViewLock views(window->window);
        const CxPoint tip = panel->PointerTip();
        EXPECT_FLOAT_EQ(panel->Frame().left + tip.x, at.x - 10);
        EXPECT_FLOAT_EQ(panel->Frame().top + tip.y, float(block.y + block.height));
        EXPECT_GT(field->Frame().top, help->Frame().bottom - 1);
        // The caption "Chord:" stands left of the text area.
        EXPECT_GT(field->TextArea().left, field->Frame().left + 20);
        EXPECT_TRUE(field->IsEditOpen());
    }
    Paint();
    Screenshot shot;
    shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("typed-chord-popup", shot));

    // Tab sets the section alone and moves the pop-up on.
    textinput::TypeText(window->native, "Dm G");
    textinput::Key(window->native, textinput::kTab);
    ASSERT_TRUE(WaitUntil([&] { return EntrySection() == Sections()[1]; }));
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    EXPECT_EQ(ChordName(Sections()[0]), "G");
    EXPECT_EQ(steps, std::vector<std::string>{"Chord(s) changed to 'Dm G'"});
    EXPECT_NE(PopupLayer(), nullptr);
    EXPECT_EQ(window->window->CountLayers(), 1);

    // Enter lays the chords over the section and those after it, as one step.
    textinput::TypeText(window->native, "Am F C");
    textinput::Key(window->native, textinput::kReturn);
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 2; }));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(steps.back(), "Chord(s) changed to 'Am F C'");
    const std::vector<SongFragment*> sections = Sections();
    EXPECT_EQ(ChordName(sections[1]), "Am");
    EXPECT_EQ(ChordName(sections[2]), "F");
    EXPECT_EQ(ChordName(sections[3]), "C");
    EXPECT_EQ(entryMode(), 0);
    EXPECT_EQ(window->window->TextEditState(), UIWindow::kTextEditNone);
    EXPECT_EQ(PopupLayer(), nullptr);
    EXPECT_EQ(window->window->CountLayers(), 0);

    // Escape closes the pop-up, changing nothing; the mode stays for the next press.
    const CxRect box(float(block.x), float(block.y), float(block.x + block.width),
                     float(block.y + block.height));
    Held([&] { editor->chordEntryMode = 2; });
    editor->OpenChordTextEntry(sections[5], box);
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    textinput::TypeText(window->native, "Dm");
    textinput::Key(window->native, textinput::kEscape);
    ASSERT_TRUE(WaitUntil([&] { return PopupLayer() == nullptr; }));
    EXPECT_EQ(ChordName(sections[5]), "F");
    EXPECT_EQ(entryMode(), 2);
    // Tab on the composition's last section sets it and closes the pop-up.
    editor->OpenChordTextEntry(sections[5], box);
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    textinput::TypeText(window->native, "Dm");
    textinput::Key(window->native, textinput::kTab);
    ASSERT_TRUE(WaitUntil([&] { return PopupLayer() == nullptr; }));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(ChordName(sections[5]), "Dm");
    EXPECT_EQ(entryMode(), 0);
    EXPECT_EQ(window->window->TextEditState(), UIWindow::kTextEditNone);
    EXPECT_EQ(steps.size(), 3u);
}

TEST_F(TypedChordEntryTest, UnknownNamesAreReportedAndTheKnownOnesStillApplied) {
    // Told on the window thread, where the field's completion runs.
    std::mutex alertsMutex;
    std::vector<std::string> alerts;
    context.alert = [&](const char* text) {
        std::lock_guard guard(alertsMutex);
        alerts.emplace_back(text);
    };
    auto told = [&] {
        std::lock_guard guard(alertsMutex);
        return alerts;
    };
    const CxRect first = Held([&] {
        const SongEditorRow& master = Row(kMasterTrackRow);
        return CxRect(float((*master.sectionBlocks)[0].x), float(master.y),
                      float((*master.sectionBlocks)[0].x + 128), float(master.y + master.height));
    });
    editor->OpenChordTextEntry(Sections()[0], first);
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    textinput::TypeText(window->native, "Xyz Em");
    textinput::Key(window->native, textinput::kReturn);
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(told(), std::vector<std::string>{"Chord name(s) not recognized: Xyz"});
    EXPECT_EQ(ChordName(Sections()[0]), "C");
    EXPECT_EQ(ChordName(Sections()[1]), "Em");
    // Nothing but unknown names, or blanks only: the section keeps its chord, and the text is still
    // one step.
    for (const std::string typed : {"Xq9", "  "}) {
        const size_t before = steps.size();
        editor->OpenChordTextEntry(Sections()[0], CxRect(0, 0, 10, 10));
        ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
        textinput::TypeText(window->native, typed);
        textinput::Key(window->native, textinput::kReturn);
        ASSERT_TRUE(WaitUntil([&] { return StepCount() == before + 1; })) << typed;
        ASSERT_TRUE(window->Settle());
        EXPECT_EQ(steps.back(), "Chord(s) changed to '" + typed + "'");
        EXPECT_EQ(ChordName(Sections()[0]), "C") << typed;
    }
    EXPECT_EQ(told(), (std::vector<std::string>{"Chord name(s) not recognized: Xyz",
                                                "Chord name(s) not recognized: Xq9"}));
    const size_t kept = steps.size();
    // A section gone from the composition ends the entry without touching anything.
    editor->OpenChordTextEntry(Sections()[2], CxRect(0, 0, 10, 10));
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    SongFragment* line = Sections()[2]->parent;
    SongFragment* removed = Sections()[2];
    Edit([&] { line->RemoveChild(removed); });
    textinput::TypeText(window->native, "Am");
    textinput::Key(window->native, textinput::kReturn);
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditNone; }));
    EXPECT_EQ(steps.size(), kept);
    EXPECT_EQ(ChordName(removed), "G");
    delete removed;
}

} // namespace
