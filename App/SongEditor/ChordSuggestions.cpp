// The Chord Suggestions pop-up over a master-track section: a column of suggested chords for the section
// and for each selected section after it, every column offering what the composition's rule set allows
// after the chord before it. A pick writes the section and fits the following shown sections to the rules
// again; "Random!" fills them all with a progression drawn from the rule set. Quick Suggestions opens it.
#include "App/SongEditor/ChordSuggestions.h"

#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace ChordSuggestions;

// Modal, closed by a press outside, raised on a press, upper band.
constexpr uint32 kPopupLayerFlags = 0x584;
constexpr uint32 kRuleButtonStyle = 0x1407;
constexpr uint32 kSeparatorColor = 0xFF707070;
constexpr float kHeaderAlignment = 0.85f;
constexpr float kArrowSide = 20;
// The end of the range given to InvalidateRange, which starts at 0, so that an edit here marks the
// entire song and not just the section.
constexpr int32 kWholeSong = 0x7fffff;
constexpr int32 kNameOptions = 15;
constexpr uint32 kOpenInspector = FourCC("open");
constexpr uint32 kFlashRuleSet = FourCC("HLcr");
// The arrow after the tenth column never widens the pop-up.
constexpr int32 kLastWideningColumn = 9;
// Every section's column bears this same name, and Rebuild counts the views that carry it to find
// the place to cut the row. The previous chord's column is named differently so that it is not
// counted.
constexpr const char* kGroupName = "chdgroup#";

// Null when the editor has no target or its target is another kind of context; callers test for
// it.
SongEditorContext* ContextOf(SongEditor& editor) {
    return dynamic_cast<SongEditorContext*>(editor.Target());
}

bool InSong(SongEditor& editor, const SongFragment* section) {
    return section != nullptr && editor.song != nullptr && editor.song->GetRoot() != nullptr &&
           editor.song->GetRoot()->FindInSubtree(section) != nullptr;
}

// A section no longer in the composition (an undo replaced the tree) closes the pop-up.
bool SectionsStillThere(SongEditor& editor, ChordSuggestionsData& data) {
    // Empty slots are passed over. The first section that is gone removes the layer and ends the
    // check, so after a false result a caller must leave the views and sections alone and return.
    for (SongFragment*& section : data.sections)
        if (section != nullptr && !InSong(editor, section)) {
            UIWindow* window = editor.Window();
            SongEditorContext* context = ContextOf(editor);
            if (window != nullptr && context != nullptr && context->chordSuggestionsLayer != nullptr &&
                window->HasLayer(context->chordSuggestionsLayer))
                window->RemoveLayer(context->chordSuggestionsLayer, false);
            return false;
        }
    return true;
}

UIControl* Link(const char* text, UIControl::Function action) {
    return PopupFrame::Link(text, std::move(action));
}

// The anchor is in the editor's scrolled content, so the scroll offset is taken off and the
// editor's own position added. A missing inspector or fragment makes this do nothing, which the
// rule set link relies on when its section has gone.
void OpenInInspector(SongEditor& editor, SongFragment* fragment, CxPoint anchor) {
    SongEditorContext* context = ContextOf(editor);
    Context* app = context != nullptr ? context->Parent() : nullptr;
    Context* inspector = app != nullptr ? app->FindByName("MasterTrack") : Context::Find("MasterTrack");
    if (inspector == nullptr || fragment == nullptr)
        return;
    const CxRect bounds = editor.Frame();
    // The vertical offset is rounded while the horizontal one is cut: an offset of 10.6 counts as
    // 11 down but as 10 across.
    const CxPoint at(bounds.left + anchor.x - std::floor(editor.ScrollOffset().x),
                     bounds.top + anchor.y - std::floor(editor.ScrollOffset().y + 0.499f));
    CxMessage open(kOpenInspector);
    open.AddPoint("pos", at);
    open.AddPointer("fragment", fragment);
    open.AddPointer("window", editor.Window());
    inspector->PostMessage(&open, true, 0);
    // Posted after the open message, so that the inspector gets its fragment before it is told to
    // flash the rule set.
    CxMessage flash(kFlashRuleSet);
    inspector->PostMessage(&flash, true, 0);
}

