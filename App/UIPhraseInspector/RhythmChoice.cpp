// The rhythm row both inspectors build over a phrase's rhythm generator: the "Rhythm:" menu (the rhythm
// generators, "Manual Editing" and, when offered, the composition's shared rhythms), the zone that takes a
// rhythm dragged from the browsers or a dropped MIDI file, and the choice of a generator by its name.
#include "App/PhraseEditorElement/MidiDropReader.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/GeneratorMenus.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstring>
#include <string>

namespace {

// Builds the rhythm menu and the drop handling that feed a phrase's rhythm generator.
// RhythmGeneratorField fills the menu and puts the generator's name into each plain entry's
// message; ChosenRhythmName reads that name back by index, and ChooseRhythmGenerator turns it into
// a change of the descriptor. Drops take another way: TakeRhythmDrops hands a dragged phrase or
// the content of a MIDI file to the caller's callback as a PhraseDefinition. No state is kept here
// between calls.
constexpr uint32 kChoiceMode = 3;
constexpr uint32 kPhraseDrag = FourCC("DRph");
constexpr uint32 kFileDrop = FourCC("_DRP");

} // namespace

UIPopupField* RhythmGeneratorField(const char* name, int32 referencedRhythmId, Song* sharedFrom,
                                   uint32 sharedCode, Context* target) {
    auto* field = new UIPopupField(CxRect(), "rgens", "Rhythm:", UIPopupField::kSelectText, 50.0f, nullptr,
                                   kChoiceMode, nullptr);
    field->SetSizeLimits(10, 300, 10, 50, -2, 0);
    field->SetHelpText("Select rhythm generator or edit a rhythm manually");
    field->SetTarget(nullptr, target);
    std::vector<GeneratorMenuItem> shared;
    // Without a song to take them from, the list stays empty and a null goes to the filler, so the
    // menu offers no shared rhythms.
    if (sharedFrom != nullptr)
        sharedFrom->BuildSharedRhythmMenu(shared, referencedRhythmId, CxMessage(sharedCode), true, true);
    const std::vector<GeneratorMenuItem> items =
        FillRhythmGeneratorMenu(GeneratorRegistry::Global(), name, nullptr, nullptr, nullptr, 0,
                                sharedFrom != nullptr ? &shared : nullptr);
    for (const GeneratorMenuItem& entry : items) {
        if (entry.kind == GeneratorMenuItem::Kind::kSeparator) {
            field->Menu()->AddSeparator();
            continue;
        }
        if (entry.kind == GeneratorMenuItem::Kind::kSubmenu) {
            // Its items carry their shared rhythm messages to the target unchanged.
            auto* submenu = new UIMenu();
            for (const GeneratorMenuItem& one : entry.submenu) {
                if (one.kind == GeneratorMenuItem::Kind::kSeparator)
                    submenu->AddSeparator();
                else if (one.message != nullptr)
                    submenu->AddItem(
                        (new UIMenuItem(one.label.Text(), one.message.get(), 0, 0))->SetMarked(one.marked));
            }
            field->Menu()->AddSubmenu(entry.label.Text(), submenu);
            continue;
        }
        if (entry.kind != GeneratorMenuItem::Kind::kItem)
            continue;
        // The entry is found again by its index when chosen.
        CxMessage message(FourCC("rhyt"));
        // The count before the item is added is the position it will get: with three entries
        // already in the menu, the message says 3. The message must therefore be filled just
        // before AddItem.
        message.AddInt32("selected_index", field->Menu()->CountItems());
        message.AddString("name", entry.name.Text());
        auto* item = new UIMenuItem(entry.label.Text(), &message, 0, 0);
        item->SetMarked(entry.marked);
        field->Menu()->AddItem(item);
    }
    field->UpdateLabel();
    return field;
}

// Null covers a missing field, no item at the index, and an item without a message or without a
// "name" in it. ChooseRhythmGenerator reads null as no choice, so the result can be passed
// straight on.
const char* ChosenRhythmName(UIPopupField* field, int32 index) {
    UIMenuItem* item = field != nullptr ? field->Menu()->ItemAt(index) : nullptr;
    const char* name = nullptr;
    if (item == nullptr || item->Message() == nullptr ||
        item->Message()->FindString("name", &name, 0) != kCxOk)
        return nullptr;
    return name;
}

