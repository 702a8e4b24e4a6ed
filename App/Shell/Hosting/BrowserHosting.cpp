/*
 * Connects the library browsers to the main window through the callbacks that
 * InstallBrowserServices puts into BrowserServices; those that need the window look it up again on
 * every call. Preview songs are built under the composition's lock and then the instrument
 * library's. A drag message carries library pointers, or for a phrase a copy kept here. A phrase
 * record to be edited is copied into a guarded slot by one thread and opened by the window's
 * thread on a posted message. The rest places panels, closes them and asks the user for names.
 */
#include "App/Shell/Hosting/BrowserHosting.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/InstrumentBrowser.h"
#include "App/Browsers/NoteSetBrowser.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/ProgressionBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/Browsers/RhythmBrowser.h"
#include "App/Browsers/TrackTemplateBrowser.h"
#include "App/Browsers/VariationBrowser.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/ProgressionDragImage.h"
#include "App/Inspectors/UIInspector.h"
#include "App/Inspectors/UserInputPanel.h"
#include "App/MusicControls/UIKeyboard.h"
#include "App/PhraseEditorElement/PhrasePreview.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Hosting/VariationParameterEditor.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/LoaderIndicator.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDefaults.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UILinkView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Has to equal the phrase code HandleDropCommand looks for, or the drop would not be recognised.
constexpr uint32 kPhraseDrag = FourCC("DRph");

// Only the phrase and rhythm libraries hold phrase definitions: the records of the others (templates,
// chords, instruments) are never read as phrases.
bool HoldsPhrases(const Database2* library) {
    return dynamic_cast<const PhraseDB*>(library) != nullptr ||
           dynamic_cast<const RhythmDB*>(library) != nullptr;
}

const PhraseDefinition* PhraseOf(const Record2* record) {
    // Null for a missing record and for a record of a library without phrases, so callers need
    // just one test.
    return record != nullptr && HoldsPhrases(record->db) ? PhraseDB::DefinitionOf(record) : nullptr;
}
// These are the context names MakeBrowserContext is given. A browser missing from the list would
// be passed over by CloseAllBrowsers and StopBrowserPreviews.
constexpr const char* kBrowserNames[] = {"ScaleDB",     "ChordDB",      "ProgressionDB", "PhraseDB",
                                         "VariationDB", "InstrumentDB", "RhythmDB",      "TrackTemplateDB"};

// The copy the last drag carries: its drop (posted to the window) is long handled before the next drag.
std::unique_ptr<PhraseDefinition>& DraggedCopy() {
    // Owned here, which is why PhraseDragMessage sends "delete_phrase" as false. Starting another
    // drag replaces the copy and destroys the one before it.
    static std::unique_ptr<PhraseDefinition> copy;
    return copy;
}

// Posted by the editRecord service once the slot below is filled, and answered by
// OpenEditedRecord.
constexpr uint32 kEditRecord = FourCC("BrEd");

// The record to edit, copied on the browser's thread and taken by the window thread: a record the browser
// deletes in between is never read there.
struct PendingEdit {
    // Guards both fields. There is one slot, so a second request made before the first is taken
    // replaces it, and the window thread then opens the later record.
    std::mutex lock;
    std::unique_ptr<PhraseDefinition> definition;
    std::string group;
};
PendingEdit& Pending() {
    static PendingEdit pending;
    return pending;
}

BrowserPlacement& Placement() {
    // One placement for the whole program, since panels opened one after another have to know
    // which columns are already taken.
    static BrowserPlacement placement;
    return placement;
}

// A stored frame is read from the settings file: a number that is no frame counts as none.
bool Usable(float value) {
    // The finite test catches NaN and infinities. The limit is exclusive on both sides: 19999
    // passes, while 20000 and -20000 do not.
    return std::isfinite(value) && std::fabs(value) < 20000.0f;
}

// Looking up a missing key also stores the default under it. After a panel's first placement
// "posh" therefore holds -1, which keeps the panel docked until Store writes a real height.
float Preference(Context* panel, const char* key, float defaultValue) {
    CxMessage* prefs = panel->EnsurePreferences();
    float value = 0;
    if (prefs->FindFloat(key, &value) == 0)
        return value;
    prefs->AddFloat(key, defaultValue);
    return defaultValue;
}

// The old value is removed first, so the key ends up with the new one alone.
void ReplaceFloat(Context* panel, const char* key, float value) {
    CxMessage* prefs = panel->EnsurePreferences();
    prefs->RemoveName(key);
    prefs->AddFloat(key, value);
}

} // namespace

// Returns the panel's stored frame when that is usable, and otherwise docks it as a column beside
// those already open on its side. Only docked panels enter the stacks, so a panel with a stored
// frame takes no column.
CxRect BrowserPlacement::Place(BrowserPanel* panel, bool left, float hostWidth, float hostHeight,
                               float topOffset) {
    const float x = Preference(panel, "posx", 0);
    const float y = Preference(panel, "posy", topOffset);
    const float w = Preference(panel, "posw", 100);
    const float h = Preference(panel, "posh", -1);
    if (Usable(x) && Usable(y) && Usable(w) && Usable(h) && w > 0 && h > 0) {
        // Clamped into the host: a frame from a larger screen still opens where it can be reached.
        const float width = std::min(w, std::max(hostWidth, 1.0f));
        const float height = std::min(h, std::max(hostHeight - topOffset, 1.0f));
        // Within this block left is the frame's edge and hides the parameter of that name. With a
        // host of 800 x 600 and an offset of 40, a stored 900 x 700 frame at (100, 300) becomes
        // 800 x 560 at (0, 40).
        const float left = std::clamp(x, 0.0f, std::max(0.0f, hostWidth - width));
        const float top = std::clamp(y, 0.0f, std::max(0.0f, hostHeight - height));
        return CxRect(left, top, left + width, top + height);
    }
    float width = float(BrowserPanel::kPanelWidth);
    if (panel->Root() != nullptr) {
        float preferredHeight = 0;
        // The root may ask for more width than kPanelWidth but is never given less. Its preferred
        // height is not used, because a docked panel fills the host below the offset.
        panel->Root()->GetPreferredSize(&width, &preferredHeight);
        width = std::max(width, float(BrowserPanel::kPanelWidth));
    }
    const float height = std::max(1.0f, hostHeight - topOffset);
    std::vector<BrowserPanel*>& stack = left ? mLeft : mRight;
    std::vector<CxRect>& frames = left ? mLeftFrames : mRightFrames;
    // A panel that is docked already gets its column back, so asking twice neither moves it nor
    // enters it twice.
    const auto found = std::find(stack.begin(), stack.end(), panel);
    if (found != stack.end())
        return frames[size_t(found - stack.begin())];
    // Columns grow from the outer edge inwards. With panels 300 wide in a host of 1200, the left
    // ones start at 0 and 300, the right ones at 900 and 600.
    float at = 0;
    if (left)
        at = frames.empty() ? 0 : frames.back().right;
    else
        at = (frames.empty() ? hostWidth : frames.back().left) - width;
    const CxRect frame(at, topOffset, at + width, topOffset + height);
    stack.push_back(panel);
    frames.push_back(frame);
    return frame;
}

