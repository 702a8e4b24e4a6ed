// Controller and envelope lanes of the song editor driven through the headless window: points grabbed,
// created and removed, the velocity lane written back into the notes, the drawing tools, the range
// selection with its fades, scaling and offsetting, and the lane menu. The drag loops are stepped by their
// sleeps.
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "SongEditorFixture.h"
#include "support/ContextEvents.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/VstBridgeMode.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/MidiClock.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Platform/MidiPortsMemory.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr int32_t kPrimaryButton = 1;
constexpr uint32 kShiftKey = 1;
constexpr uint32 kCtrlKey = 2;
constexpr uint32 kAltKey = 4;
// A lane 105 pixels high: 100 pixels between its top and bottom lines.
constexpr int32 kLaneHeight = 105;

struct Step {
    CxPoint at;
    uint32 modifiers = 0;
    bool release = false;
};

class SongEditorControllerLaneTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        track = song.TrackAt(0);
        lane = track->CreateControllerLane(7, 0, "Volume", 0xB0, 1);
        lane->definition.flags = (lane->definition.flags & ~0x1u) | 0x2u;
        lane->definition.rowHeight = kLaneHeight;
        editor->Refresh();
        Paint();
    }
    void TearDown() override {
        NativeWindowHeadless::SetVirtualModifierKeys(0);
        SongEditorFixture::TearDown();
    }
    const SongEditorRow& LaneRow(const MidiControllerLane* shown) {
        for (int32 i = 0; i < editor->CountRows(); ++i) {
            if (editor->RowAt(i).kind == kControllerLaneRow && editor->RowAt(i).lane == shown)
                return editor->RowAt(i);
        }
        ADD_FAILURE() << "the lane has no row";
        return editor->RowAt(0);
    }
    LaneGeometry Geometry(const SongEditorRow& row) {
        LaneGeometry geometry;
        EXPECT_TRUE(geometry.From(row, editor->Zoom()));
        return geometry;
    }
    // The window point of a tick and a value on the lane.
    CxPoint At(const MidiControllerLane* shown, int32 tick, float value) {
        const LaneGeometry g = Geometry(LaneRow(shown));
        return editor->LaneWindowPoint(CxPoint(g.XOfTick(tick), g.YOfValue(value)));
    }
    CxPoint AtPixel(const MidiControllerLane* shown, int32 tick, float dx, float dy) {
        const CxPoint p = At(shown, tick, 0);
        return CxPoint(p.x + dx, p.y + dy);
    }
    // Presses at the point with the modifiers and plays the script at the loops' sleeps; the press is
    // let go after the script in any case. watch sees each sleep's count on the loop's thread.
    void Gesture(CxPoint press, uint32 modifiers, std::map<int32, Step> script, int32 clicks = 1,
                 const std::function<void(int32)>& watch = {}) {
        const CxPoint aside(4, kHeight - 4);
        window->native->InjectClicks(int32(aside.x), int32(aside.y), kPrimaryButton, 1, 0);
        ASSERT_TRUE(window->Settle());
        std::mutex mutex;
        const int32 last = script.empty() ? 0 : script.rbegin()->first;
        SteppedSnooze snooze([&](int32 count, int64) {
            std::lock_guard lock(mutex);
            if (watch)
                watch(count);
            auto it = script.find(count);
            if (it == script.end()) {
                if (count > last + 200)
                    window->native->InjectButton(int32(press.x), int32(press.y), kPrimaryButton, false, 0);
                return;
            }
            const Step& step = it->second;
            // The keys count at once: a delivered event would note them only later.
            NativeWindowHeadless::SetVirtualModifierKeys(step.modifiers);
            if (step.release)
                window->native->InjectButton(int32(step.at.x), int32(step.at.y), kPrimaryButton, false,
                                             step.modifiers);
            else
                window->native->InjectMotion(int32(step.at.x), int32(step.at.y), step.modifiers);
            // The drag's next poll reads the pointer this step moved: under load the move could still
            // wait to be delivered while the new keys already counted.
            WaitUntil([&] { return window->native->PendingEvents() == 0; });
        });
        window->native->InjectMotion(int32(press.x), int32(press.y), modifiers);
        for (int32 i = 0; i < clicks; ++i) {
            window->native->InjectButton(int32(press.x), int32(press.y), kPrimaryButton, true, modifiers);
            if (i + 1 < clicks)
                window->native->InjectButton(int32(press.x), int32(press.y), kPrimaryButton, false,
                                             modifiers);
        }
        if (clicks > 1)
            window->native->InjectButton(int32(press.x), int32(press.y), kPrimaryButton, false, modifiers);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    // A drag from one point to another in one move, let go there.
    void Drag(CxPoint from, CxPoint to, uint32 modifiers = 0) {
        Gesture(from, modifiers, {{2, {to, modifiers}}, {4, {to, modifiers, true}}});
    }
    std::vector<std::pair<int32, float>> Points(const MidiControllerLane* shown) const {
        std::vector<std::pair<int32, float>> points;
        int32 tick = 0;
        float value = 0;
        for (int32 i = 0; shown->GetPoint(i, &tick, &value) == 0; ++i)
            points.emplace_back(tick, value);
        return points;
    }
    int32 Count(const char* step) const { return int32(std::count(steps.begin(), steps.end(), step)); }
    // An "Expression" lane shown as a slider in the track's header (one value, shown), dragged from a
    // quarter of its width to the half: the values under the press and the release, and the lane's value
    // seen at the loop's first sleep.
    struct SliderDrag {
        float pressValue = 0, releaseValue = 0;
        std::vector<float> atPress;
    };
    SliderDrag DragExpressionSlider(MidiControllerLane** made) {
        SliderDrag drag;
        MidiControllerLane* expression = track->CreateControllerLane(11, 100, "Expression", 0xB0, 1);
        *made = expression;
        expression->definition.flags = (expression->definition.flags & ~0x40u) | 0x3u;
        Edit([&] { track->SetHeight(200); });
        editor->Refresh();
        Paint();
        CxRect bar;
        float minimum = 0, maximum = 0;
        {
            UIViewLock views(window->window);
            for (const auto& item : *TrackRow(0).header)
                if (item->code == FourCC("slid") && item->slider != nullptr &&
                    item->slider->label == "Expression" && item->visible != 0) {
                    bar = CxRect(item->x, item->y, item->x + item->width, item->y + item->height);
                    minimum = item->slider->minimum;
                    maximum = item->slider->maximum;
                }
        }
        EXPECT_GT(bar.Width(), 40.0f);
        EXPECT_GT(maximum, minimum);
        const float y = std::floor(bar.top + bar.Height() / 2);
        const CxPoint press(std::floor(bar.left + bar.Width() / 4), y);
        const CxPoint to(std::floor(bar.left + bar.Width() / 2), y);
        Gesture(press, 0, {{2, {to}}, {4, {to, 0, true}}}, 1, [&](int32 count) {
            if (count == 1)
                drag.atPress.push_back(expression->GetValueAt(0));
        });
        // A range wider than one takes whole values.
        auto valueAt = [&](float x) {
            const float v = minimum + (x - bar.left) / bar.Width() * (maximum - minimum);
            return maximum - minimum > 1 ? std::floor(v) : v;
        };
        drag.pressValue = valueAt(press.x);
        drag.releaseValue = valueAt(to.x);
        return drag;
    }
    // A variation of one "amount" parameter from 0 to the maximum (0.5 at 0, then the points) on the track,
    // shown in its lane; the lane's row.
    const SongEditorRow* AddEnvelope(GeneratorDescriptor* descriptor, float maximum,
                                     const std::vector<std::pair<int32, float>>& points) {
        ParameterDefinition definition;
        definition.key = "amount";
        definition.label = "Amount";
        definition.minimum = 0;
        definition.maximum = maximum;
        definition.flags = 0x2;
        definition.rowHeight = kLaneHeight;
        descriptor->AddParameter(definition, 0.5f);
        for (const auto& [tick, value] : points)
            descriptor->SetValueAt(0, tick, value);
        track->InsertVariation(descriptor, -1);
        editor->Refresh();
        Paint();
        for (int32 i = 0; i < editor->CountRows(); ++i) {
            if (editor->RowAt(i).kind == kEnvelopeLaneRow && editor->RowAt(i).controller == descriptor)
                return &editor->RowAt(i);
        }
        return nullptr;
    }
    // The parameter's points as (tick, value).
    static std::vector<std::pair<int32, float>> EnvelopePoints(const GeneratorDescriptor* descriptor) {
        std::vector<std::pair<int32, float>> all;
        int32 tick = 0, length = 0;
        float value = 0;
        for (int32 i = 0; descriptor->GetPoint(0, i, &tick, &value, &length) == 0; ++i)
            all.emplace_back(tick, value);
        return all;
    }

    // A phrase at tick 4096 on the second track with chord notes (start, chord note index), shown in note
    // editing with the track's velocity lane; the lane, or null.
    MidiControllerLane* NotesWithVelocityLane(const std::vector<std::pair<int32, int32>>& notes,
                                              int32 length) {
        Track* owner = song.TrackAt(1);
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(1024);
        for (const auto& [start, index] : notes) {
            PhraseNote note;
            note.startbeat = start;
            note.notelength = length;
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = int8(index);
            phrase->definition.AddNote(note);
        }
        EXPECT_TRUE(owner->AddPhrase(phrase, 4096));
        editor->editMode = 1;
        owner->InvalidateRange(0, 0x7FFFFF, true);
        owner->Update();
        owner->RebuildVelocityLane();
        MidiControllerLane* velocity = owner->velocityLane.get();
        if (velocity == nullptr)
            return nullptr;
        velocity->definition.flags |= 0x2;
        velocity->definition.rowHeight = kLaneHeight;
        editor->Refresh();
        Paint();
        return velocity;
    }

    Track* track = nullptr;
    MidiControllerLane* lane = nullptr;
};

