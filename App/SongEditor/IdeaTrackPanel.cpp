/*
 * Builds two panels for a track: its idea settings (pools of phrases, rhythm patterns and
 * variations, with the options below them) and its harmonization settings. The controls keep the
 * track's address or that of a field in its settings and write there as soon as they change. The
 * writes run under a SongEditHold, mostly through ChangeShown or ChangeTrackById, and Edited
 * records the history step afterwards. The phrase and rhythm lists are bound to the track's own
 * pools, so a row added or removed changes the pool itself; the variation list is kept in step
 * with its pool by hand. Where the set of controls or all their values may have changed, new
 * panels are asked for by 'Rege'.
 */
#include "App/SongEditor/IdeaTrackPanel.h"

#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/SongEditor/IdeaSettingsFile.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIObjectListView.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr int32 kLabelColor = 0xF30000;
constexpr uint32 kListFlags = 0x202;
// Compared by strcmp in AddPossiblePhrase, so the text has to match the phrase or generator name
// exactly, case included.
constexpr const char* kMorpherName = "Rodave Variruv";
// A step of the lists' scroll bars: about one item.
constexpr float kListStep = 23;

// A pop-up's choice runs on the thread that pressed it, while the window paints the panel and a
// generation reads the track's settings: the choice changes them under the song editor's views and the
// composition it shows (nothing changes when those cannot be had).
template <typename Change> bool ChangeShown(Change change) {
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    SongEditor* view = context != nullptr ? context->EditorView() : nullptr;
    // With no editor shown both arguments are null and Held() decides whether the change may run.
    // The hold lasts until this function returns, so what a caller does after ChangeShown, such as
    // recording the step, happens outside it.
    SongEditHold hold(view != nullptr ? view->Window() : nullptr,
                      view != nullptr ? view->GetSong() : nullptr);
    if (!hold.Held())
        return false;
    // Runs here and now, not later: the callers' lambdas may therefore capture their locals by
    // reference and read the results after the call.
    change();
    return true;
}

// Equal limits give a fixed gap, as in Spacer(8, 8). With a larger maximum, as in Spacer(1, 2000),
// the spacer gets weight 1 and takes up the room left in its row.
UIView* Spacer(float minimum, float maximum) {
    auto* spacer = new UIView(UIView::kKindRow, "spacer", 0, 0.5f);
    spacer->SetSizeLimits(minimum, maximum, 1, 1, maximum > minimum ? 1.0f : -2.0f, 0.5f);
    return spacer;
}

// The label is handed the control it names, and the callers add only the label to a row: the
// control reaches the panel through it. A width is passed where labels of several lines have to
// share one column.
UILabelView* Label(const char* text, UIView* control, float width = -1) {
    auto* label = new UILabelView(text, width, control, 0, nullptr, kLabelColor);
    label->SetSizeLimits(30, 4000, 1, 100, -2.0f, 0.5f);
    return label;
}

// A pop-up tied to one int32 of the settings. Each choice carries the value to be stored, not its
// position, so the values can have gaps, as the magnet's 2 and 0x80 do. The callback keeps the
// field's address, which means the field must live as long as the control.
UIUniversalController* Choices(const char* name, uint32 style, const char* help,
                               std::initializer_list<std::pair<const char*, int32>> choices, int32* field) {
    auto* control = new UIUniversalController(UIUniversalController::kKindOneValue, style);
    control->SetName(name);
    if (help != nullptr)
        control->SetHelpText(help);
    for (const auto& [text, value] : choices)
        control->AddChoice(text, value);
    // Set before changeFunction is assigned, so that showing the stored value cannot run the
    // callback and record a step.
    control->SetValue(*field);
    control->changeFunction = [field](UIUniversalController* changed, int32) {
        if (ChangeShown([&] { *field = changed->GetValue(); }))
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    };
    return control;
}

// Removes the selected rows with their objects, then selects the row at the lowest removed index (or the
// new last one).
template <typename TItem> void RemoveSelected(UIObjectListView* list, UIView* remove) {
    // The selection is asked for again on each turn because a removal shifts the rows after it.
    // With rows 2 and 4 of five selected, row 2 goes first, the old row 4 is then row 3 and goes
    // next. Three rows are left and the lowest index was 2, so min(2, 3 - 1) selects row 2, the
    // new last one.
    int32 lowest = -1;
    for (int32 index = list->CurrentSelection(0); index >= 0; index = list->CurrentSelection(0)) {
        lowest = lowest < 0 ? index : std::min(lowest, index);
        // The list only gives the object back, and it is deleted here. TItem must be the type the
        // bound pool really holds, since nothing checks the cast.
        delete static_cast<TItem*>(list->RemoveObjectAt(index));
    }
    if (list->CountItems() > 0 && lowest >= 0) {
        const int32 index = std::min(lowest, list->CountItems() - 1);
        list->SelectIndex(index);
        list->ScrollToItem(list->ItemAt(index));
    }
    remove->SetEnabled(list->CurrentSelection(0) >= 0);
}

// The parts of a pool column that still have to be wired up after PoolColumn has laid them out.
// The pointers own nothing. TakeLibraryPhrases needs add to be set; the columns passed to it have
// a UIControl from AddButton there.
struct Column {
    UIView* view;
    UIListView* list;
    UIView* remove;
    UIControl* add;
};

// Lays out one pool: title and count on top, the scrolled list, then the add and remove controls.
// The callbacks are left to the caller, because what adding and removing mean differs from pool to
// pool.
Column PoolColumn(const char* title, UIListView* list, UIUniversalController* count, UIView* add,
                  const char* removeHelp) {
    auto* column = new UIView(UIView::kKindColumn, "ideacolumn", 1.0f, 0.5f);
    column->SetSizeLimits(260, 260, 1, 6000, 1.0f, 0.5f);
    column->SetSpacing(1);
    auto* header = new UIView(UIView::kKindRow, "header", 1.0f, 0.5f);
    auto* titleLabel = Label(title, nullptr);
    count->SetSizeLimits(30, 300, 1, 100, -2.0f, 0.5f);
    header->AddChildren(titleLabel, Spacer(1, 512), Label("Use:", count));
    list->SetSizeLimits(240, 240, 64, 1024, 1.0f, 0.5f);
    auto* scroller = new UIScrollView(0, "scroller", 0, 2, list, nullptr);
    scroller->ScrollBar(1)->SetSteps(kListStep, 0, 0)->SetStyle(0);
    auto* buttons = new UIView(UIView::kKindRow, "buttons", 1.0f, 0.5f);
    // Every pool column uses this same name. RemoveFollowsSelection climbs from a list to the
    // nearest view that contains "removei", so the button must stay in the same column as its
    // list.
    auto* remove = new UIControl("removei", "Remove", 0, nullptr);
    remove->SetHelpText(removeHelp);
    // A new list has no row selected; the button is enabled with the first selection or addition.
    remove->SetEnabled(false);
    for (UIView* button : {add, static_cast<UIView*>(remove)})
        button->SetSizeLimits(10, 300, -1, -1, -2.0f, 0.5f);
    buttons->AddChildren(add, remove);
    column->AddChildren(header, scroller, buttons);
    return {column, list, remove, dynamic_cast<UIControl*>(add)};
}

