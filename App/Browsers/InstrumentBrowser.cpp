/*
 * Fits the common browser panel to instrument records. MakeKind supplies the texts, patterns and
 * filters, BuildRecordBody fills the record panel, and the controls of that panel post messages
 * which KindMessage turns into edits or a preview. Function and chord picks go to every selected
 * record that has an instrument, while a rename or regroup touches the first selected record only.
 * mFunctions and mChordType mirror the menus of the panel built last, and a function pick toggles
 * from that state and not from the records. An edit ends in SaveEditedRecord.
 */
#include "App/Browsers/InstrumentBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Core/VstBridgeMode.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/RecordSelection.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kOldGroupPattern = "{filenamenoext}/{group}";
constexpr const char* kFunctionHelp =
    "Select the possible functions of the instrument - the roles that it can play in the composition.\n"
    "\xE2\x80\xA2 SOLO: monophonic, fast attack, high or middle density - any solo instruments or vocals, "
    "e.g. "
    "leads, vocals, distorted guitars\n"
    "\xE2\x80\xA2 HARMONY: polyphonic, slow or fast attack, usually low density - instruments performing "
    "harmonies e.g. pads, strings, strummed guitar\n"
    "\xE2\x80\xA2 BASS: monophonic, fast attack, in the lower registers\n"
    "\xE2\x80\xA2 PERCUSSION: monophonic, one-shot sound, fast decay\n"
    "\xE2\x80\xA2 ARPEGGIATED: fast attack, fast decay, usually monophonic\n"
    "\xE2\x80\xA2 EFFECT: sound effect - not a musical instrument";

// The cast is unchecked, so only records whose object is an Instrument may come here. A null
// record and a null object both give null, so callers test the result alone.
Instrument* InstrumentOfRecord(const Record2* record) {
    return record != nullptr ? static_cast<Instrument*>(record->object) : nullptr;
}

// Creates the tag set on first use and stores the value as decimal text, so 5 becomes "5". The 16
// bytes hold any int32: the longest, -2147483648, takes 11 characters and the terminator.
void SetTag(Record2* record, const char* name, int32 value) {
    if (record->taglist == nullptr)
        record->taglist = new TagSet();
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    record->taglist->Set(name, text);
}

// A popup whose choices come back to the browser as their messages, on the browser's own thread.
UIPopupField* ChoiceField(const char* name, const char* label, UIMenu* menu, uint32 flags, Context* target) {
    auto* field = new UIPopupField(CxRect(0, 0, -1, -1), name, label, UIPopupField::kSelectText, 75, menu,
                                   flags, nullptr);
    // The function keeps a bare pointer to the browser, so the browser must outlive the field. A
    // choice without an item or without a message posts nothing.
    field->selectionFunctionObject = [target](UIPopupField*, UIMenuItem* item) {
        if (item != nullptr && item->Message() != nullptr) {
            CxMessage copy(*item->Message());
            target->PostMessage(&copy, true, 0);
        }
    };
    field->SetSizeLimits(100, 300, 10, 50, -2, 0.5f);
    field->UpdateLabel();
    return field;
}

} // namespace

