// The chords on the scale of a master-track section: a column per degree with the triads the scale allows
// there (and a four-note chord when only one triad fits), ending with the section's chord over that
// degree's note. A triad applies as a rule suggestion does; a slash chord sets or clears the bass.
#include "App/SongEditor/ChordBuilder.h"
#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Windows/UIWindow.h"

#include <string>
#include <vector>

namespace {

// FillScaleChords walks the scale's degrees, turns what DegreeChords returns into triad buttons,
// and closes each column with one slash-chord button. The slash buttons are also listed in the
// context's QuickSuggestionsData. A click on one runs ApplySlashChord, which edits the section's
// bass while the song is held and then has UpdateSlashButtons bring the listed buttons in line
// with the chord. The refresh, the change event and the recorded step come after the edit.
constexpr uint32 kTriadStyle = 0x1007;
constexpr uint32 kSlashStyle = 0x290007;
constexpr const char* kNumerals[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                     "VII", "VIII", "IX",  "X",  "XI", "XII"};

// Zero, and any value outside -2 to 2, gives an empty prefix, so the numeral then stands alone.
const char* AlterationPrefix(int32 alteration) {
    switch (alteration) {
    case -2:
        return "bb";
    case -1:
        return "b";
    case 1:
        return "#";
    case 2:
        return "##";
    default:
        return "";
    }
}

// Takes the chord by value because naming writes into it. The text is copied out before that local
// chord goes away, and a null name becomes an empty string.
std::string RomanOf(Chord chord, const Scale* scale) {
    const char* name = chord.FormatName(1, scale, true, false, nullptr, false, false, nullptr);
    return name != nullptr ? name : "";
}

} // namespace

namespace QuickSuggestions {

// The degree indexes scale.intervals unchecked, so callers keep it from 0 to below
// UsedIntervalCount(). The result is empty when the degree has no numeral or no triad fits.
std::vector<Chord> DegreeChords(const Scale& scale, int32 degree) {
    struct Kind {
        int32 bit;
        const char* suffix;
    };
    // The order here is the order of the buttons in a column. A suffix goes straight after the
    // numeral: "II" and "m" make "IIm".
    static constexpr Kind kKinds[] = {{Scale::kMajorTriad, ""},
                                      {Scale::kMinorTriad, "m"},
                                      {Scale::kDiminishedTriad, "dim"},
                                      {Scale::kAugmentedTriad, "aug"}};
    std::vector<Chord> chords;
    // A pitch class from 0 to 11: base 9 plus interval 3 is 12, which wraps to 0.
    const int16 pitch = int16((scale.Base() + scale.intervals[degree]) % 12);
    const int32 mask = scale.TriadOnDegree(degree);
    int32 alteration = 0;
    const int32 number = scale.DegreeOf(pitch, &alteration);
    if (number < 0 || number >= int32(std::size(kNumerals)))
        return chords;
    // Number 6 with alteration -1 gives "bVII".
    const std::string stem = std::string(AlterationPrefix(alteration)) + kNumerals[number];
    for (const Kind& kind : kKinds) {
        if ((mask & kind.bit) == 0)
            continue;
        Chord chord;
        chord.Parse((stem + kind.suffix).c_str());
        chords.push_back(chord);
    }
    // With no triad there is nothing to extend, and with two or more the column stays with triads.
    if (chords.size() != 1)
        return chords;
    // A lone triad gets the seventh that fits the scale.
    for (const int16 seventh : {int16(10), int16(11), int16(9)}) {
        // Each try starts again from the bare triad, so an interval that did not fit is not
        // carried along. On the first degree of C major, 10 would add B flat, which is outside the
        // scale, and 11 adds B, which fits.
        Chord four = chords[0];
        four.AddInterval(seventh);
        // The fit is tested on a copy in pitch classes, while the degree form is kept for naming.
        Chord pitches = four;
        pitches.FromScaleDegrees(&scale, false);
        if (!scale.ContainsChordNotes(pitches))
            continue;
        Chord named = ChordBuilder::Named(four);
        // A nonzero degree marks a chord that counts in scale degrees, which the slash-chord code
        // tests before it picks a bass.
        named.degree = 1;
        chords.push_back(named);
        break;
    }
    return chords;
}

} // namespace QuickSuggestions