// Returns true only when the descriptor was changed, so choosing the current generator again costs
// nothing. Registered generators are searched first, ignoring case; manual editing is tried only
// when none of them matched. An unknown name leaves the descriptor as it was.
bool ChooseRhythmGenerator(GeneratorDescriptor& rhythm, const char* name, const PhraseDefinition& shown) {
    if (name == nullptr || std::strcmp(rhythm.GetName(), name) == 0)
        return false;
    const GeneratorRegistry& registry = GeneratorRegistry::Global();
    for (int32 i = 0; i < registry.CountRhythmGenerators(); ++i)
        if (const PhraseDefinition* one = registry.RhythmGeneratorAt(i);
            one != nullptr && one->generator != nullptr && CompareNoCase(one->name.Text(), name) == 0) {
            // Assign brings the library generator's own length with it. Saving the old one first
            // means a rhythm set to 4 beats is still 4 beats long after the switch.
            const int32 lengthBeats = rhythm.length;
            rhythm.Assign(*one->generator);
            rhythm.length = lengthBeats;
            return true;
        }
    if (std::strcmp(name, kManualEditingName) != 0)
        return false;
    // The hand-drawn rhythm starts from the onsets shown.
    DefineManualEditingGenerator(rhythm);
    rhythm.SetPointsFromNotes(0, shown, shown.length);
    return true;
}

// The drop callback copies both functions but keeps the reader as a bare pointer, so the reader
// must live as long as the view can receive drops. Both functions must be callable, as neither is
// tested before use.
void TakeRhythmDrops(UIView* view, MidiDropReader* reader, std::function<void(const char*)> alert,
                     std::function<void(const PhraseDefinition&)> take) {
    view->AddAcceptedCode(kPhraseDrag);
    view->AddAcceptedCode(kFileDrop);
    view->SetDropCallback([reader, alert, take](UIView* at, CxMessage* message) {
        if (message == nullptr)
            return;
        // A dragged phrase is taken at once, inside the drop, and needs neither a reader nor a
        // window; those matter only for files.
        if (message->what == kPhraseDrag) {
            void* dropped = nullptr;
            if (message->FindPointer("phrase", &dropped, 0) == kCxOk && dropped != nullptr)
                take(*static_cast<const PhraseDefinition*>(dropped));
            return;
        }
        const char* path = nullptr;
        UIWindow* window = at->Window();
        // A file is ignored without an alert when there is nothing to read it with, no window to
        // answer to, or no path in the message.
        if (message->what != kFileDrop || reader == nullptr || window == nullptr ||
            message->FindString("file", &path, 0) != kCxOk || path == nullptr || path[0] == 0)
            return;
        // Read on a worker; the first phrase with notes among the file's first 16 tracks is taken on the
        // window's looper (never once the reader, the page's, has gone).
        MidiDropReader::Job job;
        job.path = path;
        job.absolute = true;
        // The reader's alert names the file; so does the one for a file with no notes.
        const std::string file(path);
        // Only the part after the last slash is shown: "/a/b.mid" gives "b.mid". Without a slash,
        // find_last_of returns npos, and adding 1 wraps it to 0, so the whole text is kept.
        const std::string empty =
            file.substr(file.find_last_of('/') + 1) + ":\nEmpty tracks found in MIDI file";
        // The answer comes after this callback has returned, so everything it needs is captured by
        // value. The reader's own alert goes first; a missing phrase or one without notes gives
        // the prepared text; only a phrase with notes reaches take.
        reader->Read(window, std::move(job), [alert, take, empty](MidiDropReader::Result& result) {
            if (!result.alert.empty())
                alert(result.alert.c_str());
            else if (result.absolute == nullptr || result.absolute->definition.CountNotes() == 0)
                alert(empty.c_str());
            else
                take(result.absolute->definition);
        });
    });
}

// Gives the new zone both message codes and the same drop handling as any view passed to
// TakeRhythmDrops. The caller gets the zone unattached and has to place it.
UIDropZone* RhythmDropZone(MidiDropReader* reader, std::function<void(const char*)> alert,
                           std::function<void(const PhraseDefinition&)> take) {
    auto* zone = new UIDropZone(kPhraseDrag, kFileDrop, 0, 0);
    zone->SetName("rhythmdrop");
    zone->SetHelpText("Drop a rhythm pattern here from the rhythm browser or a MIDI file!\nOr highlight the "
                      "arrow to apply the selected rhythm in the browser.");
    TakeRhythmDrops(zone, reader, std::move(alert), std::move(take));
    return zone;
}
