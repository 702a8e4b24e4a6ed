#include "App/PhraseEditorElement/PhrasePreview.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int32 kLargest = 4096;
constexpr int32 kTicksPerBeat = 256;
constexpr int32 kEmptyLength = 1024;
// Zoom fits the width, height follows the bounds, grid; plus owning the phrase.
constexpr uint64 kPhraseFlags = 0x18042;
constexpr uint64 kOwnsPhrase = 0x20;
// The rhythm row's picture flags (owning its copy).
constexpr uint64 kRhythmFlags = 0xC0118062ull;
constexpr uint32 kPhraseColors = 13;
constexpr uint32 kRhythmColors = 140;

Scale CMajor() {
    static constexpr int16 kSteps[7] = {0, 2, 4, 5, 7, 9, 11};
    return Scale("C major", 7, kSteps);
}

Chord CChord() {
    // Three of the four intervals 0, 4, 7, 10: the triad.
    static constexpr int16 kNotes[3] = {0, 4, 7};
    return Chord::ChordFromNotes("C 7", 3, kNotes, 0, -1, false);
}

// The morpher has no notes of its own: it is pictured as a chord at each end of a four-beat span.
bool IsMorpher(const PhraseDefinition& definition) {
    return (definition.flags & PhraseDefinition::kGenerated) != 0 && definition.name.Text() != nullptr &&
           std::strcmp(definition.name.Text(), "Rodave Variruv") == 0;
}

void FillMorpherPlaceholder(PhraseDefinition& placeholder) {
    placeholder.length = kEmptyLength;
    for (int32 start : {0, 896}) {
        for (int8 index = 0; index < 3; ++index) {
            PhraseNote note;
            note.startbeat = start;
            note.notelength = 128;
            note.level = -1;
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = index;
            placeholder.AddNote(note);
        }
    }
}

// The morpher's mark: a source block, an arrow and a target dot on a dark disc, so that it reads over
// notes of any colour.
constexpr int32 kMorpherIconSide = 32;
constexpr const char* kMorpherIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"#%02X%02X%02X\" height=\"%d\" width=\"%d\" "
    "viewBox=\"0 0 24 24\"><circle cx=\"12\" cy=\"12\" r=\"11.5\" fill=\"#202830\"/>"
    "<rect x=\"3.5\" y=\"8\" width=\"5\" height=\"8\" rx=\"1\"/>"
    "<path d=\"M9.5 10.5L13.5 10.5L13.5 7.5L17 12L13.5 16.5L13.5 13.5L9.5 13.5Z\"/>"
    "<circle cx=\"19.2\" cy=\"12\" r=\"2.3\"/></svg>";
constexpr uint32 kMorpherIconColor = 0xFFF0F0F0;

// Rendered once and kept: every morpher preview blends the same picture.
const CxBufferWindow* MorpherIcon() {
    static const std::unique_ptr<CxBufferWindow> icon(RenderSVGTemplate(
        kMorpherIcon, kIconKindColourFirst, kMorpherIconSide, kMorpherIconSide, kMorpherIconColor));
    return icon.get();
}

// A copy of the definition as a phrase of its own, processed and rendered against C major.
std::unique_ptr<Phrase> ContextPhrase(const PhraseDefinition& source) {
    PhraseDefinition placeholder;
    if (IsMorpher(source))
        FillMorpherPlaceholder(placeholder);
    const PhraseDefinition& definition = IsMorpher(source) ? placeholder : source;
    auto phrase = std::make_unique<Phrase>(&definition);
    if (phrase->definition.length <= 0)
        phrase->definition.length = kEmptyLength;
    phrase->SetLength(phrase->definition.length);
    // A generated definition is made anew for its picture.
    phrase->processed.Copy(phrase->definition);
    phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    phrase->Process(nullptr, nullptr);
    const Chord chord = CChord();
    const Scale scale = CMajor();
    Phrase::RenderNotes(*phrase, 0, phrase->definition.length, &chord, &scale, false, false, false);
    return phrase;
}

