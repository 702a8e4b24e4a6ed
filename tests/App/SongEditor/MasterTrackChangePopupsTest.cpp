// A secondary press on the master track's label strip: a changed label offers its removal, the strip
// elsewhere a new scale, tempo or signature at the section (or at the line or part it begins). A label's
// value, and a value just inserted, open on the master-track page.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindow.h"
#include "SongEditorFixture.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// Stands for the master-track page: the sections it is asked to open.
struct OpenedSections : Context {
    OpenedSections() : Context("MasterTrack", nullptr) {}
    int32 MessageReceived(CxMessage* message) override {
        void* fragment = nullptr;
        if (message->what == FourCC("open") && message->FindPointer("fragment", &fragment) == kCxOk) {
            std::lock_guard guard(lock);
            opened.push_back(fragment);
        }
        return 1;
    }
    std::vector<void*> Opened() {
        std::lock_guard guard(lock);
        return opened;
    }
    std::mutex lock;
    std::vector<void*> opened;
};

class MasterTrackChangePopupsTest : public SongEditorFixture {
protected:
    void TearDown() override {
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        SongEditorFixture::TearDown();
    }
    SongFragment* SectionAt(int32 tick) { return song.FragmentAt(tick, -1); }
    const SectionBlock& BlockAt(int32 tick) {
        for (const SectionBlock& block : *Row(kMasterTrackRow).sectionBlocks)
            if (block.section == SectionAt(tick))
                return block;
        ADD_FAILURE() << "no block at " << tick;
        return (*Row(kMasterTrackRow).sectionBlocks)[0];
    }
    void Press(CxPoint at, int32 button, uint32 modifiers = 0) {
        window->native->InjectClicks(int32(at.x), int32(at.y), button, 1, modifiers);
        ASSERT_TRUE(window->Settle());
    }
    // A layout rebuilds the blocks and every paint sets their labels again, under the views: the points
    // below are read under them.
    // A window point on the label strip of the block at the tick, x pixels before the block's end.
    CxPoint StripPointBeforeEnd(int32 tick, float x) {
        return Held([&] {
            const SectionBlock& block = BlockAt(tick);
            return CxPoint(float(block.x + block.width) - x - editor->ScrollOffset().x,
                           float(block.y + editor->chordLineHeight) + 3 + editor->Frame().top);
        });
    }
    // The window point at the middle of the tempo label of the block at the tick; false when it shows none.
    bool TempoLabelCentre(int32 tick, CxPoint* out) {
        return Held([&] {
            const SectionBlock& block = BlockAt(tick);
            const CxRect label = block.tempoLabelRect;
            *out = CxPoint(float(block.x) + (label.left + label.right) / 2 - editor->ScrollOffset().x,
                           float(block.y) + (label.top + label.bottom) / 2);
            return label.right >= label.left;
        });
    }
    // "Tempo" of the insert pop-up a secondary press on the chorus's strip opens.
    void InsertTempoAtTheChorus() {
        Press(StripPointBeforeEnd(4096, 12), 3);
        UIView* tempo = PopupButton("Tempo");
        ASSERT_NE(tempo, nullptr);
        Press(CentreOf(tempo), 1);
    }
    // The pop-up's layer and controls, laid out and painted on the window thread.
    UIView* PopupButton(const char* name) {
        const UIViewLock views(window->window);
        UILayer* layer = window->window->LayerAt(window->window->CountLayers() - 1);
        return layer != nullptr ? layer->view->FindChild(name) : nullptr;
    }
    CxPoint CentreOf(const UIView* view) {
        const CxRect frame = Held([&] { return view->Frame(); });
        return CxPoint(std::floor((frame.left + frame.right) / 2),
                       std::floor((frame.top + frame.bottom) / 2));
    }
};

TEST_F(MasterTrackChangePopupsTest, AnInsertedChangeGoesToTheLineOrPartTheSectionBegins) {
    struct Case {
        int32 tick;
        int32 level;
    };
    // The verse's first section gives its part; the second is its own; the chorus's first, the chorus.
    for (const Case& c : {Case{0, 1}, Case{1024, 3}, Case{4096, 1}}) {
        SongFragment* target = SongEditor::ChangeTarget(SectionAt(c.tick));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->level, c.level) << c.tick;
    }
}

