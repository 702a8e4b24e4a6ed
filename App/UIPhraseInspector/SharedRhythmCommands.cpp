// The "Shared Rhythms" items of a rhythm generator menu: using a shared rhythm, and creating, renaming and
// deleting one through small dialogs. The dialogs answer later, when the composition may have been
// replaced: each answer finds the composition, the descriptor and the source phrase again.
#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/UIInspector.h"
#include "App/Inspectors/UserInputPanel.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"

#include <memory>
#include <string>

namespace {

constexpr uint32 kTextColor = 0xFFFFFFFF;

UITextControlWin32* NameField(const char* text) {
    auto* field = new UITextControlWin32(CxRect(0, 0, 200, 20), "labl", "Name:", -1, 0, nullptr);
    field->SetText(text);
    field->SetSizeLimits(200, 200, 20, 20, -2, 0);
    return field;
}

// The descriptor refers to the shared rhythm from now on and keeps its own length in beats.
void ReferTo(GeneratorDescriptor& descriptor, const GeneratorDescriptor& shared) {
    const int32 lengthBeats = descriptor.length;
    DefineSharedRhythmGenerator(descriptor, shared, shared.explanation.Text());
    descriptor.length = lengthBeats;
}

// Runs the edit on the locked composition; false when the lock could not be had.
bool WithSong(const SharedRhythmHost& host, const std::function<void(Song&)>& edit) {
    Song* song = host.lockSong ? host.lockSong() : nullptr;
    if (song == nullptr)
        return false;
    edit(*song);
    host.unlockSong(song);
    return true;
}

} // namespace

std::function<void(const char* title, UIView* content, std::function<void(int32)> answer)>
AskOverInspector(UIInspector* inspector) {
    return [inspector](const char* title, UIView* content, std::function<void(int32)> answer) {
        UIInspector::PanelLink& link = inspector->Link();
        UIWindow* window = link.hostWindow != nullptr ? link.hostWindow.load() : link.separateWindow.load();
        if (window == nullptr) {
            delete content;
            return;
        }
        ShowUserInputPanel(inspector, window, title, UserInput::kOk | UserInput::kCancel, content,
                           CxPoint(-1, -1), std::move(answer));
    };
}

void RunSharedRhythmCommand(const CxMessage& item, const SharedRhythmHost& host) {
    int32 groupId = 0;
    item.FindInt32("groupid", &groupId, 0);
    bool flag = false;
    auto has = [&item, &flag](const char* name) {
        flag = false;
        return item.FindBool(name, &flag, 0) == kCxOk && flag;
    };
    if (has("rename")) {
        CxString current;
        WithSong(host, [&](Song& song) {
            if (const GeneratorDescriptor* shared = song.FindSharedRhythm(groupId))
                current = shared->explanation;
        });
        UITextControlWin32* field = NameField(current.Text());
        auto* content = new UIView(UIView::kKindColumn, "renamerhythm", 0, 0);
        content->AddChild(field);
        host.ask("Rename Rhythm", content, [host, field, groupId](int32 which) {
            if (which != 1)
                return;
            const CxString name = field->TextString();
            bool renamed = false;
            WithSong(host, [&](Song& song) {
                if (const GeneratorDescriptor* shared = song.FindSharedRhythm(groupId)) {
                    song.RenameSharedRhythm(groupId, name.Text());
                    renamed = true;
                    // The copy that uses it takes the new name with it.
                    if (GeneratorDescriptor* descriptor = host.descriptor();
                        descriptor != nullptr && descriptor->referencedRhythmId == groupId)
                        ReferTo(*descriptor, *shared);
                }
            });
            if (!renamed)
                return;
            host.record("Shared rhythm renamed");
            // The menus show the new name.
            host.rebuild();
        });
    } else if (has("new")) {
        UITextControlWin32* field = NameField("New Shared Rhythm Name");
        ValueSlider* length = CreateValueSlider(4, 1, 128, 1, 1, "%d", "Beats", nullptr);
        length->SetName("length");
        auto* content = new UIView(UIView::kKindColumn, "newrhythm", 0, 0);
        content->SetSpacing(4);
        content->AddChild(field);
        content->AddChild(new UILabelView("Length:", -1, length, 0, nullptr, kTextColor));
        host.ask("New Rhythm", content, [host, field, length](int32 which) {
            if (which == 1) {
                const CxString name = field->TextString();
                const int32 beats = length->value;
                bool taken = false, created = false;
                WithSong(host, [&](Song& song) {
                    if (song.HasSharedRhythmNamed(name.Text())) {
                        taken = true;
                        return;
                    }
                    const int32 id =
                        song.AddSharedRhythm(beats, name.Text(), host.source ? host.source() : nullptr);
                    created = true;
                    GeneratorDescriptor* descriptor = host.descriptor();
                    if (const GeneratorDescriptor* shared = song.FindSharedRhythm(id); shared && descriptor)
                        ReferTo(*descriptor, *shared);
                });
                if (taken)
                    host.alert("Rhythm already exists with that name!");
                if (created)
                    host.record("Shared rhythm created");
            }
            host.rebuild();
        });
    } else if (has("delete")) {
        auto* content =
            new UITextView("Are you sure you want to delete this shared rhythm?", nullptr, kTextColor, false);
        host.ask("Delete Rhythm", content, [host, groupId](int32 which) {
            if (which == 1) {
                bool deleted = false;
                WithSong(host, [&](Song& song) {
                    GeneratorDescriptor* shared = song.FindSharedRhythm(groupId);
                    if (shared == nullptr)
                        return;
                    // Every phrase that used it keeps sounding the same with a copy of its own, the
                    // edited copy too, which keeps its other edits.
                    if (GeneratorDescriptor* descriptor = host.descriptor();
                        descriptor != nullptr && descriptor->referencedRhythmId == groupId) {
                        descriptor->Assign(*shared);
                        descriptor->referencedRhythmId = 0;
                        descriptor->sharedRhythmId = 0;
                    }
                    song.UnlinkSharedRhythm(groupId);
                    song.sharedRhythms.RemoveItem(shared);
                    delete shared;
                    deleted = true;
                });
                if (deleted)
                    host.record("Shared rhythm deleted");
            }
            host.rebuild();
        });
    }
    // Every item, the commands' too (theirs name the rhythm the copy uses now), ends with the copy set up
    // on its rhythm and the panel built again, so the menu shows the rhythm, not the command chosen.
    WithSong(host, [&](Song& song) {
        GeneratorDescriptor* descriptor = host.descriptor();
        if (const GeneratorDescriptor* shared = song.FindSharedRhythm(groupId); shared && descriptor)
            ReferTo(*descriptor, *shared);
    });
    host.rebuild();
}
