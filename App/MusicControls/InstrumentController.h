#pragma once
// InstrumentController: the instrument picker of a track page, a preview slot or the metronome. Two
// popups built from the instrument library (the groups, and the presets of the chosen group), the VST
// instances of the current composition, an "Edit" button for a plug-in's editor and a "Save" button
// that asks the owner to keep the plug-in's state as a preset. It loads the chosen sound into the
// Instrument its owner lends it (the controller never owns a borrowed one) and tells the owner by
// posting a copy of its notification code with "instrument", "group" and "preset" to its target.
//
// Every sub-view is named "UIIC", so FromView finds the controller from any of its parts. The window
// handlers for 'VSTi', 'VstC' and 'VstP' are registered once per window and removed by the destructor;
// a handler that fires reaches the controller only while it is alive and still in its window.

#include "App/MusicControls/LibraryRefresh.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIPanelView.h"

#include <functional>
#include <string>
#include <vector>

class CxLooper;
class Instrument;
class Song;
class UIControl;
class UIMenuItem;
class UIPopupField;
class UITextView;
class UIWindow;
class VSTiInstance;

// What the picker reads and does through the instrument library and the plug-in roster. The controls
// know neither: the program installs the library's catalog (and tests theirs) before building pickers.
class InstrumentCatalog {
public:
    // A menu entry: a label with the message its item carries; an empty label is a separator.
    struct Entry {
        std::string label;
        CxMessage message;
    };
    struct Preset {
        std::string name;
        std::string category; // "" stays at the menu's top, else a submenu of that name
    };
    // What the picker shows of an instrument.
    struct Facts {
        std::string group; // the library file's name without folder and extension; "" without a record
        std::string name;
        bool plugin = false;              // a VST instrument with an instance
        VSTiInstance* instance = nullptr; // its instance
        bool editor = false;              // whose plug-in has an editor
    };

    virtual ~InstrumentCatalog() = default;
    // For an owner: its composition's plug-in instances ('Ins!') and "New Instance Of" ('New!') with
    // separators; then one 'TRIn' ("group") per library group with instruments, "%s: %s" by kind.
    virtual std::vector<Entry> InstrumentEntries(Song* owner) = 0;
    virtual std::vector<Preset> Presets(const char* group) = 0;
    virtual Facts Describe(const Instrument* instrument) = 0;
    // The library instrument of the group with the name (null: the group's first); null when none.
    virtual const Instrument* Find(const char* group, const char* name) = 0;
    virtual void Load(Instrument* target, const Instrument* source, Song* owner, int32 ownerNumber,
                      CxString* errors) = 0;
    // Puts a usable default into the target, keeping its owner's channel and port.
    virtual void Reset(Instrument* target) = 0;
    // 'Ins!' or 'New!' on the target; false when refused (an instance the roster does not record).
    virtual bool UseInstance(Instrument* target, const CxMessage& command, Song* owner, int32 ownerNumber,
                             CxString* errors) = 0;
    // The editor of the instance shown, the listener told of its program changes and closing.
    virtual void ShowEditor(VSTiInstance* instance, CxLooper* listener, void* cookie) = 0;
    // The instance's current program name, at most kProgramNameSize - 1 bytes; "" when it gives none.
    virtual std::string ProgramName(VSTiInstance* instance) = 0;
    virtual void Rename(Instrument* target, const char* name) = 0;
    // The library's changes (the library's event codes) reach the callback until Unlisten.
    virtual void Listen(void* cookie, void (*callback)(void* cookie, int32 event)) = 0;
    virtual void Unlisten(void* cookie) = 0;

    static InstrumentCatalog* Current();
    // Returns the catalog installed before.
    static InstrumentCatalog* SetCurrent(InstrumentCatalog* catalog);
};

class InstrumentController : public UIPanelView {
public:
    // Style flags.
    static constexpr uint32 kRegistersHandlers = 0x1;
    static constexpr uint32 kOffersStatePreset = 0x4;
    static constexpr uint32 kNoSaveButton = 0x8;
    static constexpr uint32 kOneRowWithoutSave = 0x10;
    // The name every part carries.
    static constexpr const char* kPartName = "UIIC";
    static constexpr uint32 kDragInstrumentColor = 0xFFBBBBBB;
    static constexpr uint32 kDragOtherColor = 0xFFDDBBBB;
    static constexpr uint32 kNoBackground = 0x00FFFFFF;
    static constexpr int32 kProgramNameSize = 128;

