#include "DemoState.h"

#include <cstdio>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

void PutRect(FILE* f, const char* name, const RECT& r)
{
    std::fprintf(f, "%s %ld %ld %ld %ld\n", name, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

CDemoStateFile::CDemoStateFile()
{
    std::vector<wchar_t> path(MAX_PATH * 2);
    const DWORD n = GetEnvironmentVariableW(L"QUORVANT_DEMO_STATE", path.data(), static_cast<DWORD>(path.size()));
    if (n > 0 && n < path.size())
        m_path.assign(path.data(), n);
}

void CDemoStateFile::Write(const DemoState& s) const
{
    if (m_path.empty())
        return;
    const std::wstring temporary = m_path + L".tmp";
    FILE* f = _wfopen(temporary.c_str(), L"wb");
    if (f == nullptr)
        return;
    std::fprintf(f, "screen %d %d\n", s.screenWidth, s.screenHeight);
    std::fprintf(f, "taps %d\n", s.taps);
    std::fprintf(f, "text %s\n", Utf8(s.text).c_str());
    std::fprintf(f, "strokes %u\n", static_cast<unsigned>(s.strokes));
    std::fprintf(f, "points %u\n", static_cast<unsigned>(s.points));
    std::fprintf(f, "lastkey %u\n", s.lastKey);
    std::fprintf(f, "presses %u\n", static_cast<unsigned>(s.presses));
    std::fputs("trail", f);
    for (const POINT& p : s.trail)
        std::fprintf(f, " %ld %ld", p.x, p.y);
    std::fputs("\n", f);
    PutRect(f, "button", s.button);
    PutRect(f, "edit", s.edit);
    PutRect(f, "sketch", s.sketch);
    const bool ok = std::fclose(f) == 0;
    if (ok)
        MoveFileExW(temporary.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING);
    else
        DeleteFileW(temporary.c_str());
}
