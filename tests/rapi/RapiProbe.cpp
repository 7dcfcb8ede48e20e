// RapiProbe.exe: a desktop client of the RAPI stand-ins that a script drives line by line on
// standard input, answering each line with one line ("ok ...", or "fail ..."):
//   connect             init, wait up to 5000 ms, invoke Pellisard.dll / Orvenlink
//   frame PATH          CMD_SCREEN; writes the decompressed payload to PATH; "ok W H cbPayload"
//   mouse FLAGS X Y     CMD_INPUT with a mouse record at device pixel X, Y (FLAGS in hex)
//   key VK UP           CMD_INPUT with a key record (VK in hex, UP 0 or 1)
//   close               CMD_CLOSE, release, uninit
//   quit
#include <cstdio>
#include <cstring>
#include <string>

#include "FrameClient.h"

namespace {

class CProbe {
public:
    std::string Connect()
    {
        if (!m_rapi.Loaded())
            return "fail RAPI.DLL";
        if (!m_rapi.InitAndWait())
            return "fail link";
        HRESULT hr = E_FAIL;
        m_stream = m_rapi.InvokeStream(L"Pellisard.dll", L"Orvenlink", &hr);
        if (hr < 0 || m_stream == nullptr) {
            m_stream = nullptr;
            return "fail invoke " + std::to_string(hr);
        }
        return "ok";
    }

    std::string Frame(const char* path)
    {
        if (m_stream == nullptr)
            return "fail not connected";
        DecodedFrame frame;
        const std::string problem = FetchFrame(m_stream, frame);
        if (!problem.empty())
            return "fail frame: " + problem;
        m_width = frame.Info().biWidth;
        m_height = frame.Info().biHeight;
        FILE* f = std::fopen(path, "wb");
        if (f == nullptr)
            return "fail file";
        const bool ok = std::fwrite(frame.payload.data(), 1, frame.payload.size(), f) == frame.payload.size();
        if (std::fclose(f) != 0 || !ok)
            return "fail file";
        return "ok " + std::to_string(m_width) + " " + std::to_string(m_height) + " " +
               std::to_string(frame.header.cbPayload);
    }

    std::string Send(const WireInputRecord& record)
    {
        if (m_stream == nullptr)
            return "fail not connected";
        ULONG done = 0;
        if (!WriteWord(m_stream, CMD_INPUT) || m_stream->Write(&record, INPUT_RECORD_SIZE, &done) < 0 ||
            done != INPUT_RECORD_SIZE)
            return "fail write";
        return "ok";
    }

    std::string Mouse(uint32_t flags, int x, int y)
    {
        if (m_width <= 0 || m_height <= 0)
            return "fail no frame yet";
        WireInputRecord r = {};
        r.type = WIRE_INPUT_MOUSE;
        r.mi.dx = NormaliseCoordinate(x, m_width);
        r.mi.dy = NormaliseCoordinate(y, m_height);
        r.mi.dwFlags = flags;
        return Send(r);
    }

    std::string Key(uint32_t vk, bool up)
    {
        WireInputRecord r = {};
        r.type = WIRE_INPUT_KEYBOARD;
        r.ki.wVk = static_cast<uint16_t>(vk);
        r.ki.dwFlags = up ? static_cast<uint32_t>(WIRE_KEY_UP) : 0u;
        return Send(r);
    }

    std::string Close()
    {
        if (m_stream == nullptr)
            return "fail not connected";
        WriteWord(m_stream, CMD_CLOSE);
        m_stream->Release();
        m_stream = nullptr;
        m_rapi.Uninit();
        return "ok";
    }

private:
    RapiDll m_rapi;
    IRAPIStream* m_stream = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace

int main()
{
    CProbe probe;
    char line[1024];
    while (std::fgets(line, sizeof(line), stdin) != nullptr) {
        char command[32] = {}, text[960] = {};
        unsigned a = 0;
        int x = 0, y = 0;
        std::string answer = "fail usage";
        if (std::sscanf(line, "%31s", command) != 1)
            continue;
        if (std::strcmp(command, "connect") == 0)
            answer = probe.Connect();
        else if (std::strcmp(command, "frame") == 0 && std::sscanf(line, "%*s %959s", text) == 1)
            answer = probe.Frame(text);
        else if (std::strcmp(command, "mouse") == 0 && std::sscanf(line, "%*s %x %d %d", &a, &x, &y) == 3)
            answer = probe.Mouse(a, x, y);
        else if (std::strcmp(command, "key") == 0 && std::sscanf(line, "%*s %x %d", &a, &x) == 2)
            answer = probe.Key(a, x != 0);
        else if (std::strcmp(command, "close") == 0)
            answer = probe.Close();
        else if (std::strcmp(command, "quit") == 0)
            break;
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    return 0;
}