// A pop-up for how many entries of a pool are to be used: 0 has a text of its own, then come the
// numbers 1 to most. As with Choices, the callback writes through the field's address.
UIUniversalController* CountControl(const char* name, const char* help, const char* zero, int32 most,
                                    int32* field) {
    auto* control =
        new UIUniversalController(UIUniversalController::kKindOneValue, UIUniversalController::kPopup);
    control->SetName(name);
    control->SetHelpText(help);
    control->AddChoice(zero, 0);
    for (int32 i = 1; i <= most; ++i) {
        // Twelve bytes hold any int32: "-2147483648" has eleven characters, and one is needed for
        // the end.
        char text[12];
        std::snprintf(text, sizeof text, "%d", i);
        control->AddChoice(text, i);
    }
    // Only the display is clamped. With most at 4, a stored 6 is shown as 4, but the field keeps
    // its 6 until a choice is made.
    control->SetValue(std::clamp(*field, 0, most));
    control->changeFunction = [field](UIUniversalController* changed, int32) {
        if (ChangeShown([&] { *field = changed->GetValue(); }))
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    };
    return control;
}

// The button comes without a callback; TakeLibraryPhrases sets it once the list and the remove
// button exist.
UIControl* AddButton(const char* help) {
    auto* add = new UIControl("addi", "Add Selection", 0, nullptr);
    add->SetHelpText(help);
    return add;
}

// The phrase and rhythm lists accept this code, the variations list the one below. The pointer in
// the message is cast without a type check, so the code is what tells which type it points to.
constexpr uint32 kPhraseDrop = FourCC("DRph");
constexpr uint32 kVariationDrop = FourCC("DRmo");

// Looked up again at each call instead of being kept, since the editor may come and go. The result
// is null when there is no such context or it is of another type, and callers have to test for
// that.
SongEditorContext* EditorContext() {
    return dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
}

// The panels are built again from the track's settings. At once: a replaced panel is freed one rebuild
// later, after the menu that asked has closed.
void RebuildPanels() {
    if (Context* context = Context::Find("songeditor"))
        context->PostWhat(FourCC("Rege"), true, 0);
}

// Without an editor the text is dropped silently.
void Tell(const char* text) {
    if (SongEditorContext* context = EditorContext())
        context->Alert(text);
}

// The track of that id in the composition the editor shows when the answer comes; null once it is gone.
Track* TrackById(int32 id) {
    SongEditorContext* context = EditorContext();
    Song* song =
        context != nullptr && context->EditorView() != nullptr ? context->EditorView()->GetSong() : nullptr;
    return song != nullptr ? song->FindTrackById(id) : nullptr;
}

// Runs a change of the track of that id (false once it is gone) under the song editor's views and the
// composition: the editor paints the track's idea settings and a generation reads them meanwhile.
template <typename Change> bool ChangeTrackById(int32 id, Change change) {
    SongEditorContext* context = EditorContext();
    SongEditor* view = context != nullptr ? context->EditorView() : nullptr;
    Song* song = view != nullptr ? view->GetSong() : nullptr;
    if (song == nullptr)
        return false;
    // The track is looked up only once the hold is had. Found earlier, it could be removed between
    // the look-up and the change.
    SongEditHold hold(view->Window(), song);
    Track* track = hold.Held() ? song->FindTrackById(id) : nullptr;
    if (track == nullptr)
        return false;
    // The return value tells only that the change ran, not how it went. Callers that need the
    // outcome set a flag of their own inside the change, as loading and pasting do.
    change(*track);
    return true;
}

// The chosen function may run long after the menu item that asked has returned, so it must capture
// by value whatever it needs. If the editor offers no path chooser, nothing is asked and chosen is
// not called.
void AskPath(bool save, const char* title, const char* name, std::function<void(const std::string&)> chosen) {
    SongEditorContext* context = EditorContext();
    if (context != nullptr && context->choosePath)
        context->choosePath(save, title, name, IdeaSettingsFile::kFilter, std::move(chosen));
}

// The pool's new last row, selected beside what already was (the caller clears the selection first).
void ShowAdded(UIListView* list, UIListItem* item, UIView* remove) {
    if (item == nullptr)
        return;
    list->SelectItem(item, true, false, false);
    list->ScrollToItem(item);
    remove->SetEnabled(true);
}

// AddPossiblePhrase puts the phrase in through the list when the list is bound to the track's
// pool, which makes the last row the new one. A refused phrase gives false, and that ends a
// multiple addition.
bool AddPhrase(Track* track, const PhraseDefinition& definition, UIObjectListView* list, UIView* remove) {
    Phrase* added = IdeaTrackPanel::AddPossiblePhrase(track, definition, list);
    if (added == nullptr)
        return false;
    ShowAdded(list, list->ItemAt(list->CountItems() - 1), remove);
    return true;
}

// The pool gets a pattern of its own, filled from the library's definition, so that removing the
// row can delete it without touching the library. AddObject puts it into the bound pool and
// returns its row.
void AddRhythm(const PhraseDefinition& definition, UIObjectListView* list, UIView* remove) {
    auto* pattern = new PhraseDefinition();
    pattern->CopyFrom(definition, false);
    ShowAdded(list, list->AddObject(pattern), remove);
}

// The row texts of the pools: the name and the length in whole beats.
void PoolText(const char* name, int32 length, CxString& text) {
    // A name that fills these 160 bytes is cut off by snprintf, and the length in brackets after
    // it is then lost as well.
    char line[160];
    IdeaTrackPanel::ItemText(name, length, line, sizeof line);
    text = line;
}

// Takes the length from the phrase and not from its definition, because AddPossiblePhrase may have
// given the phrase a length that the definition lacks.
void PhraseText(void* object, CxString& text) {
    auto* phrase = static_cast<Phrase*>(object);
    PoolText(phrase->Definition()->name.Text(), phrase->length, text);
}

void PatternText(void* object, CxString& text) {
    const auto* pattern = static_cast<const PhraseDefinition*>(object);
    PoolText(pattern->name.Text(), pattern->length, text);
}

