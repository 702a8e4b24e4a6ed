// The Phrase Editor tab's way out to the library and the clipboard: "Save As" with its refusal of presets
// and its overwrite question, the name counted up after a save, "Add To Clipboard" with the clipboard
// file, and the note-mapping choice.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "BaseClasses/Core/TokenTable.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseClipboard.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/TextHistory.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIViewLock.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kPresetRefusal =
    "A preset phrase or generator cannot be overwritten.\nPlease choose a different name.";
constexpr uint32 kMappingCode = FourCC("AlgP");

std::string Expanded(const TokenTable& tokens, const char* text) {
    return tokens.Expand(text != nullptr ? text : "").Text();
}

} // namespace

namespace PhraseEditorPanel {

const NoteMappingChoice kNoteMappings[6] = {
    {"Scale Notes [+semitones]", kConvertScaleSemitones},
    {"Chord Notes [+semitones]", kConvertChordSemitones},
    {"Chord Notes [+scale steps]", kConvertChordScaleSteps},
    {"Bass Note [+semitones]", kConvertBassSemitones},
    {"Bass Note [+scale steps]", kConvertBassScaleSteps},
    {"Absolute Note (C-1 To G9)", kConvertAbsolute},
};

const char* GroupText(PhraseEditorPanelState& state) {
    if (state.groupField != nullptr)
        state.groupText = state.groupField->Text();
    return state.groupText.c_str();
}

void SetGroupText(PhraseEditorPanelState& state, const char* text) {
    state.groupText = text != nullptr ? text : "";
    if (state.groupField != nullptr)
        state.groupField->SetText(state.groupText.c_str());
}

void FillWindowTokens(TokenTable& tokens, const char* title, const char* composer, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    tokens.Set("time", text);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    tokens.Set("date", text);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    tokens.Set("datetime", text);
    tokens.Set("composer", composer != nullptr && composer[0] != '\0' ? composer : "Composer");
    tokens.Set("title", title != nullptr ? title : "");
}

void FillTokens(PhraseEditorPanelState& state, TokenTable& tokens) {
    tokens = TokenTable{};
    const Song* song = state.song ? state.song() : nullptr;
    FillWindowTokens(tokens, song != nullptr ? song->GetName() : nullptr,
                     song != nullptr ? song->GetComposer() : nullptr,
                     state.now ? state.now() : std::time(nullptr));
    if (state.windowTokens)
        state.windowTokens(tokens);
    if (const Phrase* phrase = state.editedPhrase.get())
        phrase->SetTokens(tokens);
}

SaveResult SaveAs(PhraseEditorPanelState& state) {
    Phrase* phrase = state.editedPhrase.get();
    PhraseDB* library = state.phraseLibrary ? state.phraseLibrary() : nullptr;
    if (phrase == nullptr || library == nullptr) {
        if (state.alert)
            state.alert("The phrase library is not loaded.");
        return SaveResult::kNoLibrary;
    }
    const std::string rawName = NameText(state);
    const std::string rawGroup = GroupText(state);
    if (state.groupField != nullptr && state.groupField->History() != nullptr)
        state.groupField->History()->Add(rawGroup.c_str());
    TokenTable tokens;
    FillTokens(state, tokens);
    const std::string name = Expanded(tokens, rawName.c_str());
    const std::string group = Expanded(tokens, rawGroup.c_str());
    auto copy = std::make_unique<PhraseDefinition>();
    {
        // The button's press runs off the window thread, which paints the edited phrase.
        UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
        phrase->ConvertToEdited(true);
        phrase->definition.name = name.c_str();
        copy->Copy(phrase->definition);
    }
    copy->TakeMarkFlags();
    copy->explanation = Expanded(tokens, "Added {datetime}").c_str();
    if (const Record2* existing = library->FindByName(name.c_str(), group.c_str())) {
        if (existing->write_protected != 0) {
            if (state.alert)
                state.alert(kPresetRefusal);
            return SaveResult::kPreset;
        }
        if (!state.confirm ||
            !state.confirm("Name already exists",
                           "A phrase already exists with that name. Do you want to overwrite it?"))
            return SaveResult::kDeclined;
    }
    // The library takes the copy and writes the user's file.
    library->StorePhrase(0, copy.release(), group.c_str());
    if (state.autoIncrementName != 0)
        SetNameText(state, AutoIncrement(rawName).c_str());
    return SaveResult::kStored;
}

bool ApplyToLibrary(PhraseEditorPanelState& state) {
    Phrase* phrase = state.editedPhrase.get();
    if (phrase == nullptr || state.libraryName.Length() == 0)
        return false;
    const bool rhythm = (phrase->definition.flags & 0x1) != 0;
    PhraseDB* phrases = state.phraseLibrary ? state.phraseLibrary() : nullptr;
    Database2* library = rhythm ? static_cast<Database2*>(gRhythmDB) : phrases;
    // A record deleted while it was edited stays deleted: storing would bring it back under its name.
    if (library == nullptr ||
        library->FindByName(state.libraryName.Text(), state.libraryGroup.Text()) == nullptr)
        return false;
    TokenTable tokens;
    auto copy = std::make_unique<PhraseDefinition>();
    {
        // The button's press runs off the window thread, which paints the edited phrase.
        UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
        phrase->ConvertToEdited(true);
        FillTokens(state, tokens);
        copy->Copy(phrase->definition);
    }
    copy->TakeMarkFlags();
    copy->explanation = Expanded(tokens, "Last Edited {datetime}").c_str();
    // The record keeps the name it was opened under.
    copy->name = state.libraryName;
    if (rhythm) {
        gRhythmDB->AddRhythm(false, copy.release(), state.libraryGroup.Text());
        return true;
    }
    phrases->StorePhrase(0, copy.release(), state.libraryGroup.Text());
    return true;
}

bool AddToClipboard(PhraseEditorPanelState& state) {
    Phrase* phrase = state.editedPhrase.get();
    if (phrase == nullptr)
        return false;
    phrase->ConvertToEdited(true);
    state.phraseClipboard.clear();
    std::unique_ptr<Phrase> copy = Phrase::PhraseCopy(*phrase, false);
    copy->source = nullptr;
    copy->track = nullptr;
    if (state.toCompositionClipboard)
        state.toCompositionClipboard(Phrase::PhraseCopy(*copy, false));
    state.phraseClipboard.push_back(std::move(copy));
    bool written = true;
    if (state.shareClipboard && state.shareClipboard()) {
        const std::string path = state.clipboardFolder + "/" + phrase_clipboard::kFileName;
        written = phrase_clipboard::WriteFile(path.c_str(), state.phraseClipboard);
        if (!written && state.alert)
            state.alert("The clipboard file could not be written.");
    }
    if (state.inform)
        state.inform("Added To Clipboard\nUse Ctrl-V or Ctrl-T to paste in the composition");
    return written;
}

void SetNoteMapping(PhraseEditorPanelState& state, int32 mapping) {
    state.noteMapping = mapping;
    if (state.storeSetting)
        state.storeSetting("pe_algo", mapping);
    PianoRollSettings::Get().noteConversion = mapping;
    PhraseEditorElement* editor = state.phraseEditor;
    Phrase* phrase = editor != nullptr ? editor->PhraseAt(0) : nullptr;
    if (phrase == nullptr)
        return;
    phrase->conversionmode = mapping;
    const Scale scale = editor->GetScale();
    bool changed = false;
    for (PhraseNote& note : phrase->flattened.notes) {
        if ((note.noteflags & PhraseNote::kSelected) == 0 || !note.IsSounding())
            continue;
        Chord chord = editor->GetChord();
        PitchToRelativeNote(mapping, note.pitch, &scale, &chord, &note.noteflags, &note.noteindex,
                            &note.noteoffsetsteps, &note.noteoffsetsemi, &note.octaveoffset);
        note.noteflags |= PhraseNote::kSelected;
        changed = true;
    }
    ShowSelectedNotes(state);
    if (changed)
        PhraseChanged(state);
}

UIPopupField* MakeNoteMappingPopup(PhraseEditorPanelState& state) {
    auto* menu = new UIMenu();
    for (const NoteMappingChoice& choice : kNoteMappings) {
        CxMessage message(kMappingCode);
        message.AddInt32("value", choice.value);
        auto* item = new UIMenuItem(choice.text, &message, 0, 0);
        // A stored 2 converts like 3 and shows as it.
        const int32 shown =
            state.noteMapping == kConvertChordScaleOrSemitones ? kConvertChordScaleSteps : state.noteMapping;
        item->SetMarked(choice.value == shown);
        menu->AddItem(item);
    }
    auto* field = new UIPopupField(CxRect(0, 0, 100, 20), "notemapping", nullptr, UIPopupField::kSelectText,
                                   0, menu, UIPopupField::kSingleChoice, nullptr);
    field->SetSizeLimits(100, 400, 10, 50, -2, 0.5f);
    field->SetHelpText("Set note conversion options.\nThere are 6 choices:\n"
                       "\u2022 Scale Notes [+semitones]: notes are relative to scale notes.\n"
                       "   If necessary a semitone offset is applied for out-of-scale notes.\n"
                       "\u2022 Chord Notes [+semitones]: notes are relative to chord notes.\n"
                       "   If necessary a semitone offset is applied for non-chord notes\n"
                       "\u2022 Chord Notes [+scale steps]: notes are expressed as chord notes+scale steps.\n"
                       "   If necessary a semitone offset is applied for out-of-scale notes.\n"
                       "\u2022 Bass Note [+semitones]: notes are relative to the bass note of the chord.\n"
                       "   If necessary a semitone offset is applied\n"
                       "\u2022 Bass Note [+scale steps]: notes are relative to the bass note of the chord.\n"
                       "   If necessary a semitone offset is applied for out-of-scale notes.\n"
                       "\u2022 Absolute Note: MIDI note between C-1 and G9.\n"
                       "   The note will not change for scale or chord changes.\n");
    field->selectionFunctionObject = [&state](UIPopupField*, UIMenuItem* item) {
        int32 value = 0;
        if (item == nullptr || item->Message() == nullptr || item->Message()->FindInt32("value", &value) != 0)
            return;
        SetNoteMapping(state, value);
    };
    field->UpdateLabel();
    state.noteMappingPopup = field;
    return field;
}

void AddLibraryControls(PhraseEditorPanelState& state, UIView* row, Context* historyParent) {
    auto* clipboard = new UIControl("Add To Clipboard", [&state](UIControl*) { AddToClipboard(state); });
    clipboard->SetSizeLimits(100, 500, 10, 50, -2, 0.5f);
    clipboard->SetHelpText(
        "The edited phrase is placed in the clipboard.\nUse Ctrl-V to insert it to the last "
        "accessed track,\nor Ctrl-T to insert it in the selected track.");
    auto* save = new UIControl("Save As", [&state](UIControl*) { SaveAs(state); });
    save->SetSizeLimits(10, 300, 10, 50, -2, 0.5f);
    save->SetHelpText("Save edited phrase to the library");

    const char* tokenHelp =
        "\n\u2022 {date}: YYYY-MM-DD\n\u2022 {datetime}: YYYY-MM-DD HH:MM\n\u2022 {time}: "
        "HH:MM\n\u2022 {title}: composition title\n\u2022 {composer}: composer "
        "name\n\u2022 {length}: phrase length";
    // Framed, so the name and group read as boxes to type in beside the check boxes.
    constexpr uint32 kFieldFlags = UITextControlWin32::kFlagLineHeight | UITextControlWin32::kFlagBorder;
    state.nameField =
        new UITextControlWin32(CxRect(0, 0, 210, 20), "PEname", "Name:", -1, kFieldFlags, nullptr);
    // The fields give way before the row runs out of a narrow window: a row shares what its fixed buttons
    // leave among its unweighted children by their preferred widths, where a weighted one would take all.
    state.nameField->SetSizeLimits(60, 300, 10, 24, 0.0f, 0.5f);
    state.nameField->SetHelpText(
        (std::string("The phrase name should be unique.\nThe following tokens can be used:") + tokenHelp)
            .c_str());
    state.nameField->SetText(state.nameText.c_str());
    state.persistBox = new UICheckBox("Persist Name", uint32(0), nullptr, false);
    state.persistBox->SetValue(state.persistName != 0 ? 1 : 0);
    state.persistBox->SetCallback([&state](UIControl* box) {
        state.persistName = box->Value() != 0 ? 1 : 0;
        if (state.storeSetting)
            state.storeSetting("pe_persist", int32(state.persistName));
    });
    state.persistBox->SetHelpText("The name field will not be changed when you start editing a new phrase.\n"
                                  "Normally the edited phrase name is placed there.");
    state.autoIncrementBox = new UICheckBox("Auto Increment", uint32(0), nullptr, false);
    state.autoIncrementBox->SetValue(state.autoIncrementName != 0 ? 1 : 0);
    state.autoIncrementBox->SetCallback([&state](UIControl* box) {
        state.autoIncrementName = box->Value() != 0 ? 1 : 0;
        if (state.storeSetting)
            state.storeSetting("pe_autoinc", int32(state.autoIncrementName));
    });
    state.autoIncrementBox->SetHelpText(
        "If the name contains a number, it will be incremented after each 'Save' operation.");
    for (UICheckBox* box : {state.persistBox, state.autoIncrementBox})
        box->SetSizeLimits(10, 300, 10, 50, -2, 0.5f);
    auto* nameColumn = new UIView(UIView::kKindColumn, "pename", 0.0f, 0.0f);
    nameColumn->SetSpacing(1);
    auto* boxes = new UIView(UIView::kKindRow, "peboxes", 0.0f, 0.0f);
    // The boxes start under the name's box, past its label, where the window is wide enough.
    auto* under = new UIView(UIView::kKindNone, "spacer", 0.0f, 0.0f);
    under->SetSizeLimits(0, UIMenu::TextWidth("Name:"), 1, 1, 0.0f, 0.5f);
    under->SetFlags(under->Flags() | UIView::kFlagPreferMaximum);
    boxes->AddChildren(under, state.persistBox, state.autoIncrementBox);
    nameColumn->AddChildren(state.nameField, boxes);

    state.groupField =
        new UITextControlWin32(CxRect(0, 0, 180, 20), "PEgroup", "Group:", -1, kFieldFlags, nullptr);
    state.groupField->SetSizeLimits(60, 300, 10, 24, 0.0f, 0.5f);
    state.groupField->SetHelpText(
        (std::string("Select group in the library (optional).\nUse the '/' character "
                     "to subgroup.\nThe following tokens can be used:") +
         tokenHelp)
            .c_str());
    state.groupField->SetText(state.groupText.c_str());
    if (historyParent != nullptr)
        state.groupField->SetHistory("pe_recentgroups", historyParent, nullptr);
    auto* gap = new UIView(UIView::kKindNone, "spacer", 0.0f, 0.0f);
    gap->SetSizeLimits(12, 12, 1, 1, UIView::kWeightFixed, 0.5f);
    row->AddChildren(clipboard, save, nameColumn, gap, state.groupField);
}

} // namespace PhraseEditorPanel
