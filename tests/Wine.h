#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Whether this Windows program runs under Wine, which lacks a few of Windows' behaviours: the
// tests of those skip there, saying what Wine cannot show. False on every other system.
inline bool runsOnWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