// The records selected in the library's browser, each added in turn; false when none was selected.
template <typename Add> bool AddSelection(int32 library, UIListView* list, Add add) {
    // The first record is tested before the list is deselected, so an empty browser selection
    // leaves the list's own selection alone. The records are then asked for by number, 0, 1, 2 and
    // so on, until null comes back.
    const auto& selection = SongEditorSettings::Get().librarySelection;
    const PhraseDefinition* first = selection ? selection(library, 0) : nullptr;
    if (first == nullptr)
        return false;
    list->DeselectAll();
    for (int32 n = 0; const PhraseDefinition* definition = selection(library, n); ++n)
        if (!add(*definition))
            break;
    // Also true when add stopped early: something was selected, so the alert asking for a
    // selection would be wrong. A refused phrase has already told its own reason.
    return true;
}

// Null for a message with another code, without the "phrase" entry or with a null pointer in it,
// so that callers have a single test to make.
const PhraseDefinition* DroppedPhrase(CxMessage* message) {
    void* pointer = nullptr;
    if (message == nullptr || message->what != kPhraseDrop ||
        message->FindPointer("phrase", &pointer) != kCxOk)
        return nullptr;
    return static_cast<const PhraseDefinition*>(pointer);
}

// A pool column takes library phrases by "Add Selection" (the library's browser selection, or the
// alert) and by drops on its list; add puts one into the pool and its list, false to stop.
using PoolAdd =
    std::function<bool(const PhraseDefinition& definition, UIObjectListView* list, UIView* remove)>;
// The column's list must be a UIObjectListView, since the static_cast does not check it; the
// variations column has a plain list and is wired separately. Both callbacks keep their own copy
// of add because they outlive this call.
void TakeLibraryPhrases(const Column& column, int32 library, const char* noSelection, PoolAdd add) {
    auto* pool = static_cast<UIObjectListView*>(column.list);
    column.add->SetCallback([pool, remove = column.remove, library, noSelection, add](UIControl*) {
        const auto one = [&](const PhraseDefinition& definition) { return add(definition, pool, remove); };
        // The pool grows under the views and the composition, which a generation reads.
        bool added = false;
        // When the hold cannot be had the selection was never read, so neither the alert nor a
        // step would be right.
        if (!ChangeShown([&] { added = AddSelection(library, pool, one); }))
            return;
        if (!added)
            Tell(noSelection);
        else
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    });
    column.list->AddAcceptedCode(kPhraseDrop);
    // A drop arrives on the drag's thread: the pool grows under the views and the composition.
    column.list->SetDropCallback([remove = column.remove, add](UIView* view, CxMessage* message) {
        auto* list = static_cast<UIObjectListView*>(view);
        if (const PhraseDefinition* dropped = DroppedPhrase(message)) {
            // Stays false when the change could not run or add refused the phrase. That is why the
            // result of ChangeShown needs no test of its own here.
            bool added = false;
            ChangeShown([&] {
                list->DeselectAll();
                added = add(*dropped, list, remove);
            });
            if (added)
                IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
        }
    });
}

// A variation's row: its name, the variation as the row's data and its parameters' controls under it,
// which talk to the editor's "variation_actions" context.
UIListItem* AddVariationItem(UIListView* list, GeneratorDescriptor* variation) {
    // The row only refers to the variation, which the track's pool owns. RemoveSelectedVariations
    // finds the pool entry again through the row's data, so a row without it would go while its
    // variation stayed behind. The parameter rows are made only if the program has supplied a
    // function for them.
    UIListItem* item = list->AddTextItem(variation->GetName(), -1, nullptr, nullptr);
    item->SetData(variation);
    SongEditorContext* context = EditorContext();
    if (const auto& controls = SongEditorSettings::Get().variationControls)
        controls(item, variation, context != nullptr ? context->variationActions : nullptr);
    return item;
}

// Every selected row goes with its variation (a selected control row stands for the row above it).
void RemoveSelectedVariations(UIWindow* window, UIListView* list, CxOwningList<GeneratorDescriptor>& pool,
                              UIView* remove) {
    // The result is kept so that UnlockViews is called only for a lock that was really taken. The
    // removal goes on either way, its caller already working under ChangeShown.
    const bool locked = window != nullptr && window->LockViews();
    for (int32 index = list->CurrentSelection(0); index >= 0; index = list->CurrentSelection(0)) {
        UIListItem* item = list->ItemAt(index);
        // The variation is kept at the top row alone. A selected parameter row therefore leads up
        // to its variation, and the whole group is removed.
        while (item->Parent() != nullptr)
            item = item->Parent();
        auto* variation = static_cast<GeneratorDescriptor*>(item->Data());
        // The order matters: the variation is read from the row first, then the row goes, and the
        // variation is deleted last. The controls under the row were given its address and must
        // not be left with a deleted one.
        list->RemoveItem(item, true);
        // Only a variation found in this pool is taken out and deleted; for any other pointer just
        // the row disappears.
        const int32 at = variation != nullptr ? pool.IndexOf(variation) : -1;
        if (at >= 0)
            delete static_cast<GeneratorDescriptor*>(pool.RemoveItem(at));
    }
    // The loop ends when nothing is selected any more, and no other row is selected in its place,
    // unlike in RemoveSelected.
    remove->SetEnabled(false);
    if (locked)
        window->UnlockViews();
}

} // namespace

// Handles what the parameter controls under a variation's row send. The message names its
// variation by address under "mod", and the actual change is made by the function in the editor
// settings. Each path returns 1, whether the message was applied or dropped.
int32 IdeaTrackPanel::VariationActionsHook(Context* context, CxMessage* message) {
    auto* editor = context != nullptr ? dynamic_cast<SongEditorContext*>(context->Parent()) : nullptr;
    SongEditor* view = editor != nullptr ? editor->EditorView() : nullptr;
    UIWindow* window = view != nullptr ? view->Window() : nullptr;
    const auto& apply = SongEditorSettings::Get().variationMessage;
    void* named = nullptr;
    if (message == nullptr || window == nullptr || !apply || message->FindPointer("mod", &named) != kCxOk)
        return 1;
    // Under the view lock the panels' Remove, which deletes variations, cannot run meanwhile.
    if (!window->LockViews())
        return 1;
    // The address may belong to a variation that was deleted after the message was sent. It is
    // therefore only compared with the entries of the pools of all tracks, and passed on when one
    // of them still holds it. The loop stops at the first match.
    Song* song = view->GetSong();
    bool held = false;
    for (int32 i = 0; song != nullptr && i < song->CountTracks() && !held; ++i)
        held = song->TrackAt(i)->idea.possibleVariations.IndexOf(named) >= 0;
    const bool applied = held && apply(window, message);
    window->UnlockViews();
    // The possible variations are saved with the composition.
    if (applied)
        Edited(kEditedStep);
    return 1;
}

