#pragma once
// Real hardware faults (and an allocation failure and an abort) for the self-test and the tests:
// each function raises its fault when called, so it is meant to run inside a protected part,
// for example through InjectFault.

namespace faults {

void NullWrite();              // write through a null pointer: SIGSEGV -> EAccessViolation
void NullRead();               // read through a null pointer: SIGSEGV -> EAccessViolation
void LibraryNullWrite();       // the C library's memset at address 16: SIGSEGV inside the library
void IntegerDivisionByZero();  // idiv by 0: SIGFPE FPE_INTDIV -> EDivByZero
void FloatInvalid();           // 0.0 / 0.0 with traps on: SIGFPE FPE_FLTINV -> EInvalidOp
void FloatZeroDivide();        // 1.0 / 0.0 with traps on: SIGFPE FPE_FLTDIV -> EZeroDivide
void FloatOverflow();          // 1e308 * 1e10 with traps on: SIGFPE FPE_FLTOVF -> EOverflow
void X87Invalid();             // 0/0 in extended precision, surfacing at the next x87 wait
void RunawayRecursion();       // until the stack guard: SIGSEGV on the alternate stack
void AllocationFailure();      // a request no allocator can meet: std::bad_alloc
void IllegalInstruction();     // ud2: SIGILL -> EPrivilege
void Abort();                  // std::abort: SIGABRT, which ends the process (see Faults.h)

}  // namespace faults
