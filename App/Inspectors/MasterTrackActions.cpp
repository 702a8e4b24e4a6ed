// The "Master Track" page's actions tab: transposing and swapping the selected chords, the scales that
// hold them, and the selection as the timeline region.
#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Inspectors/ScaleSuggestions.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr float kActionWidth = 200;
// End position passed to InvalidateRange together with start 0, so an edit refreshes the song from
// its beginning and not just the sections it touched.
constexpr int32 kWholeSong = 0x7FFFFF;
// Stands in the name box when the progression has no name of its own. SaveProgression compares the
// name with this exact text and then stores the formatted chord list instead, so both places must
// use the same constant.
constexpr const char* kListOfChords = "{list of chords}";
constexpr int32 kWidestAnchorWindow = 1920;
// A browser's request to select a record it holds by name and group.
constexpr uint32 kSelectStoredRecord = FourCC("SlSt");

UITextView* ActionLabel(const char* text) {
    auto* label = new UITextView(text, nullptr, UIControl::kRoleNormalText, false);
    label->SetSizeLimits(-1, -1, -1, -1, -2.0f, 0.5f);
    return label;
}

// An absent field reads the same as an unchecked box here. A caller that must tell them apart asks
// GetInfo first, as HandleAction does for kOpenBrowserFlag.
int32 StateOf(CxMessage* message) {
    int32 state = 0;
    message->FindInt32("state", &state);
    return state;
}

// Gives 0 when there is no font engine, so a caller's layout falls back to its own padding.
float TextWidth(const char* text) {
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth(text, &width, &height, nullptr);
    return float(width);
}

// The list holds untyped pointers, so the cast is unchecked: pass only lists of song fragments.
// The fragment may have left the song since it was selected, which is why the edits look it up
// with FindInSubtree first.
SongFragment* SectionAt(const CxList& list, int32 index) {
    return static_cast<SongFragment*>(list.ItemAt(index));
}

} // namespace