TEST_F(SongEditorControllerLaneTest, APressNearAPointDragsItAndAPressNearerTheSnapGridMakesOne) {
    // At 32 pixels a beat with the snap at 64 ticks, 3 pixels right of the point at 128 is tick 152,
    // which rounds back to 128; 6 pixels right is tick 176, which rounds to 192.
    ASSERT_EQ(editor->Zoom(), 32);
    ASSERT_EQ(editor->controllerSnap, 64);
    lane->AddPoint(128, 20, nullptr, 0);
    auto ticks = [&] {
        std::vector<int32> all;
        for (const auto& point : Points(lane))
            all.push_back(point.first);
        return all;
    };
    const CxPoint near = AtPixel(lane, 128, 3, 0);
    Drag(near, CxPoint(near.x, At(lane, 128, 90).y));
    EXPECT_EQ(ticks(), (std::vector<int32>{0, 128}));
    EXPECT_NEAR(lane->GetValueAt(128), 90, 1);
    EXPECT_EQ(Count("Controller edited"), 1);

    const CxPoint beside = AtPixel(lane, 128, 6, 0);
    Drag(beside, CxPoint(beside.x, At(lane, 192, 50).y));
    EXPECT_EQ(ticks(), (std::vector<int32>{0, 128, 192}));
    EXPECT_NEAR(lane->GetValueAt(192), 50, 1);

    // Without Ctrl a point keeps its tick; with Ctrl it moves, never past its neighbours.
    Drag(At(lane, 192, 50), At(lane, 400, 50));
    EXPECT_EQ(Points(lane)[2].first, 192);
    Drag(At(lane, 128, 90), At(lane, 300, 90), kCtrlKey);
    EXPECT_EQ(Points(lane)[1].first, 192);
    // A double click removes the point it finds, never the first.
    Gesture(At(lane, 192, 50), 0, {}, 2);
    EXPECT_EQ(Points(lane).size(), 2u);
    Gesture(At(lane, 0, 0), 0, {}, 2);
    EXPECT_FALSE(Points(lane).empty());
    EXPECT_EQ(editor->overlayFlags, 0u);
}

TEST_F(SongEditorControllerLaneTest, TheValueLabelFollowsTheDragAsAWholeNumber) {
    lane->AddPoint(256, 10, nullptr, 0);
    std::string shown;
    const CxPoint from = At(lane, 256, 10);
    const CxPoint to(from.x, At(lane, 256, 64).y);
    Gesture(from, 0, {{2, {to}}, {6, {to, 0, true}}}, 1, [&](int32 count) {
        if (count == 5)
            shown = editor->overlayText;
    });
    EXPECT_EQ(shown, "64");
}

TEST_F(SongEditorControllerLaneTest, AChordsVelocityPointsMoveTogetherAndSetTheNotesVelocities) {
    Track* chords = song.TrackAt(1);
    MidiControllerLane* velocity = NotesWithVelocityLane({{0, 0}, {0, 1}, {0, 2}}, 256);
    ASSERT_NE(velocity, nullptr);
    const int32 first = velocity->FindPoint(4096);
    ASSERT_GE(first, 0);
    const CxPoint from = At(velocity, 4096, 64);
    const CxPoint to(from.x, At(velocity, 4096, 100).y);
    // Presses on the velocity lane never make points; the grabbed chord gets one value.
    const size_t before = Points(velocity).size();
    Drag(AtPixel(velocity, 4096, 200, -10), AtPixel(velocity, 4096, 200, -20));
    EXPECT_EQ(Points(velocity).size(), before);
    Drag(from, to);
    for (int32 i = 0; i < 3; ++i) {
        int32 tick = 0;
        float value = 0;
        velocity->GetPoint(first + i, &tick, &value);
        EXPECT_EQ(tick, 4096);
        EXPECT_NEAR(value, 100.0f, 0.5f);
    }
    Phrase* placed = chords->TrackPhraseAt(chords->TrackPhraseCount() - 1);
    ASSERT_EQ(placed->start, 4096);
    ASSERT_EQ(placed->processed.notes.count, 3);
    for (int32 n = 0; n < 3; ++n)
        EXPECT_EQ(placed->processed.notes[n].level, 100) << "note " << n;
}