// Once a positive height has been stored, Place opens the panel at this frame and no longer docks
// it. A panel without a root has no frame to store.
void BrowserPlacement::Store(BrowserPanel* panel) {
    if (panel == nullptr || panel->Root() == nullptr)
        return;
    const CxRect frame = panel->Root()->Frame();
    ReplaceFloat(panel, "posx", frame.left);
    ReplaceFloat(panel, "posy", frame.top);
    ReplaceFloat(panel, "posw", frame.Width());
    ReplaceFloat(panel, "posh", frame.Height());
}

// Changes the horizontal position alone: a frame 300 wide in a host of 1000 goes to x 0 on the
// left or 700 on the right.
CxPoint BrowserPlacement::Snap(const CxRect& frame, bool left, float hostWidth) {
    return CxPoint(left ? 0 : hostWidth - frame.Width(), frame.top);
}

// Frees the panel's column. The other panels keep their frames, and the next one is docked against
// the last frame left: with right edges at 300 and 600, forgetting the first still puts the next
// at 600.
void BrowserPlacement::Forget(BrowserPanel* panel) {
    for (auto* stack : {&mLeft, &mRight}) {
        auto& frames = stack == &mLeft ? mLeftFrames : mRightFrames;
        for (size_t i = 0; i < stack->size(); ++i) {
            if ((*stack)[i] == panel) {
                // Stack and frames are parallel lists, so the same index goes from both. The loop
                // ends at once, since Place enters a panel no more than once per side.
                stack->erase(stack->begin() + long(i));
                frames.erase(frames.begin() + long(i));
                break;
            }
        }
    }
}

// Picks the browser by its library's name. The caller receives an object made with new.
Context* MakeBrowserContext(const char* name, Context* parent) {
    if (std::strcmp(name, "PhraseDB") == 0 && gPhraseDB != nullptr)
        return new PhraseBrowser(parent, name, gPhraseDB);
    if (std::strcmp(name, "RhythmDB") == 0 && gRhythmDB != nullptr)
        return new RhythmBrowser(parent, name, gRhythmDB);
    if (std::strcmp(name, "TrackTemplateDB") == 0 && gTrackTemplateDB != nullptr)
        return new TrackTemplateBrowser(parent, name, gTrackTemplateDB);
    if (std::strcmp(name, "ScaleDB") == 0 && gScaleDB != nullptr)
        return new ScaleBrowser(parent, name, gScaleDB);
    if (std::strcmp(name, "ChordDB") == 0 && gChordDB != nullptr)
        return new ChordBrowser(parent, name, gChordDB);
    if (std::strcmp(name, "InstrumentDB") == 0 && gInstrumentDB != nullptr)
        return new InstrumentBrowser(parent, name, gInstrumentDB);
    if (std::strcmp(name, "VariationDB") == 0 && gScriptDB != nullptr)
        return new VariationBrowser(parent, name, gScriptDB);
    if (std::strcmp(name, "ProgressionDB") == 0 && gChordProgressionDB != nullptr)
        return new ProgressionBrowser(parent, name, gChordProgressionDB);
    // An unknown name, or a library that does not exist, still gives a context of that name,
    // though without a browser's behaviour; callers never get null.
    return new Context(name, parent);
}

