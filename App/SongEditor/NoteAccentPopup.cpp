/*
 * Builds a small callout with three accent buttons, a velocity button and a slider that edit the
 * level of one note. The callbacks of its views share one Controls block through a shared pointer,
 * so the block lives as long as a callback that holds it. Each action works out a level and hands
 * it to Store, which looks the note up again under the window's view lock, writes and repaints,
 * and reports after the unlock. Levels from zero up are velocities; the three negative ones stand
 * for accents, for which the slider only shows a number.
 */
#include "App/SongEditor/NoteAccentPopup.h"

#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIButtonList2.h"
#include "App/SongEditor/PopupFrame.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr float kPointerLength = 12;
constexpr int32 kVelocityButton = 3;

constexpr const char* kSliderHelp =
    "Set note on velocity.\nThe displayed velocity for strong, medium and weak accents\nshould be ignored, "
    "because it is the 'Expression' variation\nthat decides the velocity for strong/medium/weak accents.";

// What the actions share; the views belong to the layer, which outlives every action it runs.
struct Controls {
    UIWindow* window = nullptr;
    UIView* noteView = nullptr;
    NoteAccentPopup::NoteLookup note;
    std::function<void()> changed;
    std::array<UIControl*, 4> buttons{};
    SliderControl* slider = nullptr;

    // Writes the level under the view lock (the note may go meanwhile), then repaints and reports.
    void Store(int8 level) {
        // Remembered so that the report runs after the lock is released and only when a note was
        // written; a refused lock or a vanished note changes nothing.
        bool stored = false;
        if (window->LockViews()) {
            // Found, the note's view is still there to repaint.
            if (PhraseNote* target = note ? note() : nullptr) {
                target->level = level;
                stored = true;
                if (noteView != nullptr)
                    noteView->Invalidate();
            }
            window->UnlockViews();
        }
        if (stored && changed)
            changed();
    }
    // Clamped to 0..127 so that a velocity fits int8 and cannot turn into one of the negative
    // accent levels; the fraction is cut, so 99.7 is stored as 99.
    int8 SliderVelocity() const { return int8(std::clamp(int32(slider->GetValue()), 0, 127)); }
    void Press(int32 which) {
        for (int32 i = 0; i < int32(buttons.size()); ++i)
            buttons[size_t(i)]->SetValue(i == which ? 1 : 0);
    }
};

// Indexed by button 0 to 2, so the order must match the first three kButtonLabels.
constexpr int8 kButtonLevels[3] = {NoteAccentPopup::kWeak, NoteAccentPopup::kMedium,
                                   NoteAccentPopup::kStrong};
constexpr const char* kButtonLabels[4] = {"Weak", "Medium", "Strong", "Velocity:"};

} // namespace

namespace NoteAccentPopup {

// A velocity comes back unchanged, so 64 gives 64; kMedium (-2) gives 100 and an unknown negative
// level gives 0.
int32 ShownVelocity(int8 level) {
    if (level >= 0)
        return level;
    switch (level) {
    case kStrong:
        return 127;
    case kMedium:
        return 100;
    case kWeak:
        return 80;
    default:
        return 0;
    }
}

UILayer* ShowNoteAccentPopup(UIWindow* window, UIView* noteView, CxPoint anchor, NoteLookup note,
                             std::function<void()> changed) {
    if (window == nullptr || !note)
        return nullptr;
    int8 level = 0;
    if (!window->LockViews())
        return nullptr;
    // This first lookup reads the level and makes sure that the note exists; after the unlock the
    // pointer is only compared with null.
    const PhraseNote* current = note();
    if (current != nullptr)
        level = current->level;
    window->UnlockViews();
    if (current == nullptr)
        return nullptr;

    auto controls = std::make_shared<Controls>();
    controls->window = window;
    controls->noteView = noteView;
    controls->note = std::move(note);
    controls->changed = std::move(changed);

    UICalloutView* frame = PopupFrame::Make(UICalloutView::kSideTop);
    frame->SetInsets(10, 2 + kPointerLength, 10, 10);
    frame->AddChild(new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 1, 1, 1, UIView::kWeightFixed, 0));
    auto* header = new UIView(UIView::kKindRow, nullptr, UIView::kWeightFixed, 0);
    UITextView* title = PopupFrame::Text("Note Accent", true);
    title->SetSizeLimits(1, 6000, 1, 6000, UIView::kWeightFixed, 0);
    header->AddChild(title);
    frame->AddChild(header);

    auto* group = new UIButtonList2(UIButtonList2::kWrapWidest, true, false, 0, 2, 100, true, false);
    group->alignment = 0.5f;
    for (int32 i = 0; i < 4; ++i) {
        // A level of 64 lights the velocity button alone, and kMedium lights only "Medium", since
        // the accent levels are all negative.
        const bool on = i == kVelocityButton ? level >= 0 : level == kButtonLevels[i];
        auto* button = new UIControl(kButtonLabels[i], [controls, i](UIControl*) {
            if (i == kVelocityButton) {
                controls->Store(controls->SliderVelocity());
                return;
            }
            // The slider moves silently to the accent's number; its callback would otherwise store
            // that number as an explicit velocity in place of the accent.
            controls->slider->SetValue(float(ShownVelocity(kButtonLevels[i])), SliderControl::kSilent);
            controls->Store(kButtonLevels[i]);
        });
        button->SetName(kButtonLabels[i]);
        button->SetValue(on ? 1 : 0);
        controls->buttons[size_t(i)] = button;
        group->AddChild(button);
    }
    frame->AddChild(group);

    auto* slider = new SliderControl(CxRect(0, 0, 128, 20), "velo", "Velocity", "%.0f", 0, 127, "0", "",
                                     "127", nullptr, 0);
    // Across the row, up to its widest, so "Velocity: 100" keeps its end captions beside it.
    slider->SetSizeLimits(128, 256, 20, 20, 1.0f, 0.5f);
    slider->SetHelpText(kSliderHelp);
    slider->SetValue(float(ShownVelocity(level)), SliderControl::kSilent);
    slider->SetCallback([controls](SliderControl*, int32) {
        // Moving the slider turns an accent into an explicit velocity, so the velocity button
        // takes over from the accent button first.
        if (controls->buttons[kVelocityButton]->Value() == 0)
            controls->Press(kVelocityButton);
        controls->Store(controls->SliderVelocity());
    });
    controls->slider = slider;
    auto* sliderRow = new UIView(UIView::kKindRow, nullptr, 1.0f, 0);
    sliderRow->AddChild(slider);
    frame->AddChild(sliderRow);

    return PopupFrame::Open(window, frame, anchor);
}

} // namespace NoteAccentPopup
