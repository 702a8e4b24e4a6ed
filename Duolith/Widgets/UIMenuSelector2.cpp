#include "Duolith/Widgets/UIMenuSelector2.h"

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIAnimation.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32 kViewMinimumWidthFromContent = 0x40000;
constexpr uint32 kViewMinimumHeightFromContent = 0x80000;

const char* const kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const kFlatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
const char* const kNumerals[12] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

void CopyText(char* target, const char* text) {
    std::strncpy(target, text != nullptr ? text : "", UIMenuSelector2::kTextLength);
    target[UIMenuSelector2::kTextLength] = 0;
}

// "C#4/Db4" for spelling 0 (the octave after each half, none for a pitch class), else one spelling.
std::string PitchName(int32 pitchClass, int32 spelling, const std::string& octave) {
    const char* sharp = kSharpNames[pitchClass];
    const char* flat = kFlatNames[pitchClass];
    if (spelling == UIMenuSelector2::kSpellBoth && std::strcmp(sharp, flat) != 0)
        return std::string(sharp) + octave + "/" + flat + octave;
    return std::string(spelling == UIMenuSelector2::kSpellSharps || spelling == UIMenuSelector2::kSpellBoth
                           ? sharp
                           : flat) +
           octave;
}

} // namespace

UIMenuSelector2::UIMenuSelector2(const char* prefix, const char* secondText, UIMenu* menu, uint32 flags,
                                 ChangeFunction function)
    : UIControl(CxRect(0, 0, 1, 1), nullptr, prefix, nullptr, nullptr),
      mMenu(menu != nullptr ? menu : new UIMenu()), mFlags(flags), mChangeFunction(function) {
    SetStyle((flags & kFullWidthFace) ? kFullFaceWidth : 0);
    SetFaceStyle(kFaceSpin);
    SetFlags((Flags() & ~kViewMinimumWidthFromContent) | kViewMinimumHeightFromContent);
    CopyText(mPrefix, prefix);
    CopyText(mSecondText, secondText);
}

UIMenuSelector2::~UIMenuSelector2() {
    mLifetime->alive.store(false);
    delete mMenu;
    delete mMessage;
}

// ---- The table ----

void UIMenuSelector2::AddItem(const char* name, int32 value, const char* displayName) {
    mMode = kModeItems;
    mMenuStale = true;
    if (mCount >= kMaxEntries)
        return;
    Entry& entry = mEntries[static_cast<size_t>(mCount)];
    CopyText(entry.name, name);
    CopyText(entry.displayName, displayName);
    entry.value = value;
    ++mCount;
}

void UIMenuSelector2::ClearItems() {
    mCount = 0;
    mSelected.store(0);
    mMenuStale = true;
}

void UIMenuSelector2::SetNoteItems(int32 from, int32 to, int32, int32 spelling) {
    mCount = 0;
    mSelected.store(0);
    mMode = kModeItems;
    mMenuStale = true;
    mFlags |= kReversedSteps;
    from = std::clamp(from, 0, 127);
    to = std::clamp(to, 0, 127);
    for (int32 note = from; note <= to; ++note)
        AddItem(PitchName(note % 12, spelling, std::to_string(note / 12 - 1)).c_str(), note, nullptr);
}

void UIMenuSelector2::AddPitchClassItems(int32 spelling) {
    for (int32 pitchClass = 0; pitchClass < 12; ++pitchClass)
        AddItem(PitchName(pitchClass, spelling, "").c_str(), pitchClass, nullptr);
    mFlags |= kReversedSteps;
}

void UIMenuSelector2::AddDegreeItems(int32 count) {
    count = std::clamp(count, 1, 12);
    for (int32 i = 0; i < count; ++i) {
        AddItem((std::string("b") + kNumerals[i]).c_str(), -102 - i, nullptr);
        AddItem(kNumerals[i], -2 - i, nullptr);
    }
    mFlags |= kReversedSteps;
}

void UIMenuSelector2::SetMessage(const CxMessage* message) {
    delete mMessage;
    mMessage = message != nullptr ? new CxMessage(*message) : nullptr;
}

