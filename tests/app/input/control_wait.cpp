// Waits until a control of the running program's main window is enabled or has the keyboard
// focus, for the window input test: it drives the program with real mouse clicks and key presses,
// and keys typed before the program has taken the click that focuses an edit would go elsewhere.
//
//     qm_control_wait.exe X Y enabled|focused
//
// X and Y are client coordinates of the main window; the control is the child window there,
// disabled ones included. Exit code 0 once the state holds, 1 when it still does not after a
// bound that only a hung program reaches, 2 for wrong arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool holds(bool focused, POINT at)
{
    HWND main = FindWindowW(L"Quillmarsh", nullptr);
    if (main == nullptr) return false;
    HWND control = ChildWindowFromPointEx(main, at, CWP_ALL);
    if (control == nullptr || control == main) return false;
    if (!focused) return IsWindowEnabled(control) != 0;
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) != 0 && info.hwndFocus == control;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[3], "enabled") != 0 && std::strcmp(argv[3], "focused") != 0)) {
        std::fputs("usage: qm_control_wait X Y enabled|focused\n", stderr);
        return 2;
    }
    const POINT at{std::atol(argv[1]), std::atol(argv[2])};
    const bool focused = std::strcmp(argv[3], "focused") == 0;
    const ULONGLONG end = GetTickCount64() + 60000;
    while (!holds(focused, at)) {
        if (GetTickCount64() > end) return 1;
        Sleep(20);
    }
    return 0;
}