    // The owner and its number go to Instrument::Load (a track: its composition and id; a preview: null
    // and its slot's negative id). Only the notification message's code is kept (null or 0: none).
    InstrumentController(const CxRect& frame, const char* name, const char* label, uint32 style, Song* owner,
                         int32 ownerNumber, const CxMessage* notification);
    ~InstrumentController() override;

    // Binds an instrument the caller keeps owning, then refreshes.
    void SetInstrument(Instrument* instrument, Song* owner, int32 ownerNumber);
    Instrument* GetInstrument() const { return mInstrument; }
    // The instrument menu refilled from the library and the VST instances, then Refresh.
    void RebuildInstrumentMenu();
    // Marks and labels from the bound instrument, shows or hides "Edit" and "Save".
    void Refresh();
    // Loads the library instrument as a menu choice does, refreshes and notifies.
    void LoadRecord(const Instrument* libraryInstrument);
    // A library instrument dropped ('DRin' with "instrument") loads as a choice does, while the field can
    // be used; false when the message is no such drop or the field is disabled.
    bool TakeDroppedInstrument(const CxMessage& message);
    // The popups that open their rows begin this far from the controller's left edge (never over their
    // labels' text), so that an owner's page can line them up with its other rows.
    void SetLabelColumn(float column);
    // True with the controller for one of its parts (named "UIIC") or for the controller itself.
    static bool FromView(UIView* view, InstrumentController** out);

    // The popups' choices.
    void InstrumentChosen(UIMenuItem* item);
    void PresetChosen(UIMenuItem* item);
    // 1 when the message was taken ('VSTi' of this controller, 'VstC', 'VstP' naming it), else 0.
    int32 HandleVSTiMessage(CxMessage* message);
    // The library's report, on the thread that changed it: the menu is rebuilt on the window's looper.
    static void LibraryChanged(void* controller, int32 event);

    void AttachedToWindow(UIWindow* window) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    void MessageDropped(CxPoint point, CxMessage* message) override;
    void UpdatePreferredSize() override;
    void SetEnabled(bool enabled) override;

    // An owner that must load into its instrument its own way (a track keeps its channel and runs the
    // edit frame) installs this; errors are appended as Instrument::Load does.
    std::function<void(Instrument* target, const Instrument* source, CxString* errors)> loadFunction;
    // An owner whose instrument needs more than the switch to a plug-in instance ('Ins!', 'New!') handles
    // the command here; true when the instrument then plays the instance.
    std::function<bool(const CxMessage& command)> instanceFunction;
    // An owner that titles the editor window itself opens it here (default: the roster shows it).
    std::function<void(VSTiInstance* instance)> editorFunction;

    UIPopupField* InstrumentPopup() const { return mInstrumentPopup; }
    UIPopupField* PresetPopup() const { return mPresetPopup; }
    UIControl* EditButton() const { return mEdit; }
    UIControl* SaveButton() const { return mSave; }
    bool EditHidden() const { return mEditHidden; }
    bool SaveHidden() const { return mSaveHidden; }
    uint32 Style() const { return mStyle; }
    uint32 NotificationCode() const { return mNotificationCode; }

private:
    void LoadLibraryInstrument(const Instrument* source);
    void Notify();
    void FillInstrumentMenu();
    void FillPresetMenu(const char* group, const char* current, bool offerState);
    void ShowButton(UIControl* button, bool* hidden, bool show);
    // Posts to the window with the controller's target as handler (nothing outside a window).
    void PostToTarget(CxMessage* message);
    static bool WindowHandler(void* cookie, CxMessage* message);
    static void RefreshFromLibrary(UIView* view, uint32 reasons);
    // A report of a deleted or changed record: the borrowed instrument is let go at the refresh.
    static constexpr uint32 kRecordGone = 0x1;

    CxString mLabel;
    uint32 mStyle;
    Instrument* mInstrument = nullptr;
    Song* mOwner;
    int32 mOwnerNumber;
    bool mBorrowed = false;
    UITextView* mInstrumentLabel = nullptr;
    UITextView* mPresetLabel = nullptr;
    UIPopupField* mInstrumentPopup = nullptr;
    UIPopupField* mPresetPopup = nullptr;
    UIControl* mEdit = nullptr;
    UIControl* mSave = nullptr;
    bool mEditHidden = false;
    bool mSaveHidden = false;
    uint32 mNotificationCode = 0;
    float mLabelWidth = 0;
    // The window whose looper holds the handlers (null: none registered).
    UIWindow* mHandlerWindow = nullptr;
    LibraryRefresh mLibraryRefresh{this, &InstrumentController::RefreshFromLibrary};
};
