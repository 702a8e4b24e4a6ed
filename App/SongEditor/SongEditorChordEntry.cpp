// Chord sections of the master track: a press selects the section and opens the chord pop-up in use
// (Quick Suggestions, or the typed-chord pop-up below it). Enter lays the typed chords over the section and
// those after it, Tab sets the section's chord and moves the pop-up on to the next section.
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorSupport.h"

#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/TypedChordEntry.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32 kTypedChords = 2;
constexpr float kFieldWidth = 200.0f;
// A line high, bordered.
constexpr uint32 kFieldFlags = 0x6E3;
// Modal, closed by a press outside that then goes on, raised on a press, upper band.
constexpr uint32 kTypedChordLayerFlags = 0x594;
constexpr const char* kTypedChordHelp =
    "Enter one or more chords separated by spaces.\nScale name may come before the chord in parenthesis,\n"
    "e.g. '(c minor) gm (g minor) cm' ";
constexpr float kBoundaryGrip = 6.0f;

} // namespace

namespace {

// A section of the chord blocks a press has just selected.
constexpr uint32 kJustSelected = 0x2;

// The block of the row's list under the content x, or null.
SectionBlock* BlockAtX(std::vector<SectionBlock>& blocks, int32 x) {
    for (SectionBlock& block : blocks) {
        if (block.x <= x && x < block.x + block.width)
            return &block;
    }
    return nullptr;
}

} // namespace

void SongEditor::SelectSectionRange(SongFragment* clicked) {
    SongFragment* root = song->GetRoot();
    if (root == nullptr || clicked == nullptr)
        return;
    // The selected section nearest to the clicked one is the range's other end.
    CxList selected;
    root->CollectSelected(selected, 3, 6, false);
    SongFragment* nearest = nullptr;
    int32 best = 16640000;
    for (int32 i = 0; i < selected.CountItems(); ++i) {
        auto* s = static_cast<SongFragment*>(selected.ItemAt(i));
        if (s->position == clicked->position) {
            nearest = s;
            best = 0;
            continue;
        }
        const int32 distance = s->position < clicked->position
                                   ? clicked->position - s->position - s->length
                                   : s->position - clicked->position - clicked->length;
        if (distance < best) {
            nearest = s;
            best = distance;
        }
    }
    if (nearest == nullptr)
        return;
    CxList all;
    root->CollectByLevel(all, 3, 6, false);
    const int32 a = all.IndexOf(nearest);
    const int32 b = all.IndexOf(clicked);
    if (a < 0 || b < 0)
        return;
    for (int32 i = std::min(a, b); i <= std::max(a, b); ++i)
        static_cast<SongFragment*>(all.ItemAt(i))->selected = 1;
}

