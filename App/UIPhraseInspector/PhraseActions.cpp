// The Actions page: the buttons and options for the phrase selection and the track the page refers to,
// built anew at each refresh from the selection, the track, the clipboard and the preferences, and the
// commands they send. Commands that only change the composition's phrases run here, under the view lock
// and then the song lock, each as one history step; the ones that need the main window's own machinery
// (files, the library, other panels) go to the host.
#include "App/Inspectors/Timecode.h"
#include "App/MusicControls/UIItemSelector.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr float kActionWidth = 220;
// Compared with Track::GetKind(). Without a page track the builder uses -1 as the kind, which
// matches neither this value nor the drum one.
constexpr int32 kAudioKind = 3;
constexpr int32 kDrumKind = 1;
// Short captions for the closed mapping field, indexed directly by relativeMapping, so the order
// must follow the values 0 to 3. Value 2 has a caption here but no entry in the popup menu.
constexpr const char* kMappingNames[] = {"Scale+semitones", "Chord+semitones", "Chord+Scale/semi",
                                         "Chord+Scale Steps"};
// Each string serves as both the text and the value of a selector item, and lastConvertToGenerator
// stores the chosen one. Rewording an entry means a remembered choice no longer equals any item.
constexpr const char* kConvertToGenerators[] = {"Arpeggiator",
                                                "Bass Generator",
                                                "Chord Generator",
                                                "Dyads Run Generator",
                                                "Generic Generator",
                                                "Piano Chord Pattern Generator",
                                                "Strum Pattern Generator",
                                                "Melody Generator",
                                                "Random Melody Generator"};
constexpr const char* kMappingHelp = "Set note conversion options.\nThere are 4 choices:\n\u2022 Scale Notes "
                                     "[+semitones]: notes will be relative "
                                     "to scale notes.\n   If necessary a semitone offset is applied for "
                                     "out-of-scale notes.\n   Keyboard shortcut: "
                                     "'1'\n\u2022 Chord Notes [+semitones]: notes will be relative to chord "
                                     "notes.\n   If necessary a semitone "
                                     "offset is applied for non-chord notes\n   Keyboard shortcut: "
                                     "'2'\n\u2022 Chord Notes [+Scale Steps]: notes "
                                     "will be expressed in chord notes+scale steps.\n   If necessary a "
                                     "semitone offset is applied for out-of-scale "
                                     "notes.\n   Keyboard shortcut: '4'";

// Needs both a source and the flag. The page leaves such phrases out when it looks for absolute
// notes or restorable marks, so a selection made up of them alone is offered "Convert To Absolute
// Notes".
bool IsLinkedCopy(const Phrase* phrase) {
    return phrase->source != nullptr && phrase->sourcedetached;
}

// Gives null for a null phrase, for a phrase without a track and for an owner that is not a Track,
// so callers need a single test before they use the result.
Track* TrackOf(const Phrase* phrase) {
    return phrase != nullptr ? dynamic_cast<Track*>(phrase->track) : nullptr;
}

// Compares addresses and does not read through the track pointer, so a remembered track can be
// looked up before anything on it is called. A null song or track gives -1, the same answer as a
// track that is not in the song.
int32 TrackIndex(const Song* song, const Track* track) {
    for (int32 t = 0; song != nullptr && track != nullptr && t < song->CountTracks(); ++t)
        if (song->TrackAt(t) == track)
            return t;
    return -1;
}

const char* DisplayName(Track* track) {
    const CxString shown = track != nullptr ? track->GetDisplayName() : CxString();
    const char* name = track != nullptr ? shown.Text() : nullptr;
    return name != nullptr ? name : "";
}

// Never null, so it can go straight into a "%s". The text belongs to the phrase's definition and
// must be used while that name is unchanged.
const char* PhraseName(const Phrase* phrase) {
    const char* name = phrase->definition.name.Text();
    return name != nullptr ? name : "";
}

// A row of a 10-pixel spacer and the control, as option controls stand in the list.
UIView* OptionRow(UIView* control) {
    auto* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
    auto* spacer = new UIView(UIView::kKindRow, nullptr, 0, 0.5f);
    spacer->SetSizeLimits(10, 10, 1, 1, 0, 0.5f);
    row->AddChild(spacer);
    row->AddChild(control);
    return row;
}

} // namespace

// A missing preference is written with the fallback on its first read, so later reads find a
// stored value. The text is returned as a copy, which keeps it valid when the preference is set
// again.
std::string UIPhraseInspector::PreferenceText(const char* name, const char* fallback) {
    CxMessage* preferences = EnsurePreferences();
    const char* text = nullptr;
    if (preferences->FindString(name, &text, 0) != kCxOk || text == nullptr) {
        SetPreferenceString(name, fallback);
        return fallback;
    }
    return text;
}

