// Crypto and checksum instructions against software that computes the same from tables and
// plain integer code: AES-NI rounds against a table-driven AES round, SHA-NI against a plain
// SHA-256 block function, CRC32C (SSE4.2) against a table CRC, and the carry-less multiply
// against a bit loop.

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/sweep/CryptoKernels.h"
#include "core/sweep/Kernels.h"

namespace sweep {

namespace {

// ---- AES

constexpr std::uint8_t Rotate8(std::uint8_t x, int n) { return std::uint8_t(x << n | x >> (8 - n)); }

// The S-box from its definition: the multiplicative inverse in GF(2^8) (walked with the
// generator 3 and its inverse together) under the affine map.
constexpr std::array<std::uint8_t, 256> MakeSBox() {
  std::array<std::uint8_t, 256> box{};
  std::uint8_t p = 1, q = 1;
  do {
    p = std::uint8_t(p ^ (p << 1) ^ (p & 0x80 ? 0x1B : 0));  // times 3
    q = std::uint8_t(q ^ (q << 1));                          // divided by 3
    q = std::uint8_t(q ^ (q << 2));
    q = std::uint8_t(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    box[p] = std::uint8_t(q ^ Rotate8(q, 1) ^ Rotate8(q, 2) ^ Rotate8(q, 3) ^ Rotate8(q, 4) ^ 0x63);
  } while (p != 1);
  box[0] = 0x63;
  return box;
}
constexpr std::array<std::uint8_t, 256> SBox = MakeSBox();
static_assert(SBox[0x00] == 0x63 && SBox[0x01] == 0x7C && SBox[0x53] == 0xED && SBox[0xFF] == 0x16);

constexpr std::uint8_t Times2(std::uint8_t x) { return std::uint8_t(x << 1 ^ (x & 0x80 ? 0x1B : 0)); }

// One AESENC round: SubBytes, ShiftRows, MixColumns, then the round key. Byte r + 4c is row r
// of column c.
AesBlock SoftwareRound(const AesBlock& state, const AesBlock& key) {
  AesBlock shifted, out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) shifted[r + 4 * c] = SBox[state[r + 4 * ((c + r) % 4)]];
  for (int c = 0; c < 4; ++c) {
    const std::uint8_t* a = &shifted[4 * c];
    const std::uint8_t all = a[0] ^ a[1] ^ a[2] ^ a[3];
    for (int r = 0; r < 4; ++r)
      out[r + 4 * c] = std::uint8_t(a[r] ^ all ^ Times2(a[r] ^ a[(r + 1) % 4]) ^ key[r + 4 * c]);
  }
  return out;
}

AesBlock RandomBlock(Seeded& random) {
  AesBlock block;
  const std::uint64_t words[2] = {random.Next(), random.Next()};
  std::memcpy(block.data(), words, sizeof words);
  return block;
}

// ---- SHA-256

constexpr std::uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return x >> n | x << (32 - n); }

void SoftwareSha256Block(std::uint32_t state[8], const std::uint8_t block[64]) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
           std::uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
                h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + RoundConstants[i] + w[i];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  const std::uint32_t add[8] = {a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) state[i] += add[i];
}

// ---- CRC32C and the carry-less multiply

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0x82F63B78u : 0);
    table[i] = crc;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

std::uint32_t TableCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) crc = crc >> 8 ^ CrcTable[(crc ^ data[i]) & 0xFF];
  return crc;
}

void BitwiseCarryless(std::uint64_t a, std::uint64_t b, std::uint64_t& low, std::uint64_t& high) {
  low = high = 0;
  for (int i = 0; i < 64; ++i)
    if (b >> i & 1) {
      low ^= a << i;
      if (i) high ^= a >> (64 - i);
    }
}

bool HasAes() { return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1"); }
bool HasSha() { return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1"); }
bool HasSse42() { return __builtin_cpu_supports("sse4.2"); }
bool HasClmul() { return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"); }

const Kernel kernels[] = {
    // AES-NI rounds against a table-driven software AES round
    {"aes", &HasAes, &PassOf<AesWork>},
    // SHA-NI block function against a software SHA-256
    {"sha256", &HasSha, &PassOf<ShaWork>},
    // the SSE4.2 CRC32C instruction against a table CRC
    {"crc32c", &HasSse42, &PassOf<CrcWork>},
    // the carry-less multiply against a bitwise one
    {"clmul", &HasClmul, &PassOf<CarrylessWork>},
};

}  // namespace

std::span<const Kernel> CryptoKernels() { return kernels; }

// ---- AES rounds

void AesWork::Draw(Seeded& random, int block) {
  if (block == 0)
    for (AesBlock& key : keys) key = RandomBlock(random);
  for (AesBlock& item : in) item = RandomBlock(random);
}

// The rounds unrolled, the keys in registers: a loop over them would load each key again and
// leave the unit waiting on the loop.
__attribute__((noinline)) void AesWork::Tested() {
  __m128i roundKeys[Rounds];
  for (int r = 0; r < Rounds; ++r) roundKeys[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys[r].data()));
  for (int i = 0; i < Items; ++i) {
    __m128i state = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[i].data()));
#pragma GCC unroll 10
    for (int r = 0; r < Rounds; ++r) state = _mm_aesenc_si128(state, roundKeys[r]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[i].data()), state);
  }
}

void AesWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    AesBlock software = in[i];
    for (int r = 0; r < Rounds; ++r) software = SoftwareRound(software, keys[r]);
    std::uint64_t expected[2], actual[2];
    std::memcpy(expected, software.data(), sizeof expected);
    std::memcpy(actual, out[i].data(), sizeof actual);
    tally.Compare(expected[0], actual[0]);
    tally.Compare(expected[1], actual[1]);
  }
}

