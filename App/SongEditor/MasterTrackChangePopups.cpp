// The small pop-ups a secondary press on the master track's label strip opens: one that removes the
// scale, tempo or signature change a label shows, and "New Scale/Tempo/Signature", which sets one at the
// pressed section (or at the line or part it begins).
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <string>

namespace {

// Builds the two pop-ups and carries out what their buttons ask for. A kind number runs through it
// all: 0 is scale, 1 is tempo and 2 is the time signature. Each button carries its fragment as
// user data; a press reads it back, checks under an edit hold that it is still shown, and only
// then writes to it. The hold ends before ChangeEdited refreshes the editor, raises the event and
// records the step, and the pop-up closes afterwards. An insertion goes on to open the value
// pop-up.
constexpr uint32 kRoleListSelection = 0xF70000;
constexpr float kPointerLength = 12;
constexpr float kDefaultTempo = 120.0f;
constexpr int32 kDefaultBeatsPerBar = 4;
// The frame of every pop-up of the labels, found among the window's layers by Escape.
constexpr const char* kChangePopupName = "changepopup";

UITextView* Text(const char* text, bool bold, float maxWidth, float maxHeight, float alignment) {
    UITextView* view = PopupFrame::Text(text, bold);
    view->SetSizeLimits(1, maxWidth, 1, maxHeight, UIView::kWeightFixed, alignment);
    return view;
}

// Minimum and maximum are equal, so the view is exactly 1 wide and 2 high; it stands first in both
// pop-ups.
UIView* Spacer() {
    auto* spacer = new UIView(UIView::kKindNone, nullptr, UIView::kWeightFixed, 0);
    spacer->SetSizeLimits(1, 1, 2, 2, UIView::kWeightFixed, 0);
    return spacer;
}

struct ChangeKind {
    const char* title;
    const char* button;
    const char* help;
    const char* step;
};

// The index is the kind, so the order here must match the branches in RemoveChange and in the
// button's callback.
constexpr ChangeKind kKinds[3] = {
    {"Scale", "Remove Scale Change", "Remove scale change ", "Scale change removed"},
    {"Tempo", "Remove Tempo Change", "Remove tempo change ", "Tempo change removed"},
    {"Time Signature", "Remove Signature Change", "Remove signature change ", "Signature change removed"},
};

} // namespace

SongFragment* SongEditor::ChangeTarget(SongFragment* section) {
    // A change at the first section of a line belongs to the line, and at the first line of a part to
    // the part; the composition's own values are never the target.
    SongFragment* target = section;
    // With root, part, line and section levels, the first section of a part's first line climbs to
    // the line and then to the part, and stops there because the root has no parent. The first
    // section of a second line stops at that line, and a second section stays itself. A null
    // section gives null.
    while (target != nullptr && target->parent != nullptr && target->parent->parent != nullptr &&
           target->parent->CountChildren() > 0 && target->parent->ChildAt(0) == target)
        target = target->parent;
    return target;
}

// Takes over the content on every path: without a window it is deleted whole, otherwise its
// children move into the frame and the empty container is deleted.
UILayer* SongEditor::OpenChangePopupFrame(CxPoint anchor, UIView* content) {
    UIWindow* window = Window();
    if (window == nullptr) {
        delete content;
        return nullptr;
    }
    UICalloutView* frame = PopupFrame::Make(UICalloutView::kSideTop);
    frame->SetName(kChangePopupName);
    // The pointer's 12 are added to a margin of 2, so this inset is 14 where the others are 10.
    frame->SetInsets(10, 2 + kPointerLength, 10, 10);
    // Index 0 is taken each time because the children shrink as they leave; this also keeps their
    // order. They must be out before the container is deleted.
    while (content->CountChildren() > 0) {
        UIView* child = content->ChildAt(0);
        content->RemoveChild(child);
        frame->AddChild(child);
    }
    delete content;
    UILayer* layer = PopupFrame::Open(window, frame, anchor);
    if (layer == nullptr)
        return nullptr;
    // Painting reads the hover marks; the press runs on the mouse worker.
    if (window->LockViews()) {
        // If the views cannot be locked the marks stay as they are, and the pop-up is still
        // returned as open.
        hoverBlock = hoverScaleBlock = hoverTempoBlock = hoverSignatureBlock = nullptr;
        window->UnlockViews();
    }
    return layer;
}