// Deletes every widget of the tab and builds it again for the number of selected chords:
// transposing and the timeline region need one, swapping exactly two, saving and collecting scales
// at least two.
void MasterTrackInspector::RebuildActions() {
    if (mActions == nullptr)
        return;
    // Deleting the first child moves the next one to index 0, so the loop ends when none are left.
    while (mActions->CountChildren() > 0)
        mActions->DeleteChild(mActions->ChildAt(0));
    ClearActionButtons();
    // These members may point at widgets deleted just above. TransposeChords tests
    // mTransposeSlider for null and AskToSaveSelection compares a button with mSaveButton, so a
    // stale pointer here would be taken for a live widget.
    mTransposeSlider = nullptr;
    mTransposeScales = nullptr;
    mSaveButton = nullptr;
    mGeneratorRules = nullptr;
    mChordCountSlider = nullptr;
    mDiversitySlider = nullptr;
    const int32 count = mSelection.CountItems();
    // Makes a check box that reports to this inspector, its code being what HandleAction switches
    // on. The transpose box passes 0 because its state is not tracked: TransposeChords reads the
    // box itself when it runs.
    const auto box = [this](const char* label, uint32 code, bool on, const char* help) {
        auto* check = new UICheckBox(label, code, nullptr, false);
        check->SetTarget(nullptr, this);
        check->SetValue(on ? 1 : 0);
        check->SetHelpText(help);
        mActions->AddChild(check);
        return check;
    };
    // The song stays locked while the range is worked out and the generator group is built from
    // it. If the lock gives no song, the rest of the tab is still built.
    if (mHost.lockSong) {
        if (Song* song = mHost.lockSong()) {
            const GenerationRange range = RangeOf(song);
            if (range.Exists())
                BuildGeneratorGroup(song, range);
            mHost.unlockSong(song);
        }
    }
    if (count > 0) {
        UIControl* transpose = AddActionButton("Transpose Chords", kTranspose, kActionWidth);
        transpose->SetHelpText("Transpose the selected chords by semitones.");
        mActions->AddChild(transpose);
        auto* row = new UIView(UIView::kKindRow, "transposeby", 0, 0);
        row->SetSpacing(4);
        row->AddChild(ActionLabel("By"));
        // The fields are set directly instead of through SetRange, so step and arrow step keep
        // their default of 1. The format has to be in place before SetValue, which builds the
        // label from it. No change callback is needed, since the amount is read only when the
        // button is pressed.
        mTransposeSlider = new ValueSlider(0);
        mTransposeSlider->SetName("semitones");
        mTransposeSlider->minimum = -11;
        mTransposeSlider->maximum = 11;
        mTransposeSlider->format.SetTo("%d");
        mTransposeSlider->SetValue(0);
        mTransposeSlider->SetHelpText("Select number of semitones for transposition.");
        mTransposeSlider->SetSizeLimits(60, 6000, -1, -1, 0, 0.5f);
        row->AddChild(mTransposeSlider);
        row->AddChild(ActionLabel("Semitones"));
        mActions->AddChild(row);
        mTransposeScales =
            box("Also Transpose Scales", 0, true, "Check to transpose the base note of scales too.");
    }
    if (count == 2) {
        UIControl* swap = AddActionButton("Swap Chords", kSwap, kActionWidth);
        swap->SetHelpText("Swaps the selected two chords.");
        mActions->AddChild(swap);
    }
    if (count >= 2) {
        UIControl* save = AddActionButton("Save Selected Chords As Progression", 0, kActionWidth);
        save->SetHelpText("Saves the selected chords as a chord progression.");
        // Sends the pressed button along as a pointer, so that the pop-up opens at it. The same
        // message arriving through HandleAction without that pointer opens the pop-up in the
        // middle of the main window.
        save->SetCallback([this](UIControl* pressed) {
            CxMessage request(kSaveProgression);
            request.AddPointer("button", pressed);
            AskToSaveSelection(&request);
        });
        mSaveButton = save;
        mActions->AddChild(save);
        box("Open Progressions Browser", kOpenBrowserFlag, mOpenProgression,
            "Check to open the progression browser\nwhen the progression is saved.");
        box("Remove Repeated Chords", kRemoveRepeatedFlag, mRemoveRepeated,
            "Check to remove repeated chords, for example C - C - G is saved as C - G.");
        UIControl* editor = AddActionButton("Open Chords In Progression Editor", kOpenInEditor, kActionWidth);
        editor->SetHelpText("Copies the selected chords into the progression editor for further editing.");
        mActions->AddChild(editor);
        UIControl* collect = AddActionButton(kCollectScales, 0, kActionWidth);
        collect->SetHelpText(
            "Collect all possible scales for the selected chords.\nThe first 15 scales are displayed.");
        collect->SetCallback([this](UIControl* pressed) { CollectScalesForSelection(pressed); });
        mActions->AddChild(collect);
    }
    if (count > 0) {
        UIControl* region = AddActionButton("Set As Timeline Region", kTimelineRegion, kActionWidth);
        region->SetHelpText(
            "Automatically adjust the timeline region selection\nto match the selected chord sections.");
        mActions->AddChild(region);
        // HandleAction repeats this test for kRegionAndPlay, so the message does nothing in a
        // hosted run even if it arrives without the button.
        if (!mHost.hosted) {
            UIControl* play =
                AddActionButton("Set As Timeline Region and Start Playback", kRegionAndPlay, kActionWidth);
            play->SetHelpText(
                "Automatically adjust the timeline region selection\nto match the selected chord "
                "sections and starts playback.");
            mActions->AddChild(play);
        }
    }
}

