#include "App/Generation/ValueSlider.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32 kTicksPerBeat = 256;
constexpr int32 kTicksPerFraction = 32;
constexpr int32 kLongestBeats = 1000;
constexpr int32 kDeepestMaskBeats = 200;
constexpr const char* kFractions[] = {"+0", "+1/32", "+1/16", "+3/32", "+1/8", "+5/32", "+3/16", "+7/32"};
constexpr const char* kMagnetNames[] = {
    "Minimize Note Distance From Previous Phrase", "Approach Average Note Height Of Previous Phrase",
    "Highest Note Follows Envelope", "Average Note Height Follows Envelope",
    "Each Note Follows The Envelope Within Key"};
constexpr int32 kMagnetModes[] = {Phrase::kMagnetMinimizeDistance, Phrase::kMagnetApproachAverage,
                                  Phrase::kMagnetHighestFollowsEnvelope,
                                  Phrase::kMagnetAverageFollowsEnvelope, Phrase::kMagnetEachNoteInKey};

ValueSlider* BeatsField(const char* name, int32 minimum, int32 maximum, const char* help) {
    auto* field = new ValueSlider(0);
    field->SetName(name);
    field->minimum = minimum;
    field->maximum = maximum;
    field->format = "%d";
    field->SetHelpText(help);
    return field;
}

UIView* Row(const char* caption, UIView* a, UIView* b) {
    auto* row = new UIView(UIView::kKindRow, "propertyrow", 0, 0);
    row->SetSpacing(4);
    row->AddChild(new UITextView(caption, nullptr, 0xFFFFFFFF, false));
    row->AddChild(a);
    if (b != nullptr)
        row->AddChild(b);
    return row;
}

} // namespace

void UIPhraseInspector::ShowLengths(const Phrase& phrase) {
    const int32 ticks = std::max(0, phrase.length);
    if (mLengthBeats != nullptr)
        mLengthBeats->SetValue(ticks / kTicksPerBeat);
    if (mLengthEighths != nullptr)
        mLengthEighths->SetValue((ticks % kTicksPerBeat) / kTicksPerFraction);
    if (mMaskBeats != nullptr)
        mMaskBeats->SetValue(phrase.maskbeginning >> 8);
}

void UIPhraseInspector::EditPhrase(const char* history, const std::function<void(Phrase&)>& edit) {
    Phrase* phrase = mCurrentPhrase;
    if (phrase == nullptr || mHost == nullptr || !InSong(phrase) || !mHost->LockViews())
        return;
    Song* song = mHost->LockSong();
    edit(*phrase);
    if (auto* track = dynamic_cast<Track*>(phrase->track))
        track->InvalidateAll(phrase, true);
    if (song != nullptr)
        mHost->UnlockSong(song);
    ShowLengths(*phrase);
    mHost->UnlockViews();
    mHost->RecordHistoryStep(history);
    RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
}

void UIPhraseInspector::RefreshProperties(Phrase* phrase) {
    ClearPage(mPropertiesPage);
    mLengthBeats = nullptr;
    mLengthEighths = nullptr;
    mMaskBeats = nullptr;
    mMagnet = nullptr;
    if (phrase == nullptr) {
        mPropertiesPage->AddChild(new UITextView("No phrase selected.", nullptr, 0xFFFFFFFF, false));
        return;
    }
    const char* name = phrase->definition.name.Text();
    if ((phrase->definition.flags & PhraseDefinition::kGenerated) != 0 &&
        phrase->definition.generator != nullptr)
        name = phrase->definition.generator->GetName();
    mPropertiesPage->AddChild(new UITextView(name != nullptr ? name : "", nullptr, 0xFFFFFFFF, false));

    mLengthBeats =
        BeatsField("PHRlen", 1, kLongestBeats,
                   "Set original unresized phrase length in beats.\nThe change is applied immediately.");
    mLengthBeats->SetCallback([this](ValueSlider* field) {
        const int32 beats = field->value;
        EditPhrase("Phrase length changed", [beats](Phrase& edited) {
            edited.SetLength(beats * kTicksPerBeat + (edited.length & (kTicksPerBeat - 1)));
        });
    });
    auto* fraction = new UIMenuSelector2("", nullptr, nullptr, 0, nullptr);
    fraction->SetName("PHRfraclen");
    for (int32 i = 0; i < int32(std::size(kFractions)); ++i)
        fraction->AddItem(kFractions[i], i);
    fraction->changeFunctionObject = [this](UIMenuSelector2* selector) {
        const int32 part = selector->Value() * kTicksPerFraction;
        EditPhrase("Phrase length changed", [part](Phrase& edited) {
            edited.SetLength((edited.length & ~(kTicksPerBeat - 1)) + part);
            // A generated phrase is made again at its new length; recorded notes are cut to it.
            if ((edited.definition.flags & PhraseDefinition::kGenerated) != 0)
                edited.definition.flags |= PhraseDefinition::kNeedsRegeneration;
            else
                edited.ClipNotesToLength();
        });
    };
    mLengthEighths = fraction;
    mPropertiesPage->AddChild(Row("Original Length:", mLengthBeats, fraction));

    mMaskBeats =
        BeatsField("PHRmask", 0, kDeepestMaskBeats,
                   "Remove notes from the beginning of the phrase.\nThe change is applied immediately.\nThe "
                   "value is limited by the phrase length;\nthe phrase cannot be less than 1 beat long.");
    mMaskBeats->SetCallback([this](ValueSlider* field) {
        const int32 beats = field->value;
        EditPhrase("Phrase mask changed", [beats](Phrase& edited) {
            // At least one beat of the phrase stays.
            const int32 deepest = std::max(0, edited.length - kTicksPerBeat);
            edited.maskbeginning =
                (edited.maskbeginning & (kTicksPerBeat - 1)) + std::min(beats * kTicksPerBeat, deepest);
        });
    });
    mPropertiesPage->AddChild(Row("Mask Beginning:", mMaskBeats, nullptr));

    mMagnet = new UIPopupField(CxRect(), "magnet", "Magnet:", UIPopupField::kSelectText, -1.0f, nullptr, 3,
                               nullptr);
    mMagnet->SetSizeLimits(10, 300, 10, 50, -2, 0);
    mMagnet->SetTarget(nullptr, this);
    for (size_t i = 0; i < std::size(kMagnetModes); ++i) {
        CxMessage choose(FourCC("PHmg"));
        choose.AddInt32("mode", kMagnetModes[i]);
        auto* item = new UIMenuItem(kMagnetNames[i], &choose, 0, 0);
        item->SetMarked(phrase->magnet == kMagnetModes[i]);
        mMagnet->Menu()->AddItem(item);
    }
    mMagnet->UpdateLabel();
    mPropertiesPage->AddChild(mMagnet);
    // With the magnet off there is nothing to choose between.
    if (phrase->magnet == Phrase::kMagnetOff)
        mMagnet->Hide();
    ShowLengths(*phrase);
}