// Rebuilds the whole page from the current state. RefreshTrackContextMenu calls it with the views
// locked and drawing switched off. Which buttons appear depends on the number of selected phrases,
// the kind of the page track and the contents of the browser and clipboard, and the function
// returns early when there is nothing to offer for phrases.
void UIPhraseInspector::BuildTrackContextMenu() {
    UIView* list = mActionsPage;
    ClearPage(list);
    ClearActionButtons();
    // The three fields exist only for some selections. They are reset here because the early
    // return below may skip making them, and ShowMapping and the field commands take null to mean
    // that the field is not on the page.
    mMappingField = nullptr;
    mGroupField = nullptr;
    mRenameField = nullptr;
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    // Must come before the first use of contextTrack below: a track that has left the song is
    // forgotten here, before its kind or name is asked for.
    if (contextTrack != nullptr && (song == nullptr || TrackIndex(song, contextTrack) < 0))
        contextTrack = nullptr;
    // The page is built for the selection recorded as shown. The commands gather their phrases
    // again when they run, so the two can differ if the selection has changed in between.
    const std::vector<Phrase*> selection = mShownSelection;
    const int32 n = int32(selection.size());
    bool absolute = false;
    bool restorable = false;
    // One phrase is enough to set either flag. With three phrases of which one has absolute notes,
    // the page offers the conversion to relative form for the whole selection.
    for (const Phrase* phrase : selection)
        if (!IsLinkedCopy(phrase)) {
            absolute = absolute || phrase->definition.HasAbsoluteNotes();
            restorable = restorable || phrase->definition.HasTransientMarks();
        }
    std::string browserName;
    if (mHost != nullptr) {
        // The labels name the first library phrase alone, even when several are selected. Without
        // a host this block is skipped and mHasBrowserSelection keeps its earlier value.
        const auto library = mHost->SelectedLibraryPhrases();
        if (!library.empty())
            browserName = library.front()->name.Text() != nullptr ? library.front()->name.Text() : "";
        mHasBrowserSelection = !library.empty();
    }
    const bool browser = mHasBrowserSelection;
    // Looked up only when there is no page track, so at most one of contextTrack and midiTrack is
    // set from here on.
    Track* midiTrack = contextTrack == nullptr && song != nullptr ? song->MidiInputTrackAt(0) : nullptr;
    const int32 kind = contextTrack != nullptr ? contextTrack->GetKind() : -1;
    const bool audio = kind == kAudioKind;
    // The click position is atomic and is read once for the labels, so they all name the same
    // place. A negative position is shown as zero.
    const int32 position = std::max(0, clickPosition.load());
    const int32 format = mHost != nullptr ? mHost->PositionFormat() : 0;
    // Keeps the position and the time format these labels were made with.
    mActionsPosition = position;
    mActionsFormat = format;
    char at[kTimecodeTextSize];
    FormatTimecode(at, sizeof(at), uint32(position), uint32(format), song, 0);
    // Shared by all the labels that are put together here. snprintf cuts a long phrase or track
    // name so that the label holds at most 511 bytes and the terminator.
    char label[512];
    // Makes a button, gives it its help and puts it at the end of the page, so the order of the
    // calls is the order on screen. The button is returned for callers that set a callback or
    // style on it.
    const auto add = [&](const char* text, uint32 code, const char* help) {
        UIControl* button = AddActionButton(text, code, kActionWidth);
        button->SetHelpText(help);
        button->SetFlags(button->Flags() | UIView::kFlagHiddenTakesNoRoom);
        list->AddChild(button);
        return button;
    };

    // An audio track gets the import button in place of the insert, fill, clipboard and repeat
    // commands. The remove and select buttons further down are shared by both cases.
    if (audio) {
        std::snprintf(label, sizeof(label), "Import Audio File At %s", at);
        add(label, FourCC("Aud!"), "Load an audio file to the specified position.");
    } else {
        // With nothing selected in the browser, the insert and fill labels name the chord
        // generator instead.
        const char* inserted = browser ? browserName.c_str() : "Chord Generator";
        std::snprintf(label, sizeof(label), "Insert '%s' At %s", inserted, at);
        add(label, FourCC("Add!"),
            "Insert a phrase selected in the phrase browser to the position of the last right "
            "click.\nAlternatively "
            "you can drag and drop phrases from the browser to the workspace.");
        if (browser) {
            std::snprintf(label, sizeof(label), "Insert 'Phrase Container' With Browser Selection At %s", at);
            add(label, FourCC("IPC!"),
                "Insert a 'Phrase Container' and set up with selected phrases in the browser.");
        }
        std::snprintf(label, sizeof(label), "Fill With '%s'", inserted);
        add(label, FourCC("Fil!"),
            "Fill the track with the phrase chosen in the browser.\nOnly the active view is filled, other "
            "parts of "
            "the track are not affected.");
        if (n > 0) {
            add("Cut Phrases", FourCC("cut "),
                "Move all selected phrases to the clipboard\nKeyboard: X or Ctrl/Cmd-X");
            add("Copy Phrases", FourCC("copy"),
                "Move all selected phrases to the clipboard\nKeyboard: C or Ctrl/Cmd-C");
        }
        // Either clipboard is enough. The inspector's own one is tested first, so the host is
        // asked about the shared one only when the own one is empty.
        if (!phraseClipboard.empty() || (mHost != nullptr && mHost->SharedClipboardHasPhrases())) {
            add("Paste Phrases", FourCC("past"),
                "Paste phrase from the clipboard to the current timeline position.\nAll phrases are pasted "
                "in their "
                "original track.\nKeyboard: V or Ctrl/Cmd-V");
            add("Paste Phrases To Selected Track", FourCC("pasp"),
                "Paste phrase from the clipboard to the current timeline position.\nAll phrases are pasted "
                "in the "
                "currently selected track.\nKeyboard: T or Ctrl/Cmd-T");
        }
        add("Duplicate Phrases To Unmuted Tracks", FourCC("2xpt"),
            "The selected phrases are copied to all other tracks");
        // Repeating needs exactly one phrase, and its two options are built along with the button.
        if (n == 1) {
            add("Repeat Phrase Until The End Of...", FourCC("repP"),
                "The selected phrase will be repeated until the end of line/part/composition.");
            auto* until =
                new UIUniversalController(UIUniversalController::kKindOneValue,
                                          UIUniversalController::kRowOneLine | UIUniversalController::kPopup);
            until->SetName("repeatuntil");
            until->AddChoice("Line", 0)->AddChoice("Part", 1)->AddChoice("Composition", 2);
            // The controls are new at each build, so the choice lives in the preferences: it is
            // written as soon as it changes and read back here. Without a stored value, 0 selects
            // "Line".
            until->SetValue(GetPreferenceInt("lastrepeatuntilopt", 0));
            until->changeFunction = [this](UIUniversalController* control, int32) {
                SetPreferenceInt("lastrepeatuntilopt", control->GetValue());
            };
            list->AddChild(OptionRow(until));
            auto* ghosts =
                new UICheckBox("Use Ghosts", static_cast<const CxMessage*>(nullptr), nullptr, false);
            ghosts->SetName("repeatghosts");
            // The box starts ticked when the preference has never been set.
            ghosts->SetValue(GetPreferenceInt("repeatghosts", 1));
            ghosts->SetCallback([this](UIControl* box) { SetPreferenceInt("repeatghosts", box->Value()); });
            list->AddChild(OptionRow(ghosts));
        }
    }
    // The label names a single phrase and counts several. Extraction to a new track is offered
    // from two phrases up, and an empty selection gets neither button.
    if (n == 1) {
        std::snprintf(label, sizeof(label), "Remove '%s'", PhraseName(selection.front()));
        add(label, FourCC("Remo"), "Remove selected phrase");
    } else if (n > 1) {
        std::snprintf(label, sizeof(label), "Remove %d Selected Phrases", n);
        add(label, FourCC("Remo"), "Remove all selected phrases");
        std::snprintf(label, sizeof(label), "Extract %d Selected Phrases To New Track", n);
        add(label, FourCC("ExtN"),
            "Copy all selected phrases to a new track.\nThe instrument in the new track will be "
            "set\naccording to the "
            "first track with a selected phrase.");
    }
    // The target is chosen in the order page track, MIDI input track, whole song, and the command
    // code records which one it was. With a page track the codes are ReAT and SeAT, with just an
    // input track ReA2 and SeA2, and with neither ReA3 and SeA3. RunPhraseAction looks the track
    // up again from the code, so label and code must be chosen by the same test.
    if (contextTrack != nullptr || midiTrack != nullptr) {
        std::snprintf(label, sizeof(label), "Remove All Phrases In '%s'",
                      DisplayName(contextTrack != nullptr ? contextTrack : midiTrack));
        add(label, contextTrack != nullptr ? FourCC("ReAT") : FourCC("ReA2"),
            contextTrack != nullptr ? "Remove all phrases in track" : "Remove all phrases");
        std::snprintf(label, sizeof(label), "Select All Phrases In '%s'",
                      DisplayName(contextTrack != nullptr ? contextTrack : midiTrack));
        add(label, contextTrack != nullptr ? FourCC("SeAT") : FourCC("SeA2"), "Select all phrases in track");
    } else {
        add("Remove All Phrases In All Tracks", FourCC("ReA3"), "Remove all phrases in all tracks");
        add("Select All Phrases In All Tracks", FourCC("SeA3"), "Select all phrases in all tracks");
    }
    if (n > 0)
        add("Deselect All Phrases", FourCC("Dese"), "Deselect all phrases");
    // Without a page track the kind is -1 and the percussion conversion is offered, as it is for a
    // drum track. The list of generators therefore appears only for a page track that is neither
    // drum nor audio.
    if (n > 0 && (contextTrack == nullptr || kind == kDrumKind)) {
        UIControl* percussion =
            add("Convert To 'Percussion Generator'", 0,
                "Convert the phrase to a percussion generator.\nAll notes remain in place but "
                "instruments will use 'manual editing' as the rhythm.\nYou can assign another "
                "rhythm generator for any instruments.");
        // The button has code 0 and does its work through this callback instead of a command code.
        percussion->SetCallback([this](UIControl*) { ConvertToPercussionGenerator(); });
    } else if (n > 0 && !audio) {
        add("Convert To Phrase Generator:", FourCC("C2pg"),
            "Use the current rhythm and convert the phrase to a generator");
        // A click opens the generators, a double click types one by name.
        auto* generators =
            new UIItemSelector(ValueSelector::kLeftClickMenu | ValueSelector::kDoubleClickTypes);
        generators->SetName("convertto");
        for (const char* name : kConvertToGenerators)
            generators->AddItem(name, name);
        // Restores the last choice, since the selector is a new object at each build.
        generators->SetItemValue(lastConvertToGenerator);
        // The width is measured from a sample text so that it follows the font. Without a font
        // engine it stays 0, and the limits become 60 and 180.
        int32 width = 0, height = 0;
        if (CxFontEngine* fonts = CxFontEngine::Instance())
            fonts->StringWidth("Strings Staccato Generator123", &width, &height, nullptr);
        generators->SetSizeLimits(float(std::max(width, 60)), float(std::max(width, 60)) * 3, -1, -1, 0,
                                  0.5f);
        generators->SetHelpText("Select the phrase generator you want to convert the phrase to.");
        // Copies the value into the fixed buffer of the inspector. snprintf cuts a text that is
        // too long and still ends it with a terminator.
        generators->AddItemCallback([this](UIItemSelector* selector) {
            std::snprintf(lastConvertToGenerator, sizeof(lastConvertToGenerator), "%s",
                          selector->ItemValue());
        });
        list->AddChild(OptionRow(generators));
    }
    // All that follows works on the notes of selected phrases. After this return the mapping,
    // group and rename fields stay null, as reset at the top.
    if (n < 1 || audio)
        return;
    // Also true without a page track, so melody harmonizing is left out only when the page track
    // is a drum track.
    if (kind != kDrumKind) {
        UIControl* harmonize =
            add("Harmonize Melody...", FourCC("Harm"),
                "Harmonize a melody line with options.\nChords on the master track will be replaced.");
        harmonize->SetStyle(harmonize->Style() | 0x8000);
    }
    // Transposing moves the phrases between the first and the last, so it takes at least three:
    // with three selected there is one to move. Two phrases get the morph button instead, and a
    // single phrase gets neither.
    if (n > 2)
        add("AutoTranspose", FourCC("Auto"),
            "Automatically transpose at least 3 phrases so that\nthe highest note of the first phrase is "
            "approaching the "
            "highest note of the last phrase.\nOnly the 'middle' phrases are transposed, the first and "
            "last\nphrase does "
            "not change.");
    else if (n == 2)
        add("Morph Between 2 Phrases", FourCC("Morp"),
            "Insert a third phrase between two selected phrases which\nwill morph the first phrase into the "
            "second "
            "phrase.");
    add("Align To Beats", FourCC("Alig"),
        "Offset phrase notes slightly so that their distance from whole notes is minimal.\nWhen there is no "
        "solution "
        "the note positions are not affected.");
    add("Detect Tempo And Adjust", FourCC("Dete"),
        "Analyzing note positions in (recorded) phrases to determine the interval\nwhich will be adjusted to "
        "match one "
        "beat in the composition.");
    // Absolute notes decide which conversion is offered: to relative form with its options, or
    // back to absolute notes. The render button appears in both cases with a different help text.
    if (absolute) {
        add("Render Phrase With Variations And Voicing", FourCC("Rndr"),
            "The variations and voicing are applied to the phrase.\nPlease note that transposition is "
            "applied only when "
            "a phrase with absolute notes\nis rendered.");
        add("Convert To Relative Form", FourCC("Conv"),
            "Convert absolute phrase notes to relative form using the mapping algorithm below.\nThis is done "
            "by "
            "matching phrase notes to the current chord and scale notes.\nThe phrase does not change but it "
            "will "
            "automatically recalculate\nitself when the chord or scale changes.");
        // The mapping field is made only on this path, so ShowMapping has nothing to update when
        // the selection has no absolute notes.
        BuildConversionOptions(list);
    } else {
        // Reached only when no phrase that counts has absolute notes. One phrase with kept marks
        // is enough to offer restoring instead of converting.
        if (restorable)
            add("Restore To Absolute Notes", FourCC("Rest"),
                "In phrases that used to contain absolute notes but now have relative notes,\nthe original "
                "absolute "
                "notes can be restored.");
        else
            add("Convert To Absolute Notes", FourCC("Abso"), "Convert all phrase notes to absolute notes.");
        add("Render Phrase With Variations And Voicing", FourCC("Rndr"),
            "The variations and voicing are applied to the phrase.");
    }
    add("Regenerate All Selected Generators", FourCC("ReGp"),
        "Regenerate all phrase generators in multiple selection");
    // Counts the selected phrases that the click position cuts in two, which may be fewer than are
    // selected: with five selected and two crossing the position, the label says 2.
    int32 spanning = 0;
    const Phrase* firstSpanning = nullptr;
    // Both comparisons are strict, because a cut at an edge would leave an empty part. A phrase
    // from 100 to 150 counts for a click at 120, but not at 100 or 150. The Cut! command applies
    // the same test.
    for (Phrase* phrase : selection)
        if (phrase->Start() < clickPosition && clickPosition < phrase->Start() + phrase->Length()) {
            if (spanning++ == 0)
                firstSpanning = phrase;
        }
    if (spanning == 1) {
        std::snprintf(label, sizeof(label), "Split '%s' At %s", PhraseName(firstSpanning), at);
        add(label, FourCC("Cut!"), "Split selected phrases at the click position");
    } else if (spanning > 1) {
        std::snprintf(label, sizeof(label), "Split %d Selected Phrases At %s", spanning, at);
        add(label, FourCC("Cut!"), "Split selected phrases at the click position");
    }
    if (n > 1)
        add("Glue Selected Phrases", FourCC("Join"), "Glue selected phrases into one phrase");
    add("Save Selected Phrases", FourCC("Save"),
        "Save selected phrases to the phrase library in the specified group.\nLeave the 'Rename To' field "
        "empty to use "
        "the original phrase names.\nIf the name contains a number, it is incremented for each phrase.");
    // The longer of the two captions is measured and the width is given to both fields, so that
    // their text areas line up.
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth("Rename To: ", &width, &height, nullptr);
    // The field reports with this code, and RunPhraseAction answers by storing the text as the
    // "groupname" preference. The next build reads it back through PreferenceText, so the typed
    // text survives the rebuild.
    CxMessage group(FourCC("GrpX"));
    mGroupField =
        new UITextControlWin32(CxRect(0, 0, 120, 20), nullptr, "To Group:", float(width), 227, &group);
    mGroupField->SetSizeLimits(32, 6000, 10, 6000, 0, 0.5f);
    mGroupField->SetTarget(this);
    mGroupField->SetText(PreferenceText("groupname", "Saved").c_str());
    // The groups typed recently, offered again in the field's history.
    mGroupField->SetHistory("pe_recentgroups", this, nullptr);
    mGroupField->SetEnterCallback(UITextControlWin32::FieldCallback());
    list->AddChild(OptionRow(mGroupField));
    // Works like the group field: NamX stores the text under "rename", from where the next build
    // fills the new field.
    CxMessage rename(FourCC("NamX"));
    mRenameField =
        new UITextControlWin32(CxRect(0, 0, 120, 20), nullptr, "Rename To:", float(width), 227, &rename);
    mRenameField->SetSizeLimits(32, 6000, 10, 6000, 0, 0.5f);
    mRenameField->SetTarget(this);
    mRenameField->SetHelpText(
        "Leave this field empty to use the original phrase names.\nIf the name contains a "
        "number, it is incremented for each phrase.");
    mRenameField->SetText(PreferenceText("rename", "").c_str());
    list->AddChild(OptionRow(mRenameField));
}

