/*
 * Shows the phrase library as a browser, with a record panel that previews, regenerates and
 * inserts phrases, and keeps its selection in step with the composition when asked. Commands, list
 * picks and context events come together in KindMessage, which hands them to the other methods.
 * Two definitions are in play: the one in the library record, and mPreview, a private copy that
 * the record panel draws and Regenerate changes. The composition is reached through
 * BrowserServices callbacks, each tested before use because it may be unset. Where the window's
 * views and the song are both locked, the views come first.
 */
#include "App/Browsers/PhraseBrowser.h"

#include "Duolith/Windows/UIViewLock.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/RecordListView.h"
#include "App/PhraseEditorElement/PhrasePreview.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32 kIconRole = 0xF30000;

// The unit of the lengths and positions here: the 1024 used below for a phrase without a length is
// four beats.
constexpr int32 kTicksPerBeat = 256;
constexpr const char* kGeneratorsGroup = "Generators";

const PhraseDefinition* DefinitionOfRecord(const Record2* record) {
    return PhraseDB::DefinitionOf(record);
}

// A record without a phrase definition counts as not generated.
bool IsGenerator(const Record2* record) {
    const PhraseDefinition* definition = DefinitionOfRecord(record);
    return definition != nullptr && (definition->flags & PhraseDefinition::kGenerated) != 0;
}

UIControl* Toggle(const char* label, uint32 icon, const char* help, UIControl::Function click) {
    auto* toggle = new UIControl(label, std::move(click));
    toggle->SetStyle(UIControl::kToggle);
    toggle->SetFaceStyle(0x94);
    // The face draws images only; the blue one shows the toggle on.
    toggle->SetIcon(icon, kIconRole, 16);
    toggle->SetSizeLimits(20, 20, 20, 20, -2, 0.5f);
    toggle->SetHelpText(help);
    return toggle;
}

} // namespace

// The filter values 1, 2 and 4 are the bits that {phrasekind} yields, and 7 is their sum, so the
// default filter lets every kind through. A mask of 6 would drop generators, since 1 & 6 is 0. A
// new kind needs its own bit in the filters, the mask, the default filter and the token's help.
BrowserKind PhraseBrowser::MakeKind() {
    BrowserKind kind;
    kind.title = "Phrases";
    kind.kindToken = "{phrasekind}";
    kind.displayKey = "phr_display";
    kind.displayDefault = "{namewithlength}";
    kind.groupKey = "phr_group";
    kind.groupDefault = "{group}";
    kind.sortKey = "phr_sort";
    kind.sortDefault = "{group}/{name}";
    kind.filterKey = "phr_filter";
    kind.filterDefault = "{phrasekind}&7";
    kind.notifyCode = kNotify;
    kind.kindWord = "phrase";
    kind.noneSelected = "No phrases selected";
    kind.severalSelected = "%d phrases selected";
    kind.removeLabel = "Remove %d phrases";
    kind.removeName = "removephrase";
    kind.removeHelp =
        "Remove phrases from the library.\nDeleting is non-destructive, a dot\nis placed in front of "
        "the filename. ";
    kind.resetMask = 7;
    kind.selectionEvent = "PhraseSelected";
    kind.filters = {{"Generators", 1, "Show/Hide Phrase Generators"},
                    {"Samples", 2, "Show/Hide Sample Phrases"},
                    {"Custom", 4, "Show/Hide Custom Phrases"}};
    kind.ownTokens = {
        {"Phrase specific tokens", "", true},
        {"{namewithlength}", "phrase name and length (length not displayed for generators)", false},
        {"{phrasekind}", "1 for generators, 2 for samples, 4 for custom phrases", false},
        {"{length}", "length of phrase in beats as an integer number", false},
        {"{lengthbeats}", "length of phrase for display purposes ('beats' is displayed)", false},
    };
    kind.examples = {
        {"Display only 8 beat long phrases", "Type '{length}==8' in the search field", false},
        {"Display only phrases where the\npath contains a string",
         "Type '{fullpath}$\"string\"' in the search field\n ", false},
        {"Display phrases with a tag", "Type '{tagname}!=\"\"' in the search field", false},
        {"Display phrases with a tag value", "Type '{tagname}==value' in the search field", false},
    };
    return kind;
}