void IdeaTrackPanel::Alert(const char* text) {
    Tell(text);
}

// Does nothing when no editor is there to keep a history. Called after the change, so that the
// step describes settings already in place.
void IdeaTrackPanel::Edited(const char* step) {
    if (SongEditorContext* context = EditorContext())
        context->RecordStep(step);
}

// During a drag the press events come with IsTracking() set and do not count; the release ends the
// change. A press event without tracking, as a wheel step gives, is complete in itself. A drag
// over twenty values thus yields one true.
bool IdeaTrackPanel::SliderChangeEnds(const SliderControl* slider, int32 event) {
    return event == SliderControl::kEventRelease ||
           (event == SliderControl::kEventPress && !slider->IsTracking());
}

// Does what ChangeShown does, but for a song the caller names instead of the one the editor shows.
// Only the window comes from the editor. It is false, with nothing changed, when the hold is
// refused.
bool IdeaTrackPanel::ChangeUnderHold(Song* song, const std::function<void()>& change) {
    SongEditorContext* context = EditorContext();
    SongEditor* view = context != nullptr ? context->EditorView() : nullptr;
    SongEditHold hold(view != nullptr ? view->Window() : nullptr, song);
    if (!hold.Held())
        return false;
    change();
    return true;
}

// For a setting of 0 or less the length is 1024 ticks, which ItemText shows as 4 beats (1024 /
// 256), whatever the bar is. Only a positive setting takes the beats per bar into account.
int32 IdeaTrackPanel::DefaultPhraseLength(int32 genLength, int32 beatsPerBar) {
    return genLength <= 0 ? 1024 : SongEditor::GeneratedPhraseLength(genLength, beatsPerBar);
}

Phrase* IdeaTrackPanel::AddPossiblePhrase(Track* track, const PhraseDefinition& definition,
                                          UIObjectListView* list) {
    // It morphs between the phrases before and after it, which a pool of its own does not have; a renamed
    // library phrase is known by its generator.
    const bool morphs =
        std::strcmp(definition.name.Text(), kMorpherName) == 0 ||
        (definition.generator != nullptr && std::strcmp(definition.generator->GetName(), kMorpherName) == 0);
    if (morphs) {
        Tell(kRodaveNotHere);
        return nullptr;
    }
    // The unique_ptr owns the phrase until one of the release() calls below hands it to the pool.
    auto phrase = std::make_unique<Phrase>(&definition);
    phrase->track = track;
    // A phrase that brings its own length keeps it. Where there is no song or no root fragment to
    // ask, the default is worked out for 4 beats per bar.
    if (phrase->length <= 0) {
        const Song* song = track->GetSong();
        const SongFragment* root = song != nullptr ? song->GetRoot() : nullptr;
        // The length as the phrase browser's selector sets it now, not as the program started with it.
        phrase->SetLength(DefaultPhraseLength(ModelSettings::Get(ModelSetting::kGenLength),
                                              root != nullptr ? root->GetBeatsPerBar() : 4));
    }
    Phrase* added = phrase.get();
    // A list bound to this pool adds to the pool and makes the row in one go; adding to both would
    // enter the phrase twice. With no list, or one bound to something else, the phrase goes
    // straight into the pool and no row appears.
    if (list != nullptr && list->BoundList() == &track->idea.possiblePhrases)
        list->AddObject(phrase.release());
    else
        track->idea.possiblePhrases.AddItem(phrase.release());
    return added;
}

void IdeaTrackPanel::FillSettingsMenu(UIMenu* menu, Track* track) {
    menu->RemoveAllItems();
    // The items find their track by its id when chosen, under the views and the composition as a
    // generation and the panel's painting read the settings: the track may have gone since the menu was
    // built.
    const int32 id = track->GetId();
    menu->AddItem(new UIMenuItem("Clear Track Idea Settings", [id](UIMenuItem*) {
        // False means that the track is gone or the hold was refused. Nothing was cleared then, so
        // the panels stay and no step is recorded.
        if (!ChangeTrackById(id, [](Track& chosen) { IdeaSettingsFile::Clear(chosen); }))
            return;
        // The controls still show the old settings, having read them when they were built, so new
        // panels are needed.
        RebuildPanels();
        Edited(kClearedStep);
    }));
    menu->AddItem(new UIMenuItem("Save Track Idea Settings...", [id](UIMenuItem*) {
        AskPath(true, "Save Track Idea Settings", "New Idea", [id](const std::string& path) {
            // Starts as true so that the alert appears only when Save ran and failed. If the track
            // is gone or the hold is refused, the flag is untouched and nothing is said. No step
            // follows, as saving changes nothing in the composition.
            bool saved = true;
            if (ChangeTrackById(
                    id,
                    [&](Track& chosen) { saved = !IdeaSettingsFile::Save(chosen, path.c_str()).empty(); }) &&
                !saved)
                Tell(IdeaSettingsFile::kNotSaved);
        });
    }));
    menu->AddItem(new UIMenuItem("Load Track Idea Settings...", [id](UIMenuItem*) {
        AskPath(false, "Load Track Idea Settings", nullptr, [id](const std::string& path) {
            // There are three outcomes. If the track cannot be reached, nothing happens at all; if
            // the file is refused, the alert comes and the panels are rebuilt; if it is taken, the
            // panels are rebuilt and a step is recorded.
            bool loaded = false;
            if (!ChangeTrackById(
                    id, [&](Track& chosen) { loaded = IdeaSettingsFile::Load(chosen, path.c_str()); }))
                return;
            if (!loaded)
                Tell(IdeaSettingsFile::kNotLoaded);
            RebuildPanels();
            if (loaded)
                Edited(kLoadedStep);
        });
    }));
    menu->AddSeparator();
    menu->AddItem(new UIMenuItem("Copy Track Idea Settings", [id](UIMenuItem*) {
        // Copying changes nothing, but it reads the lists, which another thread could be altering;
        // hence the same hold as for a change, and no step.
        ChangeTrackById(id, [](Track& chosen) { IdeaSettingsFile::Copy(chosen); });
    }));
    menu->AddItem(new UIMenuItem("Paste Track Idea Settings", [id](UIMenuItem*) {
        bool pasted = false;
        if (!ChangeTrackById(id, [&](Track& chosen) { pasted = IdeaSettingsFile::Paste(chosen); }))
            return;
        // Paste gives false both for an empty clipboard and for bytes the track refused, and both
        // get this one text.
        if (!pasted) {
            Tell(IdeaSettingsFile::kNothingToPaste);
            return;
        }
        RebuildPanels();
        Edited(kPastedStep);
    }));
}