void SongEditor::FillScaleChords(SongFragment* section, UIView* row) {
    SongEditorContext* context = EditorContext();
    ChordButtonServices& services = ChordButtonServices::Get();
    const Scale* scale = section != nullptr ? section->GetScale() : nullptr;
    if (context == nullptr || row == nullptr || scale == nullptr || !services.Available())
        return;
    QuickSuggestionsData* data = context->quickSuggestionsData.get();
    const Chord* inForce = section->GetChord();
    const std::string current = inForce != nullptr ? RomanOf(*inForce, scale) : "";
    for (int32 degree = 0; degree < scale->UsedIntervalCount(); ++degree) {
        auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
        column->SetSpacing(2);
        // Selection compares roman names, so a chord stored by pitch and one stored by degree
        // match when the scale names them alike.
        for (const Chord& chord : QuickSuggestions::DegreeChords(*scale, degree)) {
            std::string roman;
            UIView* button = SuggestionButton(RomanOf(chord, scale).c_str(), kTriadStyle, section,
                                              ApplyKind::kFull, &roman);
            if (button == nullptr)
                continue;
            if (roman == current && services.setSelected)
                services.setSelected(button, true);
            column->AddChild(button);
            context->quickSuggestionButtons.push_back(button);
        }
        // The section's chord over this degree's note.
        Chord slash = inForce != nullptr ? *inForce : Chord();
        // The bass must count as the chord does: the degree index for a degree chord, otherwise a
        // pitch class. With base 7 and interval 5 the latter is 12 % 12 = 0.
        const int16 bass =
            slash.degree != 0 ? int16(degree) : int16((scale->Base() + scale->intervals[degree]) % 12);
        // Read before the next line overwrites the bass, after which the test would always be
        // true.
        const bool selected = slash.bass == bass;
        slash.bass = bass;
        slash.bassalter = 0;
        // The click captures the bass and not the chord, so it acts on whatever chord the section
        // has at that moment.
        UIView* button = services.create(slash, kSlashStyle, [this, section, bass](UIView* clicked) {
            ApplySlashChord(section, clicked, bass);
        });
        if (button != nullptr) {
            if (selected && services.setSelected)
                services.setSelected(button, true);
            button->SetSizeLimits(-1, -1, -1, -1, -4, 0.5f);
            column->AddChild(button);
            if (data != nullptr)
                data->slashButtons.push_back(button);
        }
        row->AddChild(column);
    }
}

void SongEditor::ApplySlashChord(SongFragment* section, UIView* button, int16 bass) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr || !SectionStillShown(section))
        return;
    {
        SongEditHold hold(Window(), song);
        // Checked again under the hold, because the section may have gone while this thread waited
        // for it.
        if (!hold.Held() || !SectionStillShown(section))
            return;
        // A second click on the chord's own bass takes the bass away.
        const bool clear = section->chord.bass == bass;
        section->chord.bass = clear ? Chord::kNoBass : bass;
        section->chord.bassalter = 0;
        song->InvalidateRange(0, kWholeSong, true);
    }
    // The hold ended with the block above, so the buttons are updated without it.
    UpdateSlashButtons(section);
    (void)button;
    Refresh();
    context->RaiseEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
    // Naming caches the name in the chord: a copy is named, since the window thread paints the section's.
    Chord named(section->chord);
    const char* name = named.NameText(15, section->GetScale());
    const std::string step = std::string("Chord changed to '") + (name != nullptr ? name : "") + "'";
    context->RecordStep(step.c_str());
}

void SongEditor::UpdateSlashButtons(SongFragment* section) {
    SongEditorContext* context = EditorContext();
    ChordButtonServices& services = ChordButtonServices::Get();
    QuickSuggestionsData* data = context != nullptr ? context->quickSuggestionsData.get() : nullptr;
    // The context keeps data for a single opening; buttons made for another section are left
    // alone.
    if (data == nullptr || data->section != section || !services.Available())
        return;
    for (UIView* button : data->slashButtons) {
        const Chord* shown = services.chordOf(button);
        if (shown == nullptr)
            continue;
        // Copied before setChord replaces the button's chord. Each button keeps its own bass and
        // takes the rest from the section, so after a click on bass 4 the button for 7 shows the
        // same chord over 7, unselected.
        const int16 bass = shown->bass;
        Chord updated = section->chord;
        updated.bass = bass;
        updated.bassalter = 0;
        if (services.setSelected)
            services.setSelected(button, bass == section->chord.bass);
        if (services.setChord)
            services.setChord(button, updated);
    }
}