// The settings read here are written back under the same keys by the destructor, so a new setting
// needs a line in both places. A track of -1 stands until one is stored, and is passed on as it is
// to the preview service.
PhraseBrowser::PhraseBrowser(Context* parent, const char* name, Database2* library)
    : BrowserPanel(parent, name, MakeKind(), library, 1), mPlayer(this, PreviewKey(), kPreviewEnded) {
    previewTrack = GetPreferenceInt("pp_instrument_track", -1);
    chordSelection = GetPreferenceInt("pp_chord_selection", 0);
    showScale = GetPreferenceInt("pp_show_scale", 0);
    scaleDegrees = GetPreferenceInt("pp_scale_degrees", 0);
    scaleSelection = GetPreferenceInt("pp_scale_selection", 0);
    transpose = GetPreferenceInt("pp_transpose", 0);
    // Switching it off stops a preview that is running. Switching it on plays nothing yet:
    // KindMessage reads the value at the next pick.
    mPreviewToggle =
        Toggle(">", FourCC("play"),
               "One-click preview.\nThe active chord and scale from the chord selector is used for "
               "preview.",
               [this](UIControl* toggle) {
                   if (toggle->Value() <= 0)
                       mPlayer.Stop();
                   ShowNotice(toggle, toggle->Value() > 0 ? "One-click preview is active"
                                                          : "One-click preview was turned off");
               });
    // The click only shows a notice. The value takes effect where it is read: KindMessage sends it
    // along with each pick, and FollowCompositionSelection does nothing while it is off.
    mReplace =
        Toggle("<=", FourCC("arrw"),
               "Phrase selection in the composition will select the same phrases in the library\n"
               "Selecting a phrase in the library will overwrite the selected phrases in the composition\n"
               "This feature lets you replace all selected phrases with a single click!",
               [this](UIControl* toggle) {
                   ShowNotice(toggle, toggle->Value() > 0 ? "One-click replace is active"
                                                          : "One-click replace was turned off");
               });
    mPreviewToggle->SetName("oneclickpreview");
    mReplace->SetName("oneclickreplace");
    InsertHeaderButton(mPreviewToggle);
    InsertHeaderButton(mReplace);
    AddReloadButton("Reload Custom Phrases");
    if (mView != nullptr)
        mView->SelectGroupOrName("Chord Generator", kGeneratorsGroup);
    // Subscribed last, when the toggle and the list that the handler reads have been set up. The
    // event arrives in KindMessage as kContextEvent.
    Subscribe("PhraseSelectionChanged", nullptr, nullptr);
}

// Deliveries stop first, so that no message is handled while the browser is being taken down.
PhraseBrowser::~PhraseBrowser() {
    StopDeliveries();
    UnregisterEvent("PhraseSelected");
    SetPreferenceInt("pp_instrument_track", previewTrack);
    SetPreferenceInt("pp_chord_selection", chordSelection);
    SetPreferenceInt("pp_show_scale", showScale);
    SetPreferenceInt("pp_scale_degrees", scaleDegrees);
    SetPreferenceInt("pp_scale_selection", scaleSelection);
    SetPreferenceInt("pp_transpose", transpose);
}

// One number holds two units: 1 to 99 are bars, and from 100 up the excess is beats. In 3/4 a
// setting of 2 gives 2 * 3 * 256 = 1536 ticks, and 104 gives 4 * 256 = 1024. An unknown bar length
// counts as four beats. A result of 0, from a setting of 0 or less or of exactly 100, makes the
// caller keep the phrase's own length.
int32 PhraseBrowser::GeneratedLength(int32 setting, int32 beatsPerBar) {
    if (setting <= 0)
        return 0;
    if (setting < 100)
        return setting * (beatsPerBar > 0 ? beatsPerBar : 4) * kTicksPerBeat;
    return (setting - 100) * kTicksPerBeat;
}

// The position is given in beats from zero, so tick 640 reads as 2.50. The cast keeps the division
// from dropping the fraction.
CxString PhraseBrowser::InsertionText(const char* phrase, int32 tick) {
    return CxString("Phrase '%s' added at %.2f", phrase != nullptr ? phrase : "",
                    double(tick) / kTicksPerBeat);
}

// Commands for a single record use this, so with several records selected they act on the first
// one only.
Record2* PhraseBrowser::FirstSelected() const {
    return mView != nullptr ? mView->SelectedRecordAt(0) : nullptr;
}

