#pragma once
// The appearance page's picture of velocity shading: sixteen notes of rising velocity in one blue track,
// coloured with the six shading points as every piano roll colours its notes.

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>

class Phrase;
class Track;
struct EditorPreferences;

inline constexpr int32 kShadingPointCount = 6;
// The preference keys of the six points: saturation at velocity 0, 64 and 127, then brightness.
inline constexpr const char* kShadingKeys[kShadingPointCount] = {"velo0sat", "velo64sat", "velo128sat",
                                                                 "velo0bri", "velo64bri", "velo128bri"};

class NoteShadingPreview : public PhraseEditorElement {
public:
    static constexpr int32 kNoteCount = 16;
    static constexpr int32 kLength = 1024;

    explicit NoteShadingPreview(float width);
    ~NoteShadingPreview() override;

    Phrase* Shown() const { return mPhrase.get(); }

private:
    std::unique_ptr<Track> mTrack;
    std::unique_ptr<Phrase> mPhrase;
};

// The point of that index in the preferences (null outside 0-5).
int32* ShadingPoint(EditorPreferences& prefs, int32 index);
// The six points to every piano roll.
void ApplyShadingPoints(const EditorPreferences& prefs);
// A preset by its code ('0001' to '0005'): sets the six points, clears both hue shifts and applies them;
// false for any other code.
bool ApplyShadingPreset(EditorPreferences& prefs, uint32 code);
