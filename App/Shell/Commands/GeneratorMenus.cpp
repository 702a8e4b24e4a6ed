#include "App/Shell/Commands/GeneratorMenus.h"

#include "App/Inspectors/VariationParameterList.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

#include <string>

namespace GeneratorMenus {

int32 GatedControlState(const char* choiceText, int32 choice) {
    std::string chosen;
    if (!ChoiceSegment(choiceText, choice, &chosen))
        return -1;
    return !chosen.empty() && chosen.back() == ':' ? 1 : 0;
}

WriteGuard CurrentCompositionGuard() {
    return [](const std::function<void()>& write) {
        const SongLockGuard locked(ShellServices::Current());
        write();
    };
}

namespace {

// Sets the value of the parameter's point n, the first made when the slot has none; a second point missing
// is added after the first, at its tick.
void SetPointValue(GeneratorDescriptor* descriptor, int32 index, int32 n, float value) {
    int32 tick = 0, length = 0;
    float old = 0.0f;
    if (descriptor->GetPoint(index, n, &tick, &old, &length) == 0) {
        descriptor->slots[size_t(index)].Points()[n].value = value;
        return;
    }
    if (n == 0 || descriptor->GetPoint(index, 0, &tick, &old, &length) != 0)
        descriptor->SetValueAt(index, 0, value);
    else
        descriptor->AppendPoint(index, tick, value, 0);
}

} // namespace

bool Handle(UIWindow* window, CxMessage* message, const WriteGuard& guard) {
    const uint32 code = message->what;
    const bool menu = code == FourCC("MOM!");
    const bool bits = code == FourCC("MOMM");
    const bool box = code == FourCC("MOC!");
    const bool split = code == FourCC("MO3!");
    const bool slider = code == FourCC("MO!!") || code == FourCC("MO2!");
    if (!menu && !bits && !box && !split && !slider)
        return false;
    void* pointer = nullptr;
    int32 index = -1;
    float value = 0.0f, second = 0.0f;
    int32 state = 0;
    const bool read = box     ? message->FindInt32("state", &state) == kCxOk
                      : split ? message->FindFloat("value1", &value) == kCxOk &&
                                    message->FindFloat("value2", &second) == kCxOk
                              : message->FindFloat(menu || bits ? "val" : "value", &value) == kCxOk;
    if (message->FindPointer("mod", &pointer) != kCxOk || pointer == nullptr ||
        message->FindInt32("cont", &index) != kCxOk || !read)
        return true;
    if (box)
        value = state != 0 ? 1.0f : 0.0f;
    auto* descriptor = static_cast<GeneratorDescriptor*>(pointer);
    // The views first: the gated control is one of the window's, and they come before the song lock.
    const bool views = window != nullptr && window->LockViews();
    int32 gate = -1;
    UIView* gated = nullptr;
    const auto write = [&] {
        if (index < 0 || index >= descriptor->parameterCount)
            return;
        int32 tick = 0, length = 0;
        float old = 0.0f;
        const bool held = descriptor->GetPoint(index, 0, &tick, &old, &length) == 0;
        // A bit menu's choice switches that bit of the value.
        if (bits)
            value = float((held ? int32(old) : 0) ^ int32(value));
        if (held)
            descriptor->SetPoint(index, tick, value, length);
        else
            descriptor->SetValueAt(index, 0, value);
        if (split)
            SetPointValue(descriptor, index, 1, second);
        const ParameterDefinition& definition = descriptor->definitions[index];
        if (!menu || (definition.flags & kParameterGatesNext) == 0 || index + 1 >= descriptor->parameterCount)
            return;
        gate = GatedControlState(definition.label.Text(), int32(value));
        gated = reinterpret_cast<UIView*>(uintptr_t(descriptor->definitions[index + 1].extra));
    };
    if (guard)
        guard(write);
    else
        write();
    // The definition keeps the pointer of the last control built for it: only one the window still
    // shows is touched.
    if (views && gate >= 0 && gated != nullptr && window->ContainsView(gated))
        gated->SetEnabled(gate == 1);
    if (views)
        window->UnlockViews();
    return true;
}

} // namespace GeneratorMenus