// The button's Random! click; a secondary press opens the randomizer's options instead.
class RandomButton : public UIControl {
public:
    // The click keeps plain pointers to the editor and the data block, so both must outlive the
    // button. A label 52.3 wide with a side of 30 gives a width of 53 + 16 = 69; a short label
    // would fall back to the side.
    RandomButton(SongEditor* editor, ChordSuggestionsData* data, float side)
        : UIControl("Random!", [editor, data](UIControl*) { Randomize(*editor, *data); }), mEditor(editor) {
        SetStyle(kActOnRelease | kSecondaryKeepsLook);
        SetHelpText(kRandomHelp);
        SetName("random");
        // As tall as the top bar's buttons; wide enough for its label, which stands in for an icon.
        const float width = std::max(side, std::ceil(UIMenu::TextWidth("Random!")) + 16);
        SetPadding(0, 6);
        SetSizeLimits(width, width, side, side, kWeightFixed, 0.5f);
        // The two flags would let the label set the minimum size, against the fixed limits given
        // just above.
        SetFlags(Flags() & ~(kMinWidthFollowsLabel | kMinHeightFollowsLabel));
    }
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override {
        if ((buttons & 2) == 0) {
            UIControl::MouseDown(point, buttons, clicks, modifiers);
            return;
        }
        SongEditorContext* context = ContextOf(*mEditor);
        UIWindow* window = Window();
        if (context == nullptr || window == nullptr)
            return;
        // The menu owns its items, and the chosen item is one of them, so its code is read and
        // applied while the menu still exists. The settings live in the context and so outlast
        // this pop-up.
        std::unique_ptr<UIMenu> menu(RandomizerMenu(context->expectm, context->allowret));
        const CxRect frame = Frame();
        UIMenuItem* chosen = menu->Go(window->ConvertToScreen(CxPoint(frame.right, frame.top)), window);
        if (chosen != nullptr)
            ApplyRandomizerChoice(chosen->Message() != nullptr ? chosen->Message()->what : 0,
                                  &context->expectm, &context->allowret);
    }

private:
    SongEditor* mEditor;
};

// Number is the count of extra sections that switching this arrow on will show: the arrow behind
// column i carries i + 1. Without a next section the arrow ignores the mouse and merely points.
UIControl* MakeArrow(SongEditor& editor, ChordSuggestionsData& data, bool hasNext, bool on, int32 number) {
    SongEditor* view = &editor;
    ChordSuggestionsData* block = &data;
    auto* arrow = new UIControl("=>", [view, block, number](UIControl* control) {
        ArrowSwitched(*view, *block, number, control->Value() >= 1);
    });
    const std::string name = std::string("arrow") + char('0' + number);
    arrow->SetName(name.c_str());
    arrow->SetHelpText("Display next chord");
    arrow->SetStyle(hasNext ? UIControl::kToggle : UIControl::kToggle | UIControl::kIgnoresMouse);
    arrow->SetValue(on ? 1 : 0);
    arrow->SetPadding(0, 0);
    arrow->SetSizeLimits(kArrowSide, kArrowSide, kArrowSide, kArrowSide, UIView::kWeightFixed, 0.5f);
    return arrow;
}

UIView* Column(const char* name) {
    auto* column = new UIView(UIView::kKindColumn, name, 0, 0);
    column->SetSpacing(2);
    return column;
}

// The holder takes the content as its child, and callers add the holder instead. A chord button
// therefore lies two levels below its row (column, holder, button), which is why Rebuild searches
// the views recursively to find the buttons.
UIView* Holding(UIView* content) {
    auto* holder = Column(nullptr);
    content->SetSizeLimits(-1, -1, -1, -1, -4, 0.5f);
    holder->AddChild(content);
    return holder;
}

// Deletes the children of the row from the index on; one a press still runs in goes once it has ended.
void TakeOut(UIView* row, int32 index) {
    // The children after a deleted one move down, so the same index is deleted over and over. A
    // non-zero result means the child is still in place, and without the break the loop would not
    // end.
    while (row->CountChildren() > index)
        if (row->DeleteChild(row->ChildAt(index)) != 0)
            break;
}