// Returns true once a message is used up. Codes not listed here go on to HandleGeneratorSetting,
// whose answer is passed back unchanged.
bool MasterTrackInspector::HandleAction(CxMessage* message) {
    switch (message->what) {
    case kTranspose:
        TransposeChords();
        return true;
    case kSwap:
        SwapChords();
        return true;
    case kOpenBrowserFlag:
        // The page's own "opened" notice has the box's code but no state: it leaves the option alone.
        if (message->GetInfo("state") != kCxOk)
            return false;
        mOpenProgression = StateOf(message) != 0;
        return true;
    case kRemoveRepeatedFlag:
        mRemoveRepeated = StateOf(message) != 0;
        return true;
    case kTimelineRegion:
        SetAsTimelineRegion();
        return true;
    case kSaveProgression:
        AskToSaveSelection(message);
        return true;
    case kOpenInEditor:
        OpenInProgressionEditor();
        return true;
    case kRegionAndPlay:
        // A hosted run plays under its host's transport.
        if (!mHost.hosted) {
            // Playback starts even if no region could be set; songWide is then false, the same as
            // for a region taken from the page's own selection.
            const bool songWide = SetAsTimelineRegion();
            if (mHost.startPlayback)
                mHost.startPlayback(songWide);
        }
        return true;
    case kGenerate:
        GenerateIntoRange();
        return true;
    default:
        return HandleGeneratorSetting(message);
    }
}

void MasterTrackInspector::TransposeChords() {
    if (mSelection.CountItems() == 0 || mTransposeSlider == nullptr)
        return;
    const int32 amount = mTransposeSlider->value;
    const bool scalesToo = mTransposeScales != nullptr && mTransposeScales->Value() != 0;
    // Edit's false result does not say why it failed. This flag singles out the refused notation,
    // so the alert appears for that case alone.
    bool refused = false;
    SongFragment* first = SectionAt(mSelection, 0);
    const bool done = Edit(nullptr, [&](Song* song, SongFragment* root) {
        // Checked before anything is silenced or changed, so a refusal leaves the song as it was.
        // Any of the low four bits being set counts as a notation that cannot be transposed.
        if ((root->GetChordNotation() & 0xF) != 0) {
            refused = true;
            return false;
        }
        if (mHost.silenceTracks)
            mHost.silenceTracks(song);
        // Sections that are no longer under the root are skipped, and the others are still
        // transposed.
        for (int32 i = 0; i < mSelection.CountItems(); ++i)
            if (SongFragment* section = root->FindInSubtree(SectionAt(mSelection, i)))
                song->TransposeHarmony(section, amount, scalesToo);
        song->InvalidateRange(0, kWholeSong, true);
        return true;
    });
    if (refused && mHost.alert)
        mHost.alert(
            "Chord transposition works for absolute chords only!\nTo transpose 'roman numeral' chords, "
            "change the scale.");
    if (!done)
        return;
    Raise("FragmentDataChanged", first, true);
    // The longest text the slider's range allows, with -11, has 34 characters, well within the
    // buffer.
    char text[64];
    std::snprintf(text, sizeof(text), "Chords transposed by %d semitones", int(amount));
    Step(text);
}

// Exchanges only the chord member of the two sections, so each keeps its position, length and
// scale. The count is tested again because the selection can change after the button was built.
void MasterTrackInspector::SwapChords() {
    if (mSelection.CountItems() != 2) {
        if (mHost.alert)
            mHost.alert("Please select exactly 2 chords to swap them");
        return;
    }
    SongFragment* first = SectionAt(mSelection, 0);
    SongFragment* second = SectionAt(mSelection, 1);
    if (!Edit(nullptr, [&](Song* song, SongFragment* root) {
            // Both sections must still be in the song before either chord is touched; returning
            // false here ends the swap with nothing changed and no step recorded.
            if (root->FindInSubtree(first) == nullptr || root->FindInSubtree(second) == nullptr)
                return false;
            std::swap(first->chord, second->chord);
            song->InvalidateRange(0, kWholeSong, true);
            return true;
        }))
        return;
    Raise("FragmentDataChanged", first, true);
    Step("Chords swapped");
}