// Only a write-protected generator is kept; write protection alone does not stop a sample or
// custom phrase from being removed. BuildRecordBody repeats this test for its Remove button, so
// the two must change together.
bool PhraseBrowser::Removable(const Record2* record) const {
    return !(IsGenerator(record) && record->write_protected != 0);
}

// Puts a new phrase made from the definition at the playback position and returns whether a track
// took it. The song is changed under the locks; moving the playhead, raising the event and
// recording history wait until both are released, and are skipped if nothing was added.
bool PhraseBrowser::InsertDefinition(const PhraseDefinition& definition) {
    const BrowserServices& services = BrowserServices::Get();
    if (!services.lockSong || !services.unlockSong)
        return false;
    const int32 tick = services.playhead ? services.playhead() : 0;
    UIWindow* main = services.mainWindow ? services.mainWindow() : nullptr;
    // The view lock before the song lock, as every composition edit takes them.
    const bool viewLocked = main != nullptr && main->LockViews();
    Song* song = services.lockSong();
    bool added = false;
    int32 end = tick;
    CxString name = definition.name;
    CxString trackName;
    if (song != nullptr) {
        // The first MIDI input track is preferred, then the first track of the song. A song
        // without tracks leaves added false.
        Track* track = song->MidiInputTrackAt(0);
        if (track == nullptr)
            track = song->TrackAt(0);
        if (track != nullptr) {
            auto* phrase = new Phrase(&definition);
            phrase->selected = true;
            // Only generators take their length from the setting, with bars measured by the metre
            // at the insertion point. Other phrases keep the length of their definition.
            if ((definition.flags & PhraseDefinition::kGenerated) != 0) {
                const int32 length = GeneratedLength(ModelSettings::Get(ModelSetting::kGenLength),
                                                     song->BeatsPerBarAtTick(tick));
                if (length > 0)
                    phrase->SetLength(length);
            }
            // A phrase that was added belongs to the track; one that was refused is still ours and
            // is deleted below.
            added = track->AddPhrase(phrase, tick);
            if (added) {
                // Worked out before the song is unlocked, because afterwards the phrase may be
                // changed or removed by others.
                end = tick + phrase->SourceLength();
                trackName = track->GetName();
            } else {
                delete phrase;
            }
        }
    }
    if (song != nullptr)
        services.unlockSong(song);
    if (viewLocked)
        main->UnlockViews();
    if (!added)
        return false;
    // The playhead moves to the end of the new phrase, so repeated inserts line up one after
    // another: a phrase of 2048 ticks put at 1024 leaves it at 3072.
    if (services.setPlayhead)
        services.setPlayhead(end);
    if (services.tracksChanged)
        services.tracksChanged();
    RaiseUnderViews("TrackContentsChanged", this, 0);
    if (services.recordHistory)
        services.recordHistory(InsertionText(name.Text(), tick).Text());
    // The phrase inspector's one-time hint on resizing melodies.
    if (definition.generator != nullptr && definition.generator->name == "Melody Generator" &&
        services.phraseInspector) {
        if (Context* inspector = services.phraseInspector())
            inspector->PostWhat(FourCC("msg0"), true, 0);
    }
    return true;
}