TEST_F(SongEditorControllerLaneTest, LineToolsSetTheEventsUnderTheLineOrReplaceTheStretchOnTheGrid) {
    lane->AddPoint(256, 10, nullptr, 0);
    lane->AddPoint(512, 10, nullptr, 0);
    int32 cleared = 0;
    context.clearNoteInspector = [&cleared] { ++cleared; };
    editor->controllerEditMode = 3;
    Drag(At(lane, 0, 0), At(lane, 512, 127));
    EXPECT_EQ(Points(lane), (std::vector<std::pair<int32, float>>{{0, 0}, {256, 63.5f}, {512, 127}}));
    EXPECT_EQ(Count("Controller edited (Line Tool)"), 1);

    // Replace from 104 to 296 with the snap at 64: the events off the grid go, the grid fills.
    lane->RemovePoint(-1);
    for (int32 tick : {110, 150, 250, 290, 400})
        lane->AddPoint(tick, 5, nullptr, 0);
    editor->controllerEditMode = 4;
    Drag(At(lane, 104, 50), At(lane, 296, 50));
    std::vector<int32> ticks;
    for (const auto& point : Points(lane))
        ticks.push_back(point.first);
    EXPECT_EQ(ticks, (std::vector<int32>{0, 128, 192, 256, 400}));
    // A line tool press clears the range selection.
    EXPECT_EQ(editor->controllerSelection.lane, nullptr);

    // Only while notes are edited does a finished tool empty the Note inspector, whose notes' velocities
    // may have changed.
    EXPECT_EQ(cleared, 0);
    editor->SetEditMode(1);
    editor->Refresh();
    Paint();
    editor->controllerEditMode = 3;
    Drag(At(lane, 0, 20), At(lane, 512, 20));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(Count("Controller edited (Line Tool)"), 3);
    context.clearNoteInspector = nullptr;
}

TEST_F(SongEditorControllerLaneTest, FreehandExponentialAndCurveToolsDrawTheirShapes) {
    for (int32 tick = 64; tick <= 1024; tick += 64)
        lane->AddPoint(tick, 0, nullptr, 0);
    struct Case {
        int32 mode;
        const char* step;
        // The value at tick 512, half way along a stroke from (0, 0) to (1024, 100).
        float low;
        float high;
    };
    for (const Case& c : {Case{1, "Controller edited (Freehand)", 49, 51},
                          Case{5, "Controller edited (Exponential Tool)", 11, 14},
                          Case{7, "Controller edited (Curve Tool)", 49, 51}}) {
        SCOPED_TRACE(c.step);
        for (int32 i = 0; i < lane->points.count; ++i)
            lane->points.Points()[i].value = 0;
        editor->controllerEditMode = c.mode;
        const CxPoint from = At(lane, 0, 0);
        const CxPoint middle = At(lane, 512, 50);
        const CxPoint to = At(lane, 1024, 100);
        std::map<int32, Step> script = {{2, {to}}, {4, {to, 0, true}}};
        if (c.mode == 1)
            script = {{2, {middle}}, {4, {to}}, {6, {to, 0, true}}};
        Gesture(from, 0, script);
        const float value = lane->GetValueAt(512);
        EXPECT_GE(value, c.low);
        EXPECT_LE(value, c.high);
        EXPECT_EQ(Count(c.step), 1);
        // No tool adds events in its Set mode.
        EXPECT_EQ(lane->points.count, 17);
    }
}

TEST_F(SongEditorControllerLaneTest, ALaterPassKeepsWhatEarlierPassesGaveBeyondItsReach) {
    for (int32 tick : {256, 512, 768})
        lane->AddPoint(tick, 0, nullptr, 0);
    // The line's end goes out to 1024 and back to 512: the event at 768 keeps the longer line's value.
    editor->controllerEditMode = 3;
    Gesture(At(lane, 0, 0), 0,
            {{2, {At(lane, 1024, 100)}}, {4, {At(lane, 512, 50)}}, {6, {At(lane, 512, 50), 0, true}}});
    EXPECT_NEAR(lane->GetValueAt(256), 25, 2);
    EXPECT_NEAR(lane->GetValueAt(512), 50, 2);
    EXPECT_NEAR(lane->GetValueAt(768), 75, 2);

    // A freehand stroke turning back starts its preview again at the turn, and what it drew on the way
    // out stays.
    for (int32 i = 0; i < lane->points.count; ++i)
        lane->points.Points()[i].value = 0;
    editor->controllerEditMode = 1;
    std::map<int32, int32> preview;
    Gesture(At(lane, 0, 0), 0,
            {{2, {At(lane, 256, 40)}},
             {4, {At(lane, 640, 40)}},
             {6, {At(lane, 448, 90)}},
             {8, {At(lane, 448, 90), 0, true}}},
            1, [&](int32 count) {
                if (count == 5 || count == 7)
                    preview[count] = editor->overlayPointCount;
            });
    EXPECT_EQ(preview, (std::map<int32, int32>{{5, 3}, {7, 2}}));
    EXPECT_NEAR(lane->GetValueAt(256), 40, 2);
    EXPECT_NEAR(lane->GetValueAt(512), 40 + 50 * 128.0f / 192.0f, 2);
    EXPECT_EQ(Count("Controller edited (Freehand)"), 1);
}

TEST_F(SongEditorControllerLaneTest, ToolsOnTheVelocityLaneWriteTheNotesOfTheirRangeOnRelease) {
    Track* notes = song.TrackAt(1);
    MidiControllerLane* velocity = NotesWithVelocityLane({{0, 0}, {256, 0}, {512, 0}}, 128);
    ASSERT_NE(velocity, nullptr);
    Phrase* placed = notes->TrackPhraseAt(notes->TrackPhraseCount() - 1);
    ASSERT_EQ(placed->start, 4096);
    auto levels = [&] {
        std::vector<int32> all;
        for (int32 n = 0; n < placed->processed.notes.count; ++n)
            all.push_back(placed->processed.notes[n].level);
        return all;
    };
    const int32 first = velocity->FindPoint(4096);
    ASSERT_GE(first, 0);
    const size_t count = Points(velocity).size();

    // Line Set from 20 to 120 over the three notes, no events added.
    editor->controllerEditMode = 3;
    Drag(At(velocity, 4096, 20), At(velocity, 4096 + 512, 120));
    EXPECT_EQ(Points(velocity).size(), count);
    const std::vector<int32> drawn = levels();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_NEAR(drawn[0], 20, 2);
    EXPECT_NEAR(drawn[1], 70, 2);
    EXPECT_NEAR(drawn[2], 120, 2);

    // Scale Selection without a selection halves the whole lane and writes every note.
    editor->controllerEditMode = 9;
    Drag(At(velocity, 4096, 63.5f), At(velocity, 4096, 63.5f / 2));
    const std::vector<int32> halved = levels();
    for (size_t n = 0; n < 3; ++n)
        EXPECT_NEAR(halved[n], drawn[n] / 2.0, 2) << n;
    EXPECT_EQ(Count("Controller edited (Line Tool)"), 1);
    EXPECT_EQ(Count("Controller edited (Scale Selection)"), 1);
}

