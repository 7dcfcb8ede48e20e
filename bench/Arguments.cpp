/*
 * Turns the process's command line into a list of words and searches it from the front, so the
 * first of a repeated option wins. A bare "--" splits the list: Get and Has stop there, and Rest
 * returns what follows.
 */
#include "Arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace bench {

Arguments Arguments::FromProcess()
{
    std::vector<std::wstring> words;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv != nullptr) {
        for (int i = 1; i < count; ++i)
            words.emplace_back(argv[i]);
        // The array and its strings are one block, so one call frees both, after the words are
        // copied.
        LocalFree(argv);
    }
    return Arguments(std::move(words));
}

std::wstring Arguments::Get(const wchar_t* name, const std::wstring& fallback) const
{
    const std::wstring flag = std::wstring(L"--") + name;
    // Comparing i + 1 keeps an empty list from wrapping below zero and skips a last word without a
    // value: {run, --runs, 20} gives 20, {run, --runs} gives the fallback.
    for (size_t i = 0; i + 1 < m_words.size() && m_words[i] != L"--"; ++i)
        if (m_words[i] == flag)
            return m_words[i + 1];
    return fallback;
}

int Arguments::GetInt(const wchar_t* name, int fallback) const
{
    const std::wstring text = Get(name);
    if (text.empty())
        return fallback;
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    return (end != nullptr && *end == L'\0') ? static_cast<int>(value) : fallback;
}

bool Arguments::Has(const wchar_t* name) const
{
    const std::wstring flag = std::wstring(L"--") + name;
    for (const std::wstring& w : m_words) {
        if (w == L"--")
            return false;
        if (w == flag)
            return true;
    }
    return false;
}

std::vector<std::wstring> Arguments::Rest() const
{
    for (size_t i = 0; i < m_words.size(); ++i)
        if (m_words[i] == L"--")
            return std::vector<std::wstring>(m_words.begin() + i + 1, m_words.end());
    return {};
}

bool ParseSize(const std::wstring& text, int* width, int* height)
{
    int w = 0, h = 0;
    wchar_t tail = 0;
    // The third conversion catches trailing text: 640x480 converts two items and passes, 640x480p
    // converts three and fails.
    if (swscanf(text.c_str(), L"%dx%d%lc", &w, &h, &tail) != 2 || w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call only measures; with an explicit length, the count has no terminator.
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

} // namespace bench