namespace {

// The inspector that edits a possible phrase; it shows phrases that are in no track.
constexpr const char* kPhraseInspector = "IdeaPhraseGen";

} // namespace

// Maps a list's view name to the name of the context that runs its library browser. The comparison
// is exact, and a null or unlisted name gives null, which callers take as no browser to open. A
// new pool list needs an entry here before a press on its empty area can open anything.
const char* IdeaTrackPanel::LibraryOfList(const char* listName) {
    static constexpr std::pair<const char*, const char*> kLibraries[] = {
        {"ideaphrases", "PhraseDB"},
        {"idearhythms", "RhythmDB"},
        {"ideavariations", "VariationDB"},
        {"ideaprogressionlist", "ProgressionDB"}};
    for (const auto& [list, library] : kLibraries)
        if (listName != nullptr && std::strcmp(listName, list) == 0)
            return library;
    return nullptr;
}

// The event callback shared by the three pool lists, which it tells apart by their view names. It
// keeps each remove button in step with the selection, brings phrases to the inspector and opens
// the library browser. It has no captured state, so the track is found through the list's tag.
void IdeaTrackPanel::RemoveFollowsSelection(UIListView* list, int32 event, int32 index) {
    SongEditorContext* context = EditorContext();
    const bool phrases = std::strcmp(list->Name(), "ideaphrases") == 0;
    const bool inspectorShown =
        context != nullptr && context->phraseInspectorShown && context->phraseInspectorShown();
    // The phrase generator inspector shows the possible phrase picked: a selection when its panel is
    // shown, a double or right click in any case. The list's tag names its track.
    auto inspect = [&](Phrase* phrase) {
        // The inspector is searched for from the editor's parent context first, which finds the
        // one next to this editor; the global search is used only when there is no such parent.
        Context* inspector = context != nullptr && context->Parent() != nullptr
                                 ? context->Parent()->FindByName(kPhraseInspector)
                                 : Context::Find(kPhraseInspector);
        if (inspector == nullptr)
            return;
        const CxRect frame = list->Frame();
        CxMessage open(FourCC("open"));
        // The phrase may be null here: that is the message which empties the inspector after a
        // press below the items.
        open.AddPointer("phrase", phrase);
        open.AddPointer("window", list->Window());
        open.AddPoint("pos", CxPoint(frame.right, frame.top));
        inspector->PostMessage(&open, true, 0);
    };
    const bool picked = event == UIListView::kEventSelected || event == UIListView::kEventDeselected;
    const bool invoked = event == UIListView::kEventInvoked || event == UIListView::kEventContextPress;
    if (phrases && (picked || invoked)) {
        Track* track = TrackById(int32(list->Tag));
        // The rows of the bound list and the pool entries have the same indices, so the event's
        // index can be used directly. It is checked first because an event may come without a row,
        // or after the pool has shrunk.
        Phrase* phrase = track != nullptr && index >= 0 && index < track->idea.possiblePhrases.CountItems()
                             ? track->idea.possiblePhrases.ItemAt(index)
                             : nullptr;
        // A plain selection only updates an inspector that is already shown and does not open one;
        // a double or right click does.
        if (phrase != nullptr && (invoked || inspectorShown))
            inspect(phrase);
    }
    // A press below the items opens the browser the list takes its items from, and empties a shown
    // phrase inspector.
    if (event == UIListView::kEventEmptyPress) {
        const char* library = LibraryOfList(list->Name());
        if (Context* browser = library != nullptr ? Context::Find(library) : nullptr) {
            CxMessage open(FourCC("Open"));
            open.AddPointer("window", list->Window());
            open.AddPoint("position", CxPoint(0, 100));
            open.AddInt32("buttons", 2);
            browser->PostMessage(&open, true, 0);
        }
        if (inspectorShown)
            inspect(nullptr);
    }
    // Climbs from the list through the scroller to the pool column, the first view that contains a
    // "removei". The return is needed: going on upwards would reach the row of all columns and
    // could set another pool's button.
    for (UIView* view = list; view != nullptr; view = view->Parent())
        if (UIView* remove = view->FindChild("removei")) {
            remove->SetEnabled(list->CurrentSelection(0) >= 0);
            return;
        }
}

// A form is a count followed by that many phrase numbers, with 0 for A. The bytes 4, 0, 0, 1, 0
// give "AABA...". The letters stop at size - 4 so that three dots and the end still fit: in 32
// bytes, 28 letters, 3 dots and the zero. A null form gives just the dots.
void IdeaTrackPanel::FormLabel(const uint8* form, char* out, int32 size) {
    int32 n = 0;
    for (int32 i = 0; form != nullptr && i < form[0] && n < size - 4; ++i)
        out[n++] = char('A' + form[1 + i]);
    for (int32 i = 0; i < 3 && n < size - 1; ++i)
        out[n++] = '.';
    out[n] = '\0';
}

// Fills in the choices only. Callers have to set the control's value afterwards, as the earlier
// choices are gone. Above the maximum there is a single choice with value 0, and the random ones
// are left out even if asked for.
void IdeaTrackPanel::FillArrangementChoices(UIUniversalController* control, int32 phrases, bool withRandom) {
    control->ClearChoices();
    if (phrases > TrackIdeaSettings::kMaxPhrasesToUse) {
        control->AddChoice("(No Arrangement)", 0);
        return;
    }
    // A count of 0 stands for the existing phrases and is offered the forms for one phrase. The
    // table ends with a null entry, and a null table adds no forms.
    const uint8* const* forms = ArrangementFormsFor(std::max(phrases, 1));
    for (int32 i = 0; forms != nullptr && forms[i] != nullptr; ++i) {
        char label[32];
        FormLabel(forms[i], label, sizeof label);
        // The stored arrangement is the index in this table, so it has a meaning only together
        // with the phrase count. The random choices use -1 and -2, which no index can be.
        control->AddChoice(label, i);
    }
    if (withRandom)
        control->AddChoice("Random Preset", -1)->AddChoice("Random Order", -2);
}