TEST_F(SongEditorControllerLaneTest, AnOffsetActsOnTheSelectionWithItsFadesAndShowsThePixels) {
    for (int32 tick : {128, 256, 320, 512, 768, 1024})
        lane->AddPoint(tick, 50, nullptr, 0);
    // Shift held throughout: no fades.
    Gesture(At(lane, 256, 50), kShiftKey,
            {{2, {At(lane, 768, 50), kShiftKey}}, {4, {At(lane, 768, 50), kShiftKey, true}}});
    const ControllerSelection s = editor->controllerSelection;
    EXPECT_EQ(s.lane, lane);
    EXPECT_EQ((std::vector<int32>{s.start, s.fadeInEnd, s.fadeOutStart, s.end}),
              (std::vector<int32>{256, 256, 768, 768}));
    editor->controllerEditMode = 10;
    std::string label;
    const CxPoint from = At(lane, 600, 50);
    const CxPoint up(from.x, from.y - 10);
    Gesture(from, 0, {{2, {up}}, {6, {up, 0, true}}}, 1, [&](int32 count) {
        if (count == 5)
            label = editor->overlayText;
    });
    EXPECT_EQ(label, "+10");
    EXPECT_EQ(Count("Controller edited (Offset Selection)"), 1);
    const float added = 10 * 127.0f / 128.0f;
    EXPECT_FLOAT_EQ(lane->GetValueAt(128), 50);
    for (int32 tick : {256, 320, 512, 768})
        EXPECT_NEAR(lane->GetValueAt(tick), 50 + added, 1e-3) << tick;
    EXPECT_FLOAT_EQ(lane->GetValueAt(1024), 50);

    // Shift let go at 384 and pressed again at 640: the event half way into the fade-in gets half.
    for (int32 i = 0; i < lane->points.count; ++i)
        lane->points.Points()[i].value = 50;
    Gesture(At(lane, 256, 50), kShiftKey,
            {{2, {At(lane, 384, 50), 0}},
             {4, {At(lane, 512, 50), 0}},
             {6, {At(lane, 640, 50), kShiftKey}},
             {8, {At(lane, 768, 50), kShiftKey}},
             {10, {At(lane, 768, 50), kShiftKey, true}}});
    const ControllerSelection f = editor->controllerSelection;
    EXPECT_EQ((std::vector<int32>{f.start, f.fadeInEnd, f.fadeOutStart, f.end}),
              (std::vector<int32>{256, 384, 640, 768}));
    // The selection darkens its band, fading in from its start and out towards its end.
    auto shade = [&](int32 tick) {
        const CxPoint p = At(lane, tick, 120);
        const uint32 pixel = window->native->PresentedPixel(int32(p.x), int32(p.y));
        return int32(ColorRed(pixel)) + ColorGreen(pixel) + ColorBlue(pixel);
    };
    // Probes between the points' bars.
    const int32 outside = shade(900);
    EXPECT_LT(shade(560), outside - 24);
    EXPECT_NEAR(shade(280), outside, 9);
    EXPECT_NEAR(shade(750), outside, 9);
    EXPECT_LT(shade(300), outside - 6);
    EXPECT_GT(shade(300), shade(560) + 6);
    Gesture(from, 0, {{2, {up}}, {4, {up, 0, true}}});
    EXPECT_NEAR(lane->GetValueAt(320), 50 + added / 2, 1e-3);
    EXPECT_NEAR(lane->GetValueAt(512), 50 + added, 1e-3);
}

TEST_F(SongEditorControllerLaneTest, AScaleFromHalfHeightToTheTopDoublesThenClamps) {
    lane->RemovePoint(-1);
    lane->points.Points()[0].value = 40;
    lane->AddPoint(512, 100, nullptr, 0);
    editor->controllerEditMode = 9;
    const CxPoint half = At(lane, 256, 63.5f);
    const CxPoint top = At(lane, 256, 127);
    std::string label;
    Gesture(half, 0, {{2, {top}}, {6, {top, 0, true}}}, 1, [&](int32 count) {
        if (count == 5)
            label = editor->overlayText;
    });
    EXPECT_EQ(label, "*2.000");
    EXPECT_EQ(Points(lane), (std::vector<std::pair<int32, float>>{{0, 80}, {512, 127}}));
    EXPECT_EQ(Count("Controller edited (Scale Selection)"), 1);

    // A press on the bottom line has nothing to scale by: the values stay whole numbers, unchanged.
    const CxPoint bottom = At(lane, 256, 0);
    Gesture(bottom, 0, {{2, {top}}, {4, {top, 0, true}}});
    EXPECT_EQ(Points(lane), (std::vector<std::pair<int32, float>>{{0, 80}, {512, 127}}));

    // An Alt band from 40 to 80 limits the scale to the events inside it, about 40.
    lane->points.Points()[0].value = 60;
    lane->AddPoint(256, 30, nullptr, 0);
    editor->controllerEditMode = 0;
    Gesture(At(lane, 0, 40), kAltKey,
            {{2, {At(lane, 600, 80), kAltKey}}, {4, {At(lane, 600, 80), kAltKey, true}}});
    editor->controllerEditMode = 9;
    Gesture(half, 0, {{2, {top}}, {4, {top, 0, true}}});
    const float base = editor->controllerSelection.low;
    EXPECT_NEAR(base, 40, 1);
    EXPECT_NEAR(lane->GetValueAt(0), base + (60 - base) * 2, 0.01);
    EXPECT_EQ(lane->GetValueAt(256), 30);
    EXPECT_EQ(lane->GetValueAt(512), 127);
}

TEST_F(SongEditorControllerLaneTest, ASelectionDraggedRightToLeftIsPutInOrder) {
    lane->AddPoint(512, 50, nullptr, 0);
    Gesture(At(lane, 768, 50), kShiftKey,
            {{2, {At(lane, 256, 50), kShiftKey}}, {4, {At(lane, 256, 50), kShiftKey, true}}});
    const ControllerSelection s = editor->controllerSelection;
    EXPECT_EQ((std::vector<int32>{s.start, s.fadeInEnd, s.fadeOutStart, s.end}),
              (std::vector<int32>{256, 256, 768, 768}));
    editor->controllerEditMode = 10;
    const CxPoint from = At(lane, 600, 50);
    Gesture(from, 0, {{2, {CxPoint(from.x, from.y - 10)}}, {4, {CxPoint(from.x, from.y - 10), 0, true}}});
    EXPECT_GT(lane->GetValueAt(512), 59);
}

