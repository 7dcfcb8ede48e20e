#include "VirtualUnwinder.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

// What the gate in front of the export notes, filled by the assembly below.
struct ExportCall {
    uint32_t target;    // the export
    uint32_t sp, lr;    // the caller's stack pointer and return address
    uint32_t r4to11[8]; // the registers the export must preserve
};
extern "C" {
ExportCall g_qvExportCall;
}

extern "C" uint32_t QvAtStandIn(uint32_t slot, const uint32_t* saved);
extern "C" char QvStandInGates[];
extern "C" char QvExportGate[];

// A stand-in gate is two instructions: the slot's number into ip, then the common part, which
// keeps r0-r11 and lr (the stand-in's arguments and what the unwinder starts from), calls
// QvAtStandIn on an 8-byte aligned stack and jumps to the stand-in it returns, with every
// register and the stack as the DLL left them, so that stack arguments stay in place.
//
// The export gate notes sp, lr and r4-r11 as its caller passes them and jumps on, so the export
// returns straight to that caller.
asm(R"(
	.text
	.arm
	.p2align 2
	.globl QvStandInGates
QvStandInGates:
	.irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	mov ip, #\n
	b 1f
	.endr
1:	push {r0-r11, lr}
	mov r0, ip
	mov r1, sp
	mov r4, sp
	bic sp, sp, #7
	bl QvAtStandIn
	mov sp, r4
	mov ip, r0
	pop {r0-r11, lr}
	bx ip

	.globl QvExportGate
QvExportGate:
	ldr ip, 2f
	str sp, [ip, #4]
	str lr, [ip, #8]
	add ip, ip, #12
	stmia ip, {r4-r11}
	ldr ip, 2f
	ldr pc, [ip]
2:	.word g_qvExportCall
)");

namespace {

const unsigned kSlots = 32, kGateBytes = 8, kMaxFrames = 64, kShownFailures = 5;

struct Slot {
    std::string name;
    uint32_t target = 0;
};

struct Findings {
    unsigned unwinds = 0, failed = 0, deepest = 0;
    std::set<std::string> standIns;
    std::set<uint32_t> entriesUsed;
    std::vector<std::string> shown;
};

bool g_on = false;
const PeImageLoader* g_dll = nullptr;
Slot g_slots[kSlots];
Findings g_findings;

struct ArmState {
    uint32_t r[16]; // r13 the stack pointer, r14 the link register, r15 where the frame runs
};

// The mapped image's own headers: its size and its exception directory.
struct Image {
    uint32_t base = 0, size = 0, tableRva = 0, tableBytes = 0;

    explicit Image(const PeImageLoader& dll)
    {
        const uint8_t* b = dll.Base();
        base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
        const uint32_t opt = Word(0x3C) + 24;
        size = Word(opt + 56);
        tableRva = Word(opt + 96 + 8 * 3);
        tableBytes = Word(opt + 96 + 8 * 3 + 4);
    }
    uint32_t Word(uint32_t rva) const
    {
        uint32_t w;
        std::memcpy(&w, reinterpret_cast<const void*>(static_cast<uintptr_t>(base + rva)), 4);
        return w;
    }
    bool Holds(uint32_t address) const { return address - base < size; }
};

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%#x", v);
    return text;
}

uint32_t RotatedImmediate(uint32_t word)
{
    const uint32_t value = word & 0xFF, rotate = (word >> 8 & 0xF) * 2;
    return rotate == 0 ? value : (value >> rotate | value << (32 - rotate));
}

// Stack words may be read only between where the stand-in was entered and where the export was
// called from: the DLL's own frames.
struct Stack {
    uint32_t low, high;
    bool Read(uint32_t address, uint32_t& value) const
    {
        if (address < low || address + 4 > high || address % 4 != 0)
            return false;
        std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), 4);
        return true;
    }
};

// The caller's state from the state inside a function: find the function's entry in the table,
// undo as much of its prolog as has run, last instruction first, and go on at the restored lr.
std::string UnwindOneFrame(const Image& image, const Stack& stack, ArmState& s)
{
    const uint32_t pc = s.r[15];
    uint32_t begin = 0, prolog = 0;
    bool found = false;
    for (uint32_t e = 0; e + 8 <= image.tableBytes && !found; e += 8) {
        const uint32_t start = image.Word(image.tableRva + e), word = image.Word(image.tableRva + e + 4);
        const uint32_t instructions = word >> 8 & 0x3FFFFF;
        if (pc - start < 4 * instructions) {
            found = true;
            begin = start;
            prolog = word & 0xFF;
            g_findings.entriesUsed.insert(e / 8);
        }
    }
    if (!found)
        return "no function table entry holds rva " + Hex(pc - image.base);
    const uint32_t run = (pc - begin) / 4 < prolog ? (pc - begin) / 4 : prolog;
    for (uint32_t i = run; i-- > 0;) {
        const uint32_t at = begin + 4 * i, w = image.Word(at - image.base);
        uint32_t& sp = s.r[13];
        if ((w & 0xFFFF0000) == 0xE92D0000) { // stmdb sp!, {registers}: lowest register lowest
            for (int reg = 0; reg < 16; ++reg)
                if (w >> reg & 1) {
                    if (!stack.Read(sp, s.r[reg]))
                        return "the prolog at rva " + Hex(begin - image.base) + " would pop from " + Hex(sp) +
                               ", outside the DLL's frames";
                    sp += 4;
                }
        } else if ((w & 0xFFFF0FFF) == 0xE52D0004) { // str rN, [sp, #-4]!
            if (!stack.Read(sp, s.r[w >> 12 & 0xF]))
                return "the prolog at rva " + Hex(begin - image.base) + " would pop from " + Hex(sp) +
                       ", outside the DLL's frames";
            sp += 4;
        } else if ((w & 0xFFFFF000) == 0xE24DD000) { // sub sp, sp, #n
            sp += RotatedImmediate(w);
        } else if ((w & 0xFFFFF000) == 0xE28DB000 || w == 0xE1A0B00D) {
            // add r11, sp, #n / mov r11, sp: the frame pointer's set-up; r11 comes back with the push.
        } else {
            return "word " + Hex(w) + " at rva " + Hex(at - image.base) +
                   " is no prolog instruction (the prolog at rva " + Hex(begin - image.base) + " is " +
                   std::to_string(prolog) + " long)";
        }
    }
    s.r[15] = s.r[14];
    return std::string();
}

