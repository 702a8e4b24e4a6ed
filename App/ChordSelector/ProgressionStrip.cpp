#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/UIChordButton.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <string>

namespace {

constexpr uint32 kStripChordStyle = 0x2003;
constexpr const char* kEmptyNames = "I, II, III...";

} // namespace

void ChordPalette::SetMode(int32 newMode) {
    mode = newMode;
    if (modeTabs != nullptr && mWindow != nullptr && mWindow->LockViews()) {
        const int32 page = modeTabs->IndexOfPageTag(uint32(mode));
        if (page >= 0 && page != modeTabs->Selection())
            modeTabs->Select(page, false);
        mWindow->UnlockViews();
    }
    BuildStrip();
}

void ChordPalette::BuildStrip() {
    if (stripArea == nullptr || mWindow == nullptr || !mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    while (stripArea->CountChildren() > 0)
        stripArea->DeleteChild(stripArea->ChildAt(stripArea->CountChildren() - 1));
    settings.UnregisterGroup(FourCC("Prog"));
    stripGroup.Reset(&settings, &chord, &scale);
    if (mode == kForProgression) {
        settings.RegisterGroup(FourCC("Prog"), &stripGroup.buttons);
        auto* row = new UIView(UIView::kKindRow, "striprow", 0.0f, 0.0f);
        row->SetSpacing(2);
        UIWindow* window = mWindow;
        // The strip's buttons hold copies: the progression takes their new lengths on the looper.
        stripGroup.onLengthsChanged = [window] { window->PostWhat(kStripLengths); };
        auto insertButton = [window](int32 index) {
            auto* insert = new UIControl("+", [window, index](UIControl*) {
                CxMessage arm(kInsert);
                arm.AddInt32("index", index);
                window->PostMessage(&arm);
            });
            insert->SetName("insert");
            insert->SetHelpText("Click, then choose a chord to insert here");
            insert->SetSizeLimits(16, 16, 28, 28, UIView::kWeightFixed, 0.5f);
            insert->SetPadding(0, 0);
            return insert;
        };
        const int32 count = progression.CountChords();
        for (int32 i = 0; i < count; ++i) {
            row->AddChild(insertButton(i));
            Chord* stored = progression.ChordAt(i);
            auto* button = new UIChordButton(stored, kStripChordStyle);
            button->SetName("stripchord");
            button->SetGroup(&stripGroup);
            stripGroup.buttons.push_back(button);
            button->SetClickCallback([window, i](UIChordButton*) {
                CxMessage pick(kStripPick);
                pick.AddInt32("index", i);
                window->PostMessage(&pick);
            });
            button->SetSelected(i == mStripAnchor ? 1 : 0);
            row->AddChild(button);
        }
        row->AddChild(insertButton(count));
        Adopt(stripArea, row);
        const std::string names =
            count == 0 ? std::string(kEmptyNames) : progression.FormatChordLabels().Text();
        Adopt(stripArea, new UITextView(names.c_str(), nullptr, 0xF30000, false));
    }
    mWindow->RootView()->RequestRelayout(0, CxPoint(0, 0));
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

void ChordPalette::ApplyToProgression() {
    Chord placed = chord;
    if (namingScheme != 0 && placed.degree == 0)
        placed.ToScaleDegrees(&scale, false);
    else if (namingScheme == 0 && placed.degree != 0)
        placed.FromScaleDegrees(&scale, false);
    if (mStripAnchor >= 0 && mStripAnchor < progression.CountChords()) {
        Chord* slot = progression.ChordAt(mStripAnchor);
        placed.length = slot->length;
        *slot = placed;
    } else if (mInsertArmed) {
        ChordProgression rebuilt;
        rebuilt.SetName(progression.GetName());
        const int32 count = progression.CountChords();
        const int32 at = mInsertIndex < 0 || mInsertIndex > count ? count : mInsertIndex;
        for (int32 i = 0; i <= count; ++i) {
            if (i == at)
                rebuilt.AddChord(placed);
            if (i < count)
                rebuilt.AddChord(*progression.ChordAt(i));
        }
        progression.Assign(&rebuilt, false);
        ++mInsertIndex;
    } else {
        return;
    }
    BuildStrip();
}
