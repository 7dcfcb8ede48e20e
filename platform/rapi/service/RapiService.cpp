#include "RapiService.h"

#include <new>
#include <utility>
#include <vector>

#include "HandheldInput.h"
#include "LibraryName.h"
#include "ProcessCensus.h"
#include "RapiWire.h"
#include "StackGuardedCall.h"
#include "TcpRapiStream.h"
#include "rapi.h"

namespace {

bool Answer(SOCKET s, HRESULT hr)
{
    const int32_t word = hr;
    return SendAll(s, &word, sizeof(word));
}

} // namespace

struct CRapiService::Connection {
    CRapiService* service;
    SOCKET socket;
};

CRapiService::CRapiService(std::wstring libraryFolder) : m_folder(std::move(libraryFolder)) {}

bool CRapiService::Listen(uint16_t port)
{
    if (!m_winsock.Ok())
        return false;
    CSocket s = ListenLoopback(port, &m_port);
    if (!s.Valid())
        return false;
    m_listener = std::move(s);
    return true;
}

void CRapiService::Run()
{
    for (;;) {
        SOCKET accepted = accept(m_listener.Get(), nullptr, nullptr);
        if (accepted == INVALID_SOCKET) {
            if (WSAGetLastError() == WSAENOTSOCK || WSAGetLastError() == WSAEINVAL)
                return;
            Sleep(10); // e.g. out of resources for a moment; keep serving
            continue;
        }
        SetNoDelay(accepted);
        if (InterlockedIncrement(&m_connections) > kMaxConnections) {
            InterlockedDecrement(&m_connections);
            Answer(accepted, HRESULT_FROM_WIN32(ERROR_REQ_NOT_ACCEP)); // 4 bytes into an empty buffer
            closesocket(accepted);
            continue;
        }
        Connection* connection = new (std::nothrow) Connection{this, accepted};
        HANDLE thread = connection != nullptr
                            ? CreateThread(nullptr, 0, &CRapiService::ConnectionThread, connection, 0, nullptr)
                            : nullptr;
        if (thread == nullptr) {
            InterlockedDecrement(&m_connections);
            delete connection;
            closesocket(accepted);
            continue;
        }
        CloseHandle(thread);
    }
}

DWORD WINAPI CRapiService::ConnectionThread(void* context)
{
    Connection* connection = static_cast<Connection*>(context);
    CRapiService* service = connection->service;
    const SOCKET s = connection->socket;
    delete connection;
    service->Serve(s);
    InterlockedDecrement(&service->m_connections);
    return 0;
}

void CRapiService::Serve(SOCKET raw)
{
    CSocket s(raw);
    rapiwire::RequestHeader header = {};
    {
        CSocketWatch watch(s.Get(), nullptr, kRequestWaitMs);
        if (!watch.Ok() || ReceiveAll(s.Get(), &header, sizeof(header), nullptr, &watch) != sizeof(header) ||
            header.magic != rapiwire::kMagic)
            return;
    }
    switch (header.op) {
    case rapiwire::OP_LINK:
        ServeLink(s.Get());
        break;
    case rapiwire::OP_STATUS:
        ServeStatus(s.Get());
        break;
    case rapiwire::OP_INVOKE:
        ServeInvocation(std::move(s));
        break;
    default:
        Answer(s.Get(), E_NOTIMPL);
        break;
    }
}

void CRapiService::ServeLink(SOCKET s)
{
    if (!Answer(s, S_OK))
        return;
    // The link carries nothing more; it lasts until the desktop ends it.
    char discard[64];
    while (recv(s, discard, sizeof(discard), 0) > 0) {
    }
}

void CRapiService::ServeStatus(SOCKET s)
{
    rapiwire::StatusReply reply = {};
    reply.hr = S_OK;
    reply.activeInvocations = static_cast<uint32_t>(m_active);
    reply.finishedInvocations = static_cast<uint32_t>(m_finished);
    reply.modules = CountLoadedModules();
    reply.handles = CountOpenHandles();
    SendAll(s, &reply, sizeof(reply));
}