// Gives mPreview new seeds and redraws its picture in the open record panel. The change is made in
// mPreview itself because kInsertPreview inserts a copy of it; the library's record is not
// touched.
void PhraseBrowser::Regenerate() {
    if (mPreview == nullptr)
        return;
    mPreview->flags |= PhraseDefinition::kNeedsRegeneration;
    if (mPreview->generator != nullptr)
        mPreview->generator->Reseed();
    if ((mPreview->flags & PhraseDefinition::kHasRhythmGenerator) != 0 && mPreview->rgenerator != nullptr)
        mPreview->rgenerator->Reseed();
    // Made on the insertion track over the chords it would meet at the playback position and heard
    // against the chord and scale in force there; without a composition, as the panel first drew it.
    const BrowserServices& services = BrowserServices::Get();
    // A temporary phrase on the stack: processing and drawing work on it and not on mPreview.
    Phrase phrase(mPreview.get());
    const int32 length = mPreview->length > 0 ? mPreview->length : 1024;
    phrase.SetLength(length);
    phrase.processed.Copy(phrase.definition);
    phrase.definition.flags |= PhraseDefinition::kNeedsRegeneration;
    phrase.ResetPitchRange();
    std::unique_ptr<Chord> chord;
    std::unique_ptr<Scale> scale;
    if (services.lockSong && services.unlockSong) {
        const int32 tick = services.playhead ? services.playhead() : 0;
        if (Song* song = services.lockSong()) {
            SongFragment* fragment = song->FragmentAt(tick, -1);
            Track* track = song->MidiInputTrackAt(0);
            if (track == nullptr)
                track = song->TrackAt(0);
            // The chord and scale are copied because the fragment's own ones may be used only
            // while the song is locked, and drawing happens after the unlock. If either is missing
            // both copies stay null, and the plain picture is drawn below.
            if (fragment != nullptr && fragment->GetChord() != nullptr && fragment->GetScale() != nullptr) {
                chord = std::make_unique<Chord>(*fragment->GetChord());
                scale = std::make_unique<Scale>(*fragment->GetScale());
                // The track collects the chord segments for the phrase where it starts.
                phrase.start = tick;
                phrase.track = track;
                phrase.Process(nullptr, nullptr);
                // Start and track are needed only for Process. They are reset before the unlock,
                // so that drawing counts from 0 and the phrase keeps no pointer to a track that
                // may go away.
                phrase.start = 0;
                phrase.track = nullptr;
            }
            services.unlockSong(song);
        }
    }
    CxBufferWindow* picture = nullptr;
    // Testing the chord is enough, since chord and scale are set together.
    if (chord != nullptr) {
        Phrase::RenderNotes(phrase, 0, length, chord.get(), scale.get(), false, false, false);
        picture = RenderPhrasePreview(phrase, 160, 64);
    } else {
        picture = RenderDefinitionPreview(*mPreview, 160, 64);
    }
    if (picture == nullptr)
        return;
    // The picture must end with exactly one owner. The image view takes it, the callback deletes
    // it if the panel has no view named "preview", and the code after the call deletes it if no
    // panel was open. This relies on WithRecordPanel returning false only when the callback did
    // not run.
    const bool shown = WithRecordPanel([picture](UIView* panel) {
        auto* image = dynamic_cast<UIImageView*>(panel->FindChild("preview"));
        if (image == nullptr)
            delete picture;
        else
            image->SetBitmap(picture, true, CxPoint(0, 0), CxRect(), 0, 0);
        if (UIWindow* window = panel->Window())
            window->InvalidateAll();
    });
    if (!shown)
        delete picture;
}

// Selects in the library the phrases that are selected in the composition, matched by name and
// group. It works in three steps, each with its own lock: read the toggle under the views, copy
// the names under the song, then mark records under the library. No two of these locks are held
// together here.
void PhraseBrowser::FollowCompositionSelection() {
    const BrowserServices& services = BrowserServices::Get();
    bool replacing = false;
    {
        const auto& main = services.mainWindow;
        UIViewLock lock(main ? main() : nullptr, UIViewLock::kWait, true);
        replacing = lock.Held() && mReplace != nullptr && mReplace->Value() > 0;
    }
    if (!replacing || mView == nullptr || !services.lockSong || !services.unlockSong)
        return;
    // Copies of the strings, because the phrases they come from may vanish once the song is
    // unlocked. Phrases without a name are left out, and a missing group becomes an empty string.
    std::vector<std::pair<std::string, std::string>> picked;
    if (Song* song = services.lockSong()) {
        for (int32 t = 0; t < song->CountTracks(); ++t) {
            const Track* track = song->TrackAt(t);
            for (int32 i = 0; track != nullptr && i < track->TrackPhraseCount(); ++i) {
                const Phrase* phrase = track->TrackPhraseAt(i);
                if (phrase != nullptr && phrase->selected && phrase->definition.name.Text() != nullptr)
                    picked.emplace_back(
                        phrase->definition.name.Text(),
                        phrase->definition.group.Text() != nullptr ? phrase->definition.group.Text() : "");
            }
        }
        services.unlockSong(song);
    }
    CxAutoLock guard(mLibrary->lock.get());
    // The first record found goes through SelectRecord and the later ones are only marked. The
    // flag is cleared on a find and not on the first turn: if A is not in the library but B and C
    // are, B is selected and C is added to it.
    bool first = true;
    for (const auto& [name, group] : picked) {
        Record2* record = mView->FindNamed(name.c_str(), group.empty() ? nullptr : group.c_str());
        if (record == nullptr)
            continue;
        if (first)
            mView->SelectRecord(record, true);
        else
            record->is_selected = 1;
        first = false;
    }
    // Marks set directly on records bypass the list view, so it is told about them here. A single
    // picked phrase went through SelectRecord and needs no such call.
    if (!first && picked.size() > 1)
        mView->ShowAddedSelection();
}