BrowserKind InstrumentBrowser::MakeKind() {
    BrowserKind kind;
    kind.title = "Instruments";
    kind.kindToken = "{instkind}";
    kind.displayKey = "inst_display";
    kind.displayDefault = "{name}";
    kind.groupKey = "inst_group";
    kind.groupDefault = kGroupDefault;
    kind.sortKey = "inst_sort";
    kind.sortDefault = "{filenamenoext}/{position}";
    kind.filterKey = "inst_filter";
    // The mask is the sum of the filter bits below, 1 + 2 + 4 = 7, and resetMask repeats it. A
    // soundfont preset has kind 2: 2 & 7 is 2, but with the SF2 bit taken out 2 & 5 is 0. A
    // further kind needs the next free bit in the filters and in both masks.
    kind.filterDefault = "{instkind}&7";
    kind.notifyCode = kNotify;
    kind.kindWord = "instrument";
    kind.noneSelected = "No instrument selected";
    kind.severalSelected = "%d instruments selected";
    kind.removeLabel = "Remove %d instruments";
    kind.removeName = "removeinstr";
    kind.removeHelp = "Remove instrument presets from the library.";
    kind.selectionEvent = "InstrumentSelected";
    kind.filters = {{"MIDI", 1, "Show/Hide MIDI Presets"},
                    {"SF2", 2, "Show/Hide Soundfont Presets"},
                    {"VSTi", 4, "Show/Hide VSTi Presets"}};
    kind.resetMask = 7;
    kind.ownTokens = {{"Instrument specific tokens", "", true},
                      {"{instkind}", "1 for MIDI, 2 for SF2, 4 for VSTi", false}};
    kind.examples = {
        {"Display instruments with a tag", "Type '{tagname}!=\"\"' in the search field", false},
        {"Display instruments with a tag value", "Type '{tagname}==value' in the search field", false}};
    return kind;
}

// The preview key is the browser's own address with the lowest bit set, so a browser at 0x1000
// gets 0x1001. Object addresses are even here, so two living browsers never share a key, and Stop
// on one leaves the other's player alone. The preview only stores the owner pointer, which is why
// it can be given while the browser is still being built.
InstrumentBrowser::InstrumentBrowser(Context* parent, const char* name, Database2* library)
    : BrowserPanel(parent, name, MakeKind(), library, 1),
      mPreview(this, uint64(reinterpret_cast<uintptr_t>(this)) | 1, kPreviewEnded) {
    // The slash form of earlier versions gives way to the default.
    if (mView != nullptr && mLibrary != nullptr && std::strcmp(mView->group_pattern, kOldGroupPattern) == 0)
        mLibrary->ApplyViewPattern(mView, kGroupDefault, true);
}

InstrumentBrowser::~InstrumentBrowser() {
    // Called here and not left to the base class: after this body mPreview goes, and KindMessage
    // no longer resolves to this class. mPreview is destroyed before the BrowserPanel part, so its
    // watcher still has a living owner to post to until it is joined.
    StopDeliveries();
    UnregisterEvent("InstrumentSelected");
}