namespace {

// The instrument of a preview index: 0 and up that track's of the composition, -1 the chord preview
// channel's, -2 the scale's, -3 the rhythm's, -4 the bass's (other negatives the chord's); null when
// the channel names none. Called under the instrument library's lock.
const Instrument* PreviewInstrumentByIndex(const ShellServices& editor, const Song* song, int32 index) {
    // Once the start-up loaded the previews, the browser auditions as the main window does.
    if (editor.Previews().Loaded())
        return PreviewInstrumentFor(song, index, editor.Previews());
    // Until the previews are loaded, the instrument comes directly from the track or the library.
    if (index >= 0) {
        const Track* track = song != nullptr ? song->TrackAt(index) : nullptr;
        return track != nullptr ? &track->GetInstrument() : nullptr;
    }
    int32 channel = EditorPreferences::kChordPreview;
    if (index == -2)
        channel = EditorPreferences::kScalePreview;
    else if (index == -3)
        channel = EditorPreferences::kRhythmPreview;
    else if (index == -4)
        channel = EditorPreferences::kBassPreview;
    // The result is a record of the library, not a copy, which is why the caller has to hold the
    // library's lock for as long as it uses the pointer.
    const PreviewChannel& chosen = editor.Preferences().previews[channel];
    if (gInstrumentDB == nullptr || chosen.instrument.Length() == 0)
        return nullptr;
    return gInstrumentDB->FindInstrument(chosen.group.Text(), chosen.instrument.Text());
}

// Fills a temporary menu and copies its lines into plain choices, so the browser offers the same
// instruments as the phrase page without keeping menu items. The index of each choice can be given
// to BuildPreviewSong later.
std::vector<BrowserServices::PreviewChoice> PreviewChoices(ShellServices* editor) {
    std::vector<BrowserServices::PreviewChoice> choices;
    if (editor == nullptr)
        return choices;
    // The lines of the phrase page's menu (no audio tracks; an instrument not set is shown, not offered),
    // with the instruments the browser then plays.
    Song* song = editor->LockCurrentSong();
    PhraseEditorPanelState lines;
    // Hands out the song locked above and does not lock it again for each line.
    lines.song = [song] { return song; };
    lines.previewInstrument = [editor, song](int32 index, int32* channel) {
        *channel = 1;
        return PreviewInstrumentByIndex(*editor, song, index);
    };
    UIMenu menu;
    PhraseEditorPanel::FillPreviewInstrumentMenu(lines, &menu, 0, -1);
    if (song != nullptr)
        ShellServices::UnlockSong(song);
    for (int32 i = 0; i < menu.CountItems(); ++i) {
        const UIMenuItem* item = menu.ItemAt(i);
        // A line without an index keeps -1, which is also the chord preview's number. It is marked
        // as not enabled, so the two can be told apart.
        int32 index = -1;
        const bool enabled = item->IsEnabled() && item->Message() != nullptr &&
                             item->Message()->FindInt32("instr_index", &index) == kCxOk;
        choices.push_back({item->Label(), index, enabled});
    }
    return choices;
}

// Builds the song the browser plays for a phrase. The found flag reports whether an instrument
// exists for the index, apart from the result: with an instrument but no definition it is true and
// the result still null.
Song* BuildPreviewSong(ShellServices* editor, const PhraseDefinition* definition, int32 index, bool* found) {
    *found = false;
    if (editor == nullptr)
        return nullptr;
    Song* song = editor->LockCurrentSong();
    Song* preview = nullptr;
    {
        // The library's lookups and the copy of the instrument into the preview run under its lock.
        CxAutoLock guard(gInstrumentDB != nullptr ? gInstrumentDB->lock.get() : nullptr);
        // The build goes on without a lock if there is no library or the library has none. If a
        // lock exists but was not obtained, the result is null and the flag stays false.
        if (gInstrumentDB == nullptr || gInstrumentDB->lock == nullptr || guard.IsLocked()) {
            const Instrument* instrument = PreviewInstrumentByIndex(*editor, song, index);
            *found = instrument != nullptr;
            if (instrument != nullptr && definition != nullptr) {
                // Used when no composition is open; chord and scale are then null.
                float tempo = 120.0f;
                const Chord* chord = nullptr;
                const Scale* scale = nullptr;
                SongFragment* fragment = nullptr;
                if (song != nullptr) {
                    const int32 at =
                        PlaybackControl::Get() != nullptr ? PlaybackControl::Get()->Playhead() : 0;
                    fragment = song->FragmentAt(at, 3);
                    // With no fragment at the playhead, the root's tempo, chord and scale are
                    // used.
                    if (fragment == nullptr)
                        fragment = song->GetRoot();
                }
                if (fragment != nullptr) {
                    tempo = fragment->GetTempo();
                    chord = fragment->GetChord();
                    scale = fragment->GetScale();
                }
                // Has to run inside both locks, because chord and scale belong to the composition
                // and the instrument may be a record of the library.
                preview = CreatePhrasePreviewSong(definition, tempo, chord, scale, instrument, 1, false, 0);
            }
        }
    }
    // The library's guard ended with the block above, so the locks are let go in the reverse of
    // the order they were taken.
    if (song != nullptr)
        ShellServices::UnlockSong(song);
    return preview;
}

// A scale (else chord) preview with its preview instrument, under the instrument library's lock.
Song* BuildNotesPreviewSong(ShellServices* editor, const Scale* scale, const Chord* chord, bool* found) {
    *found = false;
    if (editor == nullptr)
        return nullptr;
    Song* song = editor->LockCurrentSong();
    Song* preview = nullptr;
    {
        CxAutoLock guard(gInstrumentDB != nullptr ? gInstrumentDB->lock.get() : nullptr);
        if (gInstrumentDB == nullptr || gInstrumentDB->lock == nullptr || guard.IsLocked()) {
            // When a scale is given it wins over a chord, and it also selects the scale preview
            // channel (-2) instead of the chord's (-1).
            const Instrument* instrument =
                PreviewInstrumentByIndex(*editor, song, scale != nullptr ? -2 : -1);
            *found = instrument != nullptr;
            if (instrument != nullptr)
                preview = scale != nullptr ? CreateScalePreviewSong(scale, nullptr, instrument)
                                           : CreateChordPreviewSong(chord, nullptr, instrument);
        }
    }
    if (song != nullptr)
        ShellServices::UnlockSong(song);
    return preview;
}

// The instrument played over the chord at the playhead (a major chord without one).
Song* BuildInstrumentPreviewSong(ShellServices* editor, const Instrument* instrument) {
    // The instrument is the caller's, so unlike the two builders above no preview channel is
    // looked up and there is nothing to report as missing.
    if (editor == nullptr || instrument == nullptr)
        return nullptr;
    Song* song = editor->LockCurrentSong();
    const Chord* chord = nullptr;
    if (song != nullptr) {
        const int32 at = PlaybackControl::Get() != nullptr ? PlaybackControl::Get()->Playhead() : 0;
        if (SongFragment* fragment = song->FragmentAt(at, 3))
            chord = fragment->GetChord();
    }
    Song* preview = nullptr;
    {
        CxAutoLock guard(gInstrumentDB != nullptr ? gInstrumentDB->lock.get() : nullptr);
        // Built while the composition is still locked, since the chord is a pointer into it.
        if (gInstrumentDB == nullptr || gInstrumentDB->lock == nullptr || guard.IsLocked())
            preview = CreateInstrumentPreviewSong(instrument, chord);
    }
    if (song != nullptr)
        ShellServices::UnlockSong(song);
    return preview;
}

// Each library's rows carry their own drop.
void LibraryDragMessage(Record2* record, CxMessage* message) {
    // The record's own library decides which drop it carries. The null tests matter: a record
    // without a library would otherwise match the first global library that is null. What matches
    // none goes to PhraseDragMessage, which leaves the message untouched if the record holds no
    // phrase.
    Database2* library = record != nullptr ? record->db : nullptr;
    if (library != nullptr && library == gScaleDB)
        ScaleDragMessage(record, message);
    else if (library != nullptr && library == gChordDB)
        ChordDragMessage(record, message);
    else if (library != nullptr && library == gInstrumentDB)
        InstrumentDragMessage(record, message);
    else if (library != nullptr && library == gScriptDB)
        VariationDragMessage(record, message);
    else if (library != nullptr && library == gChordProgressionDB)
        ProgressionDragMessage(record, message);
    else
        PhraseDragMessage(record, message);
}

// The record must not be null when its library is the scale, chord or progression one, as its
// object is read at once. The image passes to the caller.
CxBufferWindow* LibraryDragImage(Database2* library, Record2* record, CxPoint* hot) {
    if (library != nullptr && library == gScaleDB && record->object != nullptr)
        return ScaleDragImage(*static_cast<const Scale*>(record->object), hot);
    if (library != nullptr && library == gChordDB && record->object != nullptr)
        return ChordDragImage(*static_cast<const Chord*>(record->object), hot);
    // The image comes in an owning pointer, and release hands it over as a plain one like the
    // others.
    if (library != nullptr && library == gChordProgressionDB && record->object != nullptr)
        return ProgressionDragImage(*static_cast<const ChordProgression*>(record->object), hot).release();
    // Stops instruments, variations and track templates here: they have no picture, and their
    // records must not be read as phrases below.
    if (!HoldsPhrases(library))
        return nullptr;
    return library == gRhythmDB ? RhythmDragImage(record, hot) : PhraseDragImage(record, hot);
}

} // namespace

