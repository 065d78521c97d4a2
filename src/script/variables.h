// The variable banks that scripts read and write, in one 16-bit address space: V (signed 16-bit),
// B (bytes), F and E (flags), D, R, S (signed 32-bit), L (signed 16-bit), G (signed 32-bit) and
// Q (random numbers, no storage). The S bank holds engine state saved with a game, the G bank the
// player's settings. Also the flags of the global save data that scripts cannot address: one
// read flag per script line, the gallery's seen flags and a reserved area.
//
// Owns `Variables` (a GameState group). Out-of-range addresses are reported through the
// ErrorReporter as "変数範囲外エラー"; nothing here ever indexes outside a bank.
#pragma once

#include <array>
#include <cstdint>

namespace koru {

class ErrorReporter;

constexpr int kVBankSize = 10000;  // V0..V9999
constexpr int kBBankSize = 30000;  // B0..B29999
constexpr int kFBankSize = 10000;  // F0..F9999
constexpr int kEBankSize = 1000;   // E0..E999
constexpr int kDBankSize = 1000;   // D0..D999
constexpr int kRBankSize = 1000;   // R0..R999
constexpr int kSBankSize = 1000;   // S0..S999
constexpr int kLBankSize = 1000;   // L0..L999 (10 rows of 100)
constexpr int kGBankSize = 100;    // G0..G99
// B20000..B29999 live in the global save data; GAMEINIT clears only the bytes below.
constexpr int kBGameBankSize = 20000;

// Q reads answer below this address; reads at or above it are out of range.
constexpr int kAddrQEnd = 57000;
// Value references at or above this are out of range (0xFFFF, "none", included).
constexpr int kRefEnd = 65100;

constexpr int kReadFlagCount = 524288;
constexpr int kGalleryFlagCount = 16384;
constexpr int kReservedFlagCount = 4096;

struct Variables {
  std::array<int16_t, kVBankSize> v{};
  std::array<uint8_t, kBBankSize> b{};
  std::array<uint8_t, kFBankSize / 8> f{};  // flag k: bit k % 8 of byte k / 8
  std::array<uint8_t, kEBankSize / 8> e{};
  std::array<int32_t, kDBankSize> d{};
  std::array<int32_t, kRBankSize> r{};
  std::array<int32_t, kSBankSize> s{};
  std::array<int16_t, kLBankSize> l{};
  std::array<int32_t, kGBankSize> g{};
  std::array<uint8_t, kReadFlagCount / 8> readFlags{};
  std::array<uint8_t, kGalleryFlagCount / 8> galleryFlags{};
  std::array<uint8_t, kReservedFlagCount / 8> reservedFlags{};
  uint64_t randomState = 0x853C49E6748FEA9BULL;  // the generator behind Q
};

// The reader of expression variables. V, L: the signed 16-bit value; B: the byte; F, E: 0 or 1;
// D, R, S, G: the 32-bit value; Qn (55100 + n, below 57000): a random number 0..n-1 (Q0 is a
// division by zero: 0, reported); anything else: "変数範囲外エラー" and 0.
int32_t ReadVar(Variables& vars, int address, ErrorReporter& reporter);

// The reader of value references: ReadVar below 55100; 55100..65099 the constant ref - 55100;
// 65100 and above (0xFFFF included): "変数範囲外エラー" and 0.
int32_t ReadRef(Variables& vars, int ref, ErrorReporter& reporter);

// The writer. V, L keep the low 16 bits; B the low 8; F is set for non-zero and cleared for 0;
// E is set for non-zero and left alone for 0 (scripts cannot clear E flags); D, R, S, G store
// the value. 55100 and above, or a negative address: "変数範囲外エラー", nothing changes, and
// true (failed) is returned.
bool WriteVar(Variables& vars, int64_t address, int32_t value, ErrorReporter& reporter);

// The engine's own access to single flags. Numbers outside a bank are ignored (tests: false).
void SetFlagE(Variables& vars, int n);
bool TestFlagE(const Variables& vars, int n);
bool TestFlagF(const Variables& vars, int n);
void SetReadFlag(Variables& vars, int64_t n);
bool TestReadFlag(const Variables& vars, int64_t n);
void SetGalleryFlag(Variables& vars, int n);
bool TestGalleryFlag(const Variables& vars, int n);

// The random generator behind Q: seeded once at start-up.
void SeedRandom(Variables& vars, uint32_t seed);
uint32_t NextRandom(Variables& vars);

// Clears what a new game clears: V, B0..B19999, F, D, R, S and L. E, G, B20000.. and the global
// flags stay.
void ClearGameVariables(Variables& vars);

}  // namespace koru
