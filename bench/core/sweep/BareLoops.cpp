#include "BareLoops.h"

#include <immintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/platform/Topology.h"

namespace bare {

void Integer(sweep::IntegerWork& w) {
  for (int s0 = 0; s0 < w.Starts; s0 += 8) {
    std::uint64_t x0 = w.starts[s0], x1 = w.starts[s0 + 1], x2 = w.starts[s0 + 2], x3 = w.starts[s0 + 3],
                  x4 = w.starts[s0 + 4], x5 = w.starts[s0 + 5], x6 = w.starts[s0 + 6], x7 = w.starts[s0 + 7];
    for (int i = 0; i < w.Links; ++i) {
      const std::uint64_t f = w.factors[i], a = w.addends[i];
      x0 = x0 * f + a, x1 = x1 * f + a, x2 = x2 * f + a, x3 = x3 * f + a;
      x4 = x4 * f + a, x5 = x5 * f + a, x6 = x6 * f + a, x7 = x7 * f + a;
    }
    for (int i = w.Links - 1; i >= 0; --i) {
      const std::uint64_t inverse = w.inverses[i], a = w.addends[i];
      x0 = (x0 - a) * inverse, x1 = (x1 - a) * inverse, x2 = (x2 - a) * inverse, x3 = (x3 - a) * inverse;
      x4 = (x4 - a) * inverse, x5 = (x5 - a) * inverse, x6 = (x6 - a) * inverse, x7 = (x7 - a) * inverse;
    }
    w.ends[s0] = x0, w.ends[s0 + 1] = x1, w.ends[s0 + 2] = x2, w.ends[s0 + 3] = x3;
    w.ends[s0 + 4] = x4, w.ends[s0 + 5] = x5, w.ends[s0 + 6] = x6, w.ends[s0 + 7] = x7;
  }
  for (int i = 0; i < w.Divisions; ++i) {
    const std::uint64_t a = w.dividends[i], b = w.divisors[i];
    const std::int64_t sb = w.signedDivisors[i];
    w.quotients[i] = a / b, w.remainders[i] = a % b;
    w.signedQuotients[i] = std::int64_t(a) / sb, w.signedRemainders[i] = std::int64_t(a) % sb;
  }
}

void WideMultiply(sweep::WideMultiplyWork& w) {
  for (int i = 0; i < w.Items; ++i) {
    const unsigned __int128 p = static_cast<unsigned __int128>(w.a[i]) * w.b[i];
    w.low[i] = std::uint64_t(p), w.high[i] = std::uint64_t(p >> 64);
  }
}

__attribute__((target("popcnt,lzcnt,bmi"))) void BitCounts(sweep::BitCountWork& w) {
  for (int i = 0; i < w.Items; ++i) {
    const std::uint64_t x = w.words[i];
    w.ones[i] = std::uint64_t(_mm_popcnt_u64(x)), w.leading[i] = _lzcnt_u64(x), w.trailing[i] = _tzcnt_u64(x);
  }
}

__attribute__((target("bmi2"))) void DepositExtract(sweep::DepositExtractWork& w) {
  for (int i = 0; i < w.Items; ++i) {
    w.deposited[i] = _pdep_u64(w.sources[i], w.masks[i]);
    w.extracted[i] = _pext_u64(w.sources[i], w.masks[i]);
  }
}

template <class Real>
__attribute__((target("fma"))) void Fused(sweep::FusedWork<Real>& w) {
  static_assert(sweep::FusedWork<Real>::Chains == 8);
  Real s0 = w.starts[0], s1 = w.starts[1], s2 = w.starts[2], s3 = w.starts[3], s4 = w.starts[4], s5 = w.starts[5],
       s6 = w.starts[6], s7 = w.starts[7];
  for (int i = 0; i < w.Links; ++i) {
    s0 = std::fma(w.a[0][i], w.b[0][i], s0), s1 = std::fma(w.a[1][i], w.b[1][i], s1);
    s2 = std::fma(w.a[2][i], w.b[2][i], s2), s3 = std::fma(w.a[3][i], w.b[3][i], s3);
    s4 = std::fma(w.a[4][i], w.b[4][i], s4), s5 = std::fma(w.a[5][i], w.b[5][i], s5);
    s6 = std::fma(w.a[6][i], w.b[6][i], s6), s7 = std::fma(w.a[7][i], w.b[7][i], s7);
  }
  const Real sums[] = {s0, s1, s2, s3, s4, s5, s6, s7};
  std::memcpy(w.fused, sums, sizeof sums);
}
template void Fused(sweep::FusedWork<double>&);
template void Fused(sweep::FusedWork<float>&);

void DivideRoot(sweep::DivideRootWork& w) {
  for (int i = 0; i < w.Items; ++i) {
    const double quotient = (w.p[i] * w.q[i]) / w.q[i], root = std::sqrt(w.p[i] * w.p[i]);
    const float quotientF = (w.pf[i] * w.qf[i]) / w.qf[i], rootF = std::sqrt(w.pf[i] * w.pf[i]);
    std::memcpy(&w.quotients[i], &quotient, 8), std::memcpy(&w.roots[i], &root, 8);
    std::memcpy(&w.quotientsF[i], &quotientF, 4), std::memcpy(&w.rootsF[i], &rootF, 4);
  }
}

void Extended(sweep::ExtendedWork& w) {
  for (int i = 0; i < w.Items; ++i) {
    w.quotients[i] = (w.p[i] * w.q[i]) / w.q[i];
    w.roots[i] = std::sqrt(w.r[i] * w.r[i]);
  }
}

void Denormals(sweep::DenormalWork& w) {
  for (int i = 0; i < w.Items; ++i) {
    double m, small, n;
    float mf;
    std::memcpy(&m, &w.m[i], 8), std::memcpy(&small, &w.small[i], 8), std::memcpy(&n, &w.n[i], 8);
    std::memcpy(&mf, &w.mf[i], 4);
    const double down = m * w.down[i], up = small * w.up[i], sum = m + n;
    const float downF = mf * w.downF[i];
    std::memcpy(&w.scaledDown[i], &down, 8), std::memcpy(&w.scaledUp[i], &up, 8), std::memcpy(&w.sums[i], &sum, 8);
    std::memcpy(&w.scaledDownF[i], &downF, 4);
  }
}

void Conversions(sweep::ConversionWork& w) {
  for (int i = 0; i < w.Items; ++i) {
    float f;
    std::memcpy(&f, &w.floatBits[i], 4);
    const double converted = double(w.n[i]), negated = double(-w.n[i]), wide = double(f);
    const float narrow = float(wide);
    std::memcpy(&w.converted[i], &converted, 8), std::memcpy(&w.negated[i], &negated, 8);
    std::memcpy(&w.widened[i], &wide, 8), std::memcpy(&w.narrowed[i], &narrow, 4);
    w.truncated[i] = std::uint64_t(std::int64_t(w.withFraction[i]));
  }
}

void Vector(sweep::VectorWork& w) { w.actual.kept = w.steps(w.in, w.actual.out, w.actual.compressed); }

__attribute__((target("aes,sse4.1"))) void Aes(sweep::AesWork& w) {
  static_assert(sweep::AesWork::Rounds == 10);
  const auto key = [&w](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.keys[r].data())); };
  const __m128i k0 = key(0), k1 = key(1), k2 = key(2), k3 = key(3), k4 = key(4), k5 = key(5), k6 = key(6),
                k7 = key(7), k8 = key(8), k9 = key(9);
  for (int i = 0; i < w.Items; ++i) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.in[i].data()));
    s = _mm_aesenc_si128(s, k0), s = _mm_aesenc_si128(s, k1), s = _mm_aesenc_si128(s, k2);
    s = _mm_aesenc_si128(s, k3), s = _mm_aesenc_si128(s, k4), s = _mm_aesenc_si128(s, k5);
    s = _mm_aesenc_si128(s, k6), s = _mm_aesenc_si128(s, k7), s = _mm_aesenc_si128(s, k8);
    s = _mm_aesenc_si128(s, k9);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w.out[i].data()), s);
  }
}