// Fills the table the browsers call into. It can be run again, since each callback is set anew and
// none keeps the editor passed in.
void InstallBrowserServices(ShellServices* editor) {
    Database2::SetViewFactory(&MakeRecordListView);
    BrowserServices& services = BrowserServices::Get();
    // Starting from an empty table drops the callbacks of an earlier call, along with whatever
    // they had captured.
    services = BrowserServices();
    (void)editor;
    // Asked anew on each call, so a callback that outlives the main window meets null and not a
    // pointer to something deleted.
    const auto main = [] { return ShellServices::Current(); };
    services.mainWindow = [main]() -> UIWindow* { return main() != nullptr ? main()->GetWindow() : nullptr; };
    services.variationRows = &BuildVariationRowControls;
    services.rhythmGridTicks = [main] {
        ShellServices* editor = main();
        return RhythmSnapTicks(editor != nullptr ? editor->Preferences().rgrid : 2);
    };
    // The value passed in is the default. It comes back when there is no main window or no
    // application context, and GetPreferenceInt receives it for the remaining keys.
    services.setting = [main](const char* key, int32 value) {
        ShellServices* editor = main();
        if (editor == nullptr)
            return value;
        // These are the main window's settings: the first is longer than a preference field name
        // keeps, so the preference message never holds it.
        if (std::strcmp(key, "open_browsers_in_separate_window") == 0)
            return editor->WindowSettings().open_browsers_in_separate_window;
        if (std::strcmp(key, "open_browsers_window_on_top") == 0)
            return editor->WindowSettings().open_browsers_window_on_top;
        // The pop-up help switch is the main window's own preference.
        if (std::strcmp(key, "enable_help") == 0)
            return editor->Preferences().enable_help;
        Context* app = editor->ApplicationContext();
        return app != nullptr ? app->GetPreferenceInt(key, value) : value;
    };
    services.placePanel = [main](BrowserPanel* panel, bool left) {
        UIWindow* window = main() != nullptr ? main()->GetWindow() : nullptr;
        // Without a window, a host of 800 x 600 is assumed so that a panel still gets a frame.
        const CxRect bounds = window != nullptr ? window->Bounds() : CxRect(0, 0, 800, 600);
        // Below the top bar's browser buttons, which must stay free for the press that closes the panel: in
        // a narrow window the bar puts them on a further line, below the usual offset.
        float top = BrowserPlacement::kTopOffset;
        if (window != nullptr) {
            const UIViewLock views(window, UIViewLock::kWait, true);
            // The buttons are looked up only while the view lock is held; without it the usual
            // offset stays.
            for (int32 i = 0; views.Held() && i < SongEditorContext::kBrowserCount; ++i) {
                UIView* button = window->FindView(SongEditorContext::BrowserButtonName(i));
                // Hidden buttons do not count. The lowest bottom edge is rounded up, so 71.3 puts
                // the panel at 72 and not partly under the button.
                if (button != nullptr && button->IsShownThroughParents())
                    top = std::max(top, std::ceil(button->Frame().bottom));
            }
        }
        return Placement().Place(panel, left, bounds.Width(), bounds.Height(), top);
    };
    services.storeFrame = [](BrowserPanel* panel) { BrowserPlacement::Store(panel); };
    services.forgetPanel = [](BrowserPanel* panel) { Placement().Forget(panel); };
    // The panel keeps its height on the screen and goes to the edge of the given side. A panel
    // without a layer or a root is left where it is.
    services.snapPanel = [main](BrowserPanel* panel, bool left) {
        UIWindow* window = main() != nullptr ? main()->GetWindow() : nullptr;
        if (window == nullptr || panel->Layer() == nullptr || panel->Root() == nullptr)
            return;
        window->MoveLayerTo(panel->Layer(),
                            BrowserPlacement::Snap(panel->Root()->Frame(), left, window->Bounds().Width()));
        // Stored as well, so the panel opens at the edge again next time.
        BrowserPlacement::Store(panel);
    };
    services.playhead = [] {
        return PlaybackControl::Get() != nullptr ? PlaybackControl::Get()->Playhead() : 0;
    };
    services.setPlayhead = [](int32 tick) {
        if (PlaybackControl::Get() != nullptr)
            PlaybackControl::Get()->SetPlayhead(tick, false, false);
    };
    services.previewInstruments = [main] { return PreviewChoices(main()); };
    services.previewSong = [main](const PhraseDefinition* definition, int32 index, bool* found) {
        return BuildPreviewSong(main(), definition, index, found);
    };
    // True only while the chord selector has a window that is showing; one that was made but is
    // hidden does not count.
    services.chordSelectorPreviews = [main] {
        ChordPalette* selector = main() != nullptr ? main()->GetChordSelector() : nullptr;
        return selector != nullptr && selector->Window() != nullptr && !selector->Window()->IsHidden();
    };
    services.openChordSelectorPreview = [main] {
        if (ChordPalette* selector = main() != nullptr ? main()->GetChordSelector() : nullptr)
            selector->OpenForPreview(ChordPalette::kPreviewBrowserPhrase);
    };
    // Null when there is no main window or no composition. A song that is returned has to go back
    // through unlockSong, or other threads stay shut out.
    services.lockSong = [main]() -> Song* { return main() != nullptr ? main()->LockCurrentSong() : nullptr; };
    services.unlockSong = [](Song* song) { ShellServices::UnlockSong(song); };
    services.recordHistory = [main](const char* text) {
        if (main() != nullptr)
            main()->AddHistoryStep(text);
    };
    services.tracksChanged = [main] {
        if (main() != nullptr)
            main()->RefreshAfterSongChange();
    };
    services.dragMessage = &LibraryDragMessage;
    services.dragImage = &LibraryDragImage;
    services.openProgression = [main](const ChordProgression* progression, const char* group) {
        ChordPalette* selector = main() != nullptr ? main()->GetChordSelector() : nullptr;
        if (selector != nullptr)
            selector->OpenForProgression(progression, group, true, CxPoint(400, 100));
    };
    // The callback is taken by value and moved on to the panel. Without a main window nobody is
    // asked, and it never runs.
    services.askGroupAndName = [main](const char* title, const char* name,
                                      std::function<void(const std::string&, const std::string&)> ok) {
        if (main() != nullptr)
            AskGroupAndName(main()->ApplicationContext(), main()->GetWindow(), title, name, std::move(ok));
    };
    // Walks every phrase of every track under one hold of the composition's lock, so tracks and
    // phrases cannot change under the loop.
    services.clearSelectedVariations = [main] {
        Song* song = main() != nullptr ? main()->LockCurrentSong() : nullptr;
        if (song == nullptr)
            return;
        for (int32 t = 0; t < song->CountTracks(); ++t) {
            Track* track = song->TrackAt(t);
            for (int32 p = 0; track != nullptr && p < track->TrackPhraseCount(); ++p) {
                Phrase* phrase = track->TrackPhraseAt(p);
                if (phrase != nullptr && phrase->selected) {
                    phrase->ClearVariations();
                    // Comes after the variations are gone, so that what the track works out again
                    // for the phrase is based on its new state.
                    track->InvalidateAll(phrase, true);
                }
            }
        }
        ShellServices::UnlockSong(song);
    };
    services.instrumentPreviewSong = [main](const Instrument* instrument) {
        return BuildInstrumentPreviewSong(main(), instrument);
    };
    services.notesPreviewSong = [main](const Scale* scale, const Chord* chord, bool* found) {
        return BuildNotesPreviewSong(main(), scale, chord, found);
    };
    services.showWaiting = [main](const char* text, const char* detail, bool autoClose) {
        if (main() != nullptr)
            main()->ShowMessagePanel(0xFF88AAEE, 8, 10, text, 12, 0xFF000000, detail, 8, 0xFF000000,
                                     autoClose);
    };
    services.closeWaiting = [main] {
        if (main() != nullptr)
            main()->CloseMessagePanel();
    };
    services.alert = [main](const char* text) {
        if (main() != nullptr)
            main()->ShowAlert(text);
    };
    // Can be called on a browser's thread: it leaves a copy in the slot and has the window's
    // thread open it. Records without a phrase are ignored, as is a request without a window.
    services.editRecord = [main](Record2* record) {
        const PhraseDefinition* definition = PhraseOf(record);
        UIWindow* window = main() != nullptr ? main()->GetWindow() : nullptr;
        if (definition == nullptr || window == nullptr)
            return;
        {
            // The guard ends before the message is posted, so the window's thread does not find
            // the slot still locked when it comes for the copy.
            std::lock_guard guard(Pending().lock);
            Pending().definition = std::make_unique<PhraseDefinition>();
            Pending().definition->Copy(*definition);
            // The group's name is copied along with the phrase, because the record may be gone by
            // the time the editor opens.
            const char* group = record->db != nullptr ? record->db->GroupOfRecord(record) : nullptr;
            Pending().group = group != nullptr ? group : "";
        }
        window->PostWhat(kEditRecord);
    };
    // Gives out the address of the loader's own lock, so browser and loader shut each other out
    // instead of locking two different objects.
    services.loaderLock = [](bool rhythms) {
        return &(rhythms ? CustomLibraryLoader::Rhythms() : CustomLibraryLoader::Phrases()).LoaderLock();
    };
    // Each custom folder's load shows its progress over its browser's button.
    for (CustomLibraryLoader* loader : {&CustomLibraryLoader::Phrases(), &CustomLibraryLoader::Rhythms()}) {
        const char* button = loader == &CustomLibraryLoader::Phrases() ? "PHR" : "RHY";
        // The hook keeps main and the button's name by value, as it outlives this loop. When there
        // is nothing to show it returns a dummy object, so the result is not null.
        loader->SetIndicatorHook([main, button](CustomLibraryLoader& running) -> std::shared_ptr<void> {
            UIWindow* window = main() != nullptr ? main()->GetWindow() : nullptr;
            // Without a main window there is nothing to show it in: the load goes on unseen.
            if (window == nullptr)
                return std::make_shared<int>(0);
            // The current count is asked for through a callback as the load goes on, while the
            // start and last counts are read once. The callback refers to the loader, which must
            // therefore outlive the indicator.
            return LoaderIndicator::Open(
                window, button, [&running] { return running.CurrentCount(); }, running.StartCount(),
                running.LastCount());
        });
    }
    services.phraseInspector = []() -> Context* {
        PhraseInspectorLink* link = PhraseInspectorLink::Get();
        return link != nullptr ? link->Page() : nullptr;
    };
    // Null means that there is no main window to ask, which differs from a folder setting that is
    // empty.
    services.customFolder = [main](bool rhythms) -> const char* {
        if (main() == nullptr)
            return nullptr;
        return rhythms ? main()->Preferences().custrhyt.Text() : main()->Preferences().custphr.Text();
    };
}

