#!/usr/bin/env python3
"""Fails when a binary imports a function that Windows XP SP3 does not have.

usage: check_imports.py BINARY...

The import tables come from mingw's objdump -p. A Win32 import passes when mingw-w64's
headers declare it with _WIN32_WINNT 0x0501: the file below takes the address of every such
function and the compiler names each one it does not know, since the headers leave newer
functions undeclared for an XP target. A C-runtime import passes unless it is one that XP's
msvcrt.dll lacks (see MSVCRT_AFTER_XP). An import from any other DLL fails: nothing shipped
may depend on a DLL that XP does not have or that has to travel with it.
"""
import os
import re
import subprocess
import sys
import tempfile

TOOL_PREFIX = os.environ.get("QV_MINGW_PREFIX", "i686-w64-mingw32")

# The headers that declare each system DLL's functions.
HEADERS = {
    "kernel32.dll": ["windows.h"],
    "user32.dll": ["windows.h"],
    "gdi32.dll": ["windows.h"],
    "advapi32.dll": ["windows.h"],
    "comctl32.dll": ["windows.h", "commctrl.h"],
    "ole32.dll": ["windows.h", "objbase.h"],
    "oleaut32.dll": ["windows.h", "oleauto.h"],
    "shell32.dll": ["windows.h", "shellapi.h", "shlobj.h"],
    "ws2_32.dll": ["winsock2.h", "ws2tcpip.h"],
    "psapi.dll": ["windows.h", "psapi.h"],
}

# msvcrt.dll of Windows XP SP3 (7.0.2600) predates the secure (_s) and per-locale (_l) families,
# which Microsoft's C runtime gained with Visual C++ 2005 and the system msvcrt.dll with
# Windows Vista; the names below are other Vista additions that mingw-w64's startup or headers
# can reach (mingw-w64 carries replacements of its own for several of them for this reason).
MSVCRT_AFTER_XP = {
    "_get_errno", "_set_errno", "_get_doserrno", "_set_doserrno", "_initterm_e",
    "_lock_file", "_unlock_file", "_fseeki64", "_ftelli64", "strnlen", "wcsnlen",
    "_create_locale", "_free_locale", "_get_current_locale", "_configthreadlocale",
    "_set_invalid_parameter_handler", "_get_invalid_parameter_handler",
    "_get_output_format", "_set_output_format", "_get_printf_count_output",
    "_set_printf_count_output", "_vscprintf_p", "_vswprintf_p", "_printf_p", "_wprintf_p",
    "_ctime32", "_time32", "_gmtime32", "_localtime32", "_mktime32", "_difftime32",
    "_difftime64", "_get_heap_handle", "_recalloc", "_aligned_recalloc", "__uncaught_exception",
}


def read_imports(binary):
    """{dll (lower case): [function names]} from the binary's import tables."""
    out = subprocess.run([TOOL_PREFIX + "-objdump", "-p", binary], check=True,
                         capture_output=True, text=True).stdout
    tables, current = {}, None
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = tables.setdefault(m.group(1).lower(), [])
            continue
        if current is None:
            continue
        if not line.strip():
            current = None
            continue
        m = re.match(r"\s*[0-9a-fA-F]+\s+(\d+)\s+(\S+)\s*$", line)
        if m:
            current.append(m.group(2))
        elif re.match(r"\s*[0-9a-fA-F]+\s+(\d+)\s*$", line) or "<none>" in line:
            current.append("<ordinal %s>" % line.split()[1])
    return tables


def undeclared_for_xp(functions):
    """The (dll, name) pairs whose name mingw-w64's headers do not declare for XP."""
    if not functions:
        return []
    headers = []
    for dll, _ in functions:
        for h in HEADERS[dll]:
            if h not in headers:
                headers.append(h)
    if "winsock2.h" in headers:  # before windows.h, or windows.h brings the old winsock
        headers.remove("winsock2.h")
        headers.insert(0, "winsock2.h")
    lines = ["#define WINVER 0x0501", "#define _WIN32_WINNT 0x0501", "#define _WIN32_IE 0x0600",
             "#define UNICODE", "#define _UNICODE"]
    lines += ["#include <%s>" % h for h in headers]
    lines.append("void touch(const void*);")
    lines.append("void every_import() {")
    first = len(lines) + 1
    for dll, name in functions:
        lines.append("  touch(reinterpret_cast<const void*>(&::%s));" % name)
    lines.append("}")
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "imports.cpp")
        with open(source, "w") as f:
            f.write("\n".join(lines) + "\n")
        result = subprocess.run([TOOL_PREFIX + "-g++", "-fsyntax-only", "-fmax-errors=0", source],
                                capture_output=True, text=True)
    bad = set()
    for m in re.finditer(r"imports\.cpp:(\d+):\d+: error", result.stderr):
        index = int(m.group(1)) - first
        if 0 <= index < len(functions):
            bad.add(index)
    if result.returncode != 0 and not bad:
        raise RuntimeError("the check file did not compile:\n" + result.stderr)
    return [functions[i] for i in sorted(bad)]


def offending_imports(binary):
    """Every import of the binary that XP SP3 lacks, as 'dll!name' strings."""
    tables = read_imports(binary)
    offending, win32 = [], []
    for dll, names in sorted(tables.items()):
        for name in names:
            if name.startswith("<ordinal"):
                offending.append("%s!%s (by ordinal: cannot be checked)" % (dll, name))
            elif dll == "msvcrt.dll":
                if name.endswith("_s") or name.endswith("_l") or name in MSVCRT_AFTER_XP:
                    offending.append("%s!%s" % (dll, name))
            elif dll in HEADERS:
                win32.append((dll, name))
            else:
                offending.append("%s!%s (a DLL that XP does not have or that would have to ship)" % (dll, name))
    offending += ["%s!%s" % pair for pair in undeclared_for_xp(win32)]
    return tables, offending


def main(binaries):
    failed = False
    for binary in binaries:
        tables, offending = offending_imports(binary)
        count = sum(len(v) for v in tables.values())
        name = os.path.basename(binary)
        if offending:
            failed = True
            print("%s: %d of %d imports are missing on Windows XP SP3:" % (name, len(offending), count))
            for entry in offending:
                print("  " + entry)
        else:
            print("%s: all %d imports from %s exist on Windows XP SP3" % (name, count, ", ".join(sorted(tables))))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