// Offers the script library's variations by name. The items keep copies of both the name and the
// function, because they are chosen long after this call and the record may be gone by then.
// Without a menu or a library nothing is added.
void IdeaTrackPanel::FillVariationMenu(UIMenu* menu, const std::function<void(const char* name)>& chosen) {
    if (menu == nullptr || gScriptDB == nullptr)
        return;
    for (int32 i = 0; i < gScriptDB->CountRecords(); ++i) {
        const Record2* record = gScriptDB->RecordAt(i);
        const auto* variation =
            record != nullptr ? static_cast<const GeneratorDescriptor*>(record->object) : nullptr;
        // Variations for tracks only (or audio tracks only) are not offered to phrases.
        if (variation == nullptr || (variation->flags & (GeneratorDescriptor::kTracksOnly |
                                                         GeneratorDescriptor::kAudioTracksOnly)) != 0)
            continue;
        const std::string name = record->name;
        menu->AddItem(new UIMenuItem(name.c_str(), [chosen, name](UIMenuItem*) { chosen(name.c_str()); }));
    }
}

// Gives the track a copy of the library's variation, which its pool then owns; the prototype
// itself is not handed on. Null means an unknown name or no library, and the pool is unchanged.
// This takes no hold itself: the caller must have one, since the pool grows here.
GeneratorDescriptor* IdeaTrackPanel::AddLibraryVariation(Track* track, const char* name) {
    const VariationLibraryLookup* library = VariationLibraryLookup::Current();
    const GeneratorDescriptor* prototype = nullptr;
    if (track == nullptr || library == nullptr || name == nullptr ||
        library->CreateScriptVariation(name, &prototype) != 0 || prototype == nullptr)
        return nullptr;
    auto* variation = new GeneratorDescriptor(*prototype);
    track->idea.possibleVariations.AddItem(variation);
    return variation;
}

// There are 256 ticks to a beat, and the division drops the rest: 1024 ticks show as "(4)", 640
// ticks, or two and a half beats, as "(2)". A null name is written as empty text.
void IdeaTrackPanel::ItemText(const char* name, int32 lengthTicks, char* out, int32 size) {
    std::snprintf(out, size_t(size), "%s (%d)", name != nullptr ? name : "", lengthTicks / 256);
}