namespace {

// The credits' links, in the blue of the program's other links, lighter under the pointer.
constexpr uint32 kCreditLinkColor = 0xFF5AA0F0;
constexpr uint32 kCreditLinkHover = 0xFF8CC0FF;

} // namespace

// True only when the panel was opened by this call; false when an open one was told to close or
// there was nothing to show it in.
bool ToggleCredits(Context* app, UIWindow* window, CxPoint topRight) {
    if (app == nullptr || window == nullptr)
        return false;
    // The panel is recognised by its name, so the name here and the one given to the new link
    // below must stay the same.
    if (PanelLink* open = PanelLink::FindOpen(app, "copyr")) {
        open->PostWhat(PanelLink::kClose, true, 0);
        return false;
    }
    // The technologies the program hosts, each with its maker's site, then the libraries it is built on.
    struct Credit {
        // The two fields decide the kind of row: no line makes a gap, a line without an address
        // plain text, and a line with an address a link.
        const char* line;
        const char* address;
    };
    static const Credit kCredits[] = {
        {"VST PlugIn Interface Technology", nullptr},
        {"by Steinberg Media Technologies GmbH", nullptr},
        {"www.steinberg.net", "https://www.steinberg.net"},
        {nullptr, nullptr},
        {"SoundFont\xC2\xAE is a registered trademark of", nullptr},
        {"E-mu Systems, Inc.", nullptr},
        {"www.emu.com", "https://www.emu.com"},
        {nullptr, nullptr},
    };
    static const char* const kLibraries[] = {
        "Vellatone uses these libraries:",        "FreeType, font rendering (The FreeType Project)",
        "FluidSynth, SoundFont synthesis (LGPL)", "ALSA and JACK, audio and MIDI",
        "Xlib and Xcursor, the X Window System",
    };
    auto* root = new UIBackgroundView(CxRect(0, 0, 300, 200), "creditlist", 0xF00000, 0xF00000, true);
    root->SetKind(UIView::kKindColumn);
    root->SetInsets(20, 10, 20, 10);
    root->SetSpacing(4);
    for (const Credit& credit : kCredits) {
        if (credit.line == nullptr)
            root->AddChild(new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 1, 12, 12, UIView::kWeightFixed, 0));
        else if (credit.address != nullptr)
            root->AddChild(new UILinkView(credit.line, credit.address, nullptr, kCreditLinkColor,
                                          kCreditLinkHover, true));
        else
            root->AddChild(new UITextView(credit.line, nullptr, 0xF30000, true));
    }
    for (const char* line : kLibraries)
        root->AddChild(new UITextView(line, nullptr, 0xF30000, true));
    auto* link = new PanelLink(app, "copyr");
    link->flags = PanelLink::kCloseMark | PanelLink::kFadeIn | PanelLink::kFadeOut;
    link->SetView(root);
    // The point is the panel's top-right corner.
    link->Show(window, topRight, UILayer::kPlaceRightEdge, 1.0f, window->LayerMask());
    return true;
}

