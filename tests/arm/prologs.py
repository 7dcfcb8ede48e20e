"""Each function table entry of the ARM DLL against its function's code: CE's unwinder takes the
entry's prolog length as the number of instructions at the function's first word that saved
registers and grew the stack, and undoes exactly those. So the entry is right only when

- its prolog length is the run of prolog instructions at the function's start, and
- no instruction after that run saves registers or grows the stack: a save or an allocation
  later in the body (what a compiler's shrink-wrapping makes, after an early return) is one the
  unwinder never undoes.

What counts as a prolog instruction (what clang's ARM prologue consists of, and what the
loader's unwinder undoes): stmdb sp!, {registers} (push); str rN, [sp, #-4]! (push of one);
add r11, sp, #n or mov r11, sp (the frame pointer); sub sp, sp, #n (the frame).

After the prolog an instruction may write sp only to give the stack back as an epilogue does:
ldmia sp!, {...} (pop), ldr rN, [sp], #n (pop of one), add sp, sp, #n, sub sp, r11, #n and
mov sp, r11. Any other write of sp (a push, a sub from sp, a load into sp) is a fault. Data
words in the code (the constants pc-relative loads read, relocated addresses) are skipped.
"""
import struct

from code_words import data_words
from test_arm_dll_form import function_table, map_code_sections

SP, FP = 13, 11


def is_prolog_instruction(word):
    return ((word & 0xFFFF0000) == 0xE92D0000        # stmdb sp!, {registers}
            or (word & 0xFFFF0FFF) == 0xE52D0004     # str rN, [sp, #-4]!
            or (word & 0xFFFFF000) == 0xE28DB000     # add r11, sp, #n
            or word == 0xE1A0B00D                    # mov r11, sp
            or (word & 0xFFFFF000) == 0xE24DD000)    # sub sp, sp, #n


def stack_write(word):
    """None when the instruction leaves sp alone or gives stack back as an epilogue does, else
    what it does to sp (any condition: a conditional push is a push)."""
    if word >> 28 == 0xF:
        return None  # no ARMv4 instruction
    rn, rd = word >> 16 & 0xF, word >> 12 & 0xF
    load, writeback, up, pre = word >> 20 & 1, word >> 21 & 1, word >> 23 & 1, word >> 24 & 1
    kind = word >> 25 & 7
    if kind == 4:  # load/store multiple
        if rn != SP or not writeback:
            return "loads sp" if load and word >> SP & 1 else None
        return None if load and up else "saves registers (store multiple to sp!)"
    if kind in (2, 3):  # load/store of a word or byte
        if kind == 3 and word & 0x10:
            return None  # undefined / media space, not on ARMv4
        if load and rd == SP:
            return "loads sp"
        if rn == SP and (writeback or not pre):
            return None if load and up else "saves a register (store to sp with write-back)"
        return None
    if kind in (0, 1):
        if kind == 0 and word & 0x90 == 0x90:
            # Multiplies, swaps and halfword transfers: only a transfer can write sp back.
            if word & 0x60 and rn == SP and (writeback or not pre):
                return None if load and up else "saves a register (halfword store to sp with write-back)"
            return None
        opcode, setflags = word >> 21 & 0xF, word >> 20 & 1
        if 8 <= opcode <= 11:
            return None  # tst, teq, cmp, cmn (or, without S, mrs/msr/bx): no sp written
        if rd != SP:
            return None
        immediate = kind == 1
        if immediate and opcode == 4 and rn == SP:
            return None  # add sp, sp, #n
        if immediate and opcode == 2 and rn == FP:
            return None  # sub sp, r11, #n
        if word & 0x0FFFFFFF == 0x01A0D00B:
            return None  # mov sp, r11
        if opcode == 2 and rn == SP:
            return "grows the stack (sub from sp)"
        return "writes sp"
    return None  # branches, coprocessor, swi


def prolog_faults(dll, image):
    """What is wrong with the table's prologs, one line per fault (none: every entry is right)."""
    names = {address: name for address, (_, name) in map_code_sections(dll).items()}
    data = data_words(image)
    faults = []
    for begin, prolog, length, _, _ in function_table(image):
        name = names.get(begin, "?")
        words = struct.unpack_from("<%dI" % length, image.data, image.offset(begin - image.image_base))
        run = 0
        while run < length and is_prolog_instruction(words[run]):
            run += 1
        if prolog != run:
            faults.append("%s (%#x): the table says a prolog of %d, its code starts with %d prolog instructions"
                          % (name, begin, prolog, run))
        for i in range(prolog, length):
            address = begin + 4 * i
            what = None if address in data else stack_write(words[i])
            if what:
                faults.append("%s (%#x): word %d (%08x) after its prolog of %d %s"
                              % (name, begin, i, words[i], prolog, what))
    return faults