// Adds the options for the conversion to relative form. Their values are kept in members of the
// inspector and not in the controls, which are made anew at each build: the mapping and the chord
// box report through command codes, the last two boxes write their member directly.
void UIPhraseInspector::BuildConversionOptions(UIView* list) {
    mMappingField = new UIPopupField(CxRect(), "RecMode", "Mapping:", "", -1.0f, nullptr, 0, nullptr);
    mMappingField->SetSizeLimits(140, 200, 10, 50, -2.0f, 0.5f);
    mMappingField->SetTarget(nullptr, this);
    // The value is what ends up in relativeMapping and is not the position in the menu. There is
    // no entry for 2, so the third entry carries 3. ShowMapping relies on this order when it turns
    // a value into a position.
    const struct {
        const char* label;
        uint32 code;
        int32 value;
    } items[] = {{"Scale Notes [+semitones]", FourCC("Algo"), 0},
                 {"Chord Notes [+semitones]", FourCC("Algo"), 1},
                 {"Chord Notes [+Scale Steps]", FourCC("Algo"), 3},
                 {"Bass Note [+semitones]", FourCC("AlgP"), 5},
                 {"Bass Note [+scale steps]", FourCC("AlgP"), 4}};
    for (const auto& entry : items) {
        CxMessage message(entry.code);
        message.AddInt32("value", entry.value);
        mMappingField->Menu()->AddItem(new UIMenuItem(entry.label, &message, 0, 4));
    }
    mMappingField->SetHelpText(kMappingHelp);
    // Has to follow the loop above, because it marks an item by its position and finds none in an
    // empty menu.
    ShowMapping();
    list->AddChild(OptionRow(mMappingField));
    CxMessage replace(FourCC("rEmc"));
    auto* replaceBox = new UICheckBox("Replace Master Track Chords", &replace, nullptr, false);
    replaceBox->SetName("replacechords");
    // Read from the member that the rEmc command fills, so the tick is kept when the page is
    // rebuilt.
    replaceBox->SetValue(replaceMasterChords);
    replaceBox->SetTarget(nullptr, this);
    replaceBox->SetHelpText("Master track chords will be replaced\nby chords detected in the phrase.");
    list->AddChild(OptionRow(replaceBox));
    auto* gap = new UIView(UIView::kKindRow, nullptr, 0, 0.5f);
    gap->SetSizeLimits(1, 1, 1, 1, -2.0f, 0.5f);
    list->AddChild(gap);
    auto* articulations = new UICheckBox("Convert Articulations In Phrase",
                                         static_cast<const CxMessage*>(nullptr), nullptr, false);
    articulations->SetValue(convertArticulationsOption);
    articulations->SetCallback([this](UIControl* box) { convertArticulationsOption = box->Value(); });
    articulations->SetHelpText("When enabled, notes that belong to articulation (e.g. a keyswitch) will be "
                               "removed.\nThe articulation will be assigned to the next note.");
    list->AddChild(OptionRow(articulations));
    auto* nearest = new UICheckBox("Set Notes To Nearest Scale/Chord Note",
                                   static_cast<const CxMessage*>(nullptr), nullptr, false);
    nearest->SetValue(nearestNotesOption);
    nearest->SetCallback([this](UIControl* box) { nearestNotesOption = box->Value(); });
    nearest->SetHelpText(
        "When enabled, all notes will be adjusted to be a scale or chord note.\nAny semitone offsets "
        "are removed. Use with caution.");
    list->AddChild(OptionRow(nearest));
}