// Asks for a comment and hands it to record after OK. This call returns the panel at once; the
// answer comes later.
UIInspector* AskHistoryComment(Context* app, UIWindow* window,
                               std::function<void(const char* comment)> record) {
    auto* content = new UIView(UIView::kKindColumn, "historycomment", 0, 0);
    auto* field =
        new UITextControlWin32(CxRect(0, 0, 200, 0), "labl", "Comment:", -1, 0xE3, nullptr, nullptr);
    field->SetText("Comment");
    field->SetSizeLimits(200, 200, 20, 20, 0, 0.5f);
    content->AddChild(field);
    // The callback is moved into the panel's own function, since it is needed after this call has
    // ended.
    return ShowUserInputPanel(app, window, "Store Composition In History With Comment",
                              UserInput::kOk | UserInput::kCancel, content, CxPoint(-1, -1),
                              [field, record = std::move(record)](int32 which) {
                                  // The page is still up while its callback runs: the field is there.
                                  const CxString comment = field->TextString();
                                  // Cancel and an empty comment record nothing. The field starts
                                  // out with "Comment", so OK without typing records that word.
                                  if (which == UserInput::kOkButton && comment.Length() > 0 && record)
                                      record(comment.Text());
                              });
}

UIInspector* AskGroupAndName(Context* app, UIWindow* window, const char* title, const char* name,
                             std::function<void(const std::string& group, const std::string& name)> ok) {
    int32 labelWidth = 0;
    // Both labels get the width of "Group:" plus 10, so the two input boxes line up: a width of 45
    // gives 55 for each.
    CxFontEngine::Instance()->StringWidth("Group:", &labelWidth, nullptr, nullptr);
    auto* content = new UIView(UIView::kKindColumn, "groupandname", 0, 0);
    auto* group = new UITextControlWin32(CxRect(0, 0, 200, 0), "grp", "Group:", float(labelWidth + 10), 0xE3,
                                         nullptr, nullptr);
    group->SetText("");
    auto* named = new UITextControlWin32(CxRect(0, 0, 200, 0), "labl", "Name:", float(labelWidth + 10), 0x6E3,
                                         nullptr, nullptr);
    named->SetText(name != nullptr ? name : "");
    for (UITextControlWin32* field : {group, named}) {
        field->SetSizeLimits(200, 400, 20, 20, 0, 0.5f);
        content->AddChild(field);
    }
    return ShowUserInputPanel(app, window, title, UserInput::kOk | UserInput::kCancel, content,
                              CxPoint(-1, -1), [group, named, ok = std::move(ok)](int32 which) {
                                  const CxString groupText = group->TextString();
                                  const CxString nameText = named->TextString();
                                  // A name is required, but the group may be empty and is passed
                                  // on as it is. OK with an empty name has no effect.
                                  if (which == UserInput::kOkButton && nameText.Length() > 0 && ok)
                                      ok(groupText.Text(), nameText.Text());
                              });
}