// Besides building the controls this resets mFunctions and mChordType to the values of the given
// record, and later picks start from them. A record without an instrument adds nothing, not even
// the common part.
void InstrumentBrowser::BuildRecordBody(UIView* body, Record2* record) {
    const Instrument* instrument = InstrumentOfRecord(record);
    if (instrument == nullptr)
        return;
    BrowserPanel::BuildRecordBody(body, record);
    body->AddChild(FixedSpacer(1, 4, -2));
    int32 labelWidth = 0;
    // Both fields get the width of the longer label, so that their texts line up.
    CxFontEngine::Instance()->StringWidth("Group: ", &labelWidth, nullptr, nullptr);
    const auto field = [&](const char* viewName, const char* label, const char* text, uint32 code,
                           const char* help) {
        body->AddChild(RecordField(viewName, label, text, code, help, float(labelWidth), 0x4E3));
    };
    field("instname", "Name:", record->name, kRename,
          "Preset name.\nThis must be different from any other\npreset names in the same group.");
    const char* group = mLibrary->GroupOfRecord(record);
    field("instgroup", "Group:", group != nullptr ? group : "", kRegroup,
          "Preset group (optional)\nUse the slash '/' character to make sub-groups");

    auto* functions = new UIMenu();
    // Each item carries its bit and its index, because ApplyFunction flips mFunctions by index but
    // writes the bit into the records. With a function value of 5, the items whose bit is 1 or 4
    // start marked.
    for (int32 i = 0; i < kFunctionCount; ++i) {
        uint32 bit = 0;
        const char* label = InstrumentFunctionName(i, &bit);
        CxMessage pick(kFunction);
        pick.AddInt32("function", int32(bit));
        pick.AddInt32("functionix", i);
        auto* item = new UIMenuItem(label != nullptr ? label : "", &pick, 0, 0);
        mFunctions[i] = (uint32(instrument->function) & bit) != 0 ? 1 : 0;
        item->SetMarked(mFunctions[i] != 0);
        functions->AddItem(item);
    }
    UIPopupField* functionField =
        ChoiceField("function_menu", "Function(s):", functions,
                    UIPopupField::kMultipleChoice | UIPopupField::kToggleChosen, this);
    functionField->SetHelpText(kFunctionHelp);
    body->AddChild(functionField);

    auto* chords = new UIMenu();
    // Any value but 0 counts as guitar, so a stored 3 shows as 1 and exactly one of the two items
    // is marked.
    mChordType = instrument->chord == 0 ? 0 : 1;
    auto* keyboard = new UIMenuItem("Keyboard Chords", kKeyboardChords, 0, 0);
    auto* guitar = new UIMenuItem("Acoustic Guitar Chords", kGuitarChords, 0, 0);
    keyboard->SetMarked(mChordType == 0);
    guitar->SetMarked(mChordType == 1);
    chords->AddItem(keyboard);
    chords->AddItem(guitar);
    UIPopupField* chordField =
        ChoiceField("chord_type_menu", "Chord Type:", chords, UIPopupField::kSingleChoice, this);
    chordField->SetHelpText(
        "Select the kind of chords to use for polyphonic instruments.\nAt the moment keyboard "
        "and acoustic guitar chords can be selected.\nThe application always uses the right "
        "chord type based on this setting.");
    body->AddChild(chordField);

    auto* row = new UIView(UIView::kKindRow, "instbuttons", -2, 0.5f);
    row->SetSpacing(4);
    UIControl* preview =
        CommandButton("previewphrase", "Preview", kPreview,
                      "Preview the instrument.\nThe preview phrase depends on the 'function' "
                      "that you set above.",
                      this);
    preview->SetStyle(UIControl::kToggle);
    // The panel can be built while an audition is running, so the button takes its state from the
    // engine and does not start at 0.
    preview->SetValue(mPreview.Playing() ? 1 : 0);
    row->AddChild(preview);
    row->AddChild(
        CommandButton("removephrase", "Remove", kRemove, "Remove instrument preset from the library.", this));
    body->AddChild(row);
}

// The new state is worked out once, from mFunctions, and then set or cleared on the whole
// selection, so records that differed in this bit agree afterwards. Say bit is 4 and the panel
// shows it off: records with 1 and 6 become 5 and 6. The next pick clears it, leaving 1 and 2.
void InstrumentBrowser::ApplyFunction(int32 bit, int32 index) {
    // The index comes out of a message and goes straight into the array, so one out of range is
    // dropped before anything changes.
    if (index < 0 || index >= kFunctionCount)
        return;
    mFunctions[index] = mFunctions[index] == 1 ? 0 : 1;
    CxList selected;
    mLibrary->CollectSelected(&selected);
    for (int32 i = 0; i < selected.CountItems(); ++i) {
        auto* record = static_cast<Record2*>(selected.ItemAt(i));
        Instrument* instrument = InstrumentOfRecord(record);
        if (instrument == nullptr)
            continue;
        if (mFunctions[index] == 1)
            instrument->function |= bit;
        else
            instrument->function &= ~bit;
        // The tag repeats the whole mask and not just the changed bit, so it is written after the
        // update above.
        SetTag(record, "function", instrument->function);
        record->is_dirty = 1;
    }
    // The save is asked for once, with the first selected record; the others have their is_dirty
    // mark to show that they changed. An empty selection still flips mFunctions but saves nothing.
    if (selected.CountItems() > 0)
        SaveEditedRecord(static_cast<Record2*>(selected.ItemAt(0)));
}

