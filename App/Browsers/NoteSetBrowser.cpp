/*
 * Shows scales and chords as keys on a small keyboard and writes the keys picked there back into
 * the record. NoteSetBrowser does the common work: it builds the record panel, reads the keyboard,
 * and handles names, groups, new records and the preview. ScaleBrowser and ChordBrowser override
 * the steps that depend on the kind of object, and their KindMessage must pass on what it does not
 * take, or these common edits are lost. An edit goes into the first selected record and then to
 * SaveEditedRecord, while a preview plays the keys shown on the panel without storing them.
 */
#include "App/Browsers/NoteSetBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/RecordListView.h"
#include "App/MusicControls/UIKeyboard.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/RecordSelection.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UITextControlWin32.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32 kPreviewFace = 20;
constexpr uint32 kPreviewColor = 0xF00000;

float LabelWidth(const char* text) {
    int32 width = 0;
    CxFontEngine::Instance()->StringWidth(text, &width, nullptr, nullptr);
    return float(width);
}

// The cast is unchecked: ScaleOf is only for records that hold a Scale, ChordOf only for those
// that hold a Chord. Both give null for a null record, and a record without an object comes out as
// null too.
Scale* ScaleOf(const Record2* record) {
    return record != nullptr ? static_cast<Scale*>(record->object) : nullptr;
}

Chord* ChordOf(const Record2* record) {
    return record != nullptr ? static_cast<Chord*>(record->object) : nullptr;
}

// Built when the program starts and read by both MakeKind functions, so neither may run from a
// static initialiser in another source file.
const std::vector<TokenHelpRow> kTagExamples = {
    {"Display scales with a tag", "Type '{tagname}!=\"\"' in the search field", false},
    {"Display scales with a tag value", "Type '{tagname}==value' in the search field", false},
};

} // namespace

// lastKey is the last key of the record panel's keyboard, which starts at 0: 11 gives the scales
// one octave, 29 gives the chords two and a half. The preview key is the browser's address with
// the lowest bit set; as the addresses are even, each living browser has a key of its own.
NoteSetBrowser::NoteSetBrowser(Context* parent, const char* name, BrowserKind kind, Database2* library,
                               Texts texts, int32 lastKey)
    : BrowserPanel(parent, name, std::move(kind), library, 1), mTexts(texts), mLastKey(lastKey),
      mPreview(this, uint64(reinterpret_cast<uintptr_t>(this)) | 1, kPreviewEnded) {}

NoteSetBrowser::~NoteSetBrowser() {
    // ScaleBrowser and ChordBrowser call this in their own destructors as well, while their
    // overrides still work. By the time this body runs, a virtual call reaches NoteSetBrowser at
    // most. The call must therefore bear being made twice.
    StopDeliveries();
}

// The label width is measured from a sample text, "Group: " for scales and "Aliases: " for chords,
// each the longest label among the fields of its panel, so that the fields line up.
UIView* NoteSetBrowser::Field(const char* name, const char* label, const char* text, uint32 code,
                              const char* help) {
    return RecordField(name, label, text, code, help, LabelWidth(mTexts.labelSample), 0xE3);
}

