// The scales that hold the chord being entered for a master-track section: up to eighteen library scales
// as links in three lists of six, each with its notes, the chord's notes in green. A click makes the scale
// the section's and closes the pop-up.
#include "App/SongEditor/ScaleFinderPanel.h"

#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/ScaleFinder.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>

namespace {

// ShowPossibleScales empties the panel and rebuilds it while the window's views are locked: it
// turns the section's chord into pitch classes, searches the current library with them, sorts the
// finds and lays them out as links. Each link shares ownership of its own copy of a scale with
// possibleScalesList. A click hands that copy to PickPossibleScale, which writes it into the
// fragment the section gets its scale from, records the step and closes the layer.
constexpr uint32 kLabelColor = 0xF30000;
constexpr uint32 kLinkColor = 0xFF5AA0F0;

} // namespace

namespace ScaleFinderPanel {

// Null gives an empty string. "Blues [6]" comes out as "Blues (6)", so just the tags the caller
// adds are read as markup.
std::string Escaped(const char* text) {
    // Brackets would open markup: a name from a library file shows them as parentheses.
    std::string out = text != nullptr ? text : "";
    std::replace(out.begin(), out.end(), '[', '(');
    std::replace(out.begin(), out.end(), ']', ')');
    return out;
}

// Lower keys come first, then fewer notes: key 2 with 7 notes, key 1 with 8 and key 1 with 5 end
// up as 1/5, 1/8, 2/7.
void SortScales(std::vector<Scale*>& scales) {
    std::stable_sort(scales.begin(), scales.end(), [](const Scale* a, const Scale* b) {
        const int32 ka = a->SortKey(), kb = b->SortKey();
        return ka != kb ? ka < kb : a->UsedIntervalCount() < b->UsedIntervalCount();
    });
}

} // namespace ScaleFinderPanel

void SongEditor::ShowPossibleScales(SongFragment* section) {
    UIView* panel = possibleScalesPanel;
    if (panel == nullptr || section == nullptr)
        return;
    UIWindow* window = panel->Window();
    // A panel outside a window is rebuilt without a lock. If there is a window and its lock fails,
    // the old contents stay.
    const bool locked = window != nullptr && window->LockViews();
    if (window != nullptr && !locked)
        return;
    // The first child is taken each time because the rest move up as it goes.
    while (panel->CountChildren() > 0)
        panel->DeleteChild(panel->ChildAt(0));
    const Scale* scale = section->GetScale();
    const Chord* inForce = section->GetChord();
    Chord chord = inForce != nullptr ? *inForce : Chord();
    chord.Render(scale);
    // From here there are two forms: pitches goes to the search, while chord feeds the label and
    // the green notes.
    Chord pitches = chord;
    if (scale != nullptr)
        pitches.FromScaleDegrees(scale, false);
    if (possibleScalesLabel != nullptr) {
        Chord named = chord;
        const char* name = named.FormatName(0, scale, true, false, nullptr, false, false, nullptr);
        CxString intervals, notes;
        chord.IntervalNamesText(intervals, true);
        chord.NoteNamesText(notes, scale, true);
        const std::string text = std::string("Possible Scales For ") + (name != nullptr ? name : "") + " (" +
                                 intervals.Text() + ") (" + notes.Text() + "):";
        possibleScalesLabel->SetText(text.c_str(), true);
    }
    possibleScalesList.clear();
    ScaleList found;
    // Without a library the list stays empty and the panel shows the "none found" text.
    if (const ScaleLibrary* library = ScaleLibrary::Current())
        ScaleFinder::FindMatchingScales(*library, &pitches, 1, found, 0, true);
    std::vector<Scale*> sorted;
    for (int32 i = 0; i < found.CountItems(); ++i)
        sorted.push_back(found.ItemAt(i));
    ScaleFinderPanel::SortScales(sorted);

    auto* columns = new UIView(UIView::kKindRow, "possiblescales", 0, 0);
    auto* list = new UIView(UIView::kKindColumn, "scalelist", 0, 0);
    if (sorted.empty()) {
        auto* none = new UITextView(ScaleFinderPanel::kNoneFound, nullptr, kLabelColor, false);
        list->AddChild(none);
    }
    // With eight finds, six fill the first list, which is added with a gap after it, and two wait
    // in the second. The eighteenth find raises lists to 3 and ends the loop.
    int32 inList = 0, lists = 0;
    for (size_t i = 0; i < sorted.size() && lists < ScaleFinderPanel::kLists; ++i) {
        // A copy, so a later click does not depend on the search result or the library still
        // holding this scale.
        auto kept = std::make_shared<Scale>(*sorted[i]);
        possibleScalesList.push_back(kept);
        const std::string linkText = "[b]" + ScaleFinderPanel::Escaped(kept->ReadableName()) + "[/b]";
        auto* link = new UITextView(linkText.c_str(), nullptr, kLinkColor, false);
        link->SetName("scalelink");
        // Capturing kept by value keeps the scale alive as long as the link can be clicked.
        link->clickFunction = [this, section, kept](UITextView* clicked) {
            PickPossibleScale(section, *kept, clicked);
        };
        CxString notes;
        kept->NoteListText(notes, &chord, "[c:00FF30]", "[/c]");
        auto* label = new UITextView(notes.Text(), nullptr, kLabelColor, false);
        auto* entry = new UIView(UIView::kKindColumn, "scaleentry", 0, 0);
        entry->SetSpacing(0);
        entry->AddChildren(link, label);
        list->AddChild(entry);
        if (++inList == ScaleFinderPanel::kPerList) {
            columns->AddChild(list);
            auto* gap = new UIView(UIView::kKindNone, nullptr, 0, 0);
            gap->SetSizeLimits(20, 20, 1, 1, UIView::kWeightFixed, 0);
            columns->AddChild(gap);
            list = new UIView(UIView::kKindColumn, "scalelist", 0, 0);
            inList = 0;
            ++lists;
        }
    }
    // The last, partly filled list is added here. After exactly 6, 12 or 18 finds it is empty and
    // no view owns it, so it is deleted.
    if (list->CountChildren() > 0)
        columns->AddChild(list);
    else
        delete list;
    panel->AddChild(columns);
    panel->RequestRelayout(0, CxPoint(0, 0));
    if (locked)
        window->UnlockViews();
}

// If the hold fails, the section is gone or no fragment supplies a scale, source stays null:
// nothing is edited or recorded, but the pop-up still closes.
void SongEditor::PickPossibleScale(SongFragment* section, const Scale& scale, UIView* clicked) {
    SongEditorContext* context = EditorContext();
    SongFragment* source = nullptr;
    std::string stepName;
    {
        SongEditHold hold(Window(), song);
        // GetScale reports which fragment the scale comes from. That one is changed, and it need
        // not be the section itself.
        if (hold.Held() && section != nullptr && SectionStillShown(section))
            section->GetScale(&source);
        if (source != nullptr) {
            source->scale = scale;
            song->InvalidateRange(0, kWholeSong, true);
            // Naming writes the name into the scale, which the window copies as it draws: here, held.
            stepName = source->scale.ReadableName();
        }
    }
    if (source != nullptr) {
        Refresh();
        if (context != nullptr) {
            context->RaiseEvent("FragmentDataChanged", nullptr, source, 0, nullptr, false);
            const std::string step = "Scale changed to '" + stepName + "'";
            context->RecordStep(step.c_str());
        }
    }
    // Closing comes last, once nothing here needs the clicked link or its scale any more.
    if (UIWindow* window = clicked != nullptr ? clicked->Window() : nullptr)
        window->CloseTopLayer(true);
}
