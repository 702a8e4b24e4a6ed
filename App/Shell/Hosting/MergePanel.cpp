/*
 * Loads a second composition from a file and merges it into the current one, after a panel has
 * asked for each loaded track whether it becomes a new track or goes into an existing one. Open
 * loads the file and builds the rows; each pop-up choice arrives as a message that updates
 * mMapping, and the merge button hands that mapping to the current song. The current song is
 * locked while the rows are built and again for the merge, but not in between, so the mapping
 * holds track ids instead of pointers. One open panel is remembered in a locked global, and the
 * panel deletes itself when told it has closed.
 */
#include "App/Shell/Hosting/MergePanel.h"

#include "App/Inspectors/Timecode.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

constexpr uint32 kLoadErrorAccent = 0xFFEE6688;
constexpr uint32 kLabelColour = 0xFFFFFFFF;

std::mutex gOpenLock;
// Does not own the panel: Open sets it, and the panel's destructor clears it.
MergePanel* gOpen = nullptr;

UITextView* Label(const std::string& text) {
    auto* label = new UITextView(text.c_str(), nullptr, kLabelColour, false);
    label->SetSizeLimits(1, 1600, 1, 400, UIView::kWeightFixed, 0.5f);
    return label;
}

// "name (library path - instrument):" of a loaded track.
std::string RowText(Track& track) {
    const Instrument& instrument = track.GetInstrument();
    // A track without a library path shows its instrument's name twice: "Bass" playing "Finger"
    // reads "Bass (Finger - Finger):", and with the path "Basses/Electric" it reads "Bass
    // (Basses/Electric - Finger):".
    const char* path =
        track.instrumentPath.Length() > 0 ? track.instrumentPath.Text() : instrument.name.Text();
    return std::string(track.GetDisplayName().Text()) + " (" + path + " - " + instrument.name.Text() + "):";
}

} // namespace

// The panel owns the loaded composition from here on. The content is not built here, because it
// needs the current song locked, which Open sees to.
MergePanel::MergePanel(Context* parent, ShellServices* editor, std::unique_ptr<Song> loaded)
    : UIInspector(parent, "mergepanel", -1), mEditor(editor), mLoaded(std::move(loaded)) {
    skipPreferences = true;
    SetTitle("Merge Compositions");
    SetDockedOnly(true);
}

MergePanel::~MergePanel() {
    // Deliveries end before the loaded composition goes with the panel.
    StopDeliveries();
    std::lock_guard guard(gOpenLock);
    // A panel that was never registered must not wipe out the registration of another one.
    if (gOpen == this)
        gOpen = nullptr;
}

MergePanel* MergePanel::Current() {
    std::lock_guard guard(gOpenLock);
    return gOpen;
}

// True means that a panel is open, even if it has no window to activate.
bool MergePanel::BringForward() {
    MergePanel* open = Current();
    if (open == nullptr)
        return false;
    if (open->mEditor != nullptr && open->mEditor->GetWindow() != nullptr)
        open->mEditor->GetWindow()->Activate();
    return true;
}

MergePanel* MergePanel::Open(ShellServices* editor, const char* path) {
    if (editor == nullptr || path == nullptr || path[0] == '\0')
        return nullptr;
    // With a panel already open the new path is not loaded: the caller gets the open panel, still
    // holding the composition it was opened with.
    if (BringForward())
        return Current();
    auto loaded = std::make_unique<Song>();
    // Zero is success. The file is read before the current song is locked, so a slow or failed
    // load does not hold that lock.
    if (loaded->Load(path) != 0) {
        editor->ShowMessagePanel(kLoadErrorAccent, 8, 10, "File open error.", 20, 0xFF000000, nullptr, 0, 0,
                                 true);
        return nullptr;
    }
    // The audio files its clips could not be loaded from (the reader emptied the list first).
    const CxString audioErrors = PhraseDefinition::LoadErrorText();
    UIWindow* host = editor->GetWindow();
    Context* app = editor->ApplicationContext();
    Song* current = editor->LockCurrentSong();
    // The song may already be locked when the window or the context turns out to be missing, so
    // this path gives it back too. The loaded composition is freed by its unique_ptr.
    if (host == nullptr || app == nullptr || current == nullptr) {
        ShellServices::UnlockSong(current);
        return nullptr;
    }
    auto* panel = new MergePanel(app, editor, std::move(loaded));
    // The rows are read from the current song's tracks, so the content has to be built before the
    // unlock below.
    panel->AddTab(nullptr, UIInspector::kKindActions, panel->BuildContent(current));
    ShellServices::UnlockSong(current);
    {
        std::lock_guard guard(gOpenLock);
        // Registered before the panel is opened on the window, so that a later Open finds this one
        // and does not load a second composition.
        gOpen = panel;
    }
    const CxRect bounds = host->Bounds();
    // The point lies 200 left of and 150 above the middle of the window: at 1000 x 700 it is (300,
    // 200).
    OpenInspector(panel->Link(), host, CxPoint(bounds.Width() * 0.5f - 200, bounds.Height() * 0.5f - 150),
                  UIInspector::kCentre);
    // Audio files that failed to load do not stop the merge: the panel is already open when the
    // alert lists them.
    if (audioErrors.Length() > 0)
        editor->ShowAlert(audioErrors.Text());
    return panel;
}