TEST_F(SongEditorControllerLaneTest, TheLaneMenuOffersWhatTheLaneAllows) {
    auto labels = [](const UIMenu& menu) {
        std::vector<std::string> all;
        for (int32 i = 0; i < menu.CountItems(); ++i)
            all.emplace_back(menu.ItemAt(i)->IsSeparator() ? "-" : menu.ItemAt(i)->Label());
        return all;
    };
    const LaneGeometry g = Geometry(LaneRow(lane));
    int32 nearest = -1;
    // The menu's entries are carried out as the press carries them out: under the views and the
    // composition, which the window's painting reads meanwhile.
    {
        UIViewLock views(window->window);
        CxLockGuard hold(song.GetLock());
        lane->AddPoint(256, 50, nullptr, 0);
        lane->AddPoint(512, 50, nullptr, 0);
        {
            UIMenu menu;
            editor->BuildControllerLaneMenu(menu, g, CxPoint(g.XOfTick(256) + 4, 0), &nearest);
            const std::vector<std::string> all = labels(menu);
            EXPECT_EQ(all.front(), "Create And Adjust Events Mode");
            EXPECT_EQ(all.size(), 21u);
            EXPECT_EQ(all[all.size() - 4], "Snap&&Quantize: 1/16");
            EXPECT_EQ(all[all.size() - 2], "Remove Controller Event");
            EXPECT_EQ(all.back(), "Remove All Controller Events");
            EXPECT_EQ(nearest, 1);
            editor->CarryOutControllerLaneMenu(*menu.ItemAt(menu.CountItems() - 2)->Message(), g, nearest);
            EXPECT_EQ(lane->FindPoint(256), -1);
        }
        // With a selection on the lane the last entry removes only what it holds.
        lane->AddPoint(800, 50, nullptr, 0);
        editor->controllerSelection.lane = lane;
        editor->controllerSelection.start = 400;
        editor->controllerSelection.end = 600;
        {
            UIMenu menu;
            editor->BuildControllerLaneMenu(menu, g, CxPoint(g.XOfTick(700), 0), &nearest);
            EXPECT_EQ(labels(menu).back(), "Remove Controller Events In Selection");
            EXPECT_EQ(nearest, -1);
            editor->CarryOutControllerLaneMenu(*menu.ItemAt(menu.CountItems() - 1)->Message(), g, nearest);
        }
        EXPECT_EQ(Points(lane), (std::vector<std::pair<int32, float>>{{0, 0}, {800, 50}}));
        // Modes and the snap are chosen by their messages.
        CxMessage mode(FourCC("mode"));
        mode.AddInt32("mode", 7);
        editor->CarryOutControllerLaneMenu(mode, g, -1);
        CxMessage snap(FourCC("quan"));
        snap.AddInt32("q", 16);
        editor->CarryOutControllerLaneMenu(snap, g, -1);
        EXPECT_EQ(editor->controllerEditMode, 7);
        EXPECT_EQ(editor->controllerSnap, 16);
    }

    // The velocity lane: "Adjust Events Mode", no Replace modes and no removal.
    Track* other = song.TrackAt(1);
    {
        UIViewLock views(window->window);
        CxLockGuard hold(song.GetLock());
        editor->controllerSnap = 64;
        editor->editMode = 1;
        other->RebuildVelocityLane();
        other->velocityLane->definition.flags |= 0x2;
    }
    editor->Refresh();
    Paint();
    const LaneGeometry v = Geometry(LaneRow(other->velocityLane.get()));
    UIMenu menu;
    editor->BuildControllerLaneMenu(menu, v, CxPoint(v.XOfTick(1024), 0), &nearest);
    const std::vector<std::string> all = labels(menu);
    EXPECT_EQ(all.front(), "Adjust Events Mode");
    EXPECT_EQ(std::count(all.begin(), all.end(), "Freehand Replace Mode"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Scale Selection"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Offset Selection"), 1);
    for (const std::string& label : all)
        EXPECT_EQ(label.find("Remove"), std::string::npos) << label;
    EXPECT_EQ(all.back(), "Snap&&Quantize: 1/16");
}

TEST_F(SongEditorControllerLaneTest, ARightClickOpensTheMenuAndItsChoiceSetsTheMode) {
    const CxPoint at = At(lane, 512, 50);
    window->native->InjectMotion(int32(at.x), int32(at.y), 0);
    window->native->InjectButton(int32(at.x), int32(at.y), 3, true, 0);
    window->native->InjectButton(int32(at.x), int32(at.y), 3, false, 0);
    NativeWindowHeadless* menuWindow = menu_driving::WaitForMenuWindow(0);
    ASSERT_NE(menuWindow, nullptr);
    UIMenu same;
    int32 nearest = -1;
    const LaneGeometry g = Geometry(LaneRow(lane));
    editor->BuildControllerLaneMenu(same, g, editor->LaneViewPoint(at), &nearest);
    ASSERT_EQ(std::string(same.ItemAt(3)->Label()), "Line Tool Set Mode");
    menu_driving::Click(menuWindow, menu_driving::RowCentre(same, 3));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(editor->controllerEditMode, 3);
    EXPECT_EQ(StepCount(), 0u);

    // A removal is an edit of what the composition saves: a history step, named after its command.
    {
        UIViewLock views(window->window);
        CxLockGuard hold(song.GetLock());
        lane->AddPoint(256, 50, nullptr, 0);
        lane->AddPoint(768, 50, nullptr, 0);
    }
    const struct {
        int32 tick;
        const char* entry;
        const char* step;
    } removals[] = {{256, "Remove Controller Event", "Controller event removed"},
                    {512, "Remove All Controller Events", "Controller events removed"}};
    for (const auto& removal : removals) {
        const CxPoint near = At(lane, removal.tick, 50);
        window->native->InjectMotion(int32(near.x), int32(near.y), 0);
        window->native->InjectButton(int32(near.x), int32(near.y), 3, true, 0);
        window->native->InjectButton(int32(near.x), int32(near.y), 3, false, 0);
        NativeWindowHeadless* shown = menu_driving::WaitForMenuWindow(0);
        ASSERT_NE(shown, nullptr) << removal.entry;
        UIMenu built;
        editor->BuildControllerLaneMenu(built, g, editor->LaneViewPoint(near), &nearest);
        UIMenuItem* item = built.FindItem(removal.entry);
        ASSERT_NE(item, nullptr) << removal.entry;
        menu_driving::Click(shown, menu_driving::RowCentre(built, built.IndexOf(item)));
        ASSERT_TRUE(window->Settle());
    }
    ASSERT_TRUE(WaitUntil([&] { return StepCount() >= 2; }));
    EXPECT_EQ(Points(lane), (std::vector<std::pair<int32, float>>{{0, 0}}));
    EXPECT_EQ(steps, (std::vector<std::string>{"Controller event removed", "Controller events removed"}));
}

TEST_F(SongEditorControllerLaneTest, EnvelopePointsDragWithinTheirNeighboursAndCtrlPaintsOnePointAStep) {
    auto* descriptor = new GeneratorDescriptor();
    const SongEditorRow* row = AddEnvelope(descriptor, 1, {{512, 0.5f}, {1024, 0.5f}});
    ASSERT_NE(row, nullptr);
    const LaneGeometry g = Geometry(*row);
    auto at = [&](int32 tick, float value) {
        return editor->LaneWindowPoint(CxPoint(std::floor(g.XOfTick(tick)), std::floor(g.YOfValue(value))));
    };
    std::string label;
    const CxPoint far = at(1500, 0.75f);
    Gesture(at(512, 0.5f), 0, {{2, {far}}, {6, {far, 0, true}}}, 1, [&](int32 count) {
        if (count == 5)
            label = editor->overlayText;
    });
    EXPECT_EQ(label, "0.750");
    auto points = [&] { return EnvelopePoints(descriptor); };
    EXPECT_EQ(points(), (std::vector<std::pair<int32, float>>{{0, 0.5f}, {1024, 0.75f}, {1024, 0.5f}}));
    EXPECT_NE(descriptor->definitions[0].flags & 0x10000000u, 0u);
    EXPECT_EQ(Count("Controller edited"), 1);

    // A Ctrl stroke from left to right leaves one point per snap step and nothing older between them.
    descriptor->RemovePoint(0, -1);
    for (int32 tick : {100, 130, 170})
        descriptor->SetValueAt(0, tick, 0.1f);
    PianoRollSettings::Get().phraseEditorSnap = 64;
    Gesture(at(64, 0.5f), kCtrlKey,
            {{2, {at(128, 0.5f), kCtrlKey}},
             {4, {at(192, 0.5f), kCtrlKey}},
             {6, {at(256, 0.5f), kCtrlKey}},
             {8, {at(256, 0.5f), kCtrlKey, true}}});
    std::vector<int32> ticks;
    for (const auto& point : points())
        ticks.push_back(point.first);
    EXPECT_EQ(ticks, (std::vector<int32>{0, 64, 128, 192, 256}));
    // The stroke is one undo step of its own.
    EXPECT_EQ(Count("Controller edited"), 2);
}