// Sets the region from the start of the first section to the end of the last, gaps included:
// sections at 1024 (length 256) and 2048 (length 512) give 1024 to 2560. Returns true only when a
// region was set and it came from the song-wide selection.
bool MasterTrackInspector::SetAsTimelineRegion() {
    // A start of -1 means that no section was found, which is tested after the song is unlocked.
    int32 start = -1, end = -1;
    bool songWide = false;
    if (mHost.lockSong) {
        if (Song* song = mHost.lockSong()) {
            CxList selected;
            song->GetRoot()->CollectSelected(selected, SongFragment::kSectionLevel,
                                             SongFragment::kSectionLevel, false);
            const SongFragment* from = nullptr;
            const SongFragment* to = nullptr;
            if (selected.CountItems() > 0) {
                songWide = true;
                from = SectionAt(selected, 0);
                to = SectionAt(selected, selected.CountItems() - 1);
            } else if (mSelection.CountItems() > 0 &&
                       song->GetRoot()->FindInSubtree(SectionAt(mSelection, 0)) != nullptr) {
                // Without a song-wide selection only the page's first section counts.
                from = to = SectionAt(mSelection, 0);
            }
            if (from != nullptr) {
                // Only the numbers leave the locked block, so the host call and the event below
                // run with the song unlocked and touch no fragment.
                start = from->position;
                end = to->position + to->length;
            }
            mHost.unlockSong(song);
        }
    }
    if (start < 0 || !mHost.setTimelineRegion)
        return false;
    mHost.setTimelineRegion(start, end);
    RaiseEvent("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, false);
    return songWide;
}

void MasterTrackInspector::CollectScalesForSelection(UIControl* button) {
    UIWindow* window = button != nullptr ? button->Window() : nullptr;
    ScaleLibrary* library = ScaleLibrary::Current();
    if (window == nullptr || library == nullptr)
        return;
    std::vector<Scale> scales;
    if (mHost.lockSong) {
        if (Song* song = mHost.lockSong()) {
            // Keeps just the selected sections still in the song, so ScalesForSections never sees
            // one that was removed. It runs under the lock because it reads the sections; the
            // resulting scales are values and can be used after unlocking.
            CxList current;
            for (int32 i = 0; i < mSelection.CountItems(); ++i)
                if (song->GetRoot()->FindInSubtree(SectionAt(mSelection, i)) != nullptr)
                    current.AddItem(mSelection.ItemAt(i));
            scales = ScalesForSections(*library, current);
            mHost.unlockSong(song);
        }
    }
    auto* content = new UIView(UIView::kKindColumn, "possiblescales", 0, 0);
    content->SetSpacing(0);
    content->AddChild(ActionLabel("Possible Scales:"));
    content->AddChild(ActionLabel("(Click to replace)"));
    content->AddChild(FixedSpacer(1, 10, UIView::kWeightFixed));
    // With no section left in the song, or no scale that fits, the pop-up still opens and says so.
    if (scales.empty())
        content->AddChild(ActionLabel("(None)"));
    for (size_t i = 0; i < scales.size() && i < size_t(kScalesListed); ++i) {
        // Each line keeps its own copy of the scale for as long as the pop-up shows it.
        auto scale = std::make_shared<Scale>(scales[i]);
        // The click hands over the pressed line's window, whose top layer, this pop-up,
        // ReplaceSectionScale then closes.
        auto* line = new UIControl(scale->ReadableName(), [this, scale](UIControl* pressed) {
            ReplaceSectionScale(*scale, pressed->Window());
        });
        line->SetName("scale");
        line->SetStyle(line->Style() | UIControl::kHoverTracking);
        content->AddChild(line);
    }
    window->OpenPopupWithCancel(button->Frame(), 0, content, nullptr, UIWindow::kPopupCancel, 0, nullptr);
}

void MasterTrackInspector::ReplaceSectionScale(const Scale& scale, UIWindow* window) {
    SongFragment* owner = nullptr;
    CxString name;
    if (mSelection.CountItems() > 0) {
        SongFragment* first = SectionAt(mSelection, 0);
        if (Edit(first, [&](Song* song, SongFragment* section) {
                // owner starts as the section itself, and GetScale can redirect it to the fragment
                // the scale comes from. The new scale is written there, so other sections that
                // take their scale from that fragment change as well.
                owner = section;
                section->GetScale(&owner);
                owner->scale = scale;
                song->InvalidateRange(0, kWholeSong, true);
                // Copied inside the edit, so the step text below does not have to read the
                // fragment again.
                name = owner->scale.ReadableNameString();
                return true;
            })) {
            PostEvent("FragmentDataChanged", nullptr, owner, 0, nullptr, true);
            if (mHost.songEditorChanged)
                mHost.songEditorChanged();
            // The fixed words and quotes take 19 characters, so the 32 extra bytes hold them and
            // the terminator beside the longest scale name.
            char text[Scale::kReadableNameSize + 32];
            std::snprintf(text, sizeof(text), "Scale changed to '%s'", name.Text());
            Step(text);
        }
    }
    // Runs whether or not the edit went through, so a click on a scale closes the pop-up in either
    // case.
    if (window != nullptr)
        window->CloseTopLayer(true);
}

// Builds a progression from the song's selected sections and names it after its chords. It does
// not return null: without a song the result is an empty progression, so the caller can use it
// unchecked.
std::unique_ptr<ChordProgression> MasterTrackInspector::SelectedChordsAsProgression() {
    auto progression = std::make_unique<ChordProgression>();
    if (!mHost.lockSong)
        return progression;
    Song* song = mHost.lockSong();
    if (song == nullptr)
        return progression;
    SongFragment* root = song->GetRoot();
    // Must come before GetScale below, which would otherwise be called on a section that has left
    // the song.
    if (mCurrent != nullptr && root->FindInSubtree(mCurrent) == nullptr)
        mCurrent = nullptr;
    const Scale compared = mCurrent != nullptr ? *mCurrent->GetScale() : Scale(0);
    // Replaces the page's own selection with what is selected in the song now, so calling this
    // method also changes what the later actions work on.
    mSelection.MakeEmpty();
    root->CollectSelected(mSelection, SongFragment::kSectionLevel, 6, false);
    for (int32 i = 0; i < mSelection.CountItems(); ++i)
        AddSectionChord(*progression, SectionAt(mSelection, i), compared);
    mHost.unlockSong(song);
    CxString list;
    progression->SetName(progression->FormatChordList(list));
    return progression;
}

// The save pop-up opens on this group. Without a host hook it is the one kept by the page from an
// earlier save.
CxString MasterTrackInspector::ProgressionGroup() const {
    return mHost.progressionGroup ? mHost.progressionGroup() : mProgressionGroup;
}

void MasterTrackInspector::AskToSaveSelection(CxMessage* message) {
    UIWindow* window = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    void* pressed = nullptr;
    message->FindPointer("button", &pressed);
    auto* button = static_cast<UIControl*>(pressed);
    // The button is only trusted while it is this page's.
    const bool ours = button != nullptr && button == mSaveButton;
    // Reached only after the pointer matched mSaveButton; an unknown pointer from a message is
    // compared but never followed.
    if (ours && button->Window() != nullptr)
        window = button->Window();
    if (window == nullptr)
        return;
    // Taken before the pop-up opens, so selecting other chords meanwhile does not alter what gets
    // saved. It is shared because the callback is stored in a std::function, which must be
    // copyable and so cannot hold a unique_ptr.
    std::shared_ptr<ChordProgression> progression = SelectedChordsAsProgression();
    CxRect anchor;
    if (ours && button->Window() != nullptr) {
        anchor = button->Frame();
    } else {
        const CxRect bounds = window->Bounds();
        // The middle is measured over at most 1920 units from the left: bounds 2560 wide put the
        // anchor at left + 960, not at left + 1280.
        const float width =
            bounds.Width() > kWidestAnchorWindow ? float(kWidestAnchorWindow) : bounds.Width();
        const CxPoint middle(bounds.left + width / 2, bounds.top + bounds.Height() / 2);
        anchor = CxRect(middle.x, middle.y, middle.x, middle.y);
    }
    const float labelWidth = TextWidth("Group:") + 10;
    auto* content = new UIView(UIView::kKindColumn, "saveprogression", 0, 0);
    auto* group = new UITextControlWin32(CxRect(0, 0, 200, 20), "grp", "Group:", labelWidth, 0, nullptr);
    group->SetText(ProgressionGroup().Text());
    const char* name = progression->GetName();
    auto* label = new UITextControlWin32(CxRect(0, 0, 200, 20), "labl", "Name:", labelWidth, 0, nullptr);
    label->SetText(name != nullptr && name[0] != '\0' ? name : kListOfChords);
    content->AddChild(group);
    content->AddChild(label);
    window->OpenPopupWithCancel(
        anchor, 0, content, "Save Chord Progression", UIWindow::kPopupOk | UIWindow::kPopupCancel, 0,
        [this, group, label, progression, window](UIControl*) {
            const CxString groupText(group->Text());
            const CxString nameText(label->Text());
            // An empty name saves nothing and leaves the remembered group unchanged as well.
            if (nameText.Length() == 0)
                return;
            if (mHost.setProgressionGroup)
                mHost.setProgressionGroup(groupText.Text());
            else
                mProgressionGroup = groupText;
            // The shared progression cannot give up its ownership, so SaveProgression receives a
            // copy of its own.
            SaveProgression(std::unique_ptr<ChordProgression>(ChordProgression::CopyFrom(progression.get())),
                            groupText.Text(), nameText.Text(), window);
        });
}

// Owns the progression from here on: an early return deletes it, and a save passes it to the
// library. The name is settled first because the search for an existing record uses it.
void MasterTrackInspector::SaveProgression(std::unique_ptr<ChordProgression> progression, const char* group,
                                           const char* name, UIWindow* window) {
    ChordProgressionDB* library = mHost.progressionLibrary ? mHost.progressionLibrary() : nullptr;
    if (library == nullptr || progression == nullptr || name == nullptr || name[0] == '\0')
        return;
    CxString list;
    const bool chordList = std::strcmp(name, kListOfChords) == 0;
    progression->SetName(chordList ? progression->FormatChordList(list) : name);
    // The caller's text may be gone by the time the overwrite question is answered, so the store
    // function carries its own copy of the group.
    const CxString stored(group != nullptr ? group : "");
    // Hands the raw pointer to the library. The name is copied beforehand, so the record is not
    // read again once the library has it.
    const auto store = [this, library, stored](ChordProgression* taken) {
        const CxString name(taken->GetName() != nullptr ? taken->GetName() : "");
        library->AddRecord(taken, stored.Text());
        if (!mOpenProgression)
            return;
        if (Context* browser = Context::Find("ProgressionDB")) {
            CxMessage open(FourCC("Open"));
            open.AddPointer("window", Link().hostWindow);
            open.AddPoint("position", CxPoint(0, 0));
            open.AddInt32("buttons", 1);
            // Posted before the selection request, which needs the browser open to show the
            // record.
            browser->PostMessage(&open, true, 0);
            // The browser, open now, shows the saved record selected.
            CxMessage select(kSelectStoredRecord);
            select.AddString("name", name.Text() != nullptr ? name.Text() : "");
            select.AddString("group", stored.Text() != nullptr ? stored.Text() : "");
            browser->PostMessage(&select, true, 0);
        }
    };
    // Stores at once when the group has no progression of that name, and also when there is no
    // window in which to ask.
    if (library->FindProgression(progression->GetName(), stored.Text(), nullptr) < 0 || window == nullptr) {
        store(progression.release());
        return;
    }
    // Keeps the progression alive while the question is open, again shared so that the callback
    // can be copied. On OK the library gets a copy; on Cancel nothing is stored, and the waiting
    // one is deleted with the callback.
    std::shared_ptr<ChordProgression> waiting(progression.release());
    auto* question = new UITextView("A chord progression already exists with that name. Overwrite?", nullptr,
                                    UIControl::kRoleNormalText, false);
    const CxRect bounds = window->Bounds();
    const CxPoint middle(bounds.left + bounds.Width() / 2, bounds.top + bounds.Height() / 2);
    window->OpenPopupWithCancel(
        CxRect(middle.x, middle.y, middle.x, middle.y), -1, question, "Progression exists",
        UIWindow::kPopupOk | UIWindow::kPopupCancel, 0,
        [waiting, store](UIControl*) { store(ChordProgression::CopyFrom(waiting.get())); });
}