// Expects the current song locked, and must run once per panel: MappingRow appends to mMapping and
// mPopups, so a second run would add rows whose numbers no longer match their positions.
UIView* MergePanel::BuildContent(Song* current) {
    auto* content = ViewConstruct(UIView::kKindColumn, "mergecontent", 0, 0);
    content->SetSizeLimits(200, 1600, 15, 1500, 0, 0);
    // The length read below gives the insertion point shown to the user, so the structure is
    // brought up to date first.
    current->UpdateStructure();
    char at[kTimecodeTextSize];
    FormatTimecode(at, sizeof at, uint32(current->GetRoot()->length),
                   uint32(mEditor->StoredView().primaryTime), current, 0);
    // Room for a full timecode and 64 more characters for the words around it; snprintf cuts off
    // anything longer.
    char text[sizeof at + 64];
    std::snprintf(text, sizeof text, kInsertedAt, at);
    mInsertionText = text;
    content->AddChild(Label(mInsertionText));
    content->AddChild(Label("Map loaded tracks to existing tracks:"));
    content->AddChild(FixedSpacer(1, 8, UIView::kWeightFixed));
    auto* names = ViewConstruct(UIView::kKindColumn, "mergenames", 0, 0);
    auto* choices = ViewConstruct(UIView::kKindColumn, "mergechoices", 0, 0);
    for (int32 i = 0; i < mLoaded->CountTracks(); ++i) {
        Track* track = mLoaded->TrackAt(i);
        UIView* choice = MappingRow(track, current, i);
        float width = 0, height = 0;
        // The pop-up has no parent yet, so its sizes are computed here before its height is taken
        // for the label's cell.
        choice->CalcSizes();
        choice->GetPreferredSize(&width, &height);
        // The label stands in a cell as high as its pop-up, centred beside it: the two columns' rows
        // line up however many there are.
        auto* cell = ViewConstruct(UIView::kKindRow, nullptr, 0, 0);
        cell->SetSizeLimits(1, 1600, height, height, UIView::kWeightFixed, 0);
        cell->AddChild(Label(RowText(*track)));
        names->AddChild(cell);
        choices->AddChild(choice);
    }
    auto* table = ViewConstruct(UIView::kKindRow, "mergetable", 0, 0);
    table->AddChildren(names, choices);
    content->AddChild(table);
    content->AddChild(FixedSpacer(1, 8, UIView::kWeightFixed));
    auto* buttons = ViewConstruct(UIView::kKindRow, "mergebuttons", 0, 0);
    mCancelButton = new UIControl("mergecancel", "Cancel", kCancel, nullptr);
    mMergeButton = new UIControl("mergego", "Merge!", kMerge, nullptr);
    for (UIControl* button : {mCancelButton, mMergeButton}) {
        button->SetTarget(nullptr, this);
        float width = 0, height = 0;
        button->GetPreferredSize(&width, &height);
        // Equal minimum and maximum hold each button at its preferred size, so the spare width
        // goes to the spring in front of them, which pushes both to the right.
        button->SetSizeLimits(width, width, height, height, UIView::kWeightFixed, 0.5f);
    }
    auto* spring = ViewConstruct(UIView::kKindRow, nullptr, 1, 0);
    spring->SetSizeLimits(1, 6000, 1, 1, 1, 0);
    buttons->AddChildren(spring, mCancelButton, mMergeButton);
    content->AddChild(buttons);
    return content;
}