// Drawing on a variation lane (no press routes there yet: driven directly with the button held): the
// press writes its value, the stroke leaves one point per snap step with the value beside the pointer,
// the parameter is marked edited and one step is recorded.
TEST_F(SongEditorControllerLaneTest, DrawingAVariationLaneShowsTheValueAndWritesOnePointAStep) {
    auto* descriptor = new GeneratorDescriptor();
    const SongEditorRow* row = AddEnvelope(descriptor, 2, {{100, 1.5f}});
    ASSERT_NE(row, nullptr);
    const LaneGeometry g = Geometry(*row);
    auto at = [&](int32 tick, float value) {
        return editor->LaneWindowPoint(CxPoint(std::floor(g.XOfTick(tick)), std::floor(g.YOfValue(value))));
    };
    PianoRollSettings::Get().phraseEditorSnap = 64;
    // The button goes down where a press does nothing, and stays down for the stroke.
    const CxPoint aside(4, kHeight - 4);
    window->native->InjectMotion(int32(aside.x), int32(aside.y), 0);
    window->native->InjectButton(int32(aside.x), int32(aside.y), kPrimaryButton, true, 0);
    ASSERT_TRUE(window->Settle());
    std::map<int32, Step> script = {
        {2, {at(128, 0.5f)}}, {4, {at(192, 1.0f)}}, {6, {at(256, 2.0f)}}, {8, {at(256, 2.0f), 0, true}}};
    std::map<int32, std::string> labels;
    SteppedSnooze snooze([&](int32 count, int64) {
        labels[count] = editor->overlayText;
        auto it = script.find(count);
        if (it == script.end()) {
            if (count > 20)
                window->native->InjectButton(int32(aside.x), int32(aside.y), kPrimaryButton, false, 0);
            return;
        }
        if (it->second.release)
            window->native->InjectButton(int32(it->second.at.x), int32(it->second.at.y), kPrimaryButton,
                                         false, 0);
        else
            window->native->InjectMotion(int32(it->second.at.x), int32(it->second.at.y), 0);
        WaitUntil([&] { return window->native->PendingEvents() == 0; });
    });
    editor->DrawVariationLane(*row, at(64, 1.5f));
    ASSERT_TRUE(window->Settle());

    const std::vector<std::pair<int32, float>> points = EnvelopePoints(descriptor);
    // The point at 100 lay inside the stroke and is gone.
    const std::vector<std::pair<int32, float>> expected = {
        {0, 0.5f}, {64, 1.5f}, {128, 0.5f}, {192, 1.0f}, {256, 2.0f}};
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].first, expected[i].first) << i;
        EXPECT_NEAR(points[i].second, expected[i].second, 0.03f) << i;
    }
    EXPECT_EQ(labels[1], "1.500");
    EXPECT_EQ(labels[5], "1.000");
    EXPECT_EQ(labels[7], "2.000");
    EXPECT_STREQ(editor->overlayText, "");
    EXPECT_NE(descriptor->definitions[0].flags & 0x10000000u, 0u);
    EXPECT_EQ(Count("Controller edited"), 1);
    // Another kind of row draws nothing.
    editor->DrawVariationLane(LaneRow(lane), at(64, 1.5f));
    EXPECT_EQ(Count("Controller edited"), 1);
}

TEST_F(SongEditorControllerLaneTest,
       AContentParameterSetFromTheHeaderTellsTheTrackChangedAndRedrawsItsGraph) {
    EventCount contentsChanged("songeditor:TrackContentsChanged");
    auto* variation = new GeneratorDescriptor();
    ParameterDefinition definition;
    definition.key = "amount";
    definition.label = "Amount";
    definition.flags = ParameterDefinition::kOneValue | ParameterDefinition::kLaneShown;
    variation->AddParameter(definition, 0.5f);
    definition.key = "depth";
    definition.label = "Depth";
    definition.flags |= ParameterDefinition::kChangesContents;
    variation->AddParameter(definition, 0.5f);
    track->InsertVariation(variation, -1);
    // The inspector's graph of the second parameter, shown in the window. It counts its draws: the window
    // thread may paint an invalidated view before the test could see the paint pending.
    struct CountedGraph : UIView {
        using UIView::UIView;
        std::atomic<int> draws{0};
        void Draw(CxBufferWindow&, CxRect) override { ++draws; }
    };
    auto* graph = window->Add(new CountedGraph(CxRect(0, 0, 40, 20), "graph", 0, 1, 6000, 1, 6000, 0, 0));
    variation->definitions[1].extra = uint64(reinterpret_cast<uintptr_t>(graph));
    editor->Refresh();
    Paint();
    std::vector<HeaderSlider*> sliders;
    for (const char* label : {"Amount", "Depth"})
        for (const auto& item : *TrackRow(0).header)
            if (item->code == FourCC("slid") && item->slider != nullptr && item->slider->label == label)
                sliders.push_back(item->slider.get());
    ASSERT_EQ(sliders.size(), 2u);

    // A sound parameter changes the track's sound only; a content parameter tells the others.
    sliders[0]->changed(sliders[0], 0, 0.25f);
    sliders[1]->changed(sliders[1], 0, 0.75f);
    float value = 0;
    int32 tick = 0, length = 0;
    ASSERT_EQ(variation->GetPoint(1, 0, &tick, &value, &length), 0);
    EXPECT_EQ(value, 0.75f);
    EXPECT_TRUE(WaitFor([&] { return contentsChanged.Count() == 1; }));
    Paint();
    EXPECT_EQ(contentsChanged.Count(), 1);

    // The graph draws again; a control no longer shown is only compared, never touched.
    const int drawn = graph->draws.load();
    editor->RefreshEnvelopeGraphs(*variation);
    EXPECT_TRUE(WaitFor([&] {
        if (window->window->HasPendingPaint()) {
            EXPECT_TRUE(window->window->UpdateNow());
        }
        return graph->draws.load() > drawn;
    }));
    ASSERT_TRUE(window->window->LockViews());
    graph->Parent()->RemoveChild(graph);
    delete graph;
    window->window->UnlockViews();
    Paint();
    editor->RefreshEnvelopeGraphs(*variation);
    EXPECT_FALSE(window->window->HasPendingPaint());
    variation->definitions[1].extra = 0;
}

