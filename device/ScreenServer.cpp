#include "ScreenServer.h"

#include "DevicePlatform.h"
#include "Protocol.h"

CScreenServer::CScreenServer(IRAPIStream* pStream)
    : m_pStream(pStream),
      m_pFrameBuf(NULL),
      m_cbFrameBuf(0),
      m_pCompBuf(NULL),
      m_cbCompBuf(0),
      m_nScreenWidth(0),
      m_nScreenHeight(0),
      m_dib()
{
}

CScreenServer::~CScreenServer()
{
    // Buffers first; m_dib is destroyed after this body and deletes the capture bitmap.
    ActivePlatform().release(m_pFrameBuf);
    m_pFrameBuf = NULL;
    m_cbFrameBuf = 0;
    ActivePlatform().release(m_pCompBuf);
    m_pCompBuf = NULL;
    m_cbCompBuf = 0;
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