// True only when a layer was really removed. The pop-up is found by the name that
// OpenChangePopupFrame gives each frame, so this works for both kinds.
bool SongEditor::CloseChangePopupOnEscape() {
    UIWindow* window = Window();
    const UIViewLock views(window);
    if (!views.Held())
        return false;
    UIView* open = window->FindViewInLayers(kChangePopupName);
    UILayer* layer = open != nullptr ? window->FindLayerOf(open) : nullptr;
    if (layer != nullptr)
        window->RemoveLayer(layer, true);
    return layer != nullptr;
}

// Finds the layer through the pressed view rather than by name, and does nothing when that view is
// in no layer.
void SongEditor::CloseChangePopup(UIView* inside) {
    UIWindow* window = Window();
    UILayer* layer = window != nullptr ? window->FindLayerOf(inside) : nullptr;
    if (layer == nullptr)
        return;
    // The pressed button lies in the layer's tree: the window deletes the views once its press has ended.
    window->RemoveLayer(layer, true);
}

// Callers let their own hold end first. The hold taken here covers just the invalidation and is
// gone before the refresh, the event and the step; if it is not obtained, those three still go
// ahead.
void SongEditor::ChangeEdited(SongFragment* fragment, const char* step) {
    if (song != nullptr) {
        SongEditHold hold(Window(), song);
        if (hold.Held())
            song->InvalidateRange(0, kWholeSong, true);
    }
    Refresh();
    if (SongEditorContext* context = EditorContext()) {
        context->RaiseEvent("FragmentDataChanged", nullptr, fragment, 0, nullptr, false);
        context->RecordStep(step);
    }
    if (UIWindow* window = Window())
        window->InvalidateAll();
}

UILayer* SongEditor::OpenRemoveChangePopup(int32 kind, CxPoint anchor, SongFragment* source) {
    if (kind < 0 || kind > 2)
        return nullptr;
    const ChangeKind& what = kKinds[kind];
    std::string line = " (as defined in ";
    if (source != nullptr) {
        CxString path;
        source->GetDisplayPath(path);
        line += path.Text();
    }
    // The fixed words take 16 bytes and the bracket 1, so a path of up to 238 bytes fits whole; a
    // longer one loses its end and the bracket.
    line += ")";
    // The line stays within one 256-byte text.
    if (line.size() > 255)
        line.resize(255);
    auto* content = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    auto* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
    row->AddChildren(Text(what.title, true, 6000, 6000, 0), Text(line.c_str(), false, 200, 50, 0.7f));
    auto* button = new UIControl(what.button, [this, kind](UIControl* pressed) {
        if (kind == 0)
            RemoveScaleChange(pressed);
        else if (kind == 1)
            RemoveTempoChange(pressed);
        else
            RemoveSignatureChange(pressed);
    });
    // RemoveChange reads this pointer back at the press and checks it before use, since the
    // fragment may be gone by then.
    button->SetUserData(source);
    button->SetName("remove");
    button->SetHelpText(what.help);
    button->SetSizeLimits(24, 4000, 24, 48, 1, 0.5f);
    content->AddChildren(Spacer(), row, button);
    return OpenChangePopupFrame(anchor, content);
}

// The anchor is copied into each button's callback, so that the value pop-up later opens at the
// same point as this one.
UILayer* SongEditor::OpenInsertChangePopup(CxPoint anchor, SongFragment* section) {
    auto* content = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    auto* title = new UIView(UIView::kKindRow, nullptr, 0, 0);
    title->AddChild(Text("New Scale/Tempo/Signature", true, 6000, 6000, 0));
    auto* group = new UIView(UIView::kKindRow, "maingrp", 0, 0);
    group->SetSpacing(6);
    group->AddChild(Text("Insert new ", false, 600, 100, 0.7f));
    struct Insert {
        const char* label;
        const char* help;
        int32 kind;
    };
    for (const Insert& insert :
         {Insert{"Scale", "Click to insert new scale", 0}, Insert{"Tempo", "Click to insert new tempo", 1},
          Insert{"Signature", "Click to insert new signature", 2}}) {
        // The callback runs long after the loop's temporary list is gone, so it captures this copy
        // of the number and not the list's entry.
        const int32 kind = insert.kind;
        auto* button = new UIControl(insert.label, [this, kind, anchor](UIControl* pressed) {
            if (kind == 0)
                InsertScaleChange(pressed, anchor);
            else if (kind == 1)
                InsertTempoChange(pressed, anchor);
            else
                InsertSignatureChange(pressed, anchor);
        });
        button->SetUserData(section);
        button->SetName(insert.label);
        button->SetHelpText(insert.help);
        button->SetSelectedColor(kRoleListSelection);
        group->AddChild(button);
    }
    content->AddChildren(Spacer(), title, group);
    return OpenChangePopupFrame(anchor, content);
}