const UIMenuSelector2::Entry* UIMenuSelector2::EntryAt(int32 index) const {
    return index >= 0 && index < mCount ? &mEntries[static_cast<size_t>(index)] : nullptr;
}

const char* UIMenuSelector2::EntryText(const Entry& entry) {
    return entry.displayName[0] != 0 ? entry.displayName : entry.name;
}

// ---- The selection ----

void UIMenuSelector2::ShowSelection() {
    const Entry* entry = EntryAt(mSelected.load());
    const char* text = entry != nullptr ? EntryText(*entry) : "";
    const std::string face = mPrefix[0] != 0 ? std::string(mPrefix) + ": " + text : std::string(text);
    UIControl::SetLabel(face.c_str(), true);
}

void UIMenuSelector2::SetValue(int32 value) {
    if (mMode != kModeItems || mCount == 0)
        return;
    int32 best = 0;
    for (int32 i = 0; i < mCount; ++i) {
        const int32 entryValue = mEntries[static_cast<size_t>(i)].value;
        if (entryValue == value) {
            best = i;
            break;
        }
        const int64 distance = std::llabs(static_cast<int64>(entryValue) - value);
        const int64 bestDistance =
            std::llabs(static_cast<int64>(mEntries[static_cast<size_t>(best)].value) - value);
        if (distance < bestDistance)
            best = i;
    }
    mSelected.store(best);
    ShowSelection();
}

int32 UIMenuSelector2::Value() const {
    const Entry* entry = mMode == kModeItems ? EntryAt(mSelected.load()) : nullptr;
    return entry != nullptr ? entry->value : 0;
}

void UIMenuSelector2::Step(int32 direction) {
    if (mMode != kModeItems || mCount == 0)
        return;
    int32 index = mSelected.load();
    const int32 first = index;
    for (int32 next = index + direction; next >= 0 && next < mCount; next += direction) {
        if (mEntries[static_cast<size_t>(next)].name[0] != '-') {
            index = next;
            break;
        }
    }
    if (first == 0 && direction < 0)
        return;
    if (first == mCount - 1 && direction > 0)
        return;
    mSelected.store(index);
    ShowSelection();
}

void UIMenuSelector2::StepUp() {
    Step((mFlags & kReversedSteps) ? 1 : -1);
}

void UIMenuSelector2::StepDown() {
    Step((mFlags & kReversedSteps) ? -1 : 1);
}

// ---- Reporting ----

void UIMenuSelector2::Post(const CxMessage& message) {
    UIWindow* window = Window();
    CxLooper* looper = Target() != nullptr ? Target() : window;
    if (looper == nullptr)
        return;
    CxMessage copy(message);
    looper->PostMessageTo(&copy, TargetHandler());
}

void UIMenuSelector2::Notify(bool afterMenu, int32 menuIndex) {
    if (changeFunctionObject)
        changeFunctionObject(this);
    if (mMessage != nullptr && mChangeFunction == nullptr)
        Post(*mMessage);
    if (mChangeFunction != nullptr) {
        if (afterMenu)
            SnoozeUntil(SystemTime() + kMenuChoiceDelay);
        mChangeFunction(this, menuIndex);
    }
}

// ---- The mouse ----

bool UIMenuSelector2::InFace(CxPoint point) const {
    float x = 0, y = 0, width = 0, height = 0;
    GetFaceRect(&x, &y, &width, &height);
    const CxRect bounds = Bounds();
    return point.x >= bounds.left + x && point.x < bounds.left + x + width && point.y >= bounds.top + y &&
           point.y < bounds.top + y + height;
}