// The order matters: the views from the row up to the topmost parent are marked for a new layout
// first, then the panel's sizes are worked out, and only then is its preferred size read.
void Fit(SongEditor& editor, ChordSuggestionsData& data) {
    SongEditorContext* context = ContextOf(editor);
    UIWindow* window = editor.Window();
    UILayer* layer = context != nullptr ? context->chordSuggestionsLayer : nullptr;
    if (window == nullptr || data.panel == nullptr)
        return;
    for (UIView* each = data.allChords; each != nullptr; each = each->Parent())
        each->RequestRelayout();
    data.panel->CalcSizes();
    float width = 0, height = 0;
    data.panel->GetPreferredSize(&width, &height);
    // While the pop-up is being put together there is no layer yet, so the panel itself is sized;
    // once it is open the layer is resized.
    if (layer != nullptr && window->HasLayer(layer))
        window->ResizeLayer(layer, width, height);
    else
        data.panel->ResizeTo(width, height, false);
}

// As a chord button names the chord.
std::string DisplayName(Chord chord, const SongFragment* section) {
    const char* name = chord.DisplayName(false, 0, section->GetScale());
    return name != nullptr ? name : "";
}

// As the history names a chord step.
std::string StepName(Chord chord, const SongFragment* section) {
    const char* name = chord.NameText(kNameOptions, section->GetScale());
    return name != nullptr ? name : "";
}

} // namespace

