#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordSelector/UIChordInsertButton.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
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
        const int32 count = progression.CountChords();
        const bool armed = mInsertArmed;
        const int32 armedAt = mInsertIndex;
        // A click inserts the current chord there; a secondary click makes the place the permanent
        // insertion point (or ends it).
        auto insertButton = [window, armed, armedAt](int32 index, uint32 insertStyle) {
            auto* insert = new UIChordInsertButton(insertStyle);
            insert->onClick = [window, index](UIChordInsertButton*) {
                CxMessage now(kInsertNow);
                now.AddInt32("index", index);
                window->PostMessage(&now);
            };
            insert->onPermanent = [window, index](UIChordInsertButton* on) {
                CxMessage arm(on != nullptr ? kInsert : kInsertOff);
                arm.AddInt32("index", index);
                window->PostMessage(&arm);
            };
            insert->SetPermanent(armed && armedAt == index);
            return insert;
        };
        for (int32 i = 0; i < count; ++i) {
            row->AddChild(insertButton(i, 0));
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
        // Alone in an empty progression, the insert button stands out and says what it does.
        constexpr uint32 kLoneInsertStyle = UIChordInsertButton::kStartsHighlighted |
                                            UIChordInsertButton::kKeepsHighlight |
                                            UIChordInsertButton::kHintOnceRight;
        row->AddChild(insertButton(count, count == 0 ? kLoneInsertStyle : 0));
        if (count == 0)
            window->PostWhat(kInsertHint);
        Adopt(stripArea, row);
        const std::string names =
            count == 0 ? std::string(kEmptyNames) : progression.FormatChordLabels().Text();
        Adopt(stripArea, new UITextView(names.c_str(), nullptr, 0xF30000, false));
    }
    mWindow->RootView()->RequestRelayout(0, CxPoint(0, 0));
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

Chord ChordPalette::ChordForStrip() const {
    // The strip writes its chords in its naming scheme: scale degrees or letter names.
    Chord placed = chord;
    if (namingScheme != 0 && placed.degree == 0)
        placed.ToScaleDegrees(&scale, false);
    else if (namingScheme == 0 && placed.degree != 0)
        placed.FromScaleDegrees(&scale, false);
    return placed;
}

void ChordPalette::InsertChord(const Chord& placed, int32 at) {
    const int32 count = progression.CountChords();
    ChordProgression rebuilt;
    rebuilt.SetName(progression.GetName());
    for (int32 i = 0; i <= count; ++i) {
        if (i == at)
            rebuilt.AddChord(placed);
        if (i < count)
            rebuilt.AddChord(*progression.ChordAt(i));
    }
    progression.Assign(&rebuilt, false);
}

void ChordPalette::InsertIntoProgression(int32 index) {
    Chord placed = ChordForStrip();
    const int32 count = progression.CountChords();
    const int32 at = std::clamp(index, 0, count);
    // The chord before the place gives the length, or the first chord when inserting at the front.
    if (count > 0)
        placed.length = progression.ChordAt(at > 0 ? at - 1 : 0)->length;
    InsertChord(placed, at);
    // A selected strip chord makes the new one the selected one; the permanent point moves on with it.
    if (mStripAnchor >= 0)
        mStripAnchor = at;
    if (mInsertArmed && mInsertIndex >= at)
        ++mInsertIndex;
    BuildStrip();
}

void ChordPalette::ApplyToProgression() {
    Chord placed = ChordForStrip();
    if (mStripAnchor >= 0 && mStripAnchor < progression.CountChords()) {
        Chord* slot = progression.ChordAt(mStripAnchor);
        placed.length = slot->length;
        *slot = placed;
    } else if (mInsertArmed) {
        const int32 count = progression.CountChords();
        InsertChord(placed, mInsertIndex < 0 || mInsertIndex > count ? count : mInsertIndex);
        ++mInsertIndex;
    } else {
        return;
    }
    BuildStrip();
}
