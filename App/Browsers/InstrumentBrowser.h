#pragma once
// InstrumentBrowser: the browser of the instrument library (MIDI programs, SoundFont presets, plug-in
// presets), filtered by kind. Its record panel renames and regroups a preset, sets the roles it can play
// ("Function(s):", applied to every selected record) and the kind of chords it plays, and previews it
// with a phrase chosen by its roles over the chord at the playhead.

#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/BrowserPreview.h"

class InstrumentBrowser : public BrowserPanel {
public:
    static constexpr uint32 kNotify = FourCC("InsS");
    static constexpr uint32 kRename = FourCC("name");
    static constexpr uint32 kRegroup = FourCC("grpn");
    static constexpr uint32 kFunction = FourCC("func");
    static constexpr uint32 kKeyboardChords = FourCC("keyb");
    static constexpr uint32 kGuitarChords = FourCC("acou");
    static constexpr uint32 kPreview = FourCC("PrvP");
    static constexpr uint32 kPreviewEnded = FourCC("PvEn");
    static constexpr int32 kFunctionCount = 6;
    static constexpr const char* kGroupDefault = "{filenamenoext}\\{group}";
    static constexpr const char* kBridgeNotice =
        "There are no properties for automatically\ngenerated VST instruments.";

    InstrumentBrowser(Context* parent, const char* name, Database2* library);
    ~InstrumentBrowser() override;
    static BrowserKind MakeKind();

    int32 FunctionState(int32 index) const {
        return index >= 0 && index < kFunctionCount ? mFunctions[index] : 0;
    }
    int32 ChordTypeState() const { return mChordType; }
    BrowserPreview& Preview() { return mPreview; }

protected:
    void BuildRecordBody(UIView* body, Record2* record) override;
    bool KindMessage(CxMessage* message) override;
    void StopPreview() override;

private:
    void ApplyFunction(int32 bit, int32 index);
    void ApplyChordType(int32 type);
    void TogglePreview();
    void SetPreviewButton(int32 value);

    int32 mFunctions[kFunctionCount] = {};
    int32 mChordType = 0;
    BrowserPreview mPreview;
};