UIView* MergePanel::MappingRow(Track* loaded, Song* current, int32 row) {
    // The row number is also the index into mMapping and mPopups, which holds because the rows are
    // made in track order from 0. The target -1 stands for a new track, so a panel left untouched
    // adds each loaded track as a new one.
    mMapping.push_back({loaded->GetId(), -1});
    auto* menu = new UIMenu();
    const auto add = [&](const std::string& label, int32 target) {
        // Each item carries its whole answer: picking the track with id 7 in row 2 sends row 2 and
        // target 7, which sets mMapping[2].target to 7.
        CxMessage choice(kMapping);
        choice.AddInt32("row", row);
        choice.AddInt32("target", target);
        auto* item = new UIMenuItem(label.c_str(), &choice, 0, 0);
        // The marked item has to agree with the -1 put into mMapping above, or the pop-up would
        // show a choice that is not the one in force.
        item->SetMarked(target == -1);
        menu->AddItem(item);
    };
    add("Add As New Track", -1);
    for (int32 i = 0; i < current->CountTracks(); ++i) {
        Track* track = current->TrackAt(i);
        // Audio tracks take no phrases, and the preview track is no one's to keep.
        if (track->GetKind() == Track::kAudioTrack || track->GetId() == Track::kPreviewTrackId)
            continue;
        add("Add To '" + std::string(track->GetDisplayName().Text()) + "'", track->GetId());
    }
    auto* popup = new UIPopupField(CxRect(0, 0, 240, 22), "mergemapping", nullptr, "Select", 0, menu,
                                   UIPopupField::kSingleChoice, nullptr);
    popup->SetSizeLimits(120, 400, 10, 50, UIView::kWeightFixed, 0);
    popup->SetTarget(nullptr, this);
    popup->UpdateLabel();
    mPopups.push_back(popup);
    return popup;
}

UIPopupField* MergePanel::MappingPopup(int32 row) const {
    return row >= 0 && row < int32(mPopups.size()) ? mPopups[size_t(row)] : nullptr;
}

bool MergePanel::Merge() {
    Song* current = mEditor->LockCurrentSong();
    if (current == nullptr)
        return false;
    // The merge and the hand-over of the plug-ins happen under one lock, so no other holder of the
    // lock sees the tracks moved without their plug-ins. After a failed merge the instances are
    // not passed on.
    const bool merged = current->MergeFrom(mLoaded.get(), mMapping);
    // The plug-ins of the moved tracks stay alive with them.
    if (merged)
        if (VSTiRoster* roster = VSTiRoster::Existing())
            roster->PassSongInstances(mLoaded.get(), current);
    ShellServices::UnlockSong(current);
    return merged;
}

int32 MergePanel::MessageReceived(CxMessage* message) {
    switch (message->what) {
    case kClosed:
        // No member may be touched after this, so the case returns at once.
        delete this;
        return 1;
    case kMapping: {
        // A message without a row changes nothing, since -1 fails the range test; one without a
        // target means a new track.
        int32 row = -1, target = -1;
        message->FindInt32("row", &row);
        message->FindInt32("target", &target);
        if (row >= 0 && row < int32(mMapping.size()))
            mMapping[size_t(row)].target = target;
        return 1;
    }
    case kCancel:
    case kMerge:
        // Answered once: a second press while the panel fades changes nothing.
        if (mAnswered)
            return 1;
        // Set before the merge and never reset, so a merge that fails cannot be tried again from
        // this panel.
        mAnswered = true;
        if (message->what == kMerge && Merge()) {
            // Merge has released the song by now, so the event's receivers can lock it themselves.
            // A merge that failed raises no event and leaves no history step.
            mEditor->ApplicationContext()->RaiseEvent("SongStructureChanged", nullptr, nullptr, 1, nullptr,
                                                      false);
            mEditor->AddHistoryStep("Composition merged");
        }
        // The panel closes after either button, whether or not the merge succeeded; the object
        // itself goes later, when kClosed arrives.
        ClosePanel();
        return 1;
    default:
        return UIInspector::MessageReceived(message);
    }
}
