/* A qemu-arm TCG plugin: what the code of one mapped range (a DLL's code section, named by the
 * guest through a mark, armcount-marks.h) does while it runs:
 *   - the instructions it executes, split at the guest's frame marks: one inline add per
 *     translated block, so the run keeps close to qemu's own speed;
 *   - its memory accesses whose address is not a multiple of their size (align=on): an ARMv4
 *     or ARMv5 core rotates such a word and Windows CE faults, where qemu just does them;
 *   - how often each of its instruction words ran (coverage=on).
 * The report is written at exit to the file out=PATH.
 *
 *   qemu-arm -plugin libarmcount.so,out=PATH[,align=on][,coverage=on] PROGRAM...
 *
 * Written against qemu's public plugin interface, version 1 (qemu 7.2): the few types and calls
 * used are declared here. */
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "armcount-marks.h"

/* ---- the plugin interface, version 1: only what this plugin calls ---- */
typedef uint64_t qemu_plugin_id_t;
typedef uint32_t qemu_plugin_meminfo_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;

typedef struct {
    const char* target_name;
    struct {
        int min;
        int cur;
    } version;
    bool system_emulation;
    union {
        struct {
            int smp_vcpus;
            int max_vcpus;
        } system;
    };
} qemu_info_t;

enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
enum qemu_plugin_mem_rw { QEMU_PLUGIN_MEM_R = 1, QEMU_PLUGIN_MEM_W, QEMU_PLUGIN_MEM_RW };
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_mem_cb_t)(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr,
                                          void* userdata);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1,
                                              uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
                                              uint64_t a7, uint64_t a8);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr,
                                              uint64_t imm);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn, enum qemu_plugin_op op, void* ptr,
                                                uint64_t imm);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw, void* userdata);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn* insn);
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t info);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info);
void qemu_plugin_outs(const char* string);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* ---- the counts ---- */
enum { MAX_MARKS = 4096, MAX_LISTED = 32 };

struct misaligned {
    uint64_t insn, address;
    unsigned size;
    bool store;
};

static struct {
    char* out;
    bool align, coverage;
    uint64_t begin, end; /* the code range, once the guest has named it */
    uint64_t executed;   /* instructions in the range, added per block */
    uint64_t* hits;      /* per instruction word of the range (coverage=on) */
    uint64_t at_mark[MAX_MARKS];
    unsigned marks;
    bool marks_lost;
    uint64_t misaligned;
    struct misaligned listed[MAX_LISTED];
    unsigned n_listed;
    unsigned odd_sized; /* instructions that are not 4 bytes: Thumb, which this DLL must not have */
} g;

static bool in_range(uint64_t vaddr)
{
    return g.end != 0 && vaddr >= g.begin && vaddr < g.end;
}

static void on_access(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* userdata)
{
    const uint64_t size = 1u << qemu_plugin_mem_size_shift(info);
    (void)vcpu;
    if ((vaddr & (size - 1)) == 0)
        return;
    if (g.n_listed < MAX_LISTED) {
        struct misaligned* m = &g.listed[g.n_listed++];
        m->insn = (uint64_t)(uintptr_t)userdata;
        m->address = vaddr;
        m->size = (unsigned)size;
        m->store = qemu_plugin_mem_is_store(info);
    }
    ++g.misaligned;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    const size_t n = qemu_plugin_tb_n_insns(tb);
    uint64_t mine = 0;
    size_t i;
    (void)id;
    for (i = 0; i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        const uint64_t vaddr = qemu_plugin_insn_vaddr(insn);
        if (!in_range(vaddr))
            continue;
        ++mine;
        if (qemu_plugin_insn_size(insn) != 4)
            ++g.odd_sized;
        if (g.coverage)
            qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64,
                                                       &g.hits[(vaddr - g.begin) / 4], 1);
        if (g.align)
            qemu_plugin_register_vcpu_mem_cb(insn, on_access, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW,
                                             (void*)(uintptr_t)vaddr);
    }
    /* A block ends at its first branch, so all of it runs whenever it starts. */
    if (mine != 0)
        qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &g.executed, mine);
}

static void on_syscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                       uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (num != ARMCOUNT_MARK_SYSCALL)
        return;
    if (a1 == ARMCOUNT_MARK_RANGE && g.end == 0 && a3 > a2) {
        g.begin = a2;
        g.end = a3;
        if (g.coverage)
            g.hits = calloc((size_t)(a3 - a2) / 4 + 1, sizeof(uint64_t));
    } else if (a1 == ARMCOUNT_MARK_FRAME) {
        if (g.marks < MAX_MARKS)
            g.at_mark[g.marks++] = g.executed;
        else
            g.marks_lost = true;
    }
}

static void on_end(qemu_plugin_id_t id, void* userdata)
{
    FILE* f = fopen(g.out, "w");
    unsigned i;
    (void)id, (void)userdata;
    if (f == NULL) {
        qemu_plugin_outs("armcount: cannot write the report\n");
        return;
    }
    fprintf(f, "range 0x%" PRIx64 " 0x%" PRIx64 "\n", g.begin, g.end);
    fprintf(f, "executed %" PRIu64 "\n", g.executed);
    fprintf(f, "not-4-byte-instructions %u\n", g.odd_sized);
    /* frame k: from mark k to mark k + 1 (the last to the end of the run) */
    for (i = 0; i < g.marks; ++i)
        fprintf(f, "frame %u %" PRIu64 "\n", i, (i + 1 < g.marks ? g.at_mark[i + 1] : g.executed) - g.at_mark[i]);
    if (g.marks_lost)
        fprintf(f, "marks-lost\n");
    if (g.align) {
        fprintf(f, "misaligned %" PRIu64 "\n", g.misaligned);
        for (i = 0; i < g.n_listed; ++i)
            fprintf(f, "misaligned-access insn 0x%" PRIx64 " address 0x%" PRIx64 " size %u %s\n", g.listed[i].insn,
                    g.listed[i].address, g.listed[i].size, g.listed[i].store ? "store" : "load");
    }
    if (g.coverage && g.hits != NULL) {
        const uint64_t words = (g.end - g.begin) / 4;
        uint64_t w;
        for (w = 0; w < words; ++w)
            if (g.hits[w] != 0)
                fprintf(f, "ran 0x%" PRIx64 " %" PRIu64 "\n", w * 4, g.hits[w]);
    }
    fclose(f);
}

static bool on_off(const char* value, bool* flag)
{
    if (strcmp(value, "on") == 0)
        *flag = true;
    else if (strcmp(value, "off") == 0)
        *flag = false;
    else
        return false;
    return true;
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                                               char** argv)
{
    int i;
    (void)info;
    for (i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (strncmp(a, "out=", 4) == 0 && a[4] != '\0')
            g.out = strdup(a + 4);
        else if (strncmp(a, "align=", 6) == 0 && on_off(a + 6, &g.align))
            continue;
        else if (strncmp(a, "coverage=", 9) == 0 && on_off(a + 9, &g.coverage))
            continue;
        else {
            fprintf(stderr, "armcount: unknown argument %s (out=PATH, align=on|off, coverage=on|off)\n", a);
            return -1;
        }
    }
    if (g.out == NULL) {
        fprintf(stderr, "armcount: out=PATH is needed\n");
        return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
    qemu_plugin_register_atexit_cb(id, on_end, NULL);
    return 0;
}
