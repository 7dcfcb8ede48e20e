#include "RapiService.h"

#include <memory>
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
    HANDLE thread; // the thread's own handle, which it closes before it serves
};

CRapiService::CRapiService(std::wstring libraryFolder) : m_folder(std::move(libraryFolder))
{
}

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
        CSocket s(accepted);
        SetNoDelay(s.Get());
        if (InterlockedIncrement(&m_connections) > kMaxConnections) {
            InterlockedDecrement(&m_connections);
            Answer(s.Get(), HRESULT_FROM_WIN32(ERROR_REQ_NOT_ACCEP)); // 4 bytes into an empty buffer
            continue;
        }
        std::unique_ptr<Connection> connection(new (std::nothrow) Connection{this, s.Get(), nullptr});
        // Started suspended and handed its own handle: closed here after the start, the handle
        // could still be open when the thread answers a status request that counts handles.
        if (connection != nullptr)
            connection->thread = CreateThread(nullptr, 0, &CRapiService::ConnectionThread, connection.get(),
                                              CREATE_SUSPENDED, nullptr);
        if (connection == nullptr || connection->thread == nullptr) {
            InterlockedDecrement(&m_connections);
            continue;
        }
        // The thread owns all three now.
        const HANDLE thread = connection->thread;
        connection.release();
        s.Detach();
        ResumeThread(thread);
    }
}

DWORD WINAPI CRapiService::ConnectionThread(void* context)
{
    const Connection connection = *std::unique_ptr<Connection>(static_cast<Connection*>(context));
    {
        const CHandle own(connection.thread);
    }
    connection.service->Serve(connection.socket);
    InterlockedDecrement(&connection.service->m_connections);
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
    case rapiwire::OP_LINK: ServeLink(s.Get()); break;
    case rapiwire::OP_STATUS: ServeStatus(s.Get()); break;
    case rapiwire::OP_INVOKE: ServeInvocation(std::move(s)); break;
    default: Answer(s.Get(), E_NOTIMPL); break;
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
    // A refusal is answered only once nothing of the refused call is left in the service, so
    // "refused" also means "nothing stays loaded" when the desktop hears it.
    const HRESULT refusal = RunInvocation(s);
    if (refusal < 0 && s.Valid())
        Answer(s.Get(), refusal);
}

HRESULT CRapiService::RunInvocation(CSocket& s)
{
    // Declared in the order they must go in reverse: the library after the thread that used
    // it has ended, the count last.
    CCallCount count(*this);
    CLocalMemory input;
    Invocation call;
    std::wstring library;
    {
        // The request's wait is bounded here as well; the watch goes (and the socket blocks
        // again) before the connection becomes the stream or is answered.
        CSocketWatch watch(s.Get(), nullptr, kRequestWaitMs);
        rapiwire::InvokeRequest request = {};
        if (!watch.Ok() || ReceiveAll(s.Get(), &request, sizeof(request), nullptr, &watch) != sizeof(request))
            return S_OK;
        if (!rapiwire::IsValidInvokeRequest(request))
            return E_INVALIDARG;
        library.assign(request.cchLibrary, L'\0');
        std::wstring function(request.cchFunction, L'\0');
        const uint32_t cbLibrary = request.cchLibrary * sizeof(wchar_t);
        const uint32_t cbFunction = request.cchFunction * sizeof(wchar_t);
        if (ReceiveAll(s.Get(), &library[0], cbLibrary, nullptr, &watch) != cbLibrary ||
            ReceiveAll(s.Get(), &function[0], cbFunction, nullptr, &watch) != cbFunction)
            return S_OK;
        if (request.cbInput != 0) {
            input.Reset(LocalAlloc(LMEM_FIXED, request.cbInput));
            if (input.Get() == nullptr)
                return E_OUTOFMEMORY;
            if (ReceiveAll(s.Get(), input.Get(), request.cbInput, nullptr, &watch) != request.cbInput)
                return S_OK;
        }
        if (!IsBareLibraryName(library) || !ToExportName(function, call.exportName))
            return E_INVALIDARG;
        call.cbInput = request.cbInput;
    }
    call.path = m_folder + L"\\" + library;
    call.socket = &s;
    call.input = &input;
    call.count = &count;

    // A library's own runtime may keep state for each thread that loaded or called it, which it
    // frees only when that thread ends while the library is still loaded. So the library is
    // loaded and called on a thread of its own, and unloaded once that thread has ended.
    {
        CHandle thread(CreateThread(nullptr, 0, &CRapiService::InvocationThread, &call, 0, nullptr));
        if (thread.Get() == nullptr)
            return E_OUTOFMEMORY;
        WaitForSingleObject(thread.Get(), INFINITE);
    }
    CModule loaded(call.module);
    return call.refusal;
}

CRapiService::CCallCount::~CCallCount()
{
    if (m_bAccepted)
        InterlockedDecrement(&m_service.m_active);
    if (m_bEntered)
        InterlockedIncrement(&m_service.m_finished);
}

void CRapiService::CCallCount::Accepted()
{
    InterlockedIncrement(&m_service.m_active);
    m_bAccepted = true;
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
    PFN_RapiStreamExtension entry = call.module != nullptr
                                        ? reinterpret_cast<PFN_RapiStreamExtension>(reinterpret_cast<void*>(
                                              GetProcAddress(call.module, call.exportName.c_str())))
                                        : nullptr;
    if (entry == nullptr) {
        const DWORD error = call.module == nullptr ? loadError : ERROR_PROC_NOT_FOUND;
        call.refusal = error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
        return 0;
    }
    // Counted before the desktop hears that the call runs, so a status query it makes next
    // finds the call.
    call.count->Accepted();
    if (!Answer(call.socket->Get(), S_OK))
        return 0;
    // The device end: a frame reply written in steps crosses in one send. The desktop end
    // writes through, because the desktop acts on the result of each of its writes.
    CTcpRapiStream* stream = CTcpRapiStream::Create(std::move(*call.socket), WritePolicy::Coalesce);
    if (stream == nullptr)
        return 0;
    call.count->Entered();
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
    CallWithStackGuard(entry, call.cbInput, static_cast<BYTE*>(call.input->Detach()), &cbOutput, &output, stream,
                       &stackSkew);
    if (stackSkew != 0) {
        stream->Release();
    } else {
        const CLocalMemory unread(output); // the output buffer carries nothing
    }
    stream->Release();
    return 0;
}