void UIMenuSelector2::RunStepper(CxPoint point) {
    UIWindow* window = Window();
    float x = 0, y = 0, width = 0, height = 0;
    GetFaceRect(&x, &y, &width, &height);
    const CxRect bounds = Bounds();
    const int32 before = mSelected.load();
    const bool upper = point.y < bounds.top + y + std::floor(height * 0.5f);
    SetSpinState(upper ? 1 : 2);
    int32 polls = kFirstPolls;
    uint32 buttons = 1;
    while (buttons != 0 && window->IsValid()) {
        if (upper)
            StepUp();
        else
            StepDown();
        window->Invalidate(Bounds(), 3);
        for (int32 poll = 0; poll < polls; ++poll) {
            Snooze(kPollInterval);
            CxPoint now;
            window->GetMouse(&now, &buttons);
            if (buttons == 0)
                break;
        }
        polls = polls == kFirstPolls ? kSecondPolls : std::max(polls - 1, kLeastPolls);
    }
    SetSpinState(0);
    if (mMode == kModeItems && mSelected.load() != before)
        Notify(false, 0);
    if (window->ContainsView(this))
        window->Invalidate(Bounds(), 0);
}

CxPoint UIMenuSelector2::MenuPoint(float offset) {
    float x = 0, y = 0, width = 0, height = 0;
    GetFaceRect(&x, &y, &width, &height);
    const CxRect bounds = Bounds();
    CxPoint point = Window()->ConvertToScreen(CxPoint(bounds.left + x, bounds.top + y));
    point.y = std::max(point.y - offset, 1.0f);
    return point;
}

void UIMenuSelector2::OpenItemMenu() {
    if (mMenuStale) {
        delete mMenu;
        mMenu = new UIMenu();
        for (int32 i = 0; i < mCount; ++i) {
            const Entry& entry = mEntries[static_cast<size_t>(i)];
            if (std::strcmp(entry.name, "-") == 0) {
                mMenu->AddSeparator();
            } else if (entry.name[0] == '-') {
                auto* item = new UIMenuItem(entry.name + 1, 0u, 0, 0);
                item->SetEnabled(false);
                mMenu->AddItem(item);
            } else {
                mMenu->AddItem((new UIMenuItem(entry.name, 0u, 0, 0))->SetMarked(i == mSelected.load()));
            }
        }
        mMenuStale = false;
    } else {
        if (UIMenuItem* marked = mMenu->FindMarkedItem())
            marked->SetMarked(false);
        if (UIMenuItem* selected = mMenu->ItemAt(mSelected.load()))
            selected->SetMarked(true);
    }
    UIMenuItem* selected = mMenu->ItemAt(mSelected.load());
    const float offset = selected != nullptr && mMenu->Parent() == nullptr ? selected->Frame().top : 0;
    UIWindow* window = Window();
    UIMenuItem* chosen = mMenu->Go(MenuPoint(offset), window);
    // The selector may have left its window while the menu was open.
    if (chosen == nullptr || !window->ContainsView(this))
        return;
    const int32 index = mMenu->IndexOf(chosen);
    if (index < 0 || index >= mCount)
        return;
    mSelected.store(index);
    ShowSelection();
    Notify(true, 0);
}

void UIMenuSelector2::OpenOwnerMenu() {
    UIMenuItem* marked = mMenu->FindMarkedItem();
    const float offset = marked != nullptr && mMenu->Parent() == nullptr ? marked->Frame().top : 0;
    const std::string prefix = std::string(mPrefix) + ": ";
    if (!mRelabelled) {
        for (int32 i = 0; i < mMenu->CountItems(); ++i) {
            UIMenuItem* item = mMenu->ItemAt(i);
            item->SetLabel((prefix + item->Label()).c_str());
        }
        mRelabelled = true;
    }
    UIWindow* window = Window();
    UIMenuItem* chosen = mMenu->Go(MenuPoint(offset), window);
    if (chosen == nullptr || !window->ContainsView(this))
        return;
    for (int32 i = 0; i < mMenu->CountItems(); ++i)
        mMenu->ItemAt(i)->SetMarked(false);
    chosen->SetMarked(true);
    mMenuIndex = mMenu->IndexOf(chosen);
    if (mMenuIndex >= 0) {
        const char* label = chosen->Label();
        if (std::strncmp(label, prefix.c_str(), prefix.size()) == 0)
            label += prefix.size();
        UIControl::SetLabel((std::string(mSecondText) + ": " + label).c_str(), true);
    }
    if (changeFunctionObject)
        changeFunctionObject(this);
    if (chosen->Message() != nullptr && mChangeFunction == nullptr)
        Post(*chosen->Message());
    if (mChangeFunction != nullptr) {
        SnoozeUntil(SystemTime() + kMenuChoiceDelay);
        mChangeFunction(this, mMenuIndex);
    }
}