void Sha256(sweep::ShaWork& w) {
  const std::uint32_t* from = w.states[w.Messages - 1];
  for (int m = 0; m < w.Messages; ++m) {
    sweep::HardwareSha256Block(from, w.states[m], reinterpret_cast<const std::uint8_t*>(w.messages[m]));
    from = w.states[m];
  }
}

__attribute__((target("sse4.2"))) void Crc32c(sweep::CrcWork& w) {
  static_assert(sweep::CrcWork::Together == 3);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(w.buffer);
  for (int i = 0; i < w.Ranges; i += 3) {
    const std::uint8_t *p0 = bytes + w.starts[i], *p1 = bytes + w.starts[i + 1], *p2 = bytes + w.starts[i + 2];
    std::uint64_t c0 = w.initial[i], c1 = w.initial[i + 1], c2 = w.initial[i + 2];
    const std::size_t words = std::min({w.sizes[i], w.sizes[i + 1], w.sizes[i + 2]}) / 8;
    for (std::size_t j = 0; j < words; ++j, p0 += 8, p1 += 8, p2 += 8) {
      std::uint64_t x0, x1, x2;
      std::memcpy(&x0, p0, 8), std::memcpy(&x1, p1, 8), std::memcpy(&x2, p2, 8);
      c0 = _mm_crc32_u64(c0, x0), c1 = _mm_crc32_u64(c1, x1), c2 = _mm_crc32_u64(c2, x2);
    }
    const std::uint8_t* rest[] = {p0, p1, p2};
    const std::uint64_t crcs[] = {c0, c1, c2};
    for (int k = 0; k < 3; ++k) {
      const std::uint8_t* p = rest[k];
      const std::uint8_t* const end = bytes + w.starts[i + k] + w.sizes[i + k];
      std::uint64_t crc = crcs[k];
      for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        crc = _mm_crc32_u64(crc, word);
      }
      std::uint32_t crc32 = std::uint32_t(crc);
      for (; p < end; ++p) crc32 = _mm_crc32_u8(crc32, *p);
      w.crcs[i + k] = crc32;
    }
  }
}

