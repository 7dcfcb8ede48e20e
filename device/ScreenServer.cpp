#include "ScreenServer.h"

#include "Protocol.h"

CScreenServer::CScreenServer(IRAPIStream* pStream, const DevicePlatform& os)
    : m_pStream(pStream), m_os(os), m_nScreenWidth(0), m_nScreenHeight(0), m_dib(CDeviceCalls(os)),
      m_frameBuf(os.memory), m_compBuf(os.memory)
{
}

// The buffers go first, then m_dib deletes the capture bitmap.
CScreenServer::~CScreenServer()
{
}

HRESULT CScreenServer::CommandLoop()
{
    for (;;) {
        DWORD command = 0;
        ULONG done = 0;
        const HRESULT hr = m_pStream->Read(&command, sizeof(command), &done);
        if (FAILED(hr) || done != sizeof(command) || command == CMD_CLOSE)
            return hr;
        if (command == CMD_SCREEN)
            SendScreen();
        else if (command == CMD_INPUT)
            InjectInput();
        // Any other word is skipped without an answer.
    }
}
