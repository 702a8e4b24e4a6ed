// "Save Rhythm To Library" for a phrase dropped on the rhythm browser: the page asks for a group and a
// name, then stores a named copy of the phrase's definition as a rhythm.
#include "App/Inspectors/UserInputPanel.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UITextControlWin32.h"

#include <cstring>
#include <memory>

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
    UIWindow* host = windowPointer != nullptr ? static_cast<UIWindow*>(windowPointer) : Link().hostWindow;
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