void SongEditor::MasterTrackPress(const SongEditorRow& row, CxPoint point, int32 clicks, uint32 modifiers) {
    if (!row.sectionBlocks || song == nullptr)
        return;
    const CxRect frame = Frame();
    const float dataX = point.x + std::floor(ScrollOffset().x + 0.499f) - frame.left;
    const float viewY = point.y - frame.top;
    const bool ctrl = (modifiers & 3) == kCtrl;
    const bool shift = (modifiers & 3) == kShift;
    const bool alt = (modifiers & kAlt) != 0;
    const bool plain = clicks < 2 && (modifiers & (kCtrl | kAlt)) == 0;
    enum class Action { kNone, kLabel, kBoundary, kSelect };
    Action action = Action::kNone;
    bool split = false;
    bool chordPopup = false;
    LabelHit label;
    SongFragment* section = nullptr;
    SongFragment* boundary = nullptr;
    CxRect blockRect;
    {
        // The paint lays the blocks and their labels out under the view lock; the press runs on the mouse
        // worker, so it reads them (and selects) under that lock and acts once it is released.
        UIViewLock views(Window());
        std::vector<SectionBlock>& blocks = *row.sectionBlocks;
        SectionBlock* block = viewY >= float(row.y) && viewY < float(row.y + row.height)
                                  ? BlockAtX(blocks, int32(dataX))
                                  : nullptr;
        if (block == nullptr)
            return;
        section = block->section;
        blockRect = CxRect(float(block->x), float(block->y), float(block->x + block->width),
                           float(block->y + block->height));
        if (viewY < float(block->y + chordLineHeight)) {
            // The block's edges move the boundary there, the right edge first.
            if (clicks < 2 && !alt && dataX >= float(block->x + block->width) - kBoundaryGrip) {
                SectionBlock* next = BlockAtX(blocks, block->x + block->width + 1);
                boundary = next != nullptr ? section : nullptr;
                action = Action::kBoundary;
            } else if (clicks < 2 && !alt && dataX < float(block->x) + kBoundaryGrip) {
                SectionBlock* previous = BlockAtX(blocks, block->x - 1);
                boundary = previous != nullptr ? previous->section : nullptr;
                action = Action::kBoundary;
            } else {
                action = Action::kSelect;
                if (ctrl) {
                    section->selected = section->selected != 0 ? 0 : 1;
                    block->flags =
                        section->selected != 0 ? block->flags | kJustSelected : block->flags & ~kJustSelected;
                } else if (shift) {
                    SelectSectionRange(section);
                } else {
                    if (SongFragment* root = song->GetRoot())
                        root->ClearSelection();
                    section->selected = 1;
                    block->flags |= kJustSelected;
                    chordPopup = plain;
                }
                split = clicks == 2 || alt;
            }
        } else if (plain && FindLabel(row, *block, dataX, viewY, &label)) {
            // A plain click on a scale, tempo or signature label opens its value, repeated and the
            // composition's own labels too.
            action = Action::kLabel;
        }
    }
    switch (action) {
    case Action::kLabel:
        Invalidate(0);
        ShowValuePopup(label.kind, label.anchor, label.source);
        break;
    case Action::kBoundary:
        ResizeFragment(boundary);
        break;
    case Action::kSelect:
        // The chord selector and the inspectors follow the selection.
        if (auto* context = dynamic_cast<SongEditorContext*>(Target()))
            context->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
        if (chordPopup)
            OpenChordPopup(section, blockRect);
        // A double click on the chord, or an Alt click, splits the section there or glues it at its edge;
        // with Shift the new half takes the next chord, and a glue keeps the later section.
        if (split)
            SplitOrGlueSection(TickAtX(row, point.x, false), modifiers, nullptr);
        break;
    case Action::kNone:
        break;
    }
    Invalidate(0);
}

void SongEditor::MasterTrackContextClick(const SongEditorRow& row, CxPoint point, uint32 modifiers) {
    if (!row.sectionBlocks || song == nullptr)
        return;
    const CxRect frame = Frame();
    const float scrollX = std::floor(ScrollOffset().x + 0.499f);
    const float dataX = point.x + scrollX - frame.left;
    const float viewY = point.y - frame.top;
    // The blocks cover the chord area; the label strip under them belongs to the block above it.
    const CxRect rowRect = RowWindowRect(row);
    if (point.y < rowRect.top || point.y >= rowRect.bottom)
        return;
    for (const SectionBlock& block : *row.sectionBlocks) {
        if (dataX < float(block.x) || dataX >= float(block.x + block.width))
            continue;
        // Below the chord area lie the labels: a change shown there may be removed, or one inserted.
        if (viewY >= float(block.y + chordLineHeight)) {
            LabelContextClick(row, block, dataX, viewY, modifiers);
            return;
        }
        if (block.section->selected == 0) {
            if ((modifiers & 3) == kShift) {
                SelectSectionRange(block.section);
            } else {
                if ((modifiers & 3) != kCtrl)
                    if (SongFragment* root = song->GetRoot())
                        root->ClearSelection();
                block.section->selected = 1;
            }
            if (auto* context = dynamic_cast<SongEditorContext*>(Target()))
                context->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
        }
        Invalidate(0);
        // The section opens in the master-track inspector, at the block's left edge.
        auto* context = dynamic_cast<SongEditorContext*>(Target());
        Context* app = context != nullptr ? context->Parent() : nullptr;
        if (Context* inspector = app != nullptr ? app->FindByName("MasterTrack") : nullptr) {
            CxMessage open(FourCC("open"));
            // Blocks are kept in view coordinates; the master track does not scroll vertically.
            open.AddPoint("pos", CxPoint(float(block.x) + frame.left - scrollX, float(block.y) + frame.top));
            open.AddPointer("fragment", block.section);
            open.AddPointer("window", Window());
            inspector->PostMessage(&open, true, 0);
        }
        return;
    }
}