void UIMenuSelector2::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32) {
    if (Window() == nullptr || !InFace(point))
        return;
    CancelPendingHelp();
    if (buttons != 1) {
        if (mFlags & kOtherButtonsDoNothing)
            return;
        if (mMode == kModeItems)
            OpenItemMenu();
        else
            OpenOwnerMenu();
        return;
    }
    float x = 0, y = 0, width = 0, height = 0;
    GetFaceRect(&x, &y, &width, &height);
    const CxRect bounds = Bounds();
    if ((mFlags & kStepper) &&
        (point.x > bounds.left + x + width - kStepperWidth || point.x > bounds.right - kStepperWidth)) {
        RunStepper(point);
        return;
    }
    if (clicks == 2) {
        if (mFlags & kDoubleClickEdits)
            StartTyping();
        return;
    }
    if (mFlags & kClicksDoNothing)
        return;
    if ((mFlags & kClickOpensMenu) && (mMode == kModeItems || mCount > 0))
        OpenItemMenu();
    else
        StartTyping();
}

void UIMenuSelector2::StartTyping() {
    UIWindow* window = Window();
    const CxRect bounds = Bounds();
    // The face and a pixel around it are drawn before the box covers them.
    window->Invalidate(CxRect(bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1), 0);
    const CxRect screen = window->ConvertRectToScreen(bounds);
    std::shared_ptr<Lifetime> lifetime = mLifetime;
    window->StartTextEdit(
        CxRect(screen.left + 2, screen.top + 2, screen.right - 2, screen.bottom - 2), Label(),
        [this, lifetime](CxString text, bool accepted) {
            if (lifetime->alive.load())
                TypingEnded(text, accepted);
        },
        [](CxString, uint8) {}, false, nullptr, true);
    window->Invalidate(CxRect(bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1), 0);
    window->UpdateNow();
}

void UIMenuSelector2::TypingEnded(const CxString& text, bool accepted) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    if (!accepted || text.Length() == 0) {
        Invalidate(0);
        return;
    }
    // Neither mode takes a typed value: the edit reports the selection as it stands.
    if (window->LockViews())
        window->UnlockViews();
    Notify(false, 0);
    if (window->ContainsView(this))
        Invalidate(0);
}

bool UIMenuSelector2::MouseUp(CxPoint) {
    if (SpinState() != 0) {
        SetSpinState(0);
        Invalidate(0);
    }
    return true;
}

void UIMenuSelector2::MouseWheel(CxPoint point, float delta, uint32) {
    if (!InFace(point))
        return;
    CancelPendingHelp();
    UIWindow* window = Window();
    if (delta != 0) {
        SetSpinState(delta > 0 ? 1 : 2);
        if (window != nullptr)
            window->Invalidate(Bounds(), 3);
        if (delta > 0)
            StepUp();
        else
            StepDown();
    }
    Notify(false, 0);
    if (delta != 0)
        ClearWheelMarkLater();
}

void UIMenuSelector2::ClearWheelMarkLater() {
    UIWindow* window = Window();
    const uint32 serial = ++mLifetime->wheelSerial;
    if (window == nullptr || !window->ContainsView(this)) {
        SetSpinState(0);
        return;
    }
    // On a deadline of the window's animations, which run under the view lock: the window thread that
    // delivered the wheel never waits for it. A later wheel step keeps the mark for its own deadline.
    std::shared_ptr<Lifetime> lifetime = mLifetime;
    UIAnimation* clear = window->AddAnimation(kWheelMarkTime, [this, window, lifetime,
                                                               serial](uint64 elapsed) {
        if (elapsed < kWheelMarkTime)
            return true;
        if (lifetime->alive.load() && lifetime->wheelSerial.load() == serial && window->ContainsView(this)) {
            SetSpinState(0);
            Invalidate(0);
        }
        return false;
    });
    if (clear == nullptr)
        SetSpinState(0);
}
