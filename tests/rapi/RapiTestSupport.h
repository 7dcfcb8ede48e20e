// Helpers for driving the RAPI stand-ins from tests: RAPI.DLL loaded by name as the viewer
// loads it, the service as a child process on a port of its own, and its status answer.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RapiWire.h"
#include "ResourceGuards.h"
#include "Winsock.h"
#include "rapi.h"

inline std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L"\\/"));
}

inline void SetServicePort(uint16_t port)
{
    SetEnvironmentVariableW(rapiwire::kPortVariable, std::to_wstring(port).c_str());
}

// A loopback port that nothing listens on right now.
inline uint16_t UnusedLoopbackPort()
{
    CWinsockSession winsock;
    uint16_t port = 0;
    ListenLoopback(0, &port); // closed again at once
    return port;
}

// RAPI.DLL as the viewer binds it: by name, beside the program, entries looked up by name.
class RapiDll {
public:
    RapiDll() : m_module(LoadLibraryW(L"RAPI.DLL"))
    {
        const HMODULE module = m_module.Get();
        if (module == nullptr)
            return;
        InitEx = reinterpret_cast<PFN_CeRapiInitEx>(reinterpret_cast<void*>(GetProcAddress(module, "CeRapiInitEx")));
        Uninit = reinterpret_cast<PFN_CeRapiUninit>(reinterpret_cast<void*>(GetProcAddress(module, "CeRapiUninit")));
        Invoke = reinterpret_cast<PFN_CeRapiInvoke>(reinterpret_cast<void*>(GetProcAddress(module, "CeRapiInvoke")));
    }
    bool Loaded() const { return InitEx != nullptr && Uninit != nullptr && Invoke != nullptr; }

    // Init and wait as the viewer does; true when the link came up within the wait.
    bool InitAndWait(DWORD waitMs = 30000)
    {
        RAPIINIT init = {sizeof(RAPIINIT), nullptr, 0};
        return InitEx(&init) >= 0 && WaitForSingleObject(init.heRapiInit, waitMs) == WAIT_OBJECT_0;
    }

    // A stream-mode invocation with the viewer's arguments: the stream pointer as RAPI left it.
    IRAPIStream* InvokeStream(const wchar_t* library, const wchar_t* function, HRESULT* hr = nullptr,
                              const std::vector<BYTE>& input = {})
    {
        DWORD cbOutput = 0xdead;
        BYTE* output = reinterpret_cast<BYTE*>(1);
        IRAPIStream* stream = reinterpret_cast<IRAPIStream*>(1);
        std::vector<BYTE> copy = input;
        const HRESULT result = Invoke(library, function, static_cast<DWORD>(copy.size()),
                                      copy.empty() ? nullptr : copy.data(), &cbOutput, &output, &stream, 0);
        lastOutputSize = cbOutput;
        lastOutput = output;
        if (hr != nullptr)
            *hr = result;
        return stream;
    }

    PFN_CeRapiInitEx InitEx = nullptr;
    PFN_CeRapiUninit Uninit = nullptr;
    PFN_CeRapiInvoke Invoke = nullptr;
    DWORD lastOutputSize = 0;
    BYTE* lastOutput = nullptr;

private:
    CModule m_module;
};

// RapiService.exe from the program's own folder, on a free port, stopped by its handle.
class ServiceProcess {
public:
    ~ServiceProcess() { Stop(); }

    // port 0: any free port. Sets this process's port variable to the port the service got.
    bool Start(uint16_t port = 0)
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_readyFile = std::wstring(temp) + L"qv-rapi-ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(GetTickCount()) + L".txt";
        DeleteFileW(m_readyFile.c_str());
        SetServicePort(port);
        std::wstring command = L"\"" + OwnFolder() + L"\\RapiService.exe\" --ready-file \"" + m_readyFile + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_process))
            return false;
        CloseHandle(m_process.hThread);
        m_process.hThread = nullptr;
        for (int i = 0; i < 600; ++i) { // up to 30 s for the ready file
            if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0)
                return false;
            HANDLE f = CreateFileW(m_readyFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            if (f == INVALID_HANDLE_VALUE)
                continue;
            char text[16] = {};
            DWORD n = 0;
            ReadFile(f, text, sizeof(text) - 1, &n, nullptr);
            CloseHandle(f);
            m_port = static_cast<uint16_t>(atoi(text));
            SetServicePort(m_port);
            return m_port != 0;
        }
        return false;
    }

    void Stop()
    {
        if (m_process.hProcess != nullptr) {
            TerminateProcess(m_process.hProcess, 0);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            m_process.hProcess = nullptr;
        }
        if (!m_readyFile.empty())
            DeleteFileW(m_readyFile.c_str());
    }

    bool Running() const
    {
        return m_process.hProcess != nullptr && WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
    }
    uint16_t Port() const { return m_port; }
    DWORD ProcessId() const { return m_process.dwProcessId; }

private:
    PROCESS_INFORMATION m_process = {};
    std::wstring m_readyFile;
    uint16_t m_port = 0;
};

// The service's status answer, or hr negative when there was none. Returns once the service
// has closed its end of the query, so that a query made next does not count that socket.
inline rapiwire::StatusReply QueryStatus(uint16_t port)
{
    rapiwire::StatusReply reply = {};
    reply.hr = E_FAIL;
    CWinsockSession winsock;
    CSocket s = ConnectLoopback(port);
    const rapiwire::RequestHeader request = {rapiwire::kMagic, rapiwire::OP_STATUS};
    if (!s.Valid() || !SendAll(s.Get(), &request, sizeof(request)) ||
        ReceiveAll(s.Get(), &reply, sizeof(reply)) != sizeof(reply))
        reply.hr = E_FAIL;
    char more = 0;
    while (s.Valid() && recv(s.Get(), &more, 1, 0) > 0) {
    }
    return reply;
}

// Waits until no invocation runs in the service and `finished` have returned.
inline rapiwire::StatusReply WaitForQuiet(uint16_t port, uint32_t finished, DWORD timeoutMs = 30000)
{
    const DWORD start = GetTickCount();
    rapiwire::StatusReply status = QueryStatus(port);
    while (!(status.hr >= 0 && status.activeInvocations == 0 && status.finishedInvocations >= finished) &&
           GetTickCount() - start < timeoutMs) {
        Sleep(20);
        status = QueryStatus(port);
    }
    return status;
}

inline int ThreadsOfProcess(DWORD processId)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == processId)
            ++count;
    CloseHandle(snap);
    return count;
}

inline int ThreadsOfThisProcess()
{
    return ThreadsOfProcess(GetCurrentProcessId());
}

inline bool WriteWord(IRAPIStream* s, uint32_t word)
{
    ULONG done = 0;
    return s->Write(&word, 4, &done) >= 0 && done == 4;
}

inline bool ReadExactly(IRAPIStream* s, void* data, ULONG cb)
{
    ULONG done = 0;
    return s->Read(data, cb, &done) >= 0 && done == cb;
}