// A lane header's bottom edge sizes the lane: a controller lane keeps the height itself, an envelope lane
// in the slot it shows; a second slot of the same variation is no repeat of the first, so its edge follows
// the pointer one to one. Never below the lanes' 19 pixels.
// A track's new colour reaches its lanes with the relayout its properties' notification brings: the
// lanes' header strips are tinted as the track's is, not left in the colour of the last full build.
TEST_F(SongEditorControllerLaneTest, ALanesHeaderStripTakesItsTracksNewColourOnARelayout) {
    auto* descriptor = new GeneratorDescriptor();
    ParameterDefinition definition;
    definition.key = "depth";
    definition.label = "depth";
    definition.maximum = 1;
    definition.flags = 0x2;
    definition.rowHeight = 40;
    descriptor->AddParameter(definition, 0.5f);
    // The rows are drawn from the track's variations and lanes under the views and the composition.
    Edit([&] {
        track->InsertVariation(descriptor, -1);
        track->SetHeight(40);
        lane->definition.rowHeight = 40;
    });
    editor->Refresh();
    Paint();
    const auto strip = [&](int32 kind) {
        for (int32 i = 0; i < editor->CountRows(); ++i) {
            const SongEditorRow& row = editor->RowAt(i);
            if (row.kind == kind && row.track == track)
                return window->native->PresentedPixel(3, int32(editor->RowWindowRect(row).top) + 10);
        }
        ADD_FAILURE() << "no row of kind " << kind;
        return uint32(0);
    };
    ASSERT_EQ(strip(kControllerLaneRow), strip(kTrackRow));
    const uint32 before = strip(kTrackRow);
    Edit([&] { track->SetColor(0xFF20C040); });
    editor->Relayout();
    Paint();
    ASSERT_NE(strip(kTrackRow), before);
    for (const int32 kind : {kControllerLaneRow, kEnvelopeLaneRow})
        EXPECT_EQ(strip(kind), strip(kTrackRow)) << "kind " << kind;
}

TEST_F(SongEditorControllerLaneTest, ALaneHeadersBottomEdgeSizesThatLaneAlone) {
    auto* descriptor = new GeneratorDescriptor();
    for (const auto& [key, height] : {std::pair{"amount", 19}, std::pair{"depth", kLaneHeight}}) {
        ParameterDefinition definition;
        definition.key = key;
        definition.label = key;
        definition.maximum = 1;
        definition.flags = 0x2;
        definition.rowHeight = height;
        descriptor->AddParameter(definition, 0.5f);
    }
    // Every lane within the window.
    Edit([&] {
        track->InsertVariation(descriptor, -1);
        track->SetHeight(40);
    });
    editor->Refresh();
    Paint();
    auto laneRow = [&](bool envelope) -> const SongEditorRow& {
        for (int32 i = 0; i < editor->CountRows(); ++i) {
            const SongEditorRow& row = editor->RowAt(i);
            if (envelope ? row.kind == kEnvelopeLaneRow && row.parameterIndex == 1 : row.lane == lane)
                return row;
        }
        ADD_FAILURE() << "no lane row";
        return editor->RowAt(0);
    };
    struct Case {
        bool envelope;
        float dy;
        int32 height;
    };
    for (const Case c : {Case{false, 30, 135}, Case{true, 20, 125}, Case{false, -150, 19}}) {
        int32& stored = c.envelope ? descriptor->definitions[1].rowHeight : lane->definition.rowHeight;
        const int32 before = stored;
        const int32 other = descriptor->definitions[0].rowHeight;
        const CxPoint edge(40, editor->RowWindowRect(laneRow(c.envelope)).bottom - 2);
        ASSERT_LT(edge.y, kHeight);
        const CxPoint to(edge.x, edge.y + c.dy);
        Gesture(edge, 0, {{1, {to}}, {4, {to, 0, true}}});
        EXPECT_EQ(stored, c.height) << "from " << before << " by " << c.dy;
        EXPECT_EQ(laneRow(c.envelope).height, c.height) << c.dy;
        EXPECT_EQ(descriptor->definitions[0].rowHeight, other) << c.dy;
    }
}

TEST_F(SongEditorControllerLaneTest, ALanesValueIsSentToTheMidiOutputAtOnceAsAWholeNumber) {
    auto memory = std::make_unique<MidiPortsMemory>();
    MidiPortsMemory* ports = memory.get();
    ports->AddOutput("Synth: Port 1");
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::move(memory), false));
    ASSERT_EQ(ExistingMidiEngine()->SetMainOutput("Synth: Port 1"), 0);
    track->SetMidiChannel(3);
    MidiControllerLane* bend = track->CreateControllerLane(-1, 8192, "Pitch Bend", 0xE0, 2);
    EXPECT_TRUE(SongEditor::SendLaneValueNow(*bend, *track, 8192));
    EXPECT_TRUE(SongEditor::SendLaneValueNow(*lane, *track, 100.7f));
    std::vector<uint32_t> sent;
    for (const MidiPortsMemory::SentMessage& message : ports->Sent())
        sent.push_back(message.message);
    // Channel 3 is 2 on the wire; 8192 is the centre (0, 64); 100.7 goes as 100.
    EXPECT_EQ(sent, (std::vector<uint32_t>{0xE2 | 0 << 8 | 64 << 16, 0xB2 | 7 << 8 | 100 << 16}));
    SetMidiEngine(nullptr);
}

// Run for the companion plug-in, no device is played: the value goes to the companion of the track's
// port with the next block of that port, as the clock's messages do.
TEST_F(SongEditorControllerLaneTest, RunForTheCompanionALanesValueGoesToTheTracksCompanion) {
    auto memory = std::make_unique<MidiPortsMemory>();
    MidiPortsMemory* ports = memory.get();
    ports->AddOutput("Synth: Port 1");
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::move(memory), false));
    RTMidiEngine* midi = ExistingMidiEngine();
    ASSERT_EQ(midi->SetMainOutput("Synth: Port 1"), 0);
    MidiClock* clock = midi->Clock();
    ASSERT_NE(clock, nullptr);
    clock->SetHostDriven(true);
    VstBridgeMode = 1;
    track->SetMidiChannel(3);
    track->midiPort = 2;
    MidiControllerLane* bend = track->CreateControllerLane(-1, 8192, "Pitch Bend", 0xE0, 2);
    EXPECT_TRUE(SongEditor::SendLaneValueNow(*bend, *track, 8192));
    EXPECT_TRUE(SongEditor::SendLaneValueNow(*lane, *track, 100.7f));
    VstBridgeMode = 0;
    EXPECT_TRUE(ports->Sent().empty());
    CxList due;
    clock->TakeDueEvents(0, 512, due, 1);
    EXPECT_EQ(due.CountItems(), 0);
    clock->ReleaseTaken(due);
    clock->TakeDueEvents(0, 512, due, 2);
    std::vector<std::vector<int32>> taken;
    for (int32 i = 0; i < due.CountItems(); ++i) {
        const auto* slot = static_cast<const MidiClockSlot*>(due.ItemAt(i));
        taken.push_back({slot->status, slot->channel, slot->data1, slot->data2});
    }
    clock->ReleaseTaken(due);
    EXPECT_EQ(taken, (std::vector<std::vector<int32>>{{0xE0, 2, 0, 64}, {0xB0, 2, 7, 100}}));
    SetMidiEngine(nullptr);
}