// Each close is posted to the browser, so browsers may still be open when this returns. Names
// without a context are passed over.
void CloseAllBrowsers() {
    for (const char* name : kBrowserNames) {
        if (Context* browser = Context::Find(name))
            browser->PostWhat(BrowserPanel::kClose, true, 0);
    }
}

// Leaves the browsers open and asks each existing one to stop what it is playing.
void StopBrowserPreviews() {
    for (const char* name : kBrowserNames) {
        if (Context* browser = Context::Find(name))
            browser->PostWhat(BrowserPanel::kStopPreview, true, 0);
    }
}

bool HandleHistoryComment(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr || message->what != FourCC("A2HI"))
        return false;
    // The main window is looked up again when the user answers, as it may have gone while the
    // panel was up; the comment is then dropped.
    AskHistoryComment(editor->ApplicationContext(), editor->GetWindow(), [](const char* comment) {
        if (ShellServices* main = ShellServices::Current())
            main->AddHistoryStep(comment);
    });
    return true;
}

// Walks the tree of contexts below app with its own stack instead of recursion, closes the
// inspectors that are showing, and then the browsers by name. A null app makes the walk empty, but
// the browsers are still closed.
bool CloseAllPanels(Context* app, CxMessage* message) {
    if (message == nullptr || message->what != FourCC("CABI"))
        return false;
    std::vector<Context*> open = {app};
    while (!open.empty()) {
        Context* context = open.back();
        open.pop_back();
        if (context == nullptr)
            continue;
        auto* inspector = dynamic_cast<UIInspector*>(context);
        // Inspectors that exist without being shown are left alone. The walk goes on into their
        // children either way.
        if (inspector != nullptr && PanelLinkIsShown(inspector->Link()))
            inspector->PostWhat(UIInspector::kClose, true, 0);
        for (int32 i = 0; i < context->CountChildren(); ++i)
            open.push_back(context->ChildAt(i));
    }
    CloseAllBrowsers();
    return true;
}

// Turns the message into a phrase drop carrying a copy, so changes made for the drop never reach
// the library's record. Without a phrase the message is returned as it came.
void PhraseDragMessage(Record2* record, CxMessage* message) {
    const PhraseDefinition* definition = PhraseOf(record);
    if (message == nullptr || definition == nullptr)
        return;
    message->MakeEmpty();
    message->what = kPhraseDrag;
    DraggedCopy() = std::make_unique<PhraseDefinition>();
    PhraseDefinition* copy = DraggedCopy().get();
    copy->Copy(*definition);
    // Generated phrases are marked to be made anew, and those of the "Generators" group also take
    // their length from the settings and then their kind's defaults.
    if ((copy->flags & PhraseDefinition::kGenerated) != 0) {
        copy->flags |= PhraseDefinition::kNeedsRegeneration;
        const int32 setting = ModelSettings::Get(ModelSetting::kGenLength);
        const char* group = record->db != nullptr ? record->db->GroupOfRecord(record) : "";
        const bool generator = group != nullptr && std::strcmp(group, "Generators") == 0;
        // Settings from 1 to 99 count in steps of 1024 and higher ones, less 100, in steps of 256:
        // 4 gives 4096, 102 gives 512. At 0 or below the copied length stays.
        if (generator && setting >= 1)
            copy->length = setting < 100 ? setting * 1024 : (setting - 100) * 256;
        // One of the library's own generators starts from its kind's defaults.
        if (generator)
            TakeGeneratorDefaults(*copy);
    }
    // Comes last, to catch a length that is still 0 after all the steps above; the phrase is then
    // dropped with 1024.
    if (copy->length == 0)
        copy->length = 1024;
    message->AddPointer("record", record);
    // The copy belongs to DraggedCopy. True would make FreeDroppedPhrase delete it as well, and it
    // would be freed twice.
    message->AddBool("delete_phrase", false);
    message->AddPointer("phrase", copy);
}

// Takes the message even when the slot is empty. That happens when two requests came quickly: the
// first message opens the later record, and the second finds nothing.
bool OpenEditedRecord(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr || message->what != kEditRecord)
        return false;
    std::unique_ptr<PhraseDefinition> definition;
    std::string group;
    {
        std::lock_guard guard(Pending().lock);
        // Moving the definition out empties the slot under the lock, and the editor is then opened
        // without it, so a browser can leave its next record meanwhile.
        definition = std::move(Pending().definition);
        group = Pending().group;
    }
    if (definition != nullptr) {
        PhraseEditorPanel::EditRecord(editor->PhraseEditorPanelData(), *definition, group.c_str());
        editor->SelectMainTab("Phrase Editor");
    }
    return true;
}