// Brings the mark in the menu and the caption of the field in line with relativeMapping. Commands
// may call it at any time, and it does nothing while the page has no mapping field.
void UIPhraseInspector::ShowMapping() {
    if (mMappingField == nullptr)
        return;
    UIMenu* menu = mMappingField->Menu();
    menu->ClearMarks();
    // Closes the gap left by the value 2, which has no menu entry: 0 and 1 are their own
    // positions, while 3 becomes position 2. A position outside the menu marks nothing.
    const int32 index = relativeMapping >= 3 ? relativeMapping - 1 : relativeMapping;
    if (UIMenuItem* item = index >= 0 && index < menu->CountItems() ? menu->ItemAt(index) : nullptr)
        item->SetMarked(true);
    // The caption table is indexed by the value itself, not by the menu position. A value outside
    // 0 to 3 shows an empty caption instead of reading past the table.
    mMappingField->SetLabel(relativeMapping >= 0 && relativeMapping < 4 ? kMappingNames[relativeMapping]
                                                                        : "");
}

// If the views cannot be locked, the page stays as it is and this refresh is dropped. Once the
// lock is held, there is no return before the unlock at the end.
void UIPhraseInspector::RefreshTrackContextMenu() {
    if (mHost == nullptr || !mHost->LockViews())
        return;
    // The window shows the page once it is whole.
    UIWindow* window = mActionsPage->Window();
    // The page may have no window. It is still rebuilt then, but there is nothing to lay out or
    // paint.
    if (window != nullptr)
        window->EnableDrawing(false);
    BuildTrackContextMenu();
    if (window != nullptr) {
        // The layout needs the new controls and must be done before drawing is switched on again,
        // or the page could be painted half arranged.
        const CxRect laidOut = LayOutShownPanel();
        // Only the panel is painted again, not the whole window.
        window->EnableDrawingQuietly();
        if (laidOut.IsValid())
            window->Invalidate(laidOut, 0);
    }
    mHost->UnlockViews();
}

