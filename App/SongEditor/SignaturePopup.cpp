// The time signature pop-up of a master-track signature label: beats per bar 2 to 16, and whether the
// chords below are rescaled to keep their lengths in bars (and the lines their lengths).
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32 kRoleListSelection = 0xF70000;
// A radio button that acts again when pressed while set: the same signature is still a change.
constexpr uint32 kRadioStyle = 0x21 | UIControl::kRadioActsAgain;
// Ticks in one beat, so a bar of 4 beats is 1024 ticks. ResizeLine rounds boundaries to multiples
// of this.
constexpr int32 kBeatTicks = 256;

// Works in two passes: the first scales every section, the second, run only with keepLineLength,
// fits the result back to the line's old length. oldBeats must not be 0, since it divides;
// ResizeChordsForSignature sees to that.
void ResizeLine(SongFragment* line, int32 oldBeats, int32 newBeats, bool keepLineLength) {
    const int32 count = line->CountChildren();
    if (count == 0)
        return;
    int32 oldLength = 0;
    for (int32 i = 0; i < count; ++i)
        oldLength += line->ChildAt(i)->length;
    // Boundaries scaled and rounded to whole beats; a section that shrinks to nothing goes.
    std::vector<SongFragment*> gone;
    int32 start = 0, scaledStart = 0;
    // Boundaries measured from the line's start are rounded, not single lengths, so rounding
    // errors do not add up. From 4 to 3 beats, two sections of 512 ticks end at 1.5 and 3 beats,
    // rounded to 2 and 3: they become 512 and 256 ticks, together exactly one new bar.
    for (int32 i = 0; i < count; ++i) {
        SongFragment* section = line->ChildAt(i);
        const int32 end = start + section->length;
        const double exact = double(end) * double(newBeats) / double(oldBeats) / kBeatTicks;
        const int32 scaledEnd = int32(std::lround(exact)) * kBeatTicks;
        // Can come out as 0: from 4 to 2 beats, one-beat sections end at 0.5, 1, 1.5 and 2,
        // rounded to 1, 1, 2 and 2, so the second and fourth have no length left.
        section->length = scaledEnd - scaledStart;
        if (section->length <= 0)
            gone.push_back(section);
        start = end;
        scaledStart = std::max(scaledStart, scaledEnd);
    }
    // Removed only after the scaling loop, which walks by index with a count taken beforehand.
    for (SongFragment* section : gone) {
        line->RemoveChild(section);
        delete section;
    }
    if (!keepLineLength || line->CountChildren() == 0)
        return;
    int32 at = 0;
    std::vector<SongFragment*> past;
    // From 4 to 5 beats, four one-bar sections of 1024 ticks become 1280 each; with an old length
    // of 4096 the fourth starts at 3840 and is cut to 256. A section starting at or after the old
    // end goes altogether.
    for (int32 i = 0; i < line->CountChildren(); ++i) {
        SongFragment* section = line->ChildAt(i);
        if (at >= oldLength)
            past.push_back(section);
        else if (at + section->length > oldLength)
            section->length = oldLength - at;
        at += section->length;
    }
    for (SongFragment* section : past) {
        line->RemoveChild(section);
        delete section;
    }
    // From 4 to 3 beats the same line shrinks to 3072 ticks, and its last section gets the missing
    // 1024.
    if (at < oldLength && line->CountChildren() > 0)
        line->ChildAt(line->CountChildren() - 1)->length += oldLength - at;
}

// Stops at each line, so its sections are never visited; a fragment that is itself a line gives
// just that line, and one at section level or deeper gives none.
void CollectLines(SongFragment* fragment, std::vector<SongFragment*>& lines) {
    if (fragment->level == SongFragment::kLineLevel) {
        lines.push_back(fragment);
        return;
    }
    if (fragment->level >= SongFragment::kSectionLevel)
        return;
    for (int32 i = 0; i < fragment->CountChildren(); ++i)
        CollectLines(fragment->ChildAt(i), lines);
}

} // namespace

// Both options are 0 or 1. keepLineLengths keeps its value while resizing is off, but a click
// reads it only when resizing is on.
int32 SongEditor::resizeChordsForSignature = 0;
int32 SongEditor::keepLineLengths = 0;

void SongEditor::ResizeChordsForSignature(SongFragment* fragment, int32 oldBeats, int32 newBeats,
                                          bool keepLineLength) {
    // Equal signatures must stop here: the rounding to whole beats would otherwise still move
    // boundaries that lie between beats.
    if (fragment == nullptr || oldBeats <= 0 || newBeats <= 0 || oldBeats == newBeats)
        return;
    std::vector<SongFragment*> lines;
    CollectLines(fragment, lines);
    for (SongFragment* line : lines)
        ResizeLine(line, oldBeats, newBeats, keepLineLength);
}