void SongEditor::RemoveChange(UIControl* button, int32 kind) {
    auto* source = static_cast<SongFragment*>(button->UserData());
    // The section may have gone since the pop-up opened: the press then only closes it.
    bool edited = false;
    {
        SongEditHold hold(Window(), song);
        if (hold.Held() && SectionStillShown(source)) {
            // Each value written here means that the fragment sets nothing of its own: a scale not
            // enabled, a tempo of -1, or 0 beats per bar. The scale's other data is left alone.
            if (kind == 0)
                source->scale.enabled = false;
            else if (kind == 1)
                source->tempo = -1.0f;
            else
                source->beatsPerBar = 0;
            // Done for all three kinds, and inside the hold, together with the write it follows
            // from.
            song->InvalidateTempoMap();
            edited = true;
        }
    }
    if (edited)
        ChangeEdited(source, kKinds[kind].step);
    CloseChangePopup(button);
}

void SongEditor::RemoveScaleChange(UIControl* button) {
    RemoveChange(button, 0);
}

void SongEditor::RemoveTempoChange(UIControl* button) {
    RemoveChange(button, 1);
}

void SongEditor::RemoveSignatureChange(UIControl* button) {
    RemoveChange(button, 2);
}

// A target that stays null also means that nothing was edited: the steps below then shrink to
// closing the pop-up.
void SongEditor::InsertChange(UIControl* button, CxPoint position, int32 kind) {
    static constexpr const char* kSteps[3] = {"Scale change inserted", "Tempo change inserted",
                                              "Signature change inserted"};
    auto* section = static_cast<SongFragment*>(button->UserData());
    SongFragment* target = nullptr;
    {
        SongEditHold hold(Window(), song);
        // The section is checked before ChangeTarget runs, because that walk reads its parents.
        target = hold.Held() && SectionStillShown(section) ? ChangeTarget(section) : nullptr;
        if (target != nullptr) {
            if (kind == 0) {
                // Major, 120 and 4 beats are only starting values; the value pop-up opened at the
                // end lets them be changed.
                target->scale.SetByName("Major", 0);
                target->scale.enabled = true;
            } else if (kind == 1) {
                target->tempo = kDefaultTempo;
            } else {
                target->beatsPerBar = kDefaultBeatsPerBar;
            }
            song->InvalidateTempoMap();
        }
    }
    if (target != nullptr) {
        // Notes sounding under the old value would not be ended by the rebuilt events.
        if (RTAudioEngine* engine = RTAudioEngine::Get())
            for (int32 i = 0; i < song->CountTracks(); ++i)
                engine->TrackAllNotesOff(song->TrackAt(i));
        // Passes the target and not the pressed section, so the event names the fragment that
        // really changed, which may be a line or a part.
        ChangeEdited(target, kSteps[kind]);
    }
    // The position and the target are held outside the button, so they can still be used once its
    // pop-up is closed.
    CloseChangePopup(button);
    // The new value is set at once in its value pop-up.
    if (target != nullptr)
        ShowValuePopup(kind, position, target);
}

// This handler and the two below only fix the kind, which InsertChange uses for its branches, the
// step's text and the value pop-up alike.
void SongEditor::InsertScaleChange(UIControl* button, CxPoint position) {
    InsertChange(button, position, 0);
}

void SongEditor::InsertTempoChange(UIControl* button, CxPoint position) {
    InsertChange(button, position, 1);
}

void SongEditor::InsertSignatureChange(UIControl* button, CxPoint position) {
    InsertChange(button, position, 2);
}