void CRapiService::ServeInvocation(CSocket s)
{
    Invocation invocation;
    std::wstring library;
    std::wstring function;
    {
        // The request's wait is bounded here as well; the watch goes (and the socket blocks
        // again) before the connection becomes the stream.
        CSocketWatch watch(s.Get(), nullptr, kRequestWaitMs);
        rapiwire::InvokeRequest request = {};
        if (!watch.Ok() || ReceiveAll(s.Get(), &request, sizeof(request), nullptr, &watch) != sizeof(request))
            return;
        if (!rapiwire::IsValidInvokeRequest(request)) {
            Answer(s.Get(), E_INVALIDARG);
            return;
        }
        library.assign(request.cchLibrary, L'\0');
        function.assign(request.cchFunction, L'\0');
        const uint32_t cbLibrary = request.cchLibrary * sizeof(wchar_t);
        const uint32_t cbFunction = request.cchFunction * sizeof(wchar_t);
        if (ReceiveAll(s.Get(), &library[0], cbLibrary, nullptr, &watch) != cbLibrary ||
            ReceiveAll(s.Get(), &function[0], cbFunction, nullptr, &watch) != cbFunction)
            return;

        // The called library owns the input buffer and frees it with LocalFree.
        invocation.cbInput = request.cbInput;
        if (request.cbInput != 0) {
            invocation.input = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, request.cbInput));
            if (invocation.input == nullptr) {
                Answer(s.Get(), E_OUTOFMEMORY);
                return;
            }
            if (ReceiveAll(s.Get(), invocation.input, request.cbInput, nullptr, &watch) != request.cbInput) {
                LocalFree(invocation.input);
                return;
            }
        }
        if (!IsBareLibraryName(library) || !ToExportName(function, invocation.exportName)) {
            LocalFree(invocation.input);
            Answer(s.Get(), E_INVALIDARG);
            return;
        }
    }
    invocation.path = m_folder + L"\\" + library;
    invocation.socket = std::move(s);
    invocation.service = this;

    // A library's own runtime may keep state for each thread that loaded or called it, which it
    // frees only when that thread ends while the library is still loaded. So the library is
    // loaded and called on a thread of its own, and unloaded here once that thread has ended.
    HANDLE thread = CreateThread(nullptr, 0, &CRapiService::InvocationThread, &invocation, 0, nullptr);
    if (thread == nullptr) {
        LocalFree(invocation.input);
        Answer(invocation.socket.Get(), E_OUTOFMEMORY);
        return;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (invocation.module != nullptr)
        FreeLibrary(invocation.module);
    // Counted as finished only once everything it held is gone, so status readers that wait
    // for it see the service as it stays.
    if (invocation.called) {
        InterlockedDecrement(&m_active);
        InterlockedIncrement(&m_finished);
    }
}

DWORD WINAPI CRapiService::InvocationThread(void* context)
{
    Invocation& call = *static_cast<Invocation*>(context);
    call.module = LoadLibraryExW(call.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD loadError = GetLastError();
    // This desktop system plays input records other than the handheld does; the library is
    // adapted from outside, before its first call, so that its sources stay the handheld's.
    if (call.module != nullptr)
        AdaptModuleToEmulatedHandheld(call.module);
    PFN_RapiStreamExtension entry =
        call.module != nullptr ? reinterpret_cast<PFN_RapiStreamExtension>(reinterpret_cast<void*>(
                                     GetProcAddress(call.module, call.exportName.c_str())))
                               : nullptr;
    if (entry == nullptr) {
        const DWORD error = call.module == nullptr ? loadError : ERROR_PROC_NOT_FOUND;
        LocalFree(call.input);
        Answer(call.socket.Get(), error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
        return 0;
    }
    if (!Answer(call.socket.Get(), S_OK)) {
        LocalFree(call.input);
        return 0;
    }
    // The device end: a frame reply written in steps crosses in one send. The desktop end
    // writes through, because the desktop acts on the result of each of its writes.
    CTcpRapiStream* stream = CTcpRapiStream::Create(std::move(call.socket), WritePolicy::Coalesce);
    if (stream == nullptr) {
        LocalFree(call.input);
        return 0;
    }
    InterlockedIncrement(&call.service->m_active);
    call.called = true;
    // The service keeps a reference of its own, so the device end closes when the call has
    // returned even if the library forgot to release it.
    stream->AddRef();
    DWORD cbOutput = 0;
    BYTE* output = nullptr;
    // A desktop may name any export. One of another signature unbalances the stack of a plain
    // call and takes the whole service down; the guard puts the stack back. Such a function
    // knows nothing of the stream or the buffers: its outputs are not trusted, and the
    // stream reference it was given is dropped here, so the desktop's end sees the stream end.
    // A function that faults still ends the service, as a fault in a called library ends a
    // real one: hiding it would hide the library's defect.
    int stackSkew = 0;
    CallWithStackGuard(entry, call.cbInput, call.input, &cbOutput, &output, stream, &stackSkew);
    if (stackSkew != 0)
        stream->Release();
    else if (output != nullptr)
        LocalFree(output);
    stream->Release();
    return 0;
}
