#include "CommandWord.h"

#include "ExactWrite.h"

HRESULT WriteCommand(IRAPIStream* stream, uint32_t command)
{
    return WriteExact(stream, &command, sizeof(command));
}