// The track must outlive the panel, because the lists are bound to its pools and the callbacks
// keep its address. The lists are filled from the settings once, here; after settings have been
// replaced as a whole, the panel has to be built again.
UIView* BuildTrackIdeaPanel(Track* track) {
    TrackIdeaSettings& idea = track->idea;
    auto* panel = new UIView(UIView::kKindColumn, "trackidea", 1.0f, 0.0f);
    auto* columns = new UIView(UIView::kKindRow, "ideacolumns", 1.0f, 0.0f);

    // Made first: a new phrase count rebuilds its choices.
    auto* arrangement = new UIUniversalController(UIUniversalController::kKindOneValue, 0x202);
    arrangement->SetName("ideaarrangement");
    arrangement->SetSizeLimits(140, 300, -1, -1, -2.0f, 0.5f);
    IdeaTrackPanel::FillArrangementChoices(arrangement, idea.phrasesToUse, true);
    arrangement->SetValue(idea.arrangement);
    arrangement->changeFunction = [track](UIUniversalController* changed, int32) {
        if (ChangeShown([&] { track->idea.arrangement = changed->GetValue(); }))
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    };

    UIUniversalController* phraseCount = CountControl(
        "ideaphrasecount",
        "Choose 1 to 8 phrases from the list of possible phrases\nor use the existing phrases in the track.",
        "Existing phrases", TrackIdeaSettings::kMaxPhrasesToUse, &idea.phrasesToUse);
    // Replaces the callback that CountControl set, because a new count also affects the
    // arrangement. An index such as 5 in the forms for three phrases says nothing about those for
    // two, so the arrangement goes back to 0 and its choices are filled anew, all under one hold
    // and as one step.
    phraseCount->changeFunction = [track, arrangement](UIUniversalController* changed, int32) {
        if (!ChangeShown([&] {
                track->idea.phrasesToUse = changed->GetValue();
                track->idea.arrangement = 0;
                IdeaTrackPanel::FillArrangementChoices(arrangement, track->idea.phrasesToUse, true);
                arrangement->SetValue(0);
            }))
            return;
        IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    };
    auto* phraseList = new UIObjectListView(CxRect(0, 0, 240, 64), "ideaphrases", &idea.possiblePhrases,
                                            kListFlags, UIObjectListView::LabelFunction(PhraseText),
                                            IdeaTrackPanel::RemoveFollowsSelection);
    Column phrases = PoolColumn(
        "Phrases:", phraseList, phraseCount,
        AddButton("Add selected phrase from the library\nto the list of possible phrases.\nDouble-click or "
                  "right-click to edit the phrases"),
        "Remove phrase from the list of possible phrases.");
    // An id and not a pointer: RemoveFollowsSelection looks the track up at each event and gets
    // null once it is gone. Only the phrase list needs this, as only phrases go to the inspector.
    phrases.list->Tag = uint32(track->GetId());
    // A removal deletes what a generation or a save may be reading: under the views and the composition.
    static_cast<UIControl*>(phrases.remove)->SetCallback([phraseList, remove = phrases.remove](UIControl*) {
        if (ChangeShown([&] { RemoveSelected<Phrase>(phraseList, remove); }))
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    });
    TakeLibraryPhrases(phrases, 0, IdeaTrackPanel::kNoPhraseSelection,
                       [track](const PhraseDefinition& definition, UIObjectListView* list, UIView* remove) {
                           return AddPhrase(track, definition, list, remove);
                       });

    auto* rhythmList = new UIObjectListView(CxRect(0, 0, 240, 64), "idearhythms", &idea.rhythmPatterns,
                                            kListFlags, UIObjectListView::LabelFunction(PatternText),
                                            IdeaTrackPanel::RemoveFollowsSelection);
    Column rhythms = PoolColumn(
        "Rhythm Patterns:", rhythmList,
        CountControl("idearhythmcount",
                     "Choose 1 to 4 rhythm patterns from the list,\nor do not apply rhythm at all (None).",
                     "None", 4, &idea.rhythmPatternsToUse),
        AddButton("Add selected phrase from the rhythm library\nto the list of possible rhythms."),
        "Remove rhythm pattern from the list of possible rhythms.");
    static_cast<UIControl*>(rhythms.remove)->SetCallback([rhythmList, remove = rhythms.remove](UIControl*) {
        if (ChangeShown([&] { RemoveSelected<PhraseDefinition>(rhythmList, remove); }))
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    });
    TakeLibraryPhrases(rhythms, 1, IdeaTrackPanel::kNoRhythmSelection,
                       [](const PhraseDefinition& definition, UIObjectListView* list, UIView* remove) {
                           // A pattern is never refused, so the answer is always true and the
                           // whole browser selection is added.
                           AddRhythm(definition, list, remove);
                           return true;
                       });

    // A menu takes the place of the add button here; it is filled by FillVariationMenu further
    // down, once the list and the remove button it refers to exist.
    auto* addVariation =
        new UIPopupField(CxRect(0, 0, 60, 20), "addTC", nullptr, "Add...", 0, new UIMenu(), 0, nullptr);
    addVariation->SetHelpText("Select the possible variations to use.");
    // This is a plain list, not one bound to the pool: the parameter rows under each variation
    // make row numbers differ from pool indices. Each change must therefore be made twice, in the
    // pool and in the list.
    Column variations = PoolColumn(
        "Variations:",
        new UIListView(CxRect(0, 0, 240, 64), "ideavariations", kListFlags,
                       IdeaTrackPanel::RemoveFollowsSelection),
        CountControl("ideavariationcount",
                     "Choose 1 to 4 variations from the list,\nor do not apply variations at all (None).",
                     "None", 4, &idea.variationsToUse),
        addVariation, "Remove variation from the list of possible variations.");
    for (int32 i = 0; i < idea.possibleVariations.CountItems(); ++i)
        AddVariationItem(variations.list, idea.possibleVariations.ItemAt(i));
    static_cast<UIControl*>(variations.remove)
        ->SetCallback([track, list = variations.list, remove = variations.remove](UIControl* button) {
            if (ChangeShown([&] {
                    RemoveSelectedVariations(button->Window(), list, track->idea.possibleVariations, remove);
                }))
                IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
        });
    // A variation that joined the pool is shown selected, with its parameters' controls.
    const auto show = [](UIListView* list, UIView* remove, GeneratorDescriptor* variation) {
        list->DeselectAll();
        UIListItem* item = AddVariationItem(list, variation);
        list->SelectItem(item, true, false, false);
        list->ScrollToItem(item);
        remove->SetEnabled(true);
    };
    IdeaTrackPanel::FillVariationMenu(addVariation->Menu(), [track, show, list = variations.list,
                                                             remove = variations.remove](const char* name) {
        GeneratorDescriptor* added = nullptr;
        {
            // Chosen on the mouse worker: the pool and its list change where the window paints them.
            SongEditHold hold(list->Window(), track->GetSong());
            if (!hold.Held())
                return;
            added = IdeaTrackPanel::AddLibraryVariation(track, name);
            // A name the library no longer knows gives null; then there is no row and no step.
            if (added != nullptr)
                show(list, remove, added);
        }
        if (added != nullptr)
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    });
    variations.list->AddAcceptedCode(kVariationDrop);
    variations.list->SetDropCallback(
        [track, show, remove = variations.remove](UIView* view, CxMessage* message) {
            void* pointer = nullptr;
            // The code, the entry and the pointer are all checked before the cast, since a drop
            // can carry anything the drag put into it.
            if (message == nullptr || message->what != kVariationDrop ||
                message->FindPointer("modificator", &pointer) != kCxOk || pointer == nullptr)
                return;
            const auto* dropped = static_cast<const GeneratorDescriptor*>(pointer);
            if (ChangeShown([&] {
                    // The pool owns and later deletes its entries, so it gets a copy and the
                    // dragged variation stays with its owner.
                    auto* variation = new GeneratorDescriptor(*dropped);
                    track->idea.possibleVariations.AddItem(variation);
                    show(static_cast<UIListView*>(view), remove, variation);
                }))
                IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
        });
    columns->AddChildren(phrases.view, rhythms.view, variations.view);

    auto* bottom = new UIView(UIView::kKindRow, "ideabottom", 1.0f, 0.5f);
    UIUniversalController* magnet =
        Choices("ideamagnet", 0x202,
                "Enabling the magnet will transpose the phrase automatically, based on the previous phrase.",
                {{"None", 0},
                 {"Minimize Note Distance From Previous Phrase", 1},
                 {"Approach Average Note Height Of Previous Phrase", 2},
                 {"Highest Note Follows Envelope", 0x80},
                 {"Average Note Height Follows Envelope", 0x81},
                 {"Each Note Follows Envelope", 0x82}},
                &idea.magnet);
    magnet->SetSizeLimits(140, 140, -1, -1, -2.0f, 0.5f);
    auto* lock = new UICheckBox("", uint32(0), nullptr, false);
    lock->SetName("idealock");
    lock->SetHelpText(
        "Enable 'Lock To Scale' for the phrase.\nThis is useful for long phrases when there\nare "
        "chord or scale changes in the phrase.\nThis means voice leading if it contains chord "
        "notes.");
    // Any stored value other than 0 is shown as checked, and the callback writes only 0 or 1.
    lock->SetValue(idea.lockToScale != 0 ? 1 : 0);
    lock->SetCallback([track](UIControl* box) {
        if (ChangeShown([&] { track->idea.lockToScale = box->Value() != 0 ? 1 : 0; }))
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    });
    auto* perPhrase = new SliderControl("Variations/Phrase", "%.1f", 0.0f, 4.0f, "0", nullptr, "4", 0);
    perPhrase->SetName("ideapervariation");
    perPhrase->SetHelpText("Select average number of variations applied to one phrase.");
    // Wide enough for its name and value: the spacer after it takes what is left.
    perPhrase->SetSizeLimits(190, 260, -1, -1, UIView::kWeightFixed, 0.5f);
    perPhrase->SetValue(idea.variationsPerPhrase, 3);
    // One step for a whole press, once the slider is let go, and one per wheel step.
    perPhrase->releaseAfterPress = true;
    perPhrase->SetCallback([track](SliderControl* slider, int32 event) {
        // The order of the two tests matters. ChangeShown runs for every event, so the setting
        // follows the slider while it is dragged; SliderChangeEnds then lets only the last event
        // through to the history.
        if (ChangeShown([&] { track->idea.variationsPerPhrase = slider->GetValue(); }) &&
            IdeaTrackPanel::SliderChangeEnds(slider, event))
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    });
    // The glyph of the settings menu is three dots: the interface font has no menu sign.
    auto* menuField =
        new UIPopupField(CxRect(0, 0, 30, 20), "ideamenu", nullptr, "...", 0, new UIMenu(), 0, nullptr);
    IdeaTrackPanel::FillSettingsMenu(menuField->Menu(), track);
    menuField->SetSizeLimits(10, 60, -1, -1, -2.0f, 0.5f);
    bottom->AddChildren(Label("Arrangement:", arrangement), Label("Magnet:", magnet), Spacer(8, 8),
                        Label("Lock:", lock), Spacer(8, 8), perPhrase, Spacer(1, 2000), menuField,
                        Spacer(10, 10));
    panel->AddChildren(columns, bottom);
    return panel;
}