UILayer* SongEditor::OpenSignaturePopup(CxPoint position, SongFragment* fragment) {
    if (fragment == nullptr || Window() == nullptr)
        return nullptr;
    CxString path;
    fragment->GetDisplayPath(path);
    UIView* content = PopupFrame::ValueContent("Time Signature", path.Text());
    auto* buttons = new UIView(UIView::kKindRow, "buttongrp", 0, 0);
    buttons->SetSpacing(6);
    for (int32 beats = 2; beats <= 16; ++beats) {
        CxMessage message(FourCC("sign"));
        message.AddInt32("sig", beats);
        auto* button = new UIControl(std::to_string(beats).c_str(), &message, nullptr);
        button->SetName(std::to_string(beats).c_str());
        button->SetStyle(kRadioStyle);
        button->SetSelectedColor(kRoleListSelection);
        button->SetHelpText("Set time signature (beats per bar)");
        button->SetSizeLimits(24, 40, -1, -1, UIView::kWeightFixed, 0.5f);
        // No button is set when the fragment's own beatsPerBar is outside 2 to 16, for instance 0.
        button->SetValue(beats == fragment->beatsPerBar ? 1 : 0);
        button->SetUserData(fragment);
        button->SetCallback([this, beats](UIControl* pressed) {
            SignatureButtonClicked(pressed, static_cast<SongFragment*>(pressed->UserData()), beats);
        });
        buttons->AddChild(button);
    }
    auto* options = new UIView(UIView::kKindRow, "signatureoptions", 0, 0);
    options->SetSpacing(6);
    auto* resize = new UICheckBox("Resize Chords For The New Time Signature", uint32(0), nullptr, false);
    resize->SetName("resizechords");
    resize->SetHelpText(
        "Chords are scaled to the new time signature.\nA one-bar chord will remain one bar after "
        "the time signature change.\nThe line size will change, unless you enable 'Keep Line "
        "Lengths'");
    resize->SetValue(resizeChordsForSignature != 0 ? 1 : 0);
    auto* keep = new UICheckBox("Keep Line Lengths", uint32(0), nullptr, false);
    keep->SetName("keeplinelengths");
    keep->SetHelpText("When increasing bar length, chords will be removed at the end of lines!");
    keep->SetValue(keepLineLengths != 0 ? 1 : 0);
    keep->SetEnabled(resizeChordsForSignature != 0);
    // Ticking a box changes no chords; it only stores the option for the next signature click. The
    // callback holds a pointer to keep, which sits in the same row as resize.
    resize->SetCallback([keep](UIControl* box) {
        resizeChordsForSignature = box->Value() > 0 ? 1 : 0;
        keep->SetEnabled(resizeChordsForSignature != 0);
    });
    keep->SetCallback([](UIControl* box) { keepLineLengths = box->Value() >= 1 ? 1 : 0; });
    options->AddChildren(resize, keep);
    content->AddChildren(buttons, options);
    return OpenChangePopupFrame(position, content);
}

void SongEditor::SignatureButtonClicked(UIControl* pressed, SongFragment* fragment, int32 beats) {
    if (song == nullptr)
        return;
    {
        // The resize frees sections the window thread paints and the player plays.
        SongEditHold hold(Window(), song);
        // The fragment comes from the button's user data and may have left the composition since
        // the pop-up opened, so it is looked up before its fields are read. The root is accepted
        // by a comparison of its own.
        if (!hold.Held() || (!SectionStillShown(fragment) && fragment != song->GetRoot()))
            return;
        if (resizeChordsForSignature != 0) {
            // Must be read before beatsPerBar is overwritten below. A fragment without a positive
            // value of its own is scaled from what GetBeatsPerBar gives.
            const int32 old = fragment->beatsPerBar > 0 ? fragment->beatsPerBar : fragment->GetBeatsPerBar();
            ResizeChordsForSignature(fragment, old, beats, keepLineLengths != 0);
            song->InvalidateFragmentLayout();
            if (keepLineLengths != 0)
                song->InvalidateAll();
        }
        // Written even when the number equals the signature already in force: the lengths then
        // stay, but the fragment now has a value of its own.
        fragment->beatsPerBar = beats;
        // Relies on the buttons being the row's children in the order they were added: child 0
        // stands for 2 beats, child 14 for 16.
        if (UIView* row = pressed->Parent())
            for (int32 i = 0; i < row->CountChildren(); ++i)
                if (auto* button = dynamic_cast<UIControl*>(row->ChildAt(i)))
                    button->SetValue(i + 2 == beats ? 1 : 0);
        song->InvalidateTempoMap();
        song->InvalidateAll();
        song->UpdateStructure();
    }
    // Called once the hold's scope has ended, because RefreshSequence takes the view lock and then
    // the song lock itself. The full rebuild also clears the hover blocks and remakes the rows,
    // which the resized or deleted sections have made stale.
    Refresh();
    if (SongEditorContext* context = EditorContext()) {
        context->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
        context->RecordStep("Time Signature changed");
    }
    if (UIWindow* window = Window())
        window->InvalidateAll();
}