bool SongEditor::FindLabel(const SongEditorRow& row, const SectionBlock& hit, float dataX, float viewY,
                           LabelHit* found) const {
    auto valid = [](const CxRect& rect) { return rect.right >= rect.left && rect.bottom >= rect.top; };
    // The labels are drawn in the nearest block at or before the hit one that has any.
    const std::vector<SectionBlock>& blocks = *row.sectionBlocks;
    const SectionBlock* labels = &blocks.front();
    for (size_t i = size_t(&hit - blocks.data()) + 1; i-- > 0;) {
        const SectionBlock& block = blocks[i];
        if (valid(block.scaleLabelRect) || valid(block.tempoLabelRect) || valid(block.signatureLabelRect)) {
            labels = &block;
            break;
        }
    }
    const CxRect frame = Frame();
    const float scrollX = std::floor(ScrollOffset().x + 0.499f);
    const CxPoint local(dataX - float(labels->x), viewY - float(labels->y));
    const SongFragment* section = labels->section;
    const struct {
        const CxRect& rect;
        SongFragment* source;
        uint8 changed;
    } kinds[3] = {{labels->scaleLabelRect, section->scaleSource, section->scaleChanged},
                  {labels->tempoLabelRect, section->tempoSource, section->tempoChanged},
                  {labels->signatureLabelRect, section->beatsPerBarSource, section->beatsPerBarChanged}};
    for (int32 kind = 0; kind < 3; ++kind) {
        const CxRect& rect = kinds[kind].rect;
        if (!valid(rect) || !rect.Contains(local))
            continue;
        found->kind = kind;
        found->source = kinds[kind].source;
        found->changed = kinds[kind].changed != 0;
        found->anchor =
            CxPoint(float(labels->x) + frame.left + rect.left + std::floor(rect.Width() * 0.5f) - scrollX,
                    float(labels->y) + frame.top + rect.bottom);
        return true;
    }
    return false;
}

void SongEditor::LabelContextClick(const SongEditorRow& row, const SectionBlock& hit, float dataX,
                                   float viewY, uint32 modifiers) {
    LabelHit label;
    // A repeated label offers an insert like the strip around it.
    if (FindLabel(row, hit, dataX, viewY, &label) && (label.source == nullptr || label.changed)) {
        // The composition's own values are changed in their value pop-ups, never removed: as a plain
        // click on the label would, so Ctrl or Alt opens nothing.
        if (label.source == song->GetRoot()) {
            Invalidate(0);
            if ((modifiers & (kCtrl | kAlt)) == 0)
                ShowValuePopup(label.kind, label.anchor, label.source);
        } else {
            OpenRemoveChangePopup(label.kind, label.anchor, label.source);
        }
        return;
    }
    const CxRect frame = Frame();
    const float scrollX = std::floor(ScrollOffset().x + 0.499f);
    OpenInsertChangePopup(
        CxPoint(float(hit.x) + frame.left - scrollX, float(hit.y) + frame.top + float(masterTrackHeight)),
        hit.section);
}

void SongEditor::ShowValuePopup(int32 kind, CxPoint anchor, SongFragment* source) {
    // The tempo has a pop-up of its own; the master-track page edits the scale and signature at the label.
    const bool shown = source != nullptr && (SectionStillShown(source) || source == song->GetRoot());
    UILayer* layer = nullptr;
    if (kind == 0 && shown)
        layer = OpenScalePopup(anchor, source);
    else if (kind == 1 && shown)
        layer = OpenTempoPopup(anchor, source);
    else if (kind == 2 && shown)
        layer = OpenSignaturePopup(anchor, source);
    else if (kind >= 0 && kind < 3 && SectionStillShown(source))
        OpenInMasterTrackInspector(source, anchor, 0);
    if (layer == nullptr)
        return;
    // Kept to follow the composition when an undo replaces it, and forgotten as it closes (another layer
    // may take its address).
    const UIViewLock views(Window());
    layer->closeCallback = [this, layer](UILayer*) {
        if (mValuePopup.layer == layer)
            mValuePopup = ValuePopup();
    };
    mValuePopup = ValuePopup();
    mValuePopup.layer = layer;
    mValuePopup.kind = kind;
    mValuePopup.anchor = anchor;
    mValuePopup.root = source == song->GetRoot();
    CxString path;
    source->GetPath(path);
    mValuePopup.path = path.Text() != nullptr ? path.Text() : "";
}

