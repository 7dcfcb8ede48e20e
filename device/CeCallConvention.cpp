// Every call between the DLL and the handheld's system passes and returns single words, so the
// DLL built with clang's ARM convention calls and is called correctly under CE's. Nothing here
// makes code: it only fails to compile when a call grows a 64-bit value, a structure or a
// variable argument list (a LARGE_INTEGER, a stream's Seek).
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "CeCallConvention.h"
#include "CeRuntime.h"
#include "DevicePlatform.h"
#include "rapi.h"

namespace {

// coredll's functions as the DLL imports them.
QV_CE_WORDS_ONLY(&GetSystemMetrics, get_system_metrics);
QV_CE_WORDS_ONLY(&GetWindowDC, get_window_dc);
QV_CE_WORDS_ONLY(&ReleaseDC, release_dc);
QV_CE_WORDS_ONLY(&CreateCompatibleDC, create_compatible_dc);
QV_CE_WORDS_ONLY(&DeleteDC, delete_dc);
QV_CE_WORDS_ONLY(&SelectObject, select_object);
QV_CE_WORDS_ONLY(&BitBlt, bit_blt);
QV_CE_WORDS_ONLY(&CreateDIBSection, create_dib_section);
QV_CE_WORDS_ONLY(&DeleteObject, delete_object);
QV_CE_WORDS_ONLY(&GetObjectW, get_object);
QV_CE_WORDS_ONLY(&SendInput, send_input);
QV_CE_WORDS_ONLY(&LocalFree, local_free);
QV_CE_WORDS_ONLY(&malloc, malloc_);
QV_CE_WORDS_ONLY(&free, free_);
QV_CE_WORDS_ONLY(&memcpy, memcpy_);
QV_CE_WORDS_ONLY(&memset, memset_);

// The platform table, through which the connection makes those calls.
#define QV_TABLE (static_cast<const DevicePlatform*>(0))
QV_CE_WORDS_ONLY(QV_TABLE->getSystemMetrics, table_get_system_metrics);
QV_CE_WORDS_ONLY(QV_TABLE->getWindowDC, table_get_window_dc);
QV_CE_WORDS_ONLY(QV_TABLE->releaseDC, table_release_dc);
QV_CE_WORDS_ONLY(QV_TABLE->createCompatibleDC, table_create_compatible_dc);
QV_CE_WORDS_ONLY(QV_TABLE->deleteDC, table_delete_dc);
QV_CE_WORDS_ONLY(QV_TABLE->selectObject, table_select_object);
QV_CE_WORDS_ONLY(QV_TABLE->bitBlt, table_bit_blt);
QV_CE_WORDS_ONLY(QV_TABLE->createDIBSection, table_create_dib_section);
QV_CE_WORDS_ONLY(QV_TABLE->deleteObject, table_delete_object);
QV_CE_WORDS_ONLY(QV_TABLE->getObject, table_get_object);
QV_CE_WORDS_ONLY(QV_TABLE->gdiFlush, table_gdi_flush);
QV_CE_WORDS_ONLY(QV_TABLE->sendInput, table_send_input);
QV_CE_WORDS_ONLY(QV_TABLE->compress, table_compress);
QV_CE_WORDS_ONLY(QV_TABLE->localFree, table_local_free);
QV_CE_WORDS_ONLY(QV_TABLE->memory.allocate, table_allocate);
QV_CE_WORDS_ONLY(QV_TABLE->memory.release, table_release);
#undef QV_TABLE

// The stream the service hands over: the calls the DLL makes on it.
QV_CE_WORDS_ONLY(&IRAPIStream::Read, stream_read);
QV_CE_WORDS_ONLY(&IRAPIStream::Write, stream_write);
QV_CE_WORDS_ONLY(&IRAPIStream::Release, stream_release);

// What the DLL offers: the export (DllEntry.cpp makes Orvenlink exactly this type), the entry
// point, and the helpers clang's code calls, which are ours and never coredll's.
QV_CE_WORDS_ONLY(static_cast<PFN_RapiStreamExtension>(0), orvenlink);
QV_CE_WORDS_ONLY(&DllMainCRTStartup, entry_point);
QV_CE_WORDS_ONLY(&__aeabi_memcpy, aeabi_memcpy);
QV_CE_WORDS_ONLY(&__aeabi_memcpy4, aeabi_memcpy4);
QV_CE_WORDS_ONLY(&__aeabi_memcpy8, aeabi_memcpy8);
QV_CE_WORDS_ONLY(&__aeabi_memclr, aeabi_memclr);
QV_CE_WORDS_ONLY(&__aeabi_memclr4, aeabi_memclr4);
QV_CE_WORDS_ONLY(&__aeabi_memclr8, aeabi_memclr8);

} // namespace