// ---- SHA-256

// The same block function with the SHA extensions: the state as ABEF and CDGH, four rounds per
// step, the message schedule in four registers that take turns.
__attribute__((target("sha,sse4.1,ssse3"))) void HardwareSha256Block(const std::uint32_t from[8],
                                                                     std::uint32_t to[8],
                                                                     const std::uint8_t block[64]) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&from[0])), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&from[4])), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
  const __m128i abefStart = abef, cdghStart = cdgh;
  __m128i message[4];
  for (int group = 0; group < 16; ++group) {
    if (group < 4)
      message[group] =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * group)), byteSwap);
    __m128i words = _mm_add_epi32(message[group % 4],
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(&RoundConstants[4 * group])));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
    words = _mm_shuffle_epi32(words, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
    if (group >= 3 && group < 15) {  // the words of the next group from the four before it
      __m128i& next = message[(group + 1) % 4];
      const __m128i& last = message[group % 4];
      next = _mm_add_epi32(_mm_sha256msg1_epu32(next, message[(group + 2) % 4]),
                           _mm_alignr_epi8(last, message[(group + 3) % 4], 4));
      next = _mm_sha256msg2_epu32(next, last);
    }
  }
  abef = _mm_add_epi32(abef, abefStart);
  cdgh = _mm_add_epi32(cdgh, cdghStart);
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&to[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&to[4]), _mm_alignr_epi8(dchg, feba, 8));
}

void ShaWork::Draw(Seeded& random, int block) {
  if (block == 0) {
    for (std::uint32_t& word : software) word = std::uint32_t(random.Next());
    std::memcpy(states[Messages - 1], software, sizeof software);
  }
  for (auto& message : messages)
    for (std::uint64_t& word : message) word = random.Next();
}

// Each message from the state after the one before (the last of the block before for the first).
__attribute__((noinline)) void ShaWork::Tested() {
  HardwareSha256Block(states[Messages - 1], states[0], reinterpret_cast<const std::uint8_t*>(messages[0]));
  for (int m = 1; m < Messages; ++m)
    HardwareSha256Block(states[m - 1], states[m], reinterpret_cast<const std::uint8_t*>(messages[m]));
}

void ShaWork::Compare(Tally& tally) {
  for (int m = 0; m < Messages; ++m) {
    SoftwareSha256Block(software, reinterpret_cast<const std::uint8_t*>(messages[m]));
    for (int i = 0; i < 8; i += 2)
      tally.Compare(std::uint64_t(software[i]) << 32 | software[i + 1],
                    std::uint64_t(states[m][i]) << 32 | states[m][i + 1]);
  }
}

// ---- CRC32C

__attribute__((target("sse4.2"))) std::uint32_t HardwareCrc(std::uint32_t crc, const std::uint8_t* data,
                                                            std::size_t size) {
  std::uint64_t wide = crc;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    wide = _mm_crc32_u64(wide, word);
  }
  crc = std::uint32_t(wide);
  for (; i < size; ++i) crc = _mm_crc32_u8(crc, data[i]);
  return crc;
}

void CrcWork::Draw(Seeded& random, int) {
  for (std::uint64_t& word : buffer) word = random.Next();
  for (int i = 0; i < Ranges; ++i) {
    starts[i] = random.Next() % 64, sizes[i] = random.Next() % (sizeof buffer - 64);
    initial[i] = std::uint32_t(random.Next());
  }
}

// Three ranges at a time, eight bytes of each in turn over the words they all have, then the rest
// of each alone: each CRC32 waits for the last of its range, so one range alone would leave the
// unit idle two cycles in three.
__attribute__((noinline)) void CrcWork::Tested() {
  static_assert(Ranges % Together == 0);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
  for (int i = 0; i < Ranges; i += Together) {
    const std::uint8_t* data[Together];
    std::uint64_t crc[Together];
    std::size_t common = sizeof buffer;
    for (int k = 0; k < Together; ++k) {
      data[k] = bytes + starts[i + k], crc[k] = initial[i + k];
      common = std::min(common, sizes[i + k] & ~std::size_t{7});
    }
    for (std::size_t at = 0; at < common; at += 8)
#pragma GCC unroll 3
      for (int k = 0; k < Together; ++k) {
        std::uint64_t word;
        std::memcpy(&word, data[k] + at, 8);
        crc[k] = _mm_crc32_u64(crc[k], word);
      }
    for (int k = 0; k < Together; ++k)
      crcs[i + k] = HardwareCrc(std::uint32_t(crc[k]), data[k] + common, sizes[i + k] - common);
  }
}

void CrcWork::Compare(Tally& tally) const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
  for (int i = 0; i < Ranges; ++i) tally.Compare(TableCrc(initial[i], bytes + starts[i], sizes[i]), crcs[i]);
}

// ---- the carry-less multiply

void CarrylessWork::Draw(Seeded& random, int) {
  for (int i = 0; i < Items; ++i) a[i] = random.Next(), b[i] = random.Next();
}

__attribute__((noinline)) void CarrylessWork::Tested() {
  for (int i = 0; i < Items; ++i) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(std::int64_t(a[i])),
                                                 _mm_cvtsi64_si128(std::int64_t(b[i])), 0x00);
    low[i] = std::uint64_t(_mm_cvtsi128_si64(product));
    high[i] = std::uint64_t(_mm_extract_epi64(product, 1));
  }
}

void CarrylessWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    std::uint64_t expectedLow, expectedHigh;
    BitwiseCarryless(a[i], b[i], expectedLow, expectedHigh);
    tally.Compare(expectedLow, low[i]);
    tally.Compare(expectedHigh, high[i]);
  }
}

}  // namespace sweep