// Builds the panel from the top down: the keyboard with the preview button, the name, whatever the
// subclass adds, the group, the common part and last the buttons. The order of the AddChild calls
// is the order on the panel. A record without an object gets an empty body.
void NoteSetBrowser::BuildRecordBody(UIView* body, Record2* record) {
    if (record == nullptr || record->object == nullptr)
        return;
    auto* keys = new UIView(UIView::kKindRow, "notesrow", -2, 0.5f);
    keys->SetSpacing(4);
    // A change of keys comes back to KindMessage under this code, where the whole keyboard is read
    // again.
    CxMessage edited(kNotesEdited);
    auto* keyboard = new UIKeyboard(0, mLastKey, 48, true, &edited);
    keyboard->SetName("scalekb");
    keyboard->SetTarget(this);
    // ShowNotes only switches keys on, so the keyboard has to be cleared before it.
    keyboard->ClearKeys();
    ShowNotes(keyboard, record);
    keys->AddChild(keyboard);
    auto* preview = CommandButton("prvscl", ">", kPreview, mTexts.previewHelp, this);
    preview->SetStyle(UIControl::kToggle);
    preview->SetFaceStyle(kPreviewFace);
    preview->SetColor(kPreviewColor);
    preview->SetSizeLimits(32, 32, 32, 32, -2, 0.5f);
    // A preview may still be running when the panel is built, so the button asks for the state.
    preview->SetValue(mPreview.Playing() ? 1 : 0);
    keys->AddChild(preview);
    body->AddChild(keys);
    body->AddChild(Field("sclname", "Name:", record->name, kRename, mTexts.nameHelp));
    // The place for fields of one kind only; ChordBrowser puts its aliases here.
    AddFieldsAfterName(body, record);
    const char* group = mLibrary != nullptr ? mLibrary->GroupOfRecord(record) : "";
    body->AddChild(Field("sclgroup", "Group:", group != nullptr ? group : "", kRegroup, mTexts.groupHelp));
    BrowserPanel::BuildRecordBody(body, record);
    body->AddChild(FixedSpacer(1, 4, -2));
    auto* buttons = new UIView(UIView::kKindRow, "notesetbuttons", -2, 0.5f);
    buttons->SetSpacing(4);
    buttons->AddChild(CommandButton("addchd", mTexts.newLabel, kAdd, mTexts.newHelp, this));
    buttons->AddChild(CommandButton("removescl", "Remove", kRemove, mTexts.removeHelp, this));
    body->AddChild(buttons);
}

// Gives the keys selected on the open record panel. Without a panel, or without the keyboard in
// it, the list stays empty, so callers must cope with no keys at all.
std::vector<uint8> NoteSetBrowser::KeyboardKeys() {
    std::vector<uint8> keys;
    WithRecordPanel([&keys](UIView* panel) {
        // The name has to match the one set in BuildRecordBody; chords use "scalekb" too.
        if (auto* keyboard = dynamic_cast<UIKeyboard*>(panel->FindChild("scalekb")))
            keyboard->GetSelectedNotes(keys);
    });
    return keys;
}

void NoteSetBrowser::SetPreviewButton(int32 value) {
    SetPanelToggle("prvscl", value);
}

void NoteSetBrowser::StopPreview() {
    if (mPreview.Stop())
        SetPreviewButton(0);
}

// Plays what the keyboard shows at this moment. A press while a song plays only stops it, and each
// way out sets the button to whether one plays now.
void NoteSetBrowser::TogglePreview() {
    if (mPreview.Stop()) {
        SetPreviewButton(0);
        return;
    }
    bool found = false;
    Song* song = PreviewSong(KeyboardKeys(), &found);
    // PreviewSong reports false both for an unset service and for a missing preview instrument,
    // and the user gets the same notice. No player has taken the song at this point, so it is
    // freed here; deleting null does nothing.
    if (!found) {
        delete song;
        if (const auto& alert = BrowserServices::Get().alert)
            alert(kNoPreviewInstrument);
        SetPreviewButton(0);
        return;
    }
    // From here the song belongs to Start, which frees it when there is no engine. A null song
    // makes it return false, and the button goes back to 0.
    SetPreviewButton(mPreview.Start(song) ? 1 : 0);
}