// Does nothing if the library is not a PhraseDB.
void PhraseBrowser::Reload() {
    auto* phrases = dynamic_cast<PhraseDB*>(mLibrary);
    if (phrases == nullptr)
        return;
    ReloadCustom(false, "Reloading Custom Phrases...", "Waiting for custom phrases to finish loading...",
                 [phrases](const char* folder) {
                     // Copied before the unload, so the path is still at hand afterwards whatever
                     // the unload does to the library's own. It is the fallback when no folder is
                     // passed in.
                     const CxString own = phrases->CustomFolder();
                     phrases->UnloadCustomFolder();
                     phrases->LoadCustomFolder(folder != nullptr ? folder : own.Text());
                 });
}

// Builds the panel from top to bottom: picture, button row, chord selector button, then the common
// part. A record without a definition gets an empty body, and a divider entry only its
// explanation.
void PhraseBrowser::BuildRecordBody(UIView* body, Record2* record) {
    const PhraseDefinition* definition = DefinitionOfRecord(record);
    if (definition == nullptr)
        return;
    const bool generator = (definition->flags & PhraseDefinition::kGenerated) != 0;
    if (IsDividerEntry(record, definition)) {
        body->AddChild(DividerExplanation(definition));
        return;
    }
    // A copy, so that Regenerate can reseed it without changing the library. A length of zero or
    // less becomes 1024, which gives the picture a span to draw.
    mPreview = std::make_unique<PhraseDefinition>();
    mPreview->Copy(*definition);
    if (mPreview->length <= 0)
        mPreview->length = 1024;
    if (CxBufferWindow* picture = RenderDefinitionPreview(*mPreview, 160, 64)) {
        auto* image = new UIImageView(CxRect(0, 0, 160, 64), picture, true);
        // Regenerate finds the image by this name, so both must change together. If no picture
        // could be made there is no such view, and Regenerate throws its new picture away.
        image->SetName("preview");
        image->SetSizeLimits(160, 160, 64, 64, -2, 0.5f);
        body->AddChild(image);
    }
    auto* row = new UIView(UIView::kKindRow, "phrasebuttons", -2, 0.5f);
    row->SetSpacing(4);
    // The two Insert buttons send different codes. For a generator, kInsertPreview takes mPreview,
    // so what was last regenerated is what gets inserted; for other phrases, kInsert takes the
    // definition of the selected record.
    if (!generator) {
        row->AddChild(CommandButton("editphrase", "Edit", kEdit,
                                    "Manually edit the phrase in the phrase editor", this));
        row->AddChild(CommandButton(
            "insertphrase", "Insert", kInsert,
            "Insert the phrase at the playback position\nin the currently selected track, or first "
            "track\nwhen no tracks are selected.",
            this));
    } else {
        row->AddChild(CommandButton(
            "regenerate", "Regenerate", kRegenerate,
            "Regenerate the phrase generator.\nPlease note that you can adjust more\nparameters "
            "after you inserted this\ninto the composition (right click on the phrase).",
            this));
        row->AddChild(
            CommandButton("insertphrase", "Insert", kInsertPreview,
                          "Insert the phrase generator at the playback position\nin the currently selected "
                          "track, or first track\nwhen no tracks are selected.",
                          this));
    }
    if (!(generator && record->write_protected != 0))
        row->AddChild(CommandButton(
            "removephrase", "Remove", kRemove,
            "Remove phrase from the library.\nDeleting is non-destructive, a dot\nis placed in front "
            "of the filename. ",
            this));
    body->AddChild(row);
    if (!generator) {
        body->AddChild(CommandButton("chordselectorpreview", "Open Chord Selector For Preview",
                                     kOpenSelectorPreview, nullptr, this));
    }
    // A write-protected generator gets no common record part, just as it gets no Remove button.
    if (!(generator && record->write_protected != 0))
        BrowserPanel::BuildRecordBody(body, record);
}

