#include "HandheldInput.h"

#include "ImportPatch.h"

namespace {

// user32's own SendInput, never an entry that may itself have been pointed at the adapter.
UINT SystemSendInput(const HandheldInputCalls*, UINT count, LPINPUT records, int recordSize)
{
    typedef UINT(WINAPI * SendInputFn)(UINT, LPINPUT, int);
    static const SendInputFn real = reinterpret_cast<SendInputFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SendInput")));
    return real != nullptr ? real(count, records, recordSize) : 0;
}

BOOL SystemGetCursorPos(const HandheldInputCalls*, LPPOINT point)
{
    return ::GetCursorPos(point);
}

void SystemSleep(const HandheldInputCalls*, DWORD milliseconds)
{
    ::Sleep(milliseconds);
}

} // namespace

bool IsAbsoluteButtonRecord(const INPUT& record)
{
    const DWORD buttons = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP |
                          MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_MIDDLEUP;
    return record.type == INPUT_MOUSE && (record.mi.dwFlags & MOUSEEVENTF_ABSOLUTE) != 0 &&
           (record.mi.dwFlags & buttons) != 0;
}

INPUT ToHandheldInputSemantics(const INPUT& record)
{
    INPUT adapted = record;
    if (IsAbsoluteButtonRecord(adapted))
        adapted.mi.dwFlags |= MOUSEEVENTF_MOVE;
    return adapted;
}

UINT PlayAsHandheld(const HandheldInputCalls& calls, UINT count, LPINPUT records, int recordSize)
{
    if (count != 1 || records == nullptr)
        return calls.sendInput(&calls, count, records, recordSize);
    INPUT adapted = ToHandheldInputSemantics(*records);
    if (IsAbsoluteButtonRecord(adapted)) {
        POINT before = {};
        calls.getCursorPos(&calls, &before);
        INPUT move = adapted;
        move.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
        calls.sendInput(&calls, 1, &move, recordSize);
        POINT after = {};
        calls.getCursorPos(&calls, &after);
        const LONG dx = after.x - before.x, dy = after.y - before.y;
        if (dx < -1 || dx > 1 || dy < -1 || dy > 1)
            calls.sleep(&calls, 20);
    }
    return calls.sendInput(&calls, 1, &adapted, recordSize);
}

UINT WINAPI HandheldSendInput(UINT count, LPINPUT records, int recordSize)
{
    static const HandheldInputCalls system = {SystemSendInput, SystemGetCursorPos, SystemSleep};
    return PlayAsHandheld(system, count, records, recordSize);
}

bool AdaptModuleToEmulatedHandheld(HMODULE module)
{
    return PatchImport(module, "user32.dll", "SendInput", reinterpret_cast<void*>(&HandheldSendInput)) != nullptr;
}
