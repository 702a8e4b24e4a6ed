#pragma once
// The browsers of the libraries whose records are note sets: scales (one octave, "ScaleSelected") and
// chords (keys 0 to 29, aliases, "ChordSelected"). Beyond the common browser they filter by kind, and a
// record panel shows the record's notes on a keyboard that edits them, a preview of what the keyboard
// shows, name and group fields (and the chord's aliases), "New ..." and "Remove". Every edit goes to
// the first selected record and is saved at once.

#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/BrowserPreview.h"

#include <cstdint>
#include <vector>

class UIKeyboard;

class NoteSetBrowser : public BrowserPanel {
public:
    static constexpr uint32 kAdd = FourCC("AddP");
    static constexpr uint32 kRename = FourCC("ScNm");
    static constexpr uint32 kAliases = FourCC("ScAl");
    static constexpr uint32 kRegroup = FourCC("ScGr");
    static constexpr uint32 kNotesEdited = FourCC("ScED");
    static constexpr uint32 kPreview = FourCC("PreS");
    static constexpr uint32 kPreviewEnded = FourCC("PvEn");
    static constexpr const char* kNoPreviewInstrument =
        "Scale Preview Instrument not found!\nCheck the Settings/Preview tab.";

    ~NoteSetBrowser() override;
    BrowserPreview& Preview() { return mPreview; }
    // The place of the last record panel, where "New ..." opens it again.
    CxPoint PanelPoint() const { return mPanelPoint; }

protected:
    struct Texts {
        const char* newName;
        const char* newLabel;
        const char* newHelp;
        const char* removeHelp;
        const char* previewHelp;
        const char* nameHelp;
        const char* groupHelp;
        // The widest field label, which every label takes.
        const char* labelSample;
    };
    NoteSetBrowser(Context* parent, const char* name, BrowserKind kind, Database2* library, Texts texts,
                   int32 lastKey);

    void BuildRecordBody(UIView* body, Record2* record) override;
    bool KindMessage(CxMessage* message) override;
    void StopPreview() override;

    // The kind's own parts.
    virtual void ShowNotes(UIKeyboard* keyboard, const Record2* record) = 0;
    virtual void StoreNotes(Record2* record, const std::vector<uint8>& keys) = 0;
    virtual Record2* AddNew() = 0;
    // The record's name is set; the object takes it.
    virtual void NameObject(Record2* record) = 0;
    virtual Song* PreviewSong(const std::vector<uint8>& keys, bool* found) = 0;
    // Fields after the name field (the chord's aliases).
    virtual void AddFieldsAfterName(UIView* body, Record2* record) { (void)body, (void)record; }
    virtual bool EditField(uint32 code, Record2* record, const char* text) {
        (void)code, (void)record, (void)text;
        return false;
    }
    UIView* Field(const char* name, const char* label, const char* text, uint32 code, const char* help);

private:
    // The keys now highlighted on the open panel's keyboard.
    std::vector<uint8> KeyboardKeys();
    void TogglePreview();
    void SetPreviewButton(int32 value);

    Texts mTexts;
    int32 mLastKey;
    BrowserPreview mPreview;
    bool mPanelLeft = false;
    CxPoint mPanelPoint;
};

class ScaleBrowser : public NoteSetBrowser {
public:
    static constexpr uint32 kNotify = FourCC("ScaS");
    ScaleBrowser(Context* parent, const char* name, Database2* library);
    ~ScaleBrowser() override;
    static BrowserKind MakeKind();

protected:
    bool KindMessage(CxMessage* message) override;
    void ShowNotes(UIKeyboard* keyboard, const Record2* record) override;
    void StoreNotes(Record2* record, const std::vector<uint8>& keys) override;
    Record2* AddNew() override;
    void NameObject(Record2* record) override;
    Song* PreviewSong(const std::vector<uint8>& keys, bool* found) override;
};

class ChordBrowser : public NoteSetBrowser {
public:
    static constexpr uint32 kNotify = FourCC("ChoS");
    ChordBrowser(Context* parent, const char* name, Database2* library);
    ~ChordBrowser() override;
    static BrowserKind MakeKind();

protected:
    bool KindMessage(CxMessage* message) override;
    void ShowNotes(UIKeyboard* keyboard, const Record2* record) override;
    void StoreNotes(Record2* record, const std::vector<uint8>& keys) override;
    Record2* AddNew() override;
    void NameObject(Record2* record) override;
    Song* PreviewSong(const std::vector<uint8>& keys, bool* found) override;
    void AddFieldsAfterName(UIView* body, Record2* record) override;
    bool EditField(uint32 code, Record2* record, const char* text) override;
};