// Returns true for a message that is dealt with and false for one the common panel is to handle.
// Edits use the first selected record even when several are selected.
bool NoteSetBrowser::KindMessage(CxMessage* message) {
    Record2* first = mView != nullptr ? mView->SelectedRecordAt(0) : nullptr;
    switch (message->what) {
    case kProperties:
        // Kept for "New ...", then the common record panel.
        message->FindBool("openleft", &mPanelLeft);
        mPanelPoint = message->GetPoint("pos");
        return false;
    case kAdd: {
        Record2* added = AddNew();
        // AddNew gives null when the library is not of the expected class; nothing is selected or
        // reopened then.
        if (added == nullptr)
            return true;
        if (mView != nullptr) {
            // The view regroups first, so that it has taken in the new record before it is asked
            // to select it.
            mView->Regroup();
            mView->SelectRecord(added, true);
        }
        // The close is posted ahead of the reopening, so the panel of the old record goes before
        // one opens for the new selection. The side and the point are those kept from the last
        // kProperties, which puts the new panel where the old one was.
        PostWhat(kCloseSelection, true, 0);
        CxMessage reopen(kProperties);
        reopen.AddBool("openleft", mPanelLeft);
        reopen.AddPoint("pos", mPanelPoint);
        PostMessage(&reopen, true, 0);
        return true;
    }
    case kRename:
    case kAliases:
    case kRegroup: {
        auto* field = static_cast<UITextControlWin32*>(message->GetPointer("element"));
        // Only Enter takes the text over. Other messages of the field, or an edit with nothing
        // selected, are swallowed without a save.
        if (!message->GetBool("enterpressed") || first == nullptr || field == nullptr)
            return true;
        const std::string text = field->Text() != nullptr ? field->Text() : "";
        if (message->what == kRename) {
            {
                // Other threads read the library's names under its lock (lookups, menus, the pages).
                CxAutoLock guard(mLibrary != nullptr ? mLibrary->lock.get() : nullptr);
                CopyCutUtf8(first->name, text.c_str(), kRecordNameSize);
            }
            // Copies from the record's name, so it has to follow the change above.
            NameObject(first);
        } else if (message->what == kRegroup) {
            first->physical_or_virtual_group_id = mLibrary->FindOrAddGroup(text.c_str());
        } else if (!EditField(message->what, first, text.c_str())) {
            return true;
        }
        SaveEditedRecord(first);
        return true;
    }
    case kNotesEdited:
        // The stored notes are replaced by all the keys now shown; the message is not asked which
        // key changed.
        if (first != nullptr) {
            StoreNotes(first, KeyboardKeys());
            SaveEditedRecord(first);
        }
        return true;
    case kPreview:
        TogglePreview();
        return true;
    case kPreviewEnded:
        SetPreviewButton(0);
        return true;
    default:
        return false;
    }
}

// ---- Scales ----

BrowserKind ScaleBrowser::MakeKind() {
    BrowserKind kind;
    kind.title = "Scales";
    kind.kindToken = "{scalekind}";
    kind.displayKey = "scl_display";
    kind.displayDefault = "{name}";
    kind.groupKey = "scl_group";
    kind.groupDefault = "{group}";
    kind.sortKey = "scl_sort";
    kind.sortDefault = "{filename}/{group}/{position}";
    kind.filterKey = "scl_filter";
    // The seven filter values are single bits that add up to 127, the same as resetMask, so the
    // default lets all of them through. A mask of only Major and Minor would be 1 + 8 = 9. A new
    // filter has to go into both numbers.
    kind.filterDefault = "{scalekind}&127";
    kind.notifyCode = kNotify;
    kind.kindWord = "scale";
    kind.noneSelected = "No scales selected";
    kind.severalSelected = "%d scales selected";
    kind.removeLabel = "Remove %d Scales";
    kind.removeName = "removescl";
    kind.removeHelp = "Remove scales from the library.";
    kind.selectionEvent = "ScaleSelected";
    kind.filters = {{"Major", 1, "Show/Hide scales that include the major scale notes"},
                    {"Harm.M", 2, "Show/Hide scales that include the harmonic major scale notes"},
                    {"Mel.M", 4, "Show/Hide scales that include the melodic major scale notes"},
                    {"Minor", 8, "Show/Hide scales that include the natural minor scale notes"},
                    {"Harm.m", 16, "Show/Hide scales that include the harmonic minor scale notes"},
                    {"Mel.m", 32, "Show/Hide scales that include the melodic minor scale notes"},
                    {"Other", 64, "Show/Hide scales that include none of the scales above"}};
    kind.filtersPerRow = 3;
    kind.resetMask = 127;
    kind.ownTokens = {
        {"Scale specific tokens", "", true},
        {"{scalekind}", "1 if the scale contains the major scale notes, 2 for harmonic major,", false},
        {"", "4 for melodic major, 8 for minor, 16 for harmonic minor,", false},
        {"", "32 for melodic minor, 64 for other scales", false},
        {"{notecount}", "number of notes in the scale", false},
    };
    kind.examples = {{"Display only heptatonic scales", "Type '{notecount}==7' in the search field", false}};
    kind.examples.insert(kind.examples.end(), kTagExamples.begin(), kTagExamples.end());
    return kind;
}

