#pragma once
// Alerts raised below the user interface ("Audio Error" ...). The engines never open a window: the shell
// connects a handler that shows the alert window, tests connect a recorder. Without a handler the text
// goes to the debug output.

class AudioNotifier {
public:
    using Handler = void (*)(void* context, const char* title, const char* text);

    // Null restores the debug output. Set while no alert can be raised (start-up, a test's set-up).
    static void SetHandler(Handler handler, void* context);
    static void Alert(const char* title, const char* text);
};