void SongEditor::FollowValuePopup() {
    UIWindow* window = Window();
    if (window == nullptr || song == nullptr || mValuePopup.layer == nullptr)
        return;
    const ValuePopup open = mValuePopup;
    mValuePopup = ValuePopup();
    if (!window->HasLayer(open.layer))
        return;
    open.layer->closeCallback = nullptr;
    window->RemoveLayer(open.layer, true);
    SongFragment* next = open.root ? song->GetRoot() : song->GetRoot()->FindByPath(open.path.c_str());
    // Only a fragment that still sets the value has its pop-up.
    const bool defines =
        next != nullptr && ((open.kind == 0 && next->scale.IsUsable()) ||
                            (open.kind == 1 && next->tempo > 0) || (open.kind == 2 && next->beatsPerBar > 0));
    if (defines)
        ShowValuePopup(open.kind, open.anchor, next);
}

bool SongEditor::SectionStillShown(const SongFragment* section) const {
    return section != nullptr && song != nullptr && song->GetRoot() != nullptr &&
           song->GetRoot()->FindInSubtree(section) != nullptr;
}

void SongEditor::OpenChordTextEntry(SongFragment* section, CxRect rect) {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    if (context == nullptr || window == nullptr)
        return;
    // A press or the field's Tab opens it from the press worker: the entry's state and its layer change
    // under the views, which the window thread paints from.
    UIViewLock views(window);
    if (!views.Held() || !SectionStillShown(section))
        return;
    CloseChordPopups();
    mChordEntrySection = section;
    mChordEntryRect = rect;

    UICalloutView* panel = PopupFrame::Make(UICalloutView::kSideTop);
    panel->SetName("typedchordpopup");
    panel->SetInsets(10, 2, 10, 10);
    auto* spacer = new UIView(UIView::kKindNone, nullptr, 0, 0);
    spacer->SetSizeLimits(1, 1, 6, 6, UIView::kWeightFixed, 0);
    auto* help = PopupFrame::Text(kTypedChordHelp, false);
    help->SetName("typedchordhelp");
    auto* field = new UITextControlWin32(CxRect(0, 0, kFieldWidth, 0), "labl", "Chord:", -1, kFieldFlags,
                                         static_cast<const CxMessage*>(nullptr));
    // The field's functions go with the pop-up: they only hand the field on.
    field->SetEnterCallback([this](UITextControlWin32* typed) { ApplyTypedChords(typed); });
    field->SetTabCallback([this](UITextControlWin32* typed) { ApplyTypedChordsAndAdvance(typed); });
    field->SetText("");
    panel->AddChildren(spacer, help, field);

    UILayer* layer = PopupFrame::Open(window, panel, WindowPointOf(rect.LeftBottom()), kTypedChordLayerFlags);
    if (layer == nullptr) {
        delete panel;
        return;
    }
    layer->closeCallback = [this, context, layer](UILayer*) {
        if (context->chordPopupLayer == layer)
            context->chordPopupLayer = nullptr;
        if (mChordEntryLayer == layer)
            mChordEntryLayer = nullptr;
    };
    context->chordPopupLayer = layer;
    mChordEntryLayer = layer;
    chordEntryMode = kTypedChords;
    window->InvalidateAll();
    // The caret goes into the field at once.
    field->LayoutTextArea();
}

