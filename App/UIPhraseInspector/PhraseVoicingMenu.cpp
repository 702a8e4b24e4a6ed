// The "Chord Voicing:" field of the properties form: its menu is built anew from the inspected phrase each
// time it opens; a choice changes the selected phrases lying in the inspected phrase's track and their
// linked copies there. The callbacks find the inspected phrase again by id, so a rebuilt page or a removed
// phrase leaves them doing nothing.
#include "App/UIPhraseInspector/UIPhraseInspector.h"

#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32 kVoicingCode = FourCC("PHvc");

UIMenuItem* VoicingItem(const char* label, const char* value, bool marked) {
    CxMessage message(kVoicingCode);
    message.AddString("value", value);
    auto* item = new UIMenuItem(label, &message, 0, 0);
    item->SetMarked(marked);
    return item;
}

std::string MenuName(const CxString& voicing) {
    const std::string text = voicing.Text() != nullptr ? voicing.Text() : "";
    const size_t at = text.find('@');
    return at == std::string::npos ? std::string() : text.substr(0, at);
}

} // namespace

Phrase* UIPhraseInspector::PhraseById(int32 id) {
    Song* song = mHost != nullptr ? mHost->CurrentSong() : nullptr;
    for (int32 t = 0; song != nullptr && t < song->CountTracks(); ++t)
        if (Track* track = song->TrackAt(t))
            for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
                if (Phrase* phrase = track->TrackPhraseAt(p); phrase != nullptr && phrase->id == id)
                    return phrase;
    return nullptr;
}

void UIPhraseInspector::BuildVoicingMenu(UIMenu* menu, int32 phraseId) {
    while (menu->CountItems() > 0)
        menu->RemoveItemAt(0);
    Phrase* phrase = PhraseById(phraseId);
    if (phrase == nullptr)
        return;
    const int32 mode = phrase->voicingsource;
    const int32 kind = phrase->voicingkind;
    menu->AddItem(VoicingItem("Use Track Voicing", "CVUseTrack", mode == Phrase::kTrackVoicing));
    menu->AddItem(
        VoicingItem("Use Master Track Voicing", "CVUseMaster", mode == Phrase::kMasterTrackVoicing));
    menu->AddItem(VoicingItem("Override Master Track Voicing", "CVOverride", mode == Phrase::kOwnVoicing));
    menu->AddSeparator();
    menu->AddItem(VoicingItem("Closed Voicing", "CVNone", mode == Phrase::kOwnVoicing && kind == 0));
    menu->AddItem(VoicingItem("Acoustic Guitar", "CVGuitar", mode == Phrase::kOwnVoicing && kind == 1));
    menu->AddItem(VoicingItem("Edit Voicing...", "CVEdit", false));
    menu->AddSeparator();
    auto* presets = new UIMenuItem("Presets:", static_cast<const CxMessage*>(nullptr), 0, 0);
    presets->SetEnabled(false);
    menu->AddItem(presets);
    if (gChordVoicingDB == nullptr)
        return;
    const std::string marked = mode == Phrase::kOwnVoicing && kind == 2 ? MenuName(phrase->voicingname) : "";
    std::vector<ChordVoicingDB::MenuEntry> entries;
    gChordVoicingDB->CollectMenuEntries(-1, CxString(), entries);
    for (const ChordVoicingDB::MenuEntry& entry : entries)
        menu->AddItem(VoicingItem(entry.label.c_str(), entry.voicing.c_str(), entry.label == marked));
}

void UIPhraseInspector::OnVoicingMenuSelect(UIPopupField* field, UIMenuItem* item, int32 phraseId) {
    const char* value = nullptr;
    if (item == nullptr || item->Message() == nullptr ||
        item->Message()->FindString("value", &value, 0) != kCxOk || value == nullptr)
        return;
    Phrase* inspected = PhraseById(phraseId);
    if (inspected == nullptr)
        return;
    const std::string choice = value;
    if (choice == "CVEdit") {
        OpenVoicingEditorPopup(field, phraseId);
        return;
    }
    EditProperties(PropertyScope::kInspectedTrackFamilies, "Phrase voicing changed", "TrackContentsChanged",
                   false, [&choice](Phrase& edited) {
                       if (choice == "CVUseTrack") {
                           edited.voicingsource = Phrase::kTrackVoicing;
                       } else if (choice == "CVUseMaster") {
                           edited.voicingsource = Phrase::kMasterTrackVoicing;
                       } else if (choice == "CVOverride") {
                           edited.voicingsource = Phrase::kOwnVoicing;
                       } else if (choice == "CVNone" || choice == "CVGuitar") {
                           edited.voicingsource = Phrase::kOwnVoicing;
                           edited.voicingkind = choice == "CVNone" ? 0 : 1;
                       } else {
                           edited.voicingsource = Phrase::kOwnVoicing;
                           edited.voicingkind = 2;
                           edited.voicingname.SetTo(choice.c_str());
                       }
                   });
    if (choice == "CVOverride") {
        field->SetLabel(OverrideVoicingLabel(*inspected));
        return;
    }
    field->Menu()->ClearMarks();
    item->SetMarked(true);
    field->UpdateLabel();
}

