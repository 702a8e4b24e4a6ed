// "Save Rhythm To Library" for a phrase dropped on the rhythm browser: the page asks for a group and a
// name, then stores a named copy of the phrase's definition as a rhythm. The Generator tab's "Save" and
// "Save Rhythm" ask the same way for the edited phrase, or the rhythm its rhythm generator plays.
#include "App/Inspectors/UserInputPanel.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UITextControlWin32.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

UITextControlWin32* FormField(const char* name, const char* label, uint32 flags, const char* text) {
    auto* field = new UITextControlWin32(CxRect(0, 0, 200, 0), name, label, -1, flags, nullptr, nullptr);
    field->SetText(text);
    field->SetSizeLimits(200, 200, 20, 20, 0, 0.5f);
    return field;
}

} // namespace

int32 UIPhraseInspector::SaveRhythmFromPhrase(CxMessage* message) {
    void* pointer = nullptr;
    if (message->FindPointer("phrase", &pointer, 0) != kCxOk || pointer == nullptr)
        return 1;
    // The sender hands over its copy: the pointer is this page's whether or not the form opens.
    std::shared_ptr<PhraseDefinition> held(static_cast<PhraseDefinition*>(pointer));
    message->RemoveName("phrase");
    void* windowPointer = nullptr;
    message->FindPointer("window", &windowPointer, 0);
    UIWindow* host =
        windowPointer != nullptr ? static_cast<UIWindow*>(windowPointer) : Link().hostWindow.load();
    if (host == nullptr)
        return 1;
    auto* content = new UIView(UIView::kKindColumn, "saverhythm", 0, 0);
    content->SetSpacing(4);
    UITextControlWin32* group = FormField("grp", "Group:", 0xE3, lastRhythmGroup);
    UITextControlWin32* name = FormField("labl", "Name:", 0x6E3, "New Rhythm");
    content->AddChild(group);
    content->AddChild(name);
    ShowUserInputPanel(this, host, "Save Rhythm To Library", UserInput::kOk | UserInput::kCancel, content,
                       CxPoint(-1, -1), [this, group, name, held](int32 which) {
                           // The form is still up while its callback runs: both fields are there.
                           const CxString rhythmName = name->TextString();
                           if (which != UserInput::kOkButton || rhythmName.Length() == 0)
                               return;
                           const CxString groupText = group->TextString();
                           std::strncpy(lastRhythmGroup, groupText.Text(), sizeof(lastRhythmGroup) - 1);
                           lastRhythmGroup[sizeof(lastRhythmGroup) - 1] = 0;
                           if (gRhythmDB == nullptr)
                               return;
                           auto* stored = new PhraseDefinition();
                           stored->Copy(*held);
                           stored->name = rhythmName;
                           gRhythmDB->AddRhythm(false, stored, lastRhythmGroup);
                       });
    return 1;
}

int32 UIPhraseInspector::SaveEditedToLibrary(uint32 code, CxMessage* message) {
    void* rendered = nullptr;
    if (message == nullptr || message->FindPointer("renderedphrase", &rendered, 0) != kCxOk ||
        rendered == nullptr)
        return 1;
    void* windowPointer = nullptr;
    message->FindPointer("window", &windowPointer, 0);
    UIWindow* host = windowPointer != nullptr       ? static_cast<UIWindow*>(windowPointer)
                     : Link().hostWindow != nullptr ? Link().hostWindow.load()
                                                    : Link().separateWindow.load();
    if (host == nullptr)
        return 1;
    const bool rhythm = code == FourCC("SavR");
    // What is saved is the copy as the button found it: the page may regenerate or replace it while the
    // form waits.
    std::shared_ptr<Phrase> held;
    {
        std::lock_guard edit(mEditLock);
        held = Phrase::PhraseCopy(*static_cast<Phrase*>(rendered), false);
    }
    held->track = nullptr;
    const PhraseDefinition& definition = held->definition;
    const bool generated =
        (definition.flags & PhraseDefinition::kGenerated) != 0 && definition.generator != nullptr;
    if (rhythm && definition.rgenerator == nullptr)
        return 1;
    // A preset keeps the shared rhythm it follows as a rhythm of its own: the library knows no composition.
    if (!rhythm && generated && definition.rgenerator != nullptr &&
        definition.rgenerator->referencedRhythmId != 0)
        if (Song* song = mHost != nullptr ? mHost->LockSong() : nullptr) {
            if (const GeneratorDescriptor* shared =
                    song->FindSharedRhythm(definition.rgenerator->referencedRhythmId)) {
                const int32 lengthBeats = held->definition.rgenerator->length;
                held->definition.rgenerator->Assign(*shared);
                held->definition.rgenerator->length = lengthBeats;
            }
            held->definition.rgenerator->referencedRhythmId = 0;
            held->definition.rgenerator->sharedRhythmId = 0;
            mHost->UnlockSong(song);
        }
    std::string groupText;
    if (rhythm)
        groupText = lastRhythmGroup;
    else if (generated)
        groupText = std::string("Generator Presets\\") + definition.generator->name.Text();
    else
        groupText = lastPhraseGroup[0] != 0 ? lastPhraseGroup : "User";
    auto* content = new UIView(UIView::kKindColumn, rhythm ? "saverhythm" : "savephrase", 0, 0);
    content->SetSpacing(4);
    UITextControlWin32* group = FormField("grp", "Group:", 0xE3, groupText.c_str());
    UITextControlWin32* name = FormField("labl", "Name:", 0x6E3, rhythm ? "New Rhythm" : "New Phrase");
    content->AddChild(group);
    content->AddChild(name);
    ShowUserInputPanel(
        this, host, rhythm ? "Save Rhythm To Library" : "Save Phrase To Library",
        UserInput::kOk | UserInput::kCancel, content, CxPoint(-1, -1),
        [this, group, name, held, rhythm, generated](int32 which) {
            const CxString chosenName = name->TextString();
            if (which != UserInput::kOkButton || chosenName.Length() == 0)
                return;
            const CxString chosenGroup = group->TextString();
            if (rhythm) {
                std::snprintf(lastRhythmGroup, sizeof(lastRhythmGroup), "%s", chosenGroup.Text());
                PhraseDefinition played;
                held->RunRhythmGenerator(nullptr, nullptr, &played);
                auto* stored = new PhraseDefinition();
                played.ExtractRhythm(*stored);
                stored->name = chosenName;
                if (gRhythmDB != nullptr)
                    gRhythmDB->AddRhythm(false, stored, lastRhythmGroup);
                else
                    delete stored;
                return;
            }
            auto stored = std::make_unique<PhraseDefinition>();
            stored->Copy(held->definition);
            stored->name = chosenName;
            char description[600];
            std::snprintf(description, sizeof(description), "'%s' Preset",
                          generated ? held->definition.generator->name.Text() : chosenName.Text());
            stored->explanation = description;
            if (!generated)
                std::snprintf(lastPhraseGroup, sizeof(lastPhraseGroup), "%s", chosenGroup.Text());
            if (mHost != nullptr)
                mHost->StoreLibraryPhrase(std::move(stored), chosenGroup.Text());
        });
    return 1;
}