// The texts are matched to the fields of Texts by position, so their order must not change; the
// last one is the sample for the label width. The 11 ends the keyboard after one octave, which
// ShowNotes and StoreNotes rely on.
ScaleBrowser::ScaleBrowser(Context* parent, const char* name, Database2* library)
    : NoteSetBrowser(parent, name, MakeKind(), library,
                     {"New Scale", "New Scale", "Add new scale to the library. ",
                      "Remove scale from the library. ",
                      "Preview the scale using the scale preview instrument.",
                      "Scale name.\nThis must be different from any other\nscale names in the same group.",
                      "Scale group (optional)", "Group: "},
                     11) {}

ScaleBrowser::~ScaleBrowser() {
    StopDeliveries();
    UnregisterEvent("ScaleSelected");
}

// Takes only the selection notice and leaves the rest to the common handler. A notice without a
// record still raises the event, with a null scale and 0 in place of 2, so listeners must accept
// null.
bool ScaleBrowser::KindMessage(CxMessage* message) {
    if (message->what == kNotify) {
        auto* record = static_cast<Record2*>(message->GetPointer("record"));
        RaiseUnderViews("ScaleSelected", ScaleOf(record), record != nullptr ? 2 : 0);
        return true;
    }
    return NoteSetBrowser::KindMessage(message);
}

// Intervals are folded into the single octave of the keyboard: 14 lights key 2, since 14 % 12 is
// 2. An edit then stores the key, so that interval comes back as 2.
void ScaleBrowser::ShowNotes(UIKeyboard* keyboard, const Record2* record) {
    const Scale* scale = ScaleOf(record);
    for (int32 i = 0; scale != nullptr && i < scale->UsedIntervalCount(); ++i)
        keyboard->SetKey(scale->intervals[i] % 12, true);
}

void ScaleBrowser::StoreNotes(Record2* record, const std::vector<uint8>& keys) {
    Scale* scale = ScaleOf(record);
    if (scale == nullptr)
        return;
    // The count starts again from zero and grows with each key taken, so keys 0, 4 and 7 leave a
    // count of 3. No keys leave a scale of no intervals. Keys from 12 up, and those beyond
    // kMaxIntervals, are dropped.
    scale->count = 0;
    for (const uint8 key : keys)
        if (key < 12 && scale->count < Scale::kMaxIntervals)
            scale->intervals[scale->count++] = int16(key);
}

Record2* ScaleBrowser::AddNew() {
    auto* scales = dynamic_cast<ScaleDB*>(mLibrary);
    if (scales == nullptr)
        return nullptr;
    // A new scale starts as the major scale, in semitones above its base. The 7 in the next line
    // is the length of this array, and the two must change together.
    const int16 major[] = {0, 2, 4, 5, 7, 9, 11};
    auto* scale = new Scale("New Scale", 7, major);
    scale->SetBase(0);
    return scales->AddScale(scale, nullptr, false);
}

// The scale's name has a size of its own, so a long record name may be cut again here.
void ScaleBrowser::NameObject(Record2* record) {
    if (Scale* scale = ScaleOf(record))
        CopyCutUtf8(scale->name, record->name, Scale::kNameSize);
}