void Fail(const std::string& what)
{
    ++g_findings.failed;
    if (g_findings.shown.size() < kShownFailures)
        g_findings.shown.push_back(what);
}

// One stand-in call: from its return address up to the export's caller.
void UnwindAt(const Slot& slot, const uint32_t* saved)
{
    ++g_findings.unwinds;
    g_findings.standIns.insert(slot.name);
    const ExportCall& call = g_qvExportCall;
    if (call.sp == 0) {
        Fail(slot.name + ": called outside Orvenlink");
        return;
    }
    ArmState s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.r, saved, 12 * 4);
    s.r[13] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(saved + 13));
    s.r[14] = s.r[15] = saved[12];
    const Image image(*g_dll);
    const Stack stack = {s.r[13], call.sp};
    unsigned frames = 0;
    while (image.Holds(s.r[15])) {
        if (++frames > kMaxFrames) {
            Fail(slot.name + ": more than " + std::to_string(kMaxFrames) + " frames");
            return;
        }
        const std::string problem = UnwindOneFrame(image, stack, s);
        if (!problem.empty()) {
            Fail(slot.name + ": " + problem);
            return;
        }
    }
    if (frames > g_findings.deepest)
        g_findings.deepest = frames;
    std::string wrong;
    if (s.r[13] != call.sp || s.r[15] != call.lr)
        wrong = "sp " + Hex(s.r[13]) + " pc " + Hex(s.r[15]) + ", where Orvenlink was called with sp " +
                Hex(call.sp) + " returning to " + Hex(call.lr);
    for (int reg = 4; reg <= 11 && wrong.empty(); ++reg)
        if (s.r[reg] != call.r4to11[reg - 4])
            wrong = "r" + std::to_string(reg) + " " + Hex(s.r[reg]) + " against " + Hex(call.r4to11[reg - 4]);
    if (!wrong.empty())
        Fail(slot.name + ": after " + std::to_string(frames) + " frames the unwinding left the DLL with " + wrong);
}

} // namespace

extern "C" uint32_t QvAtStandIn(uint32_t slot, const uint32_t* saved)
{
    UnwindAt(g_slots[slot], saved);
    return g_slots[slot].target;
}

PeImageLoader::Bindings UnwindCheckedBindings(const PeImageLoader& dll, const PeImageLoader::Bindings& standIns,
                                              bool on)
{
    g_on = on;
    if (!on)
        return standIns;
    g_dll = &dll;
    PeImageLoader::Bindings gated;
    unsigned slot = 0;
    for (const auto& b : standIns) {
        if (slot == kSlots) {
            std::printf("FAILED: more stand-ins than unwinding gates\n");
            return standIns;
        }
        g_slots[slot].name = b.first;
        g_slots[slot].target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b.second));
        gated[b.first] = QvStandInGates + kGateBytes * slot;
        ++slot;
    }
    return gated;
}

void* UnwindTarget(void* exportAddress)
{
    if (!g_on || exportAddress == nullptr)
        return exportAddress;
    g_qvExportCall.target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exportAddress));
    return QvExportGate;
}

int UnwindReport()
{
    if (!g_on)
        return 0;
    const Findings& f = g_findings;
    const Image image(*g_dll);
    std::printf("unwinding: %u stand-in calls (%zu stand-ins) unwound to Orvenlink's caller, %u failed; up to %u "
                "frames, through %zu of %u function table entries\n",
                f.unwinds - f.failed, f.standIns.size(), f.failed, f.deepest, f.entriesUsed.size(),
                image.tableBytes / 8);
    for (const std::string& s : f.shown)
        std::printf("  FAILED: unwinding from %s\n", s.c_str());
    if (f.failed > f.shown.size())
        std::printf("  (and %u more)\n", f.failed - static_cast<unsigned>(f.shown.size()));
    if (f.unwinds == 0) {
        std::printf("  FAILED: no stand-in was called through its unwinding gate\n");
        return 1;
    }
    return static_cast<int>(f.failed);
}
