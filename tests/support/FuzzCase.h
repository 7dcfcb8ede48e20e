// Seeded, reproducible fuzzing: each case draws all its randomness as a sequence of named
// choices, so a failing case can be replayed from that sequence alone and shrunk by making
// choices smaller (0 is always the plainest value) and the sequence shorter.
//
//   PROGRAM [--cases N] [--seed S]   run N cases from seed S (the seed is printed)
//   PROGRAM --replay v,v,...         run one case from its choices, describing it
//   PROGRAM --shrink v,v,...         find the smallest choices that still fail; each try runs
//                                    in a child process, so a crash counts as a failure
//
// A failed check or a crash (caught first-chance, as Wine may swallow exceptions in window
// procedures) prints the case's choices and ends the program with a failure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class FuzzChoices {
public:
    explicit FuzzChoices(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u), m_replaying(false) {}
    explicit FuzzChoices(const std::vector<uint32_t>& replay) : m_state(1), m_replay(replay), m_replaying(true) {}

    // A value below bound (bound 0 means any 32-bit value).
    uint32_t Below(uint32_t bound, const char* name)
    {
        uint32_t v;
        if (m_replaying)
            v = m_values.size() < m_replay.size() ? m_replay[m_values.size()] : 0;
        else
            v = Next();
        if (bound != 0)
            v %= bound;
        m_values.push_back(v);
        m_names.push_back(name);
        return v;
    }
    // True once in n draws; the value 0 (what shrinking goes for) means false.
    bool OneIn(uint32_t n, const char* name) { return Below(n, name) == n - 1; }
    // One of the given values; the first is the plainest.
    template <class T, size_t N>
    T Pick(const T (&values)[N], const char* name)
    {
        return values[Below(static_cast<uint32_t>(N), name)];
    }

    const std::vector<uint32_t>& Values() const { return m_values; }
    std::string Describe() const
    {
        std::string s;
        for (size_t i = 0; i < m_values.size(); ++i)
            s += std::string(i ? " " : "") + m_names[i] + "=" + std::to_string(m_values[i]);
        return s;
    }

private:
    uint32_t Next()
    {
        // xorshift32
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

    uint32_t m_state;
    std::vector<uint32_t> m_replay;
    bool m_replaying;
    std::vector<uint32_t> m_values;
    std::vector<const char*> m_names;
};

// Inside a case: ends it with what went wrong unless cond holds.
#define EXPECT_OR_FAIL(cond, what)                     \
    do {                                               \
        if (!(cond))                                   \
            return std::string(what) + " (" #cond ")"; \
    } while (0)

// One case: draws from the choices, drives the code, returns "" or what went wrong.
typedef std::string (*FuzzCaseFn)(FuzzChoices& choices);

namespace fuzz_detail {

inline FuzzChoices*& CurrentCase()
{
    static FuzzChoices* current = nullptr;
    return current;
}

inline std::string Join(const std::vector<uint32_t>& values)
{
    std::string s;
    for (size_t i = 0; i < values.size(); ++i)
        s += (i ? "," : "") + std::to_string(values[i]);
    return s;
}

inline std::vector<uint32_t> Split(const char* text)
{
    std::vector<uint32_t> values;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        values.push_back(static_cast<uint32_t>(std::strtoul(p, &end, 10)));
        p = (*end == ',') ? end + 1 : end;
        if (end == p && *p)
            ++p;
    }
    return values;
}

// Writes without the heap: the process may be in any state when this runs.
inline void RawWrite(const char* text)
{
    DWORD done = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
}

inline LONG CALLBACK OnException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_STACK_OVERFLOW &&
        code != EXCEPTION_ILLEGAL_INSTRUCTION && code != EXCEPTION_INT_DIVIDE_BY_ZERO &&
        code != EXCEPTION_ARRAY_BOUNDS_EXCEEDED && code != EXCEPTION_PRIV_INSTRUCTION)
        return EXCEPTION_CONTINUE_SEARCH;
    char line[128];
    std::snprintf(line, sizeof(line), "\nCRASH: exception %08lX at %p\n", static_cast<unsigned long>(code),
                  info->ExceptionRecord->ExceptionAddress);
    RawWrite(line);
    FuzzChoices* current = CurrentCase();
    if (current != nullptr) {
        RawWrite("choices: ");
        const std::vector<uint32_t>& v = current->Values();
        for (size_t i = 0; i < v.size(); ++i) {
            std::snprintf(line, sizeof(line), i ? ",%lu" : "%lu", static_cast<unsigned long>(v[i]));
            RawWrite(line);
        }
        RawWrite("\n  ");
        // The heap is most likely still sound after a fault at a guard page.
        RawWrite(current->Describe().c_str());
        RawWrite("\n");
    }
    ::TerminateProcess(::GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

inline std::string RunOne(FuzzCaseFn fn, FuzzChoices& choices)
{
    CurrentCase() = &choices;
    std::string failure = fn(choices);
    CurrentCase() = nullptr;
    return failure;
}

// Whether the case fails in a child process of this program (a crash counts).
inline bool FailsInChild(const std::vector<uint32_t>& values)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --quiet --replay ";
    const std::string joined = Join(values);
    command += std::wstring(joined.begin(), joined.end());
    // The tries say nothing: their output goes nowhere.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                                          &pi);
    if (nul != INVALID_HANDLE_VALUE)
        ::CloseHandle(nul);
    if (!started)
        return false;
    ::WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return code != 0;
}