Song* ScaleBrowser::PreviewSong(const std::vector<uint8>& keys, bool* found) {
    *found = false;
    const auto& make = BrowserServices::Get().notesPreviewSong;
    if (!make)
        return nullptr;
    // A temporary scale, so that a preview leaves the record untouched. It is gone when this
    // method returns, so the song made from it must not refer to it. Keys need no test against 12
    // here, as the scale keyboard ends at 11.
    Scale scale;
    scale.SetBase(0);
    scale.count = 0;
    for (const uint8 key : keys)
        if (scale.count < Scale::kMaxIntervals)
            scale.intervals[scale.count++] = int16(key);
    return make(&scale, nullptr, found);
}

// ---- Chords ----

BrowserKind ChordBrowser::MakeKind() {
    BrowserKind kind;
    kind.title = "Chords";
    kind.kindToken = "{chordkind}";
    kind.displayKey = "chr_display";
    kind.displayDefault = "{name}";
    kind.groupKey = "chr_group";
    kind.groupDefault = "{group}";
    kind.sortKey = "chr_sort";
    kind.sortDefault = "{filename}/{group}/{position}";
    kind.filterKey = "chr_filter";
    // The six bits add up to 63, as in resetMask. A chord is filed under its highest note: one
    // that ends on the 7th has kind 4, and 4 & 63 is 4, while without the 7th bit 4 & 59 is 0.
    kind.filterDefault = "{chordkind}&63";
    kind.notifyCode = kNotify;
    kind.kindWord = "chord";
    kind.noneSelected = "No chords selected";
    kind.severalSelected = "%d chords selected";
    kind.removeLabel = "Remove %d Chords";
    kind.removeName = "removescl";
    kind.removeHelp = "Remove chords from the library.";
    kind.selectionEvent = "ChordSelected";
    kind.filters = {{"5th", 1, "Show/Hide chords with the 5th as the highest note"},
                    {"6th", 2, "Show/Hide chords with the 6th as the highest note"},
                    {"7th", 4, "Show/Hide chords with the 7th as the highest note"},
                    {"9th", 8, "Show/Hide chords with the 9th as the highest note"},
                    {"11th", 16, "Show/Hide chords with the 11th as the highest note"},
                    {"13th", 32, "Show/Hide chords with the 13th as the highest note"}};
    kind.resetMask = 63;
    kind.ownTokens = {
        {"Chord specific tokens", "", true},
        {"{chordkind}", "1: highest note is <=5th, 2: highest note is 6th, 4: highest note is 7th,", false},
        {"", "8: highest note is 9th, 16: highest note is 11th, 32: highest note is 13th", false},
        {"{notecount}", "number of notes in the chord", false},
        {"{aliases}", "chord name aliases (possible short names)", false},
        {"{harmony}", "a number between 0.0 (disharmonic) and 1.0 (harmonic)", false},
    };
    kind.examples = {{"Display only heptatonic scales", "Type '{notecount}==7' in the search field", false}};
    kind.examples.insert(kind.examples.end(), kTagExamples.begin(), kTagExamples.end());
    return kind;
}

// The texts go in by position as for scales, with the longer "Aliases: " as the label sample. The
// keyboard ends at key 29, so that notes above the first octave have a key: a 13th lies 21
// semitones above the root.
ChordBrowser::ChordBrowser(Context* parent, const char* name, Database2* library)
    : NoteSetBrowser(
          parent, name, MakeKind(), library,
          {"New Chord", "New Chord", "Add new chord to the library. ", "Remove chord from the library. ",
           "Preview the chord using the chord preview instrument.",
           "Chord full name.\nThis must be different from any other\nchord names in the same browser.",
           "Chord group (optional)", "Aliases: "},
          29) {}

ChordBrowser::~ChordBrowser() {
    StopDeliveries();
    UnregisterEvent("ChordSelected");
}

// As for scales, a notice without a record raises the event with a null chord and 0.
bool ChordBrowser::KindMessage(CxMessage* message) {
    if (message->what == kNotify) {
        auto* record = static_cast<Record2*>(message->GetPointer("record"));
        RaiseUnderViews("ChordSelected", ChordOf(record), record != nullptr ? 2 : 0);
        return true;
    }
    return NoteSetBrowser::KindMessage(message);
}

