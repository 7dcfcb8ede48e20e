#include "RapiWire.h"

#include <cwchar>

namespace rapiwire {

bool IsValidInvokeRequest(const InvokeRequest& request)
{
    return request.cchLibrary != 0 && request.cchLibrary <= kMaxLibraryChars && request.cchFunction != 0 &&
           request.cchFunction <= kMaxFunctionChars && request.cbInput <= kMaxInputBytes;
}

uint16_t ServicePort()
{
    wchar_t text[16] = {};
    const DWORD n = GetEnvironmentVariableW(kPortVariable, text, 16);
    if (n == 0 || n >= 16)
        return kDefaultPort;
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text, &end, 10);
    if (end == text || *end != L'\0' || value > 65535)
        return kDefaultPort;
    return static_cast<uint16_t>(value);
}

} // namespace rapiwire
