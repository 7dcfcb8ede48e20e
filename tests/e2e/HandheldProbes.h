// What the end-to-end test reads of the emulated handheld: the demo program's state file
// (taps, text, where its controls are) and the RAPI service's count of running extension calls.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "RapiWire.h"
#include "Winsock.h"

struct DemoSnapshot {
    bool read = false;
    int screenWidth = 0, screenHeight = 0;
    int taps = -1;
    std::string text;
    RECT button = {}, edit = {};
};

inline DemoSnapshot ReadDemoState(const std::wstring& path)
{
    DemoSnapshot s;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr)
        return s;
    char line[512];
    while (std::fgets(line, sizeof(line), f)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        long l = 0, t = 0, w = 0, h = 0;
        if (std::sscanf(line, "screen %d %d", &s.screenWidth, &s.screenHeight) == 2) {
        } else if (std::sscanf(line, "taps %d", &s.taps) == 1) {
        } else if (std::strncmp(line, "text ", 5) == 0) {
            s.text = line + 5;
        } else if (std::sscanf(line, "button %ld %ld %ld %ld", &l, &t, &w, &h) == 4) {
            s.button = {l, t, l + w, t + h};
        } else if (std::sscanf(line, "edit %ld %ld %ld %ld", &l, &t, &w, &h) == 4) {
            s.edit = {l, t, l + w, t + h};
        }
    }
    std::fclose(f);
    s.read = s.screenWidth > 0 && s.taps >= 0;
    return s;
}

// The service's status answer, or hr negative when it could not be asked. Returns once the
// service has closed its end of the query.
inline rapiwire::StatusReply ServiceStatus()
{
    rapiwire::StatusReply reply = {};
    reply.hr = E_FAIL;
    CWinsockSession winsock;
    CSocket s = ConnectLoopback(rapiwire::ServicePort());
    if (!winsock.Ok() || !s.Valid())
        return reply;
    const rapiwire::RequestHeader request = {rapiwire::kMagic, rapiwire::OP_STATUS};
    if (!SendAll(s.Get(), &request, sizeof(request)) || ReceiveAll(s.Get(), &reply, sizeof(reply)) != sizeof(reply))
        reply.hr = E_FAIL;
    char more = 0;
    while (recv(s.Get(), &more, 1, 0) > 0) {
    }
    return reply;
}