// A track header's slider follows the pointer from the press to the release: the lane's value moves with
// it, the instrument hears each value at once, and the drag is one step.
TEST_F(SongEditorControllerLaneTest, ATrackHeadersSliderFollowsThePointerAndIsHeardAtOnce) {
    auto memory = std::make_unique<MidiPortsMemory>();
    MidiPortsMemory* ports = memory.get();
    ports->AddOutput("Synth: Port 1");
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::move(memory), false));
    ASSERT_EQ(ExistingMidiEngine()->SetMainOutput("Synth: Port 1"), 0);
    MidiControllerLane* expression = nullptr;
    const SliderDrag drag = DragExpressionSlider(&expression);
    ASSERT_NE(expression, nullptr);
    ASSERT_EQ(drag.atPress.size(), 1u);
    EXPECT_NEAR(drag.atPress[0], drag.pressValue, 1e-3f);
    EXPECT_NEAR(expression->GetValueAt(0), drag.releaseValue, 1e-3f);
    EXPECT_EQ(expression->GetValueAt(0), std::floor(expression->GetValueAt(0))) << "a whole value";
    EXPECT_NE(expression->definition.flags & 0x10000000u, 0u);
    EXPECT_EQ(Count("Controller edited"), 1);
    std::vector<uint32_t> sent;
    for (const MidiPortsMemory::SentMessage& message : ports->Sent())
        sent.push_back(message.message);
    ASSERT_FALSE(sent.empty());
    const auto heard = uint32_t(int32(drag.releaseValue) & 255);
    const auto channel = uint32_t((track->GetMidiChannel() - 1) & 0x0F);
    EXPECT_EQ(sent.back(), (0xB0u | channel) | 11u << 8 | heard << 16);
    SetMidiEngine(nullptr);
}

// A MIDI controller lane's header slider fills in the slider selection colour shifted by its own
// modifier, so it stands apart from the sliders of the track's variations.
TEST_F(SongEditorControllerLaneTest, AControllerLanesSliderFillsInItsOwnShadeOfTheSelectionColour) {
    auto* descriptor = new GeneratorDescriptor();
    ParameterDefinition amount;
    amount.key = "amount";
    amount.label = "Amount";
    amount.maximum = 1;
    amount.flags = 0x3;
    descriptor->AddParameter(amount, 1.0f);
    MidiControllerLane* expression = track->CreateControllerLane(11, 100, "Expression", 0xB0, 1);
    expression->definition.flags = (expression->definition.flags & ~0x40u) | 0x3u;
    Edit([&] {
        track->InsertVariation(descriptor, -1);
        track->SetHeight(200);
    });
    editor->Refresh();
    Paint();
    std::map<std::string, uint32> fill;
    {
        UIViewLock views(window->window);
        for (const auto& item : *TrackRow(0).header)
            if (item->code == FourCC("slid") && item->slider != nullptr && item->visible != 0)
                fill[item->slider->label.Text()] =
                    window->native->PresentedPixel(int32(item->x) + 1, int32(item->y + item->height) - 1);
    }
    ASSERT_EQ(fill.count("Amount"), 1u);
    ASSERT_EQ(fill.count("Expression"), 1u);
    // The bar's foot, where its gradient reaches the colour itself.
    const auto near = [](uint32 pixel, uint32 colour) {
        for (int32 shift : {0, 8, 16})
            if (std::abs(int32((pixel >> shift) & 0xFF) - int32((colour >> shift) & 0xFF)) > 6)
                return false;
        return true;
    };
    EXPECT_TRUE(near(fill["Amount"], ColorManager::Resolve(0x1F0000))) << std::hex << fill["Amount"];
    EXPECT_TRUE(near(fill["Expression"], ColorManager::Resolve(0x1F0BE6))) << std::hex << fill["Expression"];
    EXPECT_NE(fill["Expression"], fill["Amount"]);
}

// On a SoundFont track the synthesiser holds the slider's value on the track's channel at once.
// A header's slider is the inline slider: a bar lighter at its top than at its foot, the name at the left
// and the value at the right end.
TEST_F(SongEditorControllerLaneTest, AHeaderSliderShowsAGradientBarAndItsValueAtTheRight) {
    MidiControllerLane* expression = track->CreateControllerLane(11, 100, "Expression", 0xB0, 1);
    expression->definition.flags = (expression->definition.flags & ~0x40u) | 0x3u;
    Edit([&] { track->SetHeight(200); });
    editor->Refresh();
    Paint();
    {
        Screenshot shot;
        shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
        EXPECT_TRUE(SaveScreenshot("song-editor-header-slider", shot));
    }
    CxRect rect;
    float value = 0, maximum = 0;
    {
        UIViewLock views(window->window);
        for (const auto& item : *TrackRow(0).header)
            if (item->code == FourCC("slid") && item->slider != nullptr && item->visible != 0 &&
                item->slider->label == "Expression") {
                rect = CxRect(item->x, item->y, item->x + item->width, item->y + item->height);
                value = item->slider->value;
                maximum = item->slider->maximum;
            }
    }
    ASSERT_GE(rect.Width(), 100.0f);
    ASSERT_EQ(value, 100.0f);
    const auto pixel = [&](float x, float y) { return window->native->PresentedPixel(int32(x), int32(y)); };
    const auto sum = [](uint32 p) {
        return int32((p >> 16) & 0xFF) + int32((p >> 8) & 0xFF) + int32(p & 0xFF);
    };
    EXPECT_GT(sum(pixel(rect.left + 1, rect.top)), sum(pixel(rect.left + 1, rect.bottom - 1)) + 12)
        << std::hex << pixel(rect.left + 1, rect.top) << " over " << pixel(rect.left + 1, rect.bottom - 1);
    // The value's text ends at the right end, past the bar (100 of 127).
    const float barEnd = rect.left + rect.Width() * value / maximum;
    const uint32 background = ColorManager::Resolve(0x1E0000);
    int32 inked = 0;
    for (float y = rect.top; y < rect.bottom; ++y)
        for (float x = std::max(barEnd + 2, rect.right - 12); x < rect.right; ++x)
            inked += pixel(x, y) != background ? 1 : 0;
    EXPECT_GT(inked, 0) << "no value drawn at the slider's right end";
}

TEST_F(SongEditorControllerLaneTest, AHeaderSliderIsHeardOnASoundFontTrackAtOnce) {
    delete SF2Synth::Get();
    CxMessage soundFonts(FourCC("sfnt"));
    SF2Synth* synth = SF2Synth::Get(0.5f, 0, 0, &soundFonts, 48000);
    ASSERT_TRUE(synth != nullptr && synth->HasSynth());
    track->SetInstrumentKind(Track::kSoundFontInstrument);
    track->GetInstrument().kind = Instrument::kSoundFont;
    track->SetMidiChannel(3);
    MidiControllerLane* expression = nullptr;
    const SliderDrag drag = DragExpressionSlider(&expression);
    std::vector<float> buffer(2 * 256);
    synth->Render(buffer.data(), 256, true);
    EXPECT_EQ(synth->ControllerValue(2, 11), int32(drag.releaseValue));
    delete SF2Synth::Get();
}

} // namespace