// The common path for changes to phrases. The edit runs with the view lock and then the song lock
// held, and reports whether it changed anything. Only then is a history step added and the rest of
// the program told. An edit that returns false leaves no trace in the history, and so does a lock
// that cannot be had.
bool UIPhraseInspector::EditComposition(const char* history, const std::function<bool(Song&)>& edit) {
    // Stays in scope until the function returns, so it covers the events raised below as well as
    // the edit itself.
    const OwnEdit own(*this);
    if (mHost == nullptr || !mHost->LockViews())
        return false;
    Song* song = mHost->LockSong();
    // Without a locked song the edit is not called and the result is false. The view lock is still
    // released below.
    const bool changed = song != nullptr && edit(*song);
    // The locks are released in the reverse of the order they were taken in, and both are free
    // before the history step and the events.
    if (song != nullptr)
        mHost->UnlockSong(song);
    mHost->UnlockViews();
    if (changed) {
        // The phrase changed under the Generator tab's copy: the tab takes a new copy at its next build.
        resetWorkingCopy = true;
        mHost->AddHistoryStep(history);
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
        RaiseEvent("PhraseSelectionChanged", nullptr, nullptr, 0, nullptr, false);
        ScheduleRefresh();
    }
    return changed;
}

// Keeps the phrases of the host's selection that are in the song at this moment. Callers that edit
// later, under the locks, have to ask InSong again for each of them.
std::vector<Phrase*> UIPhraseInspector::SelectedInSong() {
    std::vector<Phrase*> selection;
    if (mHost != nullptr)
        for (Phrase* phrase : mHost->SelectedPhrases())
            if (InSong(phrase))
                selection.push_back(phrase);
    return selection;
}