// Shows the harmonization settings, with lines that depend on the method chosen when the panel is
// built: the rule sets and the expectedness for the rule-based one, the secondary and dominant
// chords for method 0. The track must outlive the panel. The song and the rules are used only
// during the call and may be null.
UIView* BuildTrackHarmonizationPanel(Track* track, Song* song, const ChordRulesDB* rules) {
    TrackIdeaSettings& idea = track->idea;
    auto* panel = new UIView(UIView::kKindColumn, "harmonization", 1.0f, 0.0f);
    // The labels that open a line share one column, as wide as the widest of them, so that the controls
    // after them line up.
    int32 widest = 0;
    // The text measured is the longest of the opening labels. If a longer one is added to a line's
    // start, it has to be measured here, or its control will stand out of the column.
    CxFontEngine::Instance()->StringWidth("Allow 6th and 7th:", &widest, nullptr, nullptr);
    const float opening = float(widest) + UILabelView::kLabelGap;
    auto line = [panel](std::initializer_list<UIView*> views) {
        auto* row = new UIView(UIView::kKindRow, "harmline", 1.0f, 0.5f);
        row->SetSpacing(20);
        for (UIView* view : views)
            row->AddChild(view);
        panel->AddChild(row);
    };
    // Returns the control it was given, so that making it, sizing it and labelling it can be
    // nested in one expression.
    auto sized = [](UIUniversalController* control, float minimum, float maximum) {
        control->SetSizeLimits(minimum, maximum, 1, 100, -2.0f, 0.5f);
        return control;
    };
    auto* method = sized(
        Choices("harmmethod", 0x202,
                "Select the harmonization algorithm.\n'Basic Functional' works on monophonic phrases,\n'By "
                "Available Chords' works on polyphonic phrases too.\n \nPlease note that the master track "
                "scale is important\nand is used during harmonization.",
                {{"Basic Functional", 0}, {"Based On Progression Rules", 1}}, &idea.harmonizationAlgorithm),
        120, 300);
    // Replaces the callback from Choices, which would store the value but leave the lines of the
    // old method in place.
    method->changeFunction = [track](UIUniversalController* changed, int32) {
        if (!ChangeShown([&] { track->idea.harmonizationAlgorithm = changed->GetValue(); }))
            return;
        // Built again with the lines of the new method.
        if (Context* context = Context::Find("songeditor"))
            context->PostWhat(FourCC("Rege"), true, 0);
        IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
    };
    if (idea.harmonizationAlgorithm == 1) {
        auto* rule = sized(new UIUniversalController(UIUniversalController::kKindOneValue, 0x202), 120, 300);
        rule->SetName("harmrules");
        rule->SetHelpText("Select the chord progression rules to use.");
        const int32 count = rules != nullptr ? rules->CountRecords() : 0;
        // The value of a choice is its record number. A record without a rule set is skipped, but
        // the later ones keep their numbers.
        for (int32 i = 0; i < count; ++i)
            if (ChordProgressionRule* set = rules->RuleSetAt(i))
                rule->AddChoice(set->GetName(), i);
        // The track stores the rule set by name, so it is found again even if the records have
        // moved. Three sources are tried in turn: the track's own name, the name from the song's
        // root fragment, and last the choice with value 0. The name that is settled on is written
        // back to the track.
        int32 value = rule->ValueOfLabel(idea.ruleSetName);
        if (value < 0 && song != nullptr && song->GetRoot() != nullptr) {
            song->GetRoot()->GetRuleSetName(idea.ruleSetName);
            value = rule->ValueOfLabel(idea.ruleSetName);
        }
        if (value < 0) {
            const char* first = rule->LabelOfValue(0);
            // With an empty library there is no label for 0, and the name becomes empty.
            idea.ruleSetName = first != nullptr ? first : "";
            value = 0;
        }
        rule->SetValue(value);
        rule->changeFunction = [track](UIUniversalController* changed, int32) {
            if (!ChangeShown([&] {
                    const char* label = changed->CurrentLabel();
                    track->idea.ruleSetName = label != nullptr ? label : "";
                }))
                return;
            IdeaTrackPanel::Edited(IdeaTrackPanel::kEditedStep);
        };
        line({Label("Harmonization:", method, opening), Label("Rules:", rule)});
    } else {
        line({Label("Harmonization:", method, opening)});
    }
    panel->AddChild(Label("Chord Change:",
                          sized(Choices("harmchange", 0x206, nullptr,
                                        {{"On Bars", 0},
                                         {"On Bars or Strong Beats (Automatic)", 1},
                                         {"On Strong Beats", 2},
                                         {"On Beats", 3}},
                                        &idea.chordChange),
                                120, 600),
                          opening));
    // A named list keeps its array alive for the rest of the function, so both pop-ups below can
    // read it. The stored values count quarters: 3 stands for 75%.
    const std::initializer_list<std::pair<const char*, int32>> often = {
        {"No", 0}, {"Rarely (25%)", 1}, {"Sometimes (50%)", 2}, {"Often (75%)", 3}, {"Always (100%)", 4}};
    if (idea.harmonizationAlgorithm == 0) {
        line({Label("Allow II, III, VI:",
                    sized(Choices("harmsecondary", 0x202, nullptr, often, &idea.allowSecondaryChords), 120,
                          300),
                    opening),
              Label("Allow Dominant 7th:",
                    sized(Choices("harmdominant", 0x202, nullptr, often, &idea.allowDominantSeventh), 120,
                          300))});
    } else {
        // The values add up: 1 for the 6th and 2 for the 7th make 3 for both.
        line({Label("Allow 6th and 7th:",
                    sized(Choices("harmsixth", 0x202, nullptr,
                                  {{"No", 0}, {"Only 6th", 1}, {"Only 7th", 2}, {"Both 6th and 7th", 3}},
                                  &idea.allowSixthAndSeventh),
                          120, 300),
                    opening),
              Label("Expectedness:", sized(Choices("harmexpected", 0x202, nullptr,
                                                   {{"Most Expected", 0},
                                                    {"Expected", 1},
                                                    {"Less Expected", 2},
                                                    {"Unexpected", 3},
                                                    {"Random", 4}},
                                                   &idea.expectedness),
                                           120, 300))});
    }
    line({Label("Start With:",
                sized(Choices("harmstart", 0x206, nullptr, {{"I", 1}, {"V", 2}, {"I or V", 4}},
                              &idea.startWith),
                      40, 600),
                opening),
          Label("End With:", sized(Choices("harmend", 0x206, nullptr,
                                           {{"I", 0x80}, {"I-V-I", 0x200}, {"II-V-I", 0x400}}, &idea.endWith),
                                   40, 600)),
          Label("(if melody allows)", nullptr)});
    return panel;
}