__attribute__((target("pclmul,sse4.1"))) void Carryless(sweep::CarrylessWork& w) {
  for (int i = 0; i < w.Items; ++i) {
    const __m128i p = _mm_clmulepi64_si128(_mm_cvtsi64_si128(std::int64_t(w.a[i])),
                                           _mm_cvtsi64_si128(std::int64_t(w.b[i])), 0x00);
    w.low[i] = std::uint64_t(_mm_cvtsi128_si64(p)), w.high[i] = std::uint64_t(_mm_extract_epi64(p, 1));
  }
}

void MemoryMoves(sweep::MemoryMoveWork& w) {
  std::memcpy(w.copied.data() + w.copyTo, w.pattern.data() + w.copyFrom, w.copySize);
  std::memmove(w.moved.data() + w.moveTo, w.moved.data() + w.moveFrom, w.moveSize);
}

void Compression(sweep::CompressionWork& w) {
  uLongf known = uLongf(w.knownDeflated.size()), deflated = uLongf(w.deflated.size()),
         inflated = uLongf(w.inflated.size());
  (void)compress2(w.knownDeflated.data(), &known, w.known.data(), uLong(w.known.size()), 6);
  (void)compress2(w.deflated.data(), &deflated, w.text.data(), uLong(w.text.size()), 6);
  w.inflateStatus = uncompress(w.inflated.data(), &inflated, w.deflated.data(), deflated);
  w.knownSize = known, w.deflatedSize = deflated, w.inflatedSize = inflated;
}

void Atomics(sweep::CrossCoreWork& w) {
  auto hammer = [&w](std::uint64_t offset) {
    for (std::uint64_t i = 0; i < w.Increments; ++i) {
      w.lines[(i + offset) % w.Lines].added.fetch_add(1, std::memory_order_relaxed);
      std::atomic<std::uint64_t>& line = w.lines[(i * 3 + offset) % w.Lines].exchanged;
      std::uint64_t value = line.load(std::memory_order_relaxed);
      while (!line.compare_exchange_weak(value, value + 1, std::memory_order_acq_rel)) {
      }
    }
  };
  std::atomic<bool> go{false};
  std::thread partner([&] {
    (void)platform::SetThreadAffinity(w.partnerCpu);
    while (!go.load(std::memory_order_acquire)) {
    }
    hammer(w.offsets[1]);
  });
  go.store(true, std::memory_order_release);
  hammer(w.offsets[0]);
  partner.join();
}

}  // namespace bare