void PhraseBrowser::PlayPreview(const PhraseDefinition* definition) {
    // A pick replaces the preview of the one before.
    mPlayer.Stop();
    const BrowserServices& services = BrowserServices::Get();
    // Stays false when the service is unset or the definition is null, so these cases end in the
    // same alert as a missing instrument. If the instrument is found but no song comes back,
    // nothing is played and no alert is shown.
    bool found = false;
    Song* song = services.previewSong && definition != nullptr
                     ? services.previewSong(definition, previewTrack, &found)
                     : nullptr;
    if (!found) {
        delete song;
        if (services.alert)
            services.alert("Phrase preview instrument not found.");
        return;
    }
    if (song != nullptr)
        mPlayer.Start(song);
}

// Returns true for a message dealt with here, even if there was nothing to do, and false to leave
// it to the caller.
bool PhraseBrowser::KindMessage(CxMessage* message) {
    switch (message->what) {
    // A list pick comes in three forms: no record announces an empty selection, an invoked record
    // opens in the editor, and a plain pick is announced and may be previewed.
    case kNotify: {
        auto* record = static_cast<Record2*>(message->GetPointer("record"));
        if (record == nullptr) {
            RaiseUnderViews("PhraseSelected", nullptr, 0);
        } else if (message->GetBool("invoked")) {
            const auto& edit = BrowserServices::Get().editRecord;
            if (edit)
                edit(record);
        } else {
            // The replace toggle's value travels with the event, so listeners can tell a plain
            // selection from one meant to overwrite phrases. The cast is there because the event
            // takes a pointer to non-const.
            RaiseUnderViews("PhraseSelected", const_cast<PhraseDefinition*>(DefinitionOfRecord(record)),
                            mReplace != nullptr ? mReplace->Value() : 0);
            // One preview of a pick: over the chord selector's chord while it is shown.
            const auto& selector = BrowserServices::Get().chordSelectorPreviews;
            // The toggle lives in the main window's tree, which the clean-up frees under its view lock.
            bool preview = false;
            {
                const auto& main = BrowserServices::Get().mainWindow;
                UIViewLock lock(main ? main() : nullptr, UIViewLock::kWait, true);
                preview = lock.Held() && mPreviewToggle != nullptr && mPreviewToggle->Value() > 0;
            }
            // Skipped while the chord selector is previewing, or the same pick would be heard
            // twice. The view lock has been released by now, so it is not held while the preview
            // song is made and started.
            if (preview && !(selector && selector()))
                PlayPreview(DefinitionOfRecord(record));
        }
        return true;
    }
    // Nothing is left to do when a preview ends, but the message is claimed so that it goes no
    // further.
    case kPreviewEnded:
        return true;
    case kInsert: {
        Record2* record = FirstSelected();
        const PhraseDefinition* definition = DefinitionOfRecord(record);
        if (definition != nullptr)
            InsertDefinition(*definition);
        return true;
    }
    case kInsertPreview:
        // A copy of the preview: the panel that made it may delete it next.
        if (mPreview != nullptr) {
            auto copy = std::make_unique<PhraseDefinition>();
            copy->Copy(*mPreview);
            InsertDefinition(*copy);
        }
        return true;
    case kEdit: {
        // The record is looked up before the selection is asked to close, and the editor gets that
        // same pointer.
        Record2* record = FirstSelected();
        if (record != nullptr) {
            PostWhat(kCloseSelection, true, 0);
            const auto& edit = BrowserServices::Get().editRecord;
            if (edit)
                edit(record);
        }
        return true;
    }
    case kRegenerate:
        Regenerate();
        return true;
    case kOpenSelectorPreview:
        if (BrowserServices::Get().openChordSelectorPreview)
            BrowserServices::Get().openChordSelectorPreview();
        return true;
    // Of the context events only the composition's phrase selection is handled here; returning
    // false leaves the others, and one without a name, to the caller.
    case kContextEvent: {
        const char* event = message->GetString("name");
        if (event == nullptr || std::strcmp(event, "PhraseSelectionChanged") != 0)
            return false;
        FollowCompositionSelection();
        return true;
    }
    case kReload:
        Reload();
        return true;
    default:
        return false;
    }
}