// Smaller choices first: each value tried at 0, at half and one less, then the sequence cut
// shorter, as long as the case still fails; at most budget child runs.
inline std::vector<uint32_t> Shrink(std::vector<uint32_t> values, int budget)
{
    bool progress = true;
    while (progress && budget > 0) {
        progress = false;
        for (size_t cut = values.size() / 2; cut > 0 && budget > 0; cut /= 2) {
            std::vector<uint32_t> shorter(values.begin(), values.end() - static_cast<long>(cut));
            --budget;
            if (FailsInChild(shorter)) {
                values = shorter;
                progress = true;
                break;
            }
        }
        for (size_t i = 0; i < values.size() && budget > 0; ++i) {
            const uint32_t original = values[i];
            const uint32_t tries[] = {0, original / 2, original - 1};
            for (uint32_t t : tries) {
                if (original == 0 || t >= original || budget <= 0)
                    continue;
                values[i] = t;
                --budget;
                if (FailsInChild(values)) {
                    progress = true;
                    break;
                }
                values[i] = original;
            }
        }
    }
    return values;
}

} // namespace fuzz_detail

inline int FuzzMain(int argc, char** argv, FuzzCaseFn fn, const char* name, uint32_t defaultCases)
{
    using namespace fuzz_detail;
    uint32_t cases = defaultCases;
    uint32_t seed = static_cast<uint32_t>(::GetTickCount() ^ (::GetCurrentProcessId() << 16));
    const char* replay = nullptr;
    const char* shrink = nullptr;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cases" && i + 1 < argc)
            cases = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--replay" && i + 1 < argc)
            replay = argv[++i];
        else if (a == "--shrink" && i + 1 < argc)
            shrink = argv[++i];
        else if (a == "--quiet")
            quiet = true;
    }
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::AddVectoredExceptionHandler(1, OnException);

    if (shrink != nullptr) {
        std::vector<uint32_t> smallest = Shrink(Split(shrink), 600);
        std::printf("%s: smallest failing case: %s\n", name, Join(smallest).c_str());
        std::fflush(stdout);
        FuzzChoices c(smallest);
        const std::string failure = RunOne(fn, c);
        std::printf("  %s\n  -> %s\n", c.Describe().c_str(),
                    failure.empty() ? "(passes in-process)" : failure.c_str());
        return 1;
    }
    if (replay != nullptr) {
        FuzzChoices c(Split(replay));
        const std::string failure = RunOne(fn, c);
        if (!quiet)
            std::printf("%s\n-> %s\n", c.Describe().c_str(), failure.empty() ? "passes" : failure.c_str());
        return failure.empty() ? 0 : 1;
    }

    std::printf("%s: %lu cases from seed %lu\n", name, static_cast<unsigned long>(cases),
                static_cast<unsigned long>(seed));
    std::fflush(stdout);
    const DWORD start = ::GetTickCount();
    FuzzChoices seeds(seed);
    for (uint32_t i = 0; i < cases; ++i) {
        FuzzChoices c(seeds.Below(0, "case seed"));
        const std::string failure = RunOne(fn, c);
        if (!failure.empty()) {
            std::printf("FAILED case %lu of seed %lu: %s\n  %s\nchoices: %s\n", static_cast<unsigned long>(i),
                        static_cast<unsigned long>(seed), failure.c_str(), c.Describe().c_str(),
                        Join(c.Values()).c_str());
            return 1;
        }
    }
    std::printf("%s: %lu cases passed in %.1f s (seed %lu)\n", name, static_cast<unsigned long>(cases),
                (::GetTickCount() - start) / 1000.0, static_cast<unsigned long>(seed));
    return 0;
}