// Sets the type outright where ApplyFunction toggles, so picking the same type again leaves the
// value as it was. The records still count as edited and are saved. KindMessage passes 0 for
// keyboard and 1 for guitar.
void InstrumentBrowser::ApplyChordType(int32 type) {
    mChordType = type;
    CxList selected;
    mLibrary->CollectSelected(&selected);
    for (int32 i = 0; i < selected.CountItems(); ++i) {
        auto* record = static_cast<Record2*>(selected.ItemAt(i));
        if (Instrument* instrument = InstrumentOfRecord(record)) {
            instrument->chord = type;
            SetTag(record, "_chord", type);
            record->is_dirty = 1;
        }
    }
    if (selected.CountItems() > 0)
        SaveEditedRecord(static_cast<Record2*>(selected.ItemAt(0)));
}

void InstrumentBrowser::SetPreviewButton(int32 value) {
    SetPanelToggle("previewphrase", value);
}

void InstrumentBrowser::StopPreview() {
    if (mPreview.Stop())
        SetPreviewButton(0);
}

// A press while a song plays only stops it; it takes a second press to start again. Each way out
// sets the button, so that it shows whether a song plays and not merely that it was pressed.
void InstrumentBrowser::TogglePreview() {
    if (mPreview.Stop()) {
        SetPreviewButton(0);
        return;
    }
    const Instrument* instrument =
        InstrumentOfRecord(mView != nullptr ? mView->SelectedRecordAt(0) : nullptr);
    // The service may be unset, and calling an empty std::function throws, so it is tested
    // together with the instrument.
    const auto& make = BrowserServices::Get().instrumentPreviewSong;
    if (instrument == nullptr || !make) {
        SetPreviewButton(0);
        return;
    }
    // Start takes over the song and returns false for a null one or without an engine, so both
    // cases put the button back to 0 without a branch of their own.
    SetPreviewButton(mPreview.Start(make(instrument)) ? 1 : 0);
}

// True means the message is dealt with, even when nothing was changed; false leaves it to the
// common panel, as for the Remove button, whose code has no case here.
bool InstrumentBrowser::KindMessage(CxMessage* message) {
    Record2* first = mView != nullptr ? mView->SelectedRecordAt(0) : nullptr;
    switch (message->what) {
    case kNotify:
        // Picking an instrument raises nothing.
        return true;
    case kProperties:
        // In bridge mode the record panel is not opened: the notice takes its place, and true
        // keeps the message from the common handling, notice service or not.
        if (gVSTBridgeMode.load() != 0) {
            if (const auto& alert = BrowserServices::Get().alert)
                alert(kBridgeNotice);
            return true;
        }
        return false;
    case kRename:
    case kRegroup: {
        auto* field = static_cast<UITextControlWin32*>(message->GetPointer("element"));
        // Text is taken over only on Enter. The field's other messages, and an edit with nothing
        // selected, end here without a save.
        if (!message->GetBool("enterpressed") || first == nullptr || field == nullptr)
            return true;
        const std::string text = field->Text() != nullptr ? field->Text() : "";
        if (message->what == kRename) {
            // An unchanged name is left alone, so pressing Enter on it causes no save.
            if (text == first->name)
                return true;
            CopyCutUtf8(first->name, text.c_str(), kRecordNameSize);
            // The instrument takes its name from the record and not from the field's text, so it
            // gets the name after it was cut to kRecordNameSize.
            if (Instrument* instrument = InstrumentOfRecord(first))
                instrument->name = first->name;
        } else {
            first->physical_or_virtual_group_id = mLibrary->FindOrAddGroup(text.c_str());
        }
        SaveEditedRecord(first);
        return true;
    }
    case kFunction:
        ApplyFunction(message->GetInt32("function"), message->GetInt32("functionix"));
        return true;
    case kKeyboardChords:
    case kGuitarChords:
        ApplyChordType(message->what == kGuitarChords ? 1 : 0);
        return true;
    case kPreview:
        TogglePreview();
        return true;
    // Posted by the watcher of mPreview. Coming in as a message, it lets the button change here
    // and not on the watcher's thread.
    case kPreviewEnded:
        SetPreviewButton(0);
        return true;
    default:
        return false;
    }
}