void SongEditor::CloseChordTextEntry(UITextControlWin32* field) {
    UIWindow* window = field->Window();
    if (window == nullptr)
        return;
    UIView* panel = nullptr;
    {
        // The pop-up is opened from a press on another thread: its layer is looked at under the views.
        UIViewLock views(window);
        UILayer* layer = mChordEntryLayer;
        // Only the pop-up holding this field: a press may have opened the next one meanwhile.
        if (!views.Held() || layer == nullptr || !window->HasLayer(layer) || layer->view == nullptr ||
            !layer->view->IsInSubtree(field))
            return;
        // The field runs this from its own functions: its views are deleted last, and nothing of it runs
        // after its function returns.
        panel = layer->view;
        window->RemoveLayer(layer, false);
    }
    UIWindow::DeleteRemoved(window, panel);
}

void SongEditor::ApplyTypedChords(UITextControlWin32* field) {
    UIWindow* window = field->Window();
    if (window == nullptr)
        return;
    {
        // A press that opened the next pop-up before this Enter got here has closed this one: its text
        // belongs to a section no longer being entered.
        UIViewLock views(window);
        UILayer* layer = mChordEntryLayer;
        if (!views.Held() || layer == nullptr || !window->HasLayer(layer) || layer->view == nullptr ||
            !layer->view->IsInSubtree(field))
            return;
        window->HideLayer(layer);
    }
    const CxString text = field->TextString();
    SongFragment* section = mChordEntrySection;
    // An empty field (or Escape) closes the pop-up; the next press on a section opens it again.
    if (text.Length() == 0 || !SectionStillShown(section)) {
        CloseChordTextEntry(field);
        return;
    }
    TypedChordEntry::Outcome outcome;
    {
        SongEditHold hold(window, song);
        if (!hold.Held() || !SectionStillShown(section)) {
            CloseChordTextEntry(field);
            return;
        }
        outcome = TypedChordEntry::Apply(*song, section, text.Text(), true);
        if (outcome.chordsSet + outcome.scalesSet > 0)
            song->InvalidateRange(0, kWholeSong, true);
    }
    {
        UIViewLock views(window);
        FinishChordEntry(text, outcome.unrecognized, outcome.current,
                         outcome.chordsSet + outcome.scalesSet > 0);
        chordEntryMode = 0;
    }
    CloseChordTextEntry(field);
}

void SongEditor::ApplyTypedChordsAndAdvance(UITextControlWin32* field) {
    UIWindow* window = field->Window();
    SongFragment* section = mChordEntrySection;
    const CxString text = field->TextString();
    if (window == nullptr || text.Length() == 0 || !SectionStillShown(section))
        return;
    TypedChordEntry::Outcome outcome;
    SongFragment* next = nullptr;
    {
        SongEditHold hold(window, song);
        if (!hold.Held() || !SectionStillShown(section))
            return;
        outcome = TypedChordEntry::Apply(*song, section, text.Text(), false);
        if (outcome.chordsSet + outcome.scalesSet > 0)
            song->InvalidateRange(0, kWholeSong, true);
        section->selected = 0;
        next = song->FragmentAt(section->position + section->length, -1);
        if (next == section)
            next = nullptr;
        if (next != nullptr)
            next->selected = 1;
    }
    {
        UIViewLock views(window);
        FinishChordEntry(text, outcome.unrecognized, section, outcome.chordsSet + outcome.scalesSet > 0);
    }
    // The edit ends without committing: Enter's function must not lay the text on again.
    field->SetEnterCallback(UITextControlWin32::FieldCallback());
    window->EndTextEdit(false);
    const CxRect rect = mChordEntryRect;
    CloseChordTextEntry(field);
    if (next == nullptr) {
        chordEntryMode = 0;
        return;
    }
    // The pop-up opens again in place, on the next section.
    OpenChordTextEntry(next, rect);
}

void SongEditor::FinishChordEntry(const CxString& text, const std::string& unrecognized,
                                  SongFragment* current, bool changed) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    if (context != nullptr && !unrecognized.empty())
        context->Alert(("Chord name(s) not recognized: " + unrecognized).c_str());
    // Every typed text is one step, also one that set nothing: the history lists what was typed.
    if (changed)
        Refresh();
    if (context == nullptr)
        return;
    context->RaiseEvent("FragmentDataChanged", nullptr, current, 0, nullptr, false);
    // The typed text is part of the step's name as it stands, never a format.
    const std::string step = std::string("Chord(s) changed to '") + text.Text() + "'";
    context->RecordStep(step.c_str());
}