namespace ChordSuggestions {

// Fills the row from column "from" on. Zero clears everything, including the previous chord's
// column; a higher value keeps the columns before it, which lets Pick leave the clicked button's
// column standing. Each column offers the rules that lead on from the chord actually in force in
// the section before it.
void Rebuild(SongEditor& editor, ChordSuggestionsData& data, int32 from) {
    UIView* row = data.allChords;
    ChordButtonServices& services = ChordButtonServices::Get();
    if (row == nullptr || !services.Available() || !services.beginColumn || !SectionsStillThere(editor, data))
        return;
    UIWindow* window = editor.Window();
    const bool locked = window != nullptr && window->LockViews();
    if (window != nullptr && !locked)
        return;
    // Drawing stays off while the row is half empty and is switched on again after Fit, so every
    // way out between the two must restore it.
    if (window != nullptr)
        window->EnableDrawing(false);
    auto unregister = [&](int32 index) {
        if (services.endColumn)
            services.endColumn(kFirstCode + uint32(index));
    };
    // The lambda gets itself as an argument, since a lambda cannot call itself by name. A chord
    // button ends the descent; other views are searched through their children. This has to run
    // before TakeOut, or the group would keep pointers to deleted buttons.
    auto forgetButtonsIn = [&](UIView* view, auto& self) -> void {
        if (services.chordOf(view) != nullptr) {
            services.forget(view);
            return;
        }
        for (int32 i = 0; i < view->CountChildren(); ++i)
            self(view->ChildAt(i), self);
    };
    // All possible codes are given up, not just those of the columns now wanted, because
    // ArrowSwitched may already have lowered extraSections below what the row still shows.
    if (from < 1) {
        for (int32 i = 0; i <= kMaxExtraSections; ++i)
            unregister(i);
        forgetButtonsIn(row, forgetButtonsIn);
        TakeOut(row, 0);
    } else {
        // With from = 2 the cut is at the third section column. If a previous chord leads the row,
        // its column and arrow take places 0 and 1, the sections' columns 2, 4 and 6, so the cut
        // is 6 and the arrow at 5 stays. With no such column the cut is the end of the row, and
        // nothing is taken out.
        int32 groups = 0;
        int32 cut = row->CountChildren();
        for (int32 i = 0; i < row->CountChildren(); ++i) {
            const char* name = row->ChildAt(i)->Name();
            if (name != nullptr && std::string(name) == kGroupName && ++groups == from + 1) {
                cut = i;
                break;
            }
        }
        for (int32 i = from; i <= kMaxExtraSections; ++i)
            unregister(i);
        for (int32 i = cut; i < row->CountChildren(); ++i)
            forgetButtonsIn(row->ChildAt(i), forgetButtonsIn);
        TakeOut(row, cut);
    }

    SongFragment* first = data.sections[0];
    // The previous chord is shown as plain text, as it cannot be picked here. Its arrow is on but
    // ignores the mouse, because the first section's column is always part of the pop-up.
    if (from < 1 && data.previousChord.name[0] != 0 && data.previousChord.UsedNoteCount() > 0) {
        auto* group = Column("chdgroup0");
        group->AddChild(Holding(PopupFrame::Text(DisplayName(data.previousChord, first).c_str(), false)));
        row->AddChild(group);
        row->AddChild(Holding(MakeArrow(editor, data, false, true, 0)));
    }
    // The chord that the first rebuilt column has to follow: the one before the pop-up's first
    // section, or the one now in force in the last column kept.
    Chord before = from < 1                             ? data.previousChord
                   : data.sections[from - 1] != nullptr ? *data.sections[from - 1]->GetChord()
                                                        : Chord();
    // If the loop adds no column, last stays at the final column kept, so the clean-up after the
    // loop starts at the right section.
    int32 last = from - 1;
    for (int32 i = std::max(0, from); i <= data.extraSections && data.sections[i] != nullptr; ++i) {
        SongFragment* section = data.sections[i];
        auto* group = Column(kGroupName);
        const Scale* scale = section->GetScale();
        const Chord current = *section->GetChord();
        const std::string currentName = QuickSuggestions::RuleName(current, scale);
        // The selection mirrors the columns shown: each section with a column is marked here, and
        // the remaining ones are unmarked after the loop. The next opening counts these marks to
        // decide how many columns to show.
        section->selected = 1;
        const char* message = nullptr;
        const std::vector<const cprule*> rules =
            QuickSuggestions::RulesAfter(data.ruleSet, before, scale, &message);
        // The shared texts are swapped for this pop-up's own. The comparison is between pointers,
        // so it depends on RulesAfter handing back the kNoRule constant itself and not a copy of
        // its text.
        if (message != nullptr)
            message = message == QuickSuggestions::kNoRule ? kNoRule : kNoRuleForChord;
        if (message != nullptr)
            group->AddChild(Holding(PopupFrame::Text(message, false)));
        const uint32 code = kFirstCode + uint32(i);
        services.beginColumn(code, current);
        for (size_t n = 0; n < rules.size() && n < size_t(kMaxButtons); ++n) {
            std::string roman;
            const Chord chord =
                QuickSuggestions::Prepare(rules[n]->to, scale, section->GetChordNotation(), &roman);
            SongEditor* view = &editor;
            ChordSuggestionsData* block = &data;
            // The click runs long after this loop round and its rules list are gone, so the
            // closure keeps its own copy of the name.
            const std::string ruleName = rules[n]->to;
            UIView* button =
                services.createInColumn(code, chord, kRuleButtonStyle, [view, block, i, ruleName](UIView*) {
                    Pick(*view, *block, i, ruleName.c_str());
                });
            if (button == nullptr)
                break;
            if (services.setWeight)
                services.setWeight(button, rules[n]->weight);
            // The offered chord and the section's present chord are compared by their rule names,
            // so the button of the chord now in force comes up selected.
            if (roman == currentName && services.setSelected)
                services.setSelected(button, true);
            group->AddChild(Holding(button));
        }
        // The next column follows the chord the section really has, whether or not it is among the
        // ones offered.
        before = current;
        row->AddChild(group);
        const bool hasNext =
            i != kLastWideningColumn && i < kMaxExtraSections && data.sections[i + 1] != nullptr;
        // An arrow is on while the column behind it is shown: with extraSections at 2, arrows 1
        // and 2 are on and arrow 3 is off, ready to open the next column.
        row->AddChild(Holding(MakeArrow(editor, data, hasNext, i < data.extraSections, i + 1)));
        last = i;
    }
    for (int32 i = last + 1; i <= kMaxExtraSections; ++i)
        if (data.sections[i] != nullptr)
            data.sections[i]->selected = 0;
    Fit(editor, data);
    if (window != nullptr) {
        window->EnableDrawing(true);
        window->InvalidateAll();
    }
    if (locked)
        window->UnlockViews();
}

// Writes the picked chord into the section, then goes through the following shown sections and
// replaces chords until the chain agrees with the rules again. The events, the history step and
// the rebuild come after the edit hold has ended.
void Pick(SongEditor& editor, ChordSuggestionsData& data, int32 index, const char* ruleName) {
    SongEditorContext* context = ContextOf(editor);
    if (context == nullptr || index < 0 || index >= kSectionSlots || data.sections[index] == nullptr)
        return;
    SongFragment* section = data.sections[index];
    Chord picked;
    picked.Parse(ruleName);
    std::string step;
    bool rebuild = true;
    {
        // The sections that follow are fitted under the same hold: a paint or the player never sees the
        // chords half changed.
        SongEditHold hold(editor.Window(), editor.song);
        if (!hold.Held() || !SectionsStillThere(editor, data))
            return;
        // Rule names parse to scale degrees. They are turned into pitches when the low four bits
        // of the section's notation are zero and there is a scale to do it with; otherwise the
        // chord stays in degrees.
        if ((section->GetChordNotation() & 0xF) == 0 && section->GetScale() != nullptr)
            picked.FromScaleDegrees(section->GetScale(), false);
        section->chord.ChangeChord(picked, true);
        // The name is read back from the section, after the conversion and the change, so the
        // history shows the chord as it now stands.
        step = "Chord changed to '" + StepName(*section->GetChord(), section) + "'";
        const char* ignored = nullptr;
        std::string from;
        const bool usable = QuickSuggestions::UsableRuleName(data.ruleSet, *section->GetChord(),
                                                             section->GetScale(), &from, &ignored);
        // The sections after it follow on from the new chord by the rules, as far as they can.
        for (int32 j = index + 1; usable && j <= data.extraSections && data.sections[j] != nullptr; ++j) {
            SongFragment* next = data.sections[j];
            std::string to;
            QuickSuggestions::UsableRuleName(data.ruleSet, *next->GetChord(), next->GetScale(), &to,
                                             &ignored);
            // This step is allowed as it is. The chord was not changed, so whatever follows it is
            // no worse off and the fitting can end.
            if (data.ruleSet.FindRuleTo(from.c_str(), to.c_str(), nullptr, false))
                break;
            // The section after is looked at even when it has no column, as a target to lead to,
            // but only shown sections are changed. Without one there is nothing to bridge to, and
            // the next chord is kept.
            SongFragment* after = j + 1 < kSectionSlots ? data.sections[j + 1] : nullptr;
            if (after == nullptr)
                break;
            std::string then;
            QuickSuggestions::UsableRuleName(data.ruleSet, *after->GetChord(), after->GetScale(), &then,
                                             &ignored);
            // Looks for a chord that may follow "from" and lead to "then". Say ii is picked before
            // IV and V, and ii to IV has no rule: IV is replaced by some X with rules ii to X and
            // X to V, and the next round finds X to V allowed and stops. If no bridge exists, any
            // chord allowed after "from" is taken, and the next round goes on fitting from there.
            CxList bridges;
            data.ruleSet.FindBridgeRules(bridges, true, from.c_str(), then.c_str());
            if (bridges.CountItems() == 0)
                data.ruleSet.FindRulesFrom(from.c_str(), bridges, true);
            if (bridges.CountItems() == 0) {
                rebuild = false;
                break;
            }
            const char* target = static_cast<const cprule*>(bridges.ItemAt(0))->to;
            Chord fitted;
            fitted.Parse(target);
            if ((next->GetChordNotation() & 0xF) == 0 && next->GetScale() != nullptr)
                fitted.FromScaleDegrees(next->GetScale(), false);
            next->chord.ChangeChord(fitted, true);
            // The replaced chord becomes the start for the next round, which checks it against the
            // section after.
            from = target;
        }
        editor.song->InvalidateRange(0, kWholeSong, true);
    }
    context->RaiseEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
    editor.Refresh();
    context->RecordStep(step.c_str());
    if (!rebuild)
        return;
    // The clicked button's own column stays; the later ones are rebuilt once its click is over.
    UIWindow* window = editor.Window();
    SongEditor* view = &editor;
    ChordSuggestionsData* block = &data;
    // By the time this runs the pop-up may have been closed or opened anew. It goes on only if the
    // context still holds the same block and the block still has its row.
    auto later = [view, block, index, context] {
        if (context->chordSuggestionsData.get() != block || block->allChords == nullptr)
            return;
        Rebuild(*view, *block, index + 1);
    };
    if (window != nullptr)
        window->AfterPresses(later);
    else
        later();
}

void ArrowSwitched(SongEditor& editor, ChordSuggestionsData& data, int32 number, bool on) {
    // Switching arrow 3 on gives 3 extra sections, switching it off gives 2. Switching arrow 1 off
    // closes all columns after the first, however many were open. The clamp keeps the count within
    // the slots.
    data.extraSections = std::clamp(on ? number : number - 1, 0, kMaxExtraSections);
    UIWindow* window = editor.Window();
    SongEditor* view = &editor;
    ChordSuggestionsData* block = &data;
    SongEditorContext* context = ContextOf(editor);
    // The arrow itself is among the views the rebuild takes out: it runs once the press is over.
    auto later = [view, block, context] {
        if (context == nullptr || context->chordSuggestionsData.get() != block || block->allChords == nullptr)
            return;
        Rebuild(*view, *block, 0);
    };
    if (window != nullptr)
        window->AfterPresses(later);
    else
        later();
}

void Randomize(SongEditor& editor, ChordSuggestionsData& data) {
    SongEditorContext* context = ContextOf(editor);
    SongFragment* first = data.sections[0];
    if (context == nullptr || first == nullptr || !data.ruleSetLoaded || !SectionsStillThere(editor, data))
        return;
    // The fill is tied to its surroundings at both ends: it starts from the chord before the first
    // section and leads to the chord after the last shown one. An end without a chord is passed as
    // null and stays open.
    std::string startName, endName;
    if (data.previousChord.name[0] != 0 && data.previousChord.UsedNoteCount() > 0)
        startName = QuickSuggestions::RuleName(data.previousChord, first->GetScale());
    const int32 count = data.extraSections + 1;
    SongFragment* after = count < kSectionSlots ? data.sections[count] : nullptr;
    if (after != nullptr)
        endName = QuickSuggestions::RuleName(*after->GetChord(), after->GetScale());
    ChordProgression progression;
    // The level from 0 to 4 becomes a fraction in quarters, so level 3 gives 0.75; the clamp
    // guards against a stored value outside that range. Allowing returns passes 0 in the argument
    // before it, and anything else passes 1.
    GenerateProgression(&data.ruleSet, progression, count, false, context->allowret == 1 ? 0.0f : 1.0f,
                        float(std::clamp(context->expectm, 0, 4)) * 0.25f,
                        startName.empty() ? nullptr : startName.c_str(),
                        endName.empty() ? nullptr : endName.c_str());
    {
        // The progression was drawn up before the hold, so the song is held just while the chords
        // are written. The sections are checked again because they may have gone in the meantime.
        SongEditHold hold(editor.Window(), editor.song);
        if (!hold.Held() || !SectionsStillThere(editor, data))
            return;
        for (int32 i = 0;
             i <= data.extraSections && i < progression.CountChords() && data.sections[i] != nullptr; ++i) {
            // A missing chord leaves that section as it is; a progression shorter than the columns
            // leaves the rest alone too.
            if (Chord* chord = progression.ChordAt(i))
                data.sections[i]->chord = *chord;
        }
        editor.song->InvalidateRange(0, kWholeSong, true);
    }
    // This can run at once, inside the click: the Random! button sits in the controls row, outside
    // the row that the rebuild empties.
    Rebuild(editor, data, 0);
    editor.Refresh();
    context->RaiseEvent("FragmentDataChanged", nullptr, nullptr, 0, nullptr, true);
    // One step for the whole fill, so that one undo takes every new chord back.
    context->RecordStep(kRandomStep);
}

// The caller owns the menu. Each level's code is kLevelCode plus its place in the list, which
// ApplyRandomizerChoice takes apart again, so the two must change together. A level outside the
// list marks no item.
UIMenu* RandomizerMenu(int32 level, int32 allowReturn) {
    static constexpr const char* kLevels[] = {
        "Make expected/probable progression", "Make less expected/probable progression",
        "Make progression using random selection of rules", "Make less unexpected/improbable progression",
        "Make unexpected/improbable progression"};
    auto* menu = new UIMenu();
    for (int32 i = 0; i < int32(std::size(kLevels)); ++i) {
        auto* item = new UIMenuItem(kLevels[i], kLevelCode + uint32(i), 0, 0);
        item->SetMarked(i == level);
        menu->AddItem(item);
    }
    menu->AddSeparator();
    auto* allow = new UIMenuItem("Allow returning to the same chord (e.g. I-V-I)", kAllowReturnCode, 0, 0);
    allow->SetMarked(allowReturn >= 1);
    menu->AddItem(allow);
    return menu;
}

// Returns whether the code was one of the menu's. The return item flips between 0 and 1, a level
// code is stored as its distance from kLevelCode, and any other code leaves both values untouched.
bool ApplyRandomizerChoice(uint32 code, int32* level, int32* allowReturn) {
    if (code == kAllowReturnCode) {
        *allowReturn = *allowReturn >= 1 ? 0 : 1;
        return true;
    }
    if (code >= kLevelCode && code <= kLevelCode + 4) {
        *level = int32(code - kLevelCode);
        return true;
    }
    return false;
}

} // namespace ChordSuggestions