TEST_F(MasterTrackChangePopupsTest, ASecondaryPressOnTheStripInsertsATempoAtThePart) {
    std::vector<void*> changed;
    SongFragment* chorus = SectionAt(4096)->parent->parent;
    InsertTempoAtTheChorus();
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(steps[0], "Tempo change inserted");
    Held([&] {
        EXPECT_FLOAT_EQ(chorus->tempo, 120.0f);
        EXPECT_LE(SectionAt(4096)->tempo, 0.0f);
        EXPECT_LE(SectionAt(4096)->parent->tempo, 0.0f);
    });
    // The new tempo opens in the tempo pop-up, its preset marked.
    ASSERT_EQ(window->window->CountLayers(), 1);
    auto* preset = dynamic_cast<UIControl*>(PopupButton("120"));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(Held([&] { return preset->Value(); }), 1);
}

TEST_F(MasterTrackChangePopupsTest, AnInsertedChangeEndsTheNotesEveryTrackIsSounding) {
    RTAudioEngine engine;
    // Two tracks on one plug-in instrument, each on a channel of its own.
    VSTiInstance instance("/nonexistent/plugin.so", 0);
    // Set as the program sets a track's sound: the window paints the track names from them meanwhile.
    Edit([&] {
        for (int32 i = 0; i < 2; ++i) {
            Track* track = song.TrackAt(i);
            track->SetInstrumentKind(Track::kVstInstrument);
            track->GetInstrument().kind = Instrument::kVSTi;
            track->GetInstrument().vsti = &instance;
            track->SetMidiChannel(uint8(3 + i));
        }
    });
    InsertTempoAtTheChorus();
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    std::vector<std::pair<int32, int32>> sent;
    ASSERT_TRUE(instance.timedEvents.TryLock());
    for (int32 i = 0; i < instance.timedEvents.CountEvents(); ++i)
        sent.emplace_back(instance.timedEvents.EventAt(i).channel, instance.timedEvents.EventAt(i).number);
    instance.timedEvents.Unlock();
    EXPECT_EQ(sent, (std::vector<std::pair<int32, int32>>{{2, 123}, {3, 123}}));
    Edit([&] {
        for (int32 i = 0; i < 2; ++i)
            song.TrackAt(i)->GetInstrument().vsti = nullptr;
    });
}

TEST_F(MasterTrackChangePopupsTest, AChangedLabelOffersItsRemovalAndTheRootsOwnDoesNot) {
    SongFragment* section = SectionAt(2048);
    Edit([&] {
        section->tempo = 90.0f;
        song.InvalidateAll();
        song.UpdateStructure();
    });
    editor->Refresh();
    Paint();
    ASSERT_EQ(section->tempoChanged, 1);

    CxPoint label;
    ASSERT_TRUE(TempoLabelCentre(2048, &label));
    Press(label, 3);
    UIView* remove = PopupButton("remove");
    ASSERT_NE(remove, nullptr);
    Press(CentreOf(remove), 1);
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(steps[0], "Tempo change removed");
    EXPECT_FLOAT_EQ(Held([&] { return section->tempo; }), -1.0f);

    // The composition's own tempo, shown at the first block, opens no removal.
    Paint();
    ASSERT_TRUE(TempoLabelCentre(0, &label));
    Press(label, 3);
    EXPECT_EQ(PopupButton("remove"), nullptr);
    EXPECT_EQ(steps.size(), 1u);
}

TEST_F(MasterTrackChangePopupsTest, ATempoLabelsValueOpensTheTempoPopUp) {
    OpenedSections page;
    CxPoint label;
    // A plain click on the composition's own tempo, then a secondary one (never a removal there).
    for (int32 button : {1, 3}) {
        ASSERT_TRUE(TempoLabelCentre(0, &label));
        Press(label, button);
        ASSERT_NE(PopupButton("buttongrp"), nullptr) << button;
        EXPECT_EQ(PopupButton("remove"), nullptr);
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        Paint();
    }
    // As a plain click with the same keys would, a secondary click with Ctrl or Alt opens nothing there.
    for (uint32 modifiers : {kNativeControl, kNativeAlt}) {
        ASSERT_TRUE(TempoLabelCentre(0, &label));
        Press(label, 3, modifiers);
        EXPECT_EQ(window->window->CountLayers(), 0) << modifiers;
        Paint();
    }
    EXPECT_TRUE(page.Opened().empty());
}

} // namespace