namespace {

// The voicing text's name as the field shows it: the text before its "@", the whole text without one;
// "Custom Voicing" when that is empty.
std::string EditedVoicingLabel(const CxString& voicing) {
    const std::string text = voicing.Text() != nullptr ? voicing.Text() : "";
    const std::string name = text.substr(0, text.find('@'));
    return name.empty() ? std::string("Custom Voicing") : name;
}

} // namespace

void UIPhraseInspector::OpenVoicingEditorPopup(UIPopupField* field, int32 phraseId) {
    Phrase* inspected = PhraseById(phraseId);
    UIWindow* window = field != nullptr ? field->Window() : nullptr;
    if (inspected == nullptr || window == nullptr)
        return;
    // The menu's choice arrives outside the view lock; the editor's layer is read under it.
    if (mHost == nullptr || !mHost->LockViews())
        return;
    struct ViewsHeld {
        PhraseInspectorHost* host;
        ~ViewsHeld() { host->UnlockViews(); }
    } held{mHost};
    CloseVoicingInversionPopup(mVoicingEditorWindow, mVoicingEditorLayer);
    // The inspected phrase alone takes its own custom voicing at once, as the dialog shows it; the others
    // take what it ends with when the dialog closes. Nobody is told yet.
    EditProperties(PropertyScope::kBuilt, "Phrase voicing changed", nullptr, false,
                   [inspected](Phrase& edited) {
                       if (&edited != inspected)
                           return;
                       edited.voicingkind = 2;
                       edited.voicingsource = Phrase::kOwnVoicing;
                   });
    field->SetLabel(EditedVoicingLabel(inspected->voicingname).c_str());
    const CxRect frame = field->Frame();
    const CxString text = inspected->voicingname;
    mVoicingEditorWindow = window;
    mVoicingEditorLayer = ShowVoicingInversionPopup(
        window, false, nullptr, nullptr, &text,
        CxPoint(std::floor((frame.left + frame.right) / 2), frame.bottom), 1,
        [this, phraseId] {
            mVoicingEditorLayer = nullptr;
            FinishVoicingEdit(phraseId);
        },
        [this, phraseId](const CxString& voicing) { ApplyEditedVoicing(phraseId, voicing); });
}

bool UIPhraseInspector::VoicingFieldShows(int32 phraseId) {
    // A page rebuilt meanwhile for another phrase, or the phrase gone: the dialog's phrase is not the one
    // the family is taken from any more.
    return mInspected != nullptr && mInspected->id == phraseId && PhraseById(phraseId) == mInspected;
}

void UIPhraseInspector::ApplyEditedVoicing(int32 phraseId, const CxString& voicing) {
    if (!VoicingFieldShows(phraseId))
        return;
    EditProperties(PropertyScope::kInspectedTrackFamilies, "Phrase voicing changed", "TrackContentsChanged",
                   false, [&voicing](Phrase& edited) {
                       edited.voicingkind = 2;
                       edited.voicingsource = Phrase::kOwnVoicing;
                       edited.voicingname = voicing;
                   });
    if (mVoicingEditorWindow != nullptr)
        if (auto* shown = dynamic_cast<UIPopupField*>(mVoicingEditorWindow->FindView("PHvoicing")))
            shown->SetLabel(EditedVoicingLabel(mInspected->voicingname).c_str());
}

void UIPhraseInspector::FinishVoicingEdit(int32 phraseId) {
    // An inspector going away closes the dialog without passing the voicing on.
    if (mTearingDown || !VoicingFieldShows(phraseId))
        return;
    Phrase* inspected = mInspected;
    if (mVoicingEditorWindow != nullptr)
        if (auto* shown = dynamic_cast<UIPopupField*>(mVoicingEditorWindow->FindView("PHvoicing")))
            shown->SetLabel(EditedVoicingLabel(inspected->voicingname).c_str());
    // The others take the inspected phrase's voicing even when the dialog handed over nothing.
    const CxString voicing = inspected->voicingname;
    std::vector<Phrase*> others = PropertyTargets(PropertyScope::kInspectedTrackFamilies);
    std::erase(others, inspected);
    if (others.empty()) {
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
        return;
    }
    EditProperties(PropertyScope::kInspectedTrackFamilies, "Phrase voicing changed", "TrackContentsChanged",
                   false, [inspected, &voicing](Phrase& edited) {
                       if (&edited == inspected)
                           return;
                       edited.voicingkind = 2;
                       edited.voicingsource = Phrase::kOwnVoicing;
                       edited.voicingname = voicing;
                   });
}