// Builds the panel and its data block first, hands the block to the context, fills the columns and
// only then opens the layer. Without a rule set, or with one that fails to load, the panel holds
// just the header and a link or a message, and allChords stays null.
void SongEditor::ShowChordSuggestions(CxPoint anchor, SongFragment* section) {
    SongEditorContext* context = ContextOf(*this);
    UIWindow* window = Window();
    // The pop-up's layer and the editor's chord-entry state are the window thread's to paint: they change
    // under its view lock, from the looper as from a press.
    UIViewLock lock(window);
    if (!lock.Held())
        return;
    if (context == nullptr || window == nullptr || !InSong(*this, section))
        return;
    auto data = std::make_unique<ChordSuggestionsData>();
    data->anchor = anchor;
    data->sections[0] = section;
    // All slots are filled, selected or not, so that the arrows have sections to open. The
    // selected ones are only counted: if the first and third sections after this one are selected,
    // opened is 3 and extraSections 2, so this section and the two directly after it get columns.
    int32 opened = 1;
    for (int32 n = 1; n < kSectionSlots; ++n) {
        data->sections[n] = song->NextFragment(section, n);
        if (data->sections[n] != nullptr && data->sections[n]->selected != 0)
            ++opened;
    }
    data->extraSections = std::min(opened, kMaxExtraSections + 1) - 1;

    UICalloutView* panel = PopupFrame::Make(UICalloutView::kSideTop);
    panel->SetName("chordsuggestions");
    panel->SetInsets(10, 14, 10, 10);
    panel->SetSpacing(4);
    data->panel = panel;
    UIView* header = new UIView(UIView::kKindRow, nullptr, 0, 0);
    header->SetSpacing(4);
    header->AddChild(PopupFrame::Text(kTitle, true));
    CxString ruleSetName;
    SongFragment* ruleSource = nullptr;
    section->GetRuleSetName(ruleSetName, &ruleSource);
    if (section->song == nullptr || ruleSetName.Length() == 0) {
        panel->AddChild(header);
        SongFragment* root = song->GetRoot();
        // With no rule set named anywhere, the link opens the inspector for the song's root
        // fragment.
        panel->AddChild(Link(QuickSuggestions::kNoRuleSet,
                             [this, root, anchor](UIControl*) { OpenInInspector(*this, root, anchor); }));
    } else if (LoadRuleSetByName(gChordRulesDB, ruleSetName.Text(), &data->ruleSet) != 0) {
        panel->AddChild(header);
        char text[256];
        std::snprintf(text, sizeof text, QuickSuggestions::kRuleSetMissing, ruleSetName.Text());
        UITextView* missing = PopupFrame::Text(text, false);
        missing->SetSizeLimits(1, 200, 1, 50, -4, 0.7f);
        missing->FixSizeToPreferred();
        panel->AddChild(missing);
    } else {
        data->ruleSetLoaded = true;
        UITextView* based = PopupFrame::Text("based on", false);
        // The source is looked up again at the click, since the rule set may have come to be set
        // elsewhere by then. If the section has left the song, source stays null and the click
        // does nothing.
        UIControl* link = Link(ruleSetName.Text(), [this, section, anchor](UIControl*) {
            CxString name;
            SongFragment* source = nullptr;
            if (InSong(*this, section))
                section->GetRuleSetName(name, &source);
            OpenInInspector(*this, source, anchor);
        });
        for (UIView* view : {static_cast<UIView*>(based), static_cast<UIView*>(link)})
            view->SetSizeLimits(-1, -1, -1, -1, -4, kHeaderAlignment);
        header->AddChildren(based, link);
        panel->AddChild(header);
        song->PreviousChords(section, nullptr, nullptr, data->previousChord);

        const float side = SongEditorContext::TopBarButtonSide();
        UIView* controls = new UIView(UIView::kKindRow, nullptr, 0, 0);
        // Takes up the free width of the row, which pushes the options field to its far end.
        auto* stretch = new UIView(UIView::kKindNone, nullptr, 1, 0);
        stretch->SetSizeLimits(1, 6000, 1, 1, 1, 0);
        controls->AddChildren(new RandomButton(this, data.get(), side), stretch);
        // Colours, common notes and previews of the columns' buttons.
        if (ChordButtonServices::Get().createOptions)
            if (UIView* options = ChordButtonServices::Get().createOptions(ChordSuggestions::kOptionSections))
                controls->AddChild(options);
        panel->AddChild(controls);
        auto* bar = new UIPanelView(CxRect(0, 0, 10, 2), "separator", kSeparatorColor, 0);
        bar->SetSizeLimits(1, 6000, 2, 2, 1, 0);
        panel->AddChild(bar);
        auto* row = new UIView(UIView::kKindRow, "allchords", 0, 0);
        row->SetSpacing(4);
        panel->AddChild(row);
        data->allChords = row;
    }
    // The previous opening's block goes now, with its columns' registrations.
    ChordButtonServices& services = ChordButtonServices::Get();
    // This must come before the Rebuild below: the new columns register under the same codes, and
    // ending those codes afterwards would drop the new registrations.
    if (services.endColumn)
        for (int32 i = 0; i <= kMaxExtraSections; ++i)
            services.endColumn(kFirstCode + uint32(i));
    // Moving the pointer leaves the block where it is, so the address given to the Random! button
    // stays valid.
    context->chordSuggestionsData = std::move(data);
    ChordSuggestionsData& current = *context->chordSuggestionsData;
    // With no layer recorded, Fit sizes the panel itself. A late close of the previous layer also
    // no longer matches in ChordSuggestionsClosed, so it cannot end the new columns'
    // registrations.
    context->chordSuggestionsLayer = nullptr;
    context->chordSuggestionsPanel = panel;
    // The columns go in before the layer opens, so that the pop-up is placed at its full size.
    if (current.allChords != nullptr)
        Rebuild(*this, current, 0);
    UILayer* layer = PopupFrame::Open(window, panel, anchor, kPopupLayerFlags);
    // When no layer came of it, the panel is still this method's to delete. The block's view
    // pointers and the column registrations go first, so that neither refers to a deleted view.
    if (layer == nullptr) {
        current.ForgetViews();
        if (services.endColumn)
            for (int32 i = 0; i <= kMaxExtraSections; ++i)
                services.endColumn(kFirstCode + uint32(i));
        delete panel;
        context->chordSuggestionsPanel = nullptr;
        return;
    }
    context->chordSuggestionsLayer = layer;
    // The callback carries its own layer, so that ChordSuggestionsClosed can tell this pop-up's
    // closing from that of an earlier one.
    layer->closeCallback = [context, layer](UILayer*) { context->ChordSuggestionsClosed(layer); };
    hoverBlock = hoverScaleBlock = hoverTempoBlock = hoverSignatureBlock = nullptr;
    window->InvalidateAll();
}

void SongEditorContext::ChordSuggestionsClosed(UILayer* layer) {
    // Any layer but the current one is ignored, because the registrations and the block now belong
    // to a newer opening.
    if (chordSuggestionsLayer != layer)
        return;
    chordSuggestionsLayer = nullptr;
    ChordButtonServices& services = ChordButtonServices::Get();
    if (services.endColumn)
        for (int32 i = 0; i <= kMaxExtraSections; ++i)
            services.endColumn(kFirstCode + uint32(i));
    // The block's view pointers are dropped only if they belong to the closing layer. The block
    // itself stays with the context until the next opening replaces it.
    if (chordSuggestionsData != nullptr && chordSuggestionsData->panel == layer->view)
        chordSuggestionsData->ForgetViews();
}