CxBufferWindow* Picture(Phrase* phrase, uint64 flags, int32 width, int32 height, uint32 colors,
                        bool morpher = false) {
    if (width < 1 || height < 1 || width > kLargest || height > kLargest || phrase == nullptr) {
        if ((flags & kOwnsPhrase) != 0)
            delete phrase;
        return nullptr;
    }
    auto element = std::make_unique<PhraseEditorElement>(flags, PhraseEditorElement::kModePreview);
    element->SetName((flags & PhraseEditorElement::kRhythmRow) != 0 ? "rhythm_preview" : "phrase_preview");
    element->SetSizeLimits(64, 6000, 16, 6000, UIView::kWeightFixed, 0.5f);
    element->AddPhrase(phrase);
    element->SetChord(nullptr);
    element->SetScale(CMajor());
    element->SetDirty();
    element->contentHeightSetting = float(height);
    element->fitPitchMargin = 1;
    const int32 length = phrase->Length() > 0 ? phrase->Length() : kEmptyLength;
    element->visibleStart = phrase->Start();
    element->visibleEnd = phrase->Start() + SnapTimeCeil(length, kTicksPerBeat);
    element->contentWidthSetting = float(width);
    element->minRowCount = 12;
    element->noteColorMode = colors;
    const int32 beats = std::max(1, (element->visibleEnd - element->visibleStart) >> 8);
    element->zoom = PreviewZoom(width, element->margin, beats, element->maxZoom);
    element->FitPitchRange();
    element->UpdatePreferredSize();
    element->MoveTo(CxPoint(0, 0), false);
    // The picture's height is the caller's, also for a rhythm row (whose own rows are shorter).
    element->ResizeTo(element->preferredWidth, float(height), false);
    element->DrawLayout(nullptr);
    const int32 w = std::clamp(int32(element->ContentWidth()), 1, kLargest);
    const int32 h = std::clamp(int32(element->ContentHeight()), 1, kLargest);
    auto* bitmap = new CxBufferWindow(CxRect(0, 0, float(w), float(h)), 4);
    std::memset(bitmap->Pixels(), 0, size_t(w) * size_t(h) * 4);
    element->Draw(*bitmap, CxRect(0, 0, float(w), float(h)));
    if (const CxBufferWindow* icon = morpher ? MorpherIcon() : nullptr) {
        CxRect at(0, 0, float(kMorpherIconSide), float(kMorpherIconSide));
        DrawBitmap(*bitmap, *icon, at.CenterIn(CxRect(0, 0, float(w), float(h))), kBitmapBlend);
    }
    if ((flags & kOwnsPhrase) == 0)
        element->ClearContents();
    return bitmap;
}

} // namespace

int32 PreviewZoom(int32 width, float margin, int32 beats, int32 maxZoom) {
    const int32 fitted =
        std::clamp(int32((float(width) - 2.0f * margin) / float(std::max(beats, 1))), 1, 1024);
    return std::min(maxZoom, fitted);
}

CxBufferWindow* RenderDefinitionPreview(const PhraseDefinition& definition, int32 width, int32 height) {
    return Picture(ContextPhrase(definition).release(), kPhraseFlags | kOwnsPhrase, width, height,
                   kPhraseColors, IsMorpher(definition));
}

CxBufferWindow* RenderPhrasePreview(Phrase& phrase, int32 width, int32 height) {
    if (!IsMorpher(phrase.definition))
        return Picture(&phrase, kPhraseFlags, width, height, kPhraseColors);
    // The morpher's notes are made from its neighbours: its placeholder, rendered, stands for them.
    return Picture(ContextPhrase(phrase.definition).release(), kPhraseFlags | kOwnsPhrase, width, height,
                   kPhraseColors, true);
}

CxBufferWindow* RenderRhythmPreview(const PhraseDefinition& definition, int32 width, int32 height) {
    return Picture(ContextPhrase(definition).release(), kRhythmFlags, width, height, kRhythmColors);
}
