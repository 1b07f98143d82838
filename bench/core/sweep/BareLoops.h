#pragma once
// Bare loops: each sweep kernel's instructions under test over a block of its inputs, written
// plainly, with nothing else (no check, no second path, no count), in the order that runs them
// fastest without changing a value: independent dependency chains side by side (the integer and
// fused multiply-add chains eight at a time, CRC ranges three at a time), AES rounds unrolled
// with their keys in registers. bench_sweep_speed sets each beside the kernel's tested path on
// the same block. Each writes its results where the tested path writes them, so that none is
// left out and the kernel's own check can be run on them; only the SHA-256 and vector loops call
// the kernel's instruction sequence (the SHA-NI block function, Highway's steps), which is the
// sequence under test itself.

#include "core/sweep/CryptoKernels.h"
#include "core/sweep/FloatKernels.h"
#include "core/sweep/IntegerKernels.h"
#include "core/sweep/MemoryKernels.h"
#include "core/sweep/VectorSteps.h"

namespace bare {

void Integer(sweep::IntegerWork& w);
void WideMultiply(sweep::WideMultiplyWork& w);
void BitCounts(sweep::BitCountWork& w);
void DepositExtract(sweep::DepositExtractWork& w);
template <class Real>  // double and float
__attribute__((target("fma"))) void Fused(sweep::FusedWork<Real>& w);
void DivideRoot(sweep::DivideRootWork& w);
void Extended(sweep::ExtendedWork& w);
void Denormals(sweep::DenormalWork& w);
void Conversions(sweep::ConversionWork& w);
void Vector(sweep::VectorWork& w);
void Aes(sweep::AesWork& w);
void Sha256(sweep::ShaWork& w);
void Crc32c(sweep::CrcWork& w);
void Carryless(sweep::CarrylessWork& w);
void MemoryMoves(sweep::MemoryMoveWork& w);
void Compression(sweep::CompressionWork& w);
void Atomics(sweep::CrossCoreWork& w);

}  // namespace bare