// Runs one edit on each phrase of the selection as a single history step. With collected set, the
// phrases come from the lane the page belongs to, and nothing happens when no lane is known.
// Otherwise the selection of the whole song is used.
bool UIPhraseInspector::EachSelected(const char* history, const std::function<bool(Phrase&)>& edit,
                                     bool collected) {
    // The lane menu's twin of a shortcut works in its lane alone.
    if (collected && !EditorKnown())
        return false;
    // Gathered before EditComposition takes its locks, which is why each phrase is checked again
    // inside.
    const std::vector<Phrase*> selection = collected ? CollectedPhrases() : SelectedInSong();
    return EditComposition(history, [&](Song&) {
        bool changed = false;
        // One edited phrase is enough for a history step. A phrase whose edit returns false is
        // neither counted nor invalidated.
        for (Phrase* phrase : selection) {
            // Gone while the locks were free: nothing to edit.
            if (!InSong(phrase) || !edit(*phrase))
                continue;
            changed = true;
            // A phrase without a track is still edited and counted, but there is no track to
            // invalidate.
            if (Track* track = TrackOf(phrase))
                track->InvalidateAll(phrase, true);
        }
        return changed;
    });
}

// Carries out the commands that belong to the inspector. It returns 1 for each code it knows, even
// when there was nothing to change, and 0 for a code it leaves to others. Where a command has two
// spellings, as with Alig and alig, the capitalized one comes from the lane's menu and works on
// that lane, and the other is the shortcut that takes the song's selection.
int32 UIPhraseInspector::RunPhraseAction(uint32 code, CxMessage* message) {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    // The track list is read under the composition's lock: a start of playback adds the metronome's track
    // on another thread.
    std::vector<Track*> songTracks;
    // Read under the same lock as the track list, so both describe the same state of the song.
    Track* inputTrack = nullptr;
    if (Song* locked = song != nullptr ? mHost->LockSong() : nullptr) {
        song = locked;
        for (int32 t = 0; t < locked->CountTracks(); ++t)
            songTracks.push_back(locked->TrackAt(t));
        inputTrack = locked->MidiInputTrackAt(0);
        mHost->UnlockSong(locked);
    } else {
        // With no lock there is no song for the rest of the function: tracksFor returns an empty
        // list and TrackIndex finds nothing.
        song = nullptr;
    }
    // Checked against the list just taken, so that no command below reaches a track that has left
    // the song. With no song the list is empty, and the page track is forgotten too.
    if (contextTrack != nullptr &&
        std::find(songTracks.begin(), songTracks.end(), contextTrack) == songTracks.end())
        contextTrack = nullptr;
    // Turns a scope into tracks: 0 is the page track, 1 the MIDI input track and 2 all the tracks
    // of the song. A track that does not exist gives an empty list, so the loops below simply do
    // nothing.
    const auto tracksFor = [this, song, &songTracks, inputTrack](uint32 which) {
        std::vector<Track*> tracks;
        if (song == nullptr)
            return tracks;
        if (which == 0 && contextTrack != nullptr)
            tracks.push_back(contextTrack);
        else if (which == 1 && inputTrack != nullptr)
            tracks.push_back(inputTrack);
        else if (which == 2)
            tracks = songTracks;
        return tracks;
    };
    switch (code) {
    case FourCC("Remo"):
    case FourCC("remo"): {
        if (code == FourCC("Remo") && !EditorKnown())
            return 1;
        // Collected before the locks are taken. The edit therefore asks InSong for each phrase
        // before removing it, because a phrase may have gone in the meantime.
        const std::vector<Phrase*> selection = code == FourCC("Remo") ? CollectedPhrases() : SelectedInSong();
        EditComposition(selection.size() == 1 ? "Phrase removed" : "Phrases removed", [&](Song&) {
            for (Phrase* phrase : selection)
                if (Track* track = TrackOf(phrase); track != nullptr && InSong(phrase))
                    track->RemovePhrase(phrase, true, true);
            return !selection.empty();
        });
        return 1;
    }
    case FourCC("ReAT"):
    case FourCC("ReA2"):
    case FourCC("ReA3"): {
        std::vector<Track*> tracks = tracksFor(code == FourCC("ReAT") ? 0 : code == FourCC("ReA2") ? 1 : 2);
        // Without a page track, the first track of the lane the page was opened in.
        if (code == FourCC("ReAT") && tracks.empty() && mHost != nullptr && mHost->LockViews()) {
            // The lane is read under the view lock, which is released again before EditComposition
            // takes it for the edit.
            if (PhraseEditorElement* element = ContextElement();
                element != nullptr && element->CountTracks() > 0)
                tracks.push_back(element->TrackAt(0));
            mHost->UnlockViews();
        }
        // Only the section the song editor shows; the whole composition when it shows all of it.
        SongFragment* view = mHost != nullptr ? mHost->ActiveView() : nullptr;
        if (view == nullptr && song != nullptr)
            view = song->GetRoot();
        // A section at 1920 with a length of 3840 gives the range 1920 to 5760. With neither a
        // section nor a song both ends are 0, and the edit skips each track because the range is
        // empty.
        const int32 from = view != nullptr ? view->position : 0;
        const int32 to = view != nullptr ? from + view->ContentLength() : 0;
        EditComposition(code == FourCC("ReA3") ? "All phrases removed" : "Phrases removed",
                        [&](Song& locked) {
                            bool changed = false;
                            for (Track* track : tracks) {
                                // The track list was made before this lock was taken, so each
                                // track is looked up in the song again before it is touched.
                                if (TrackIndex(&locked, track) < 0 || to <= from)
                                    continue;
                                // The removal is judged by the number of phrases before and after,
                                // so a range that held none adds no history step.
                                const int32 before = track->TrackPhraseCount();
                                track->RemovePhrasesInRange(from, to);
                                changed = changed || track->TrackPhraseCount() != before;
                            }
                            return changed;
                        });
        return 1;
    }
    case FourCC("SeA3"):
    case FourCC("seal"): {
        // The lane's tracks; without a lane the shortcut takes the current track's phrases in the section
        // the song editor shows (all of them when it shows the whole composition).
        if (mHost == nullptr || !mHost->LockViews())
            return 1;
        std::vector<Track*> tracks;
        int32 from = 0, to = 0;
        bool inView = false;
        // A known lane decides the tracks for both codes, and its phrases are selected without
        // regard to the visible section. Without a lane only the shortcut goes on, and the menu
        // command ends with nothing selected.
        if (PhraseEditorElement* element = ContextElement()) {
            for (int32 t = 0; t < element->CountTracks(); ++t)
                if (Track* shown = element->TrackAt(t); shown != nullptr && TrackIndex(song, shown) >= 0)
                    tracks.push_back(shown);
        } else if (code == FourCC("seal")) {
            tracks = tracksFor(1);
            // The limits apply only when a section is shown. Otherwise inView stays false and all
            // phrases of the track are taken.
            if (const SongFragment* view = mHost->ActiveView()) {
                inView = true;
                from = view->position;
                to = from + view->ContentLength();
            }
        } else {
            mHost->UnlockViews();
            return 1;
        }
        // Takes the phrases that overlap the section, not just those starting in it. For a section
        // from 1000 to 2000 and a source length of 400, a start at 700 qualifies because it
        // reaches 1100, while starts at 600 and 2000 only touch an edge and do not. Phrases
        // already selected elsewhere stay selected.
        for (Track* track : tracks)
            for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
                if (Phrase* phrase = track->TrackPhraseAt(p);
                    !inView || (phrase->Start() > from - phrase->SourceLength() && phrase->Start() < to))
                    phrase->selected = true;
        mHost->UnlockViews();
        // Selecting does not go through EditComposition, so it leaves no history step. The event
        // and the refresh have to be asked for here.
        RaiseEvent("PhraseSelectionChanged", nullptr, nullptr, 0, nullptr, false);
        ScheduleRefresh();
        return 1;
    }
    case FourCC("SeAT"):
    case FourCC("SeA2"):
    case FourCC("SeAl"):
    case FourCC("Dese"):
    case FourCC("dese"): {
        // One loop serves both directions: the two deselect codes write false into the phrases,
        // the others write true.
        const bool select = code != FourCC("Dese") && code != FourCC("dese");
        // SeAT takes the page track, SeA2 and SeAl the input track. The two deselect codes fall to
        // 2, all tracks, although Dese goes through its lane instead and does not use the list.
        const std::vector<Track*> tracks = tracksFor(code == FourCC("SeAT")                             ? 0
                                                     : code == FourCC("SeA2") || code == FourCC("SeAl") ? 1
                                                                                                        : 2);
        if (mHost == nullptr || !mHost->LockViews())
            return 1;
        // The deselection from a lane's menu is that lane's own: with no lane known it deselects nothing.
        PhraseEditorElement* element = code == FourCC("Dese") ? ContextElement() : nullptr;
        if (code == FourCC("Dese") && element == nullptr) {
            mHost->UnlockViews();
            return 1;
        }
        // With a lane, its element clears the selection itself. In the other cases the flag is set
        // directly on each phrase of the chosen tracks.
        if (element != nullptr)
            element->DeselectPhrases(nullptr);
        else
            for (Track* track : tracks)
                for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
                    track->TrackPhraseAt(p)->selected = select;
        mHost->UnlockViews();
        RaiseEvent("PhraseSelectionChanged", nullptr, nullptr, 0, nullptr, false);
        ScheduleRefresh();
        return 1;
    }
    case FourCC("Alig"):
    case FourCC("alig"):
        EachSelected(
            "Phrases aligned to beats",
            [](Phrase& phrase) {
                // Reported as a change whatever the alignment did, so a history step is added as
                // soon as one phrase was processed, even if its notes stayed in place. The tempo
                // and render commands below count in the same way.
                phrase.AlignToBeats();
                return true;
            },
            code == FourCC("Alig"));
        return 1;
    case FourCC("Dete"):
    case FourCC("dete"):
        EachSelected(
            "Tempo detected and converted",
            [](Phrase& phrase) {
                phrase.DetectTempo();
                return true;
            },
            code == FourCC("Dete"));
        return 1;
    case FourCC("Rndr"):
    case FourCC("rndr"):
        EachSelected(
            "Phrases rendered with variations",
            [](Phrase& phrase) {
                phrase.RenderWithVariations();
                return true;
            },
            code == FourCC("Rndr"));
        return 1;
    case FourCC("Cut!"):
    case FourCC("Splt"): {
        if (code == FourCC("Cut!") && !EditorKnown())
            return 1;
        // The menu command takes the phrases of its lane and the shortcut the song's selection, as
        // with the other commands. The position is then read once, so that all phrases are cut at
        // the same tick.
        const std::vector<Phrase*> selection = code == FourCC("Cut!") ? CollectedPhrases() : SelectedInSong();
        // The shortcut splits at the playhead, the button at the last right click.
        const int32 tick = code == FourCC("Splt") ? mHost->PlayheadTick() : clickPosition.load();
        EditComposition("Phrases split", [&](Song&) {
            bool split = false;
            for (Phrase* phrase : selection) {
                Track* track = InSong(phrase) ? TrackOf(phrase) : nullptr;
                // Leaves out phrases that are gone or have no track, and those that the position
                // merely touches. A phrase from 0 to 960 can be cut at 480, but not at 0 or 960.
                if (track == nullptr ||
                    !(phrase->Start() < tick && tick < phrase->Start() + phrase->Length()))
                    continue;
                // The track's split also takes away a first part the cut left without notes.
                const int32 lengthBefore = phrase->Length();
                // Any of three signs counts as a split: a new phrase came back, the old one has
                // left its track, or its length is different. The order matters: ContainsPhrase is
                // asked before Length(), so the length of a phrase that has left the track is not
                // read.
                if (track->SplitPhrase(phrase, tick) != nullptr || !track->ContainsPhrase(phrase) ||
                    phrase->Length() != lengthBefore)
                    split = true;
            }
            return split;
        });
        return 1;
    }
    // The chosen menu item carries its value in the message. It goes into relativeMapping, and
    // ShowMapping then moves the mark and changes the caption. Without a message the current value
    // is shown again.
    case FourCC("Algo"):
        if (message != nullptr)
            message->FindInt32("value", &relativeMapping, 0);
        ShowMapping();
        return 1;
    case FourCC("AlgP"):
        return 1;
    // The new state of the box is kept in the member, from which the next build sets the box.
    case FourCC("rEmc"):
        if (message != nullptr)
            message->FindInt32("state", &replaceMasterChords, 0);
        return 1;
    // The field is null when the page was built without a selection or for an audio track. The
    // command then counts as handled and stores nothing.
    case FourCC("GrpX"):
        if (mGroupField != nullptr)
            SetPreferenceString("groupname", mGroupField->Text());
        return 1;
    case FourCC("NamX"):
        if (mRenameField != nullptr)
            SetPreferenceString("rename", mRenameField->Text());
        return 1;
    // Other buttons of the page, such as Fill or Harmonize, send codes that end here. The 0 tells
    // the caller that the command has not been carried out.
    default:
        return 0;
    }
}