// Notes are not folded into one octave here: 0, 4, 7 and 14 light four keys, and 14 stays a ninth.
// Notes outside the keyboard's range are passed over.
void ChordBrowser::ShowNotes(UIKeyboard* keyboard, const Record2* record) {
    const Chord* chord = ChordOf(record);
    for (int32 i = 0; chord != nullptr && i < chord->UsedNoteCount(); ++i)
        if (chord->notes[i] >= 0 && chord->notes[i] < UIKeyboard::kNoteCount)
            keyboard->SetKey(chord->notes[i], true);
}

// The stored notes are replaced as a whole. The list is limited before it is copied, so 40 keys
// would leave the first 32, and an empty list leaves a chord of no notes.
void ChordBrowser::StoreNotes(Record2* record, const std::vector<uint8>& keys) {
    Chord* chord = ChordOf(record);
    if (chord == nullptr)
        return;
    // A chord holds at most 32 notes: the lowest keys are kept.
    chord->notecount = int32(std::min(keys.size(), size_t(Chord::kMaxNotes)));
    for (int32 i = 0; i < chord->notecount; ++i)
        chord->notes[i] = int16(keys[size_t(i)]);
}

Record2* ChordBrowser::AddNew() {
    auto* chords = dynamic_cast<ChordDB*>(mLibrary);
    if (chords == nullptr)
        return nullptr;
    auto* chord = new Chord();
    CopyCutUtf8(chord->name, "New Chord", Chord::kNameSize);
    CopyCutUtf8(chord->shortname, "N", Chord::kShortNameSize);
    // A new chord starts as root and fifth, 0 and 7 semitones. Its highest note is the 5th, so it
    // belongs under the first filter. The count must match the notes set below.
    chord->notecount = 2;
    chord->notes[0] = 0;
    chord->notes[1] = 7;
    return chords->AddRecord(chord, nullptr);
}

void ChordBrowser::NameObject(Record2* record) {
    if (Chord* chord = ChordOf(record))
        CopyCutUtf8(chord->name, record->name, Chord::kNameSize);
}

// Called by BuildRecordBody between the name and the group. What the panel calls aliases is the
// chord's shortname, which EditField writes back.
void ChordBrowser::AddFieldsAfterName(UIView* body, Record2* record) {
    const Chord* chord = ChordOf(record);
    body->AddChild(Field("sclalias", "Aliases:", chord != nullptr ? chord->shortname : "", kAliases,
                         "Chord alias names separated by commas.\nThis is used for displaying the short name "
                         "of a chord."));
}

// Answers for the aliases only. False, for another code or a record without a chord, tells
// KindMessage to save nothing.
bool ChordBrowser::EditField(uint32 code, Record2* record, const char* text) {
    Chord* chord = ChordOf(record);
    if (code != kAliases || chord == nullptr)
        return false;
    CopyCutUtf8(chord->shortname, text, Chord::kShortNameSize);
    return true;
}

Song* ChordBrowser::PreviewSong(const std::vector<uint8>& keys, bool* found) {
    *found = false;
    const auto& make = BrowserServices::Get().notesPreviewSong;
    if (!make)
        return nullptr;
    // Like the scale preview this fills a temporary object that ends with this method, so the song
    // must not refer to it. The null scale in the call below makes the service use the chord.
    Chord chord;
    CopyCutUtf8(chord.name, "tmp", Chord::kNameSize);
    CopyCutUtf8(chord.shortname, "tmp", Chord::kShortNameSize);
    // The same limit as in StoreNotes, so that the copy below stays inside the notes array and a
    // preview holds the notes an edit would store.
    chord.notecount = int32(std::min(keys.size(), size_t(Chord::kMaxNotes)));
    for (int32 i = 0; i < chord.notecount; ++i)
        chord.notes[i] = int16(keys[size_t(i)]);
    return make(nullptr, &chord, found);
}
