#pragma once
// The framework's modal alert: a window named "alert" with a title, an optional icon, a text and up to
// five buttons, centred on the screen. Go blocks the calling thread (never the alert window's own thread)
// until a button is pressed (its index) or the alert is closed: a closable alert answers -1, any other the
// cancel button (the last one unless set). Escape answers as a close does, Enter the first button.
//
// Under the headless window system the answer comes from the modal script at once (Platform/ModalScript.h)
// unless the script asks for the real window; without any window system the title and text go to stderr
// and the alert answers as a close would.

#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <vector>

class CallCompletion;
class CxMessage;
class UIWindow;

// The flags (kAlertEqualButtons, the icons, kAlertClosable) are the notifier's: UserNotifier.h.

class CxAlert {
public:
    static constexpr int32 kMaxButtons = 5;
    static constexpr int32 kIconSize = 32;
    static constexpr uint32 kButtonColor = 0xFFB4B4B4;

    // Button 1 always exists; buttons 2 to 5 only when their label is not null. The texts must outlive Go.
    CxAlert(const char* title, const char* text, const char* label1, const char* label2 = nullptr,
            const char* label3 = nullptr, const char* label4 = nullptr, const char* label5 = nullptr,
            uint32 flags = 0);
    virtual ~CxAlert();
    CxAlert(const CxAlert&) = delete;
    CxAlert& operator=(const CxAlert&) = delete;

    // Shows the alert, waits, closes it, deletes this object (made with new) and returns 0 to 4 for
    // the pressed button or -1 for a granted close.
    int32 Go();
    // Go for an alert its owner keeps: nothing is deleted.
    int32 Show();
    // The answer of Escape and of a close request when the alert is not closable (0 to 4, a button that
    // exists); the last button by default.
    void SetCancelButton(int32 answer);
    int32 CancelAnswer() const;
    // The window that drops its input while the alert is up (null: none). Not owned.
    void SetOwner(UIWindow* owner) { this->owner = owner; }
    // Answers -1 as a close would, from any thread, also before Show has opened the window (Show then
    // returns at once), so an owner going away never waits for the user. The owner keeps the alert alive.
    void Dismiss();

    // The window's handler for every code: button messages 'msg1' to 'msg5', and '_ACT' (a lost
    // activation brings the alert back to the front). Consumes everything.
    static bool HandleMessage(void* cookie, CxMessage* message);
    // The window's '_QRQ' handler: a closable alert answers -1, any other its cancel button.
    static bool HandleQuitRequest(void* cookie, CxMessage* message);

    // The 32 by 32 image shown for the flags' icon (the first of 0x2, 0x4, 0x8, 0x10 that is set);
    // empty when no icon bit is set.
    static std::vector<uint32> IconPixels(uint32 flags);

private:
    // The answer a close request and Escape give.
    int32 CloseAnswer() const;
    // Whether Go may return the answer (a button that exists, or -1 for a closable alert).
    bool IsAnswer(int32 answer) const;
    // The first answer wins; later ones (a second press, a close after a press) are ignored.
    void Answer(int32 answer);

    const char* title;
    const char* text;
    const char* labels[kMaxButtons];
    uint32 flags;
    int32 cancelButton = -2; // -2: the last button
    UIWindow* owner = nullptr;
    CallCompletion* completion = nullptr;
    int32* result = nullptr;
    std::atomic<UIWindow*> window{nullptr};
    std::atomic<bool> answered{false};
    std::atomic<bool> dismissed{false};
};
