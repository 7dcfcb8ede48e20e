// The benchmark programs' command lines: a verb, then "--name value" pairs.
#pragma once

#include <string>
#include <vector>

namespace bench {

class Arguments {
public:
    // From this process's command line, without the program name.
    static Arguments FromProcess();
    explicit Arguments(std::vector<std::wstring> words) : m_words(std::move(words)) {}

    const std::vector<std::wstring>& Words() const { return m_words; }
    std::wstring Verb() const { return m_words.empty() ? std::wstring() : m_words[0]; }
    // The word after "--name", or fallback when there is none.
    std::wstring Get(const wchar_t* name, const std::wstring& fallback = std::wstring()) const;
    int GetInt(const wchar_t* name, int fallback) const;
    bool Has(const wchar_t* name) const;
    // Words after a "--" separator, which belong to another program.
    std::vector<std::wstring> Rest() const;

private:
    std::vector<std::wstring> m_words;
};

// "WxH" into its numbers; false unless both are positive.
bool ParseSize(const std::wstring& text, int* width, int* height);
std::string Narrow(const std::wstring& text);

} // namespace bench
