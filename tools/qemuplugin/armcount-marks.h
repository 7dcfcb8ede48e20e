/* How a guest program tells the counting plugin (armcount.c) what to count: a system call of a
 * number Linux does not have. qemu-arm hands the number and the arguments to the plugin before
 * it answers ENOSYS, so the call changes nothing in the guest. Shared by the plugin and the ARM
 * loader, so both use the same numbers. */
#ifndef QUORVANT_ARMCOUNT_MARKS_H
#define QUORVANT_ARMCOUNT_MARKS_H

#define ARMCOUNT_MARK_SYSCALL 0x5176 /* far above the last ARM Linux call, below ARM's own */

#define ARMCOUNT_MARK_RANGE 1 /* arguments: first byte, one past the last byte of the code */
#define ARMCOUNT_MARK_FRAME 2 /* argument: the frame's index; counts are split at each mark */

#endif