namespace {

// Shared by the drags whose drop needs no more than the library's object. The message carries the
// record and object themselves, not copies, so both have to exist until the drop is handled. A
// record without an object leaves the message untouched.
void RecordDragMessage(Record2* record, CxMessage* message, uint32 code, const char* field) {
    if (record == nullptr || record->object == nullptr || message == nullptr)
        return;
    message->MakeEmpty();
    message->what = code;
    message->AddPointer("record", record);
    message->AddPointer(field, record->object);
}

// Draws a keyboard that belongs to no window into a new image, which passes to the caller. The
// size has to be brought up to date first, because the image is made to fit it.
CxBufferWindow* DrawKeyboard(UIKeyboard& keyboard) {
    keyboard.UpdatePreferredSize();
    float width = 0, height = 0;
    keyboard.GetPreferredSize(&width, &height);
    // A side below one pixel gives no image.
    if (width < 1 || height < 1)
        return nullptr;
    // Moved to the origin, so that its drawing falls inside the image, whose bounds start at 0.
    keyboard.MoveTo(CxPoint(0, 0), false);
    keyboard.ResizeTo(width, height, false);
    auto* image = new CxBufferWindow(CxRect(0, 0, width, height), 4);
    // Cleared first, so that pixels the keyboard does not cover hold zero and not leftover memory.
    std::memset(image->Pixels(), 0, size_t(image->ByteSize()));
    image->clip = image->Bounds();
    keyboard.Draw(*image, image->Bounds());
    return image;
}

} // namespace

void ChordDragMessage(Record2* record, CxMessage* message) {
    // HandleDropCommand looks for the object under this field name, so the two have to agree; the
    // same goes for "scale" below.
    RecordDragMessage(record, message, FourCC("DRch"), "chord");
}
void ScaleDragMessage(Record2* record, CxMessage* message) {
    RecordDragMessage(record, message, FourCC("DRsc"), "scale");
}
void InstrumentDragMessage(Record2* record, CxMessage* message) {
    RecordDragMessage(record, message, FourCC("DRin"), "instrument");
}
void ProgressionDragMessage(Record2* record, CxMessage* message) {
    RecordDragMessage(record, message, FourCC("DRpr"), "chordprogression");
}
void VariationDragMessage(Record2* record, CxMessage* message) {
    RecordDragMessage(record, message, FourCC("DRmo"), "modificator");
}

// Wider spans get smaller keys, which keeps the picture's width within bounds: up to 3 octaves
// give 48, 4 give 36, 5 and 6 give 24, and 7 or more give 20.
int32 ChordImageKeyWidth(int32 octaves) {
    return octaves < 4 ? 48 : octaves == 4 ? 36 : octaves <= 6 ? 24 : 20;
}

// Shows the chord on a keyboard cut to its span, shifted down so that the lowest note falls into
// the first octave. Notes 64, 67 and 72 give a range of 4 to 12 with keys 4, 7 and 12 pressed. A
// chord without notes has no picture.
CxBufferWindow* ChordDragImage(const Chord& chord, CxPoint* hotPoint) {
    const int32 count = chord.UsedNoteCount();
    if (count == 0)
        return nullptr;
    // The notes come lowest first; the picture starts at the lowest note's pitch class.
    const int32 first = chord.notes[0], last = chord.notes[count - 1];
    // Notes out of order or spread over more than 127 steps give no picture, which keeps the range
    // below sensible.
    if (last < first || last - first > 127)
        return nullptr;
    // The second modulo keeps the result within 0 to 11 for negative notes too: -1 gives 11, where
    // a single one would give -1.
    const int32 lo = ((first % 12) + 12) % 12;
    UIKeyboard keyboard(0, 35, 48, false, nullptr);
    keyboard.ClearKeys();
    keyboard.SetRange(lo, lo + (last - first));
    // The key width follows the span: the keyboard's keys scale with its height.
    keyboard.SetHeight(ChordImageKeyWidth((last - first + lo + 11) / 12));
    for (int32 i = 0; i < count; ++i)
        keyboard.SetKey(lo - first + chord.notes[i], true);
    keyboard.SetRootKey(uint8(lo), true);
    if (chord.bass >= 0)
        keyboard.SetBassKey(uint8(chord.bass), true);
    if (hotPoint != nullptr)
        *hotPoint = CxPoint(4, 4);
    return DrawKeyboard(keyboard);
}

// One octave is enough, since a scale is shown by its pitch classes. The base is brought into 0 to
// 11 for the root mark: 14 marks key 2.
CxBufferWindow* ScaleDragImage(const Scale& scale, CxPoint* hotPoint) {
    UIKeyboard keyboard(0, 11, 48, false, nullptr);
    keyboard.ClearKeys();
    for (int16 pitch = 0; pitch < 12; ++pitch)
        if (scale.ContainsPitchClass(pitch))
            keyboard.SetKey(pitch, true);
    keyboard.SetRootKey(uint8(((scale.Base() % 12) + 12) % 12), true);
    if (hotPoint != nullptr)
        *hotPoint = CxPoint(4, 4);
    return DrawKeyboard(keyboard);
}

// Reads the definition without asking which library the record is from, so the caller must have
// made sure, as LibraryDragImage does with HoldsPhrases.
CxBufferWindow* PhraseDragImage(Record2* record, CxPoint* hotPoint) {
    const PhraseDefinition* definition = PhraseDB::DefinitionOf(record);
    if (definition == nullptr)
        return nullptr;
    if (hotPoint != nullptr)
        *hotPoint = CxPoint(4, 4);
    return RenderDefinitionPreview(*definition, 64, 32);
}

// The same condition on the record holds here. The rhythm picture is twice as wide and twice as
// high as a phrase's.
CxBufferWindow* RhythmDragImage(Record2* record, CxPoint* hotPoint) {
    const PhraseDefinition* definition = PhraseDB::DefinitionOf(record);
    if (definition == nullptr)
        return nullptr;
    if (hotPoint != nullptr)
        *hotPoint = CxPoint(4, 4);
    return RenderRhythmPreview(*definition, 128, 64);
}
