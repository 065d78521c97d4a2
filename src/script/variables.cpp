/*
 * Reads and writes script variables through one address space: ReadVar, ReadRef and WriteVar find
 * a bank by the ranges in opcodes.h, narrow each written value to the bank's element type, and
 * report a bad address through the ErrorReporter instead of failing. F, E, read and gallery flags
 * are bit arrays packed eight to a byte. Q reads roll the generator kept in
 * Variables::randomState.
 */
#include "script/variables.h"

#include <algorithm>

#include "debug/error_report.h"
#include "script/opcodes.h"

namespace koru {
namespace {

// "変数範囲外エラー" in cp932.
const char kOutOfRange[] = "\x95\xcf\x90\x94\x94\xcd\x88\xcd\x8a\x4f\x83\x47\x83\x89\x81\x5b";

// Bit n lives in byte n >> 3 at bit n & 7, so flag 10 is bit 2 of byte 1; none of these three
// checks n, so callers keep it inside the array.
bool Bit(const uint8_t* bytes, int n) { return (bytes[n >> 3] >> (n & 7)) & 1; }
void SetBit(uint8_t* bytes, int n) { bytes[n >> 3] |= static_cast<uint8_t>(1u << (n & 7)); }
void ClearBit(uint8_t* bytes, int n) { bytes[n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7))); }

}  // namespace

int32_t ReadVar(Variables& vars, int address, ErrorReporter& reporter) {
  if (address >= 0 && address < kAddrB) return vars.v[address];
  if (address >= kAddrB && address < kAddrF) return vars.b[address - kAddrB];
  if (address >= kAddrF && address < kAddrE) return Bit(vars.f.data(), address - kAddrF);
  if (address >= kAddrE && address < kAddrD) return Bit(vars.e.data(), address - kAddrE);
  if (address >= kAddrD && address < kAddrR) return vars.d[address - kAddrD];
  if (address >= kAddrR && address < kAddrS) return vars.r[address - kAddrR];
  if (address >= kAddrS && address < kAddrL) return vars.s[address - kAddrS];
  if (address >= kAddrL && address < kAddrG) return vars.l[address - kAddrL];
  if (address >= kAddrG && address < kAddrQ) return vars.g[address - kAddrG];
  // A Q read is a roll: Q6 (address 55106) gives NextRandom() % 6, so 0 to 5, and every read
  // advances the generator.
  if (address >= kAddrQ && address < kAddrQEnd) {
    uint32_t range = static_cast<uint32_t>(address - kAddrQ);
    if (range == 0) {
      reporter.ScriptError(kRunTimeError, "Q0: division by zero (read as 0)");
      return 0;
    }
    return static_cast<int32_t>(NextRandom(vars) % range);
  }
  reporter.ScriptError(kRunTimeError, kOutOfRange);
  return 0;
}

int32_t ReadRef(Variables& vars, int ref, ErrorReporter& reporter) {
  // Below kRefConstBase a ref is a variable address; from there up it is a constant, so ref 55107
  // reads as 7.
  if (ref >= 0 && ref < kRefConstBase) return ReadVar(vars, ref, reporter);
  if (ref >= kRefConstBase && ref < kRefEnd) return ref - kRefConstBase;
  reporter.ScriptError(kRunTimeError, kOutOfRange);
  return 0;
}

// The 64-bit address lets a computed value far out of range still fail the check. Returns true
// when the write was refused; Q and constant addresses cannot be written.
bool WriteVar(Variables& vars, int64_t address, int32_t value, ErrorReporter& reporter) {
  if (address < 0 || address >= kAddrQ) {
    reporter.ScriptError(kRunTimeError, kOutOfRange);
    return true;
  }
  int a = static_cast<int>(address);
  if (a < kAddrB) {
    // V and L keep 16 bits and B keeps 8: writing 70000 to V stores 4464, and 300 to B stores 44.
    vars.v[a] = static_cast<int16_t>(value);
  } else if (a < kAddrF) {
    vars.b[a - kAddrB] = static_cast<uint8_t>(value);
  } else if (a < kAddrE) {
    if (value != 0) {
      SetBit(vars.f.data(), a - kAddrF);
    } else {
      ClearBit(vars.f.data(), a - kAddrF);
    }
  } else if (a < kAddrD) {
    // A zero written to an E flag leaves it set; only F flags are cleared by a zero write.
    if (value != 0) SetBit(vars.e.data(), a - kAddrE);
  } else if (a < kAddrR) {
    vars.d[a - kAddrD] = value;
  } else if (a < kAddrS) {
    vars.r[a - kAddrR] = value;
  } else if (a < kAddrL) {
    vars.s[a - kAddrS] = value;
  } else if (a < kAddrG) {
    vars.l[a - kAddrL] = static_cast<int16_t>(value);
  } else {
    vars.g[a - kAddrG] = value;
  }
  return false;
}

void SetFlagE(Variables& vars, int n) {
  if (n >= 0 && n < kEBankSize) SetBit(vars.e.data(), n);
}
bool TestFlagE(const Variables& vars, int n) {
  return n >= 0 && n < kEBankSize && Bit(vars.e.data(), n);
}
bool TestFlagF(const Variables& vars, int n) {
  return n >= 0 && n < kFBankSize && Bit(vars.f.data(), n);
}
void SetReadFlag(Variables& vars, int64_t n) {
  if (n >= 0 && n < kReadFlagCount) SetBit(vars.readFlags.data(), static_cast<int>(n));
}
bool TestReadFlag(const Variables& vars, int64_t n) {
  return n >= 0 && n < kReadFlagCount && Bit(vars.readFlags.data(), static_cast<int>(n));
}
void SetGalleryFlag(Variables& vars, int n) {
  if (n >= 0 && n < kGalleryFlagCount) SetBit(vars.galleryFlags.data(), n);
}
bool TestGalleryFlag(const Variables& vars, int n) {
  return n >= 0 && n < kGalleryFlagCount && Bit(vars.galleryFlags.data(), n);
}

// PCG32 (XSH RR): small, fast and uniform enough for dice rolls, and the same sequence on every
// machine for a given seed, which keeps headless runs reproducible.
void SeedRandom(Variables& vars, uint32_t seed) {
  // Steps from zero, adds the seed mixed into a fixed constant, and steps again; each step is a
  // bijection, so different seeds give different states.
  vars.randomState = 0;
  NextRandom(vars);
  vars.randomState += 0x853C49E6748FEA9BULL ^ seed;
  NextRandom(vars);
}

uint32_t NextRandom(Variables& vars) {
  uint64_t old = vars.randomState;
  vars.randomState = old * 6364136223846793005ULL + 1442695040888963407ULL;
  // The output is taken from the old state; the top five bits choose a rotation of the 32-bit
  // xorshifted value.
  uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  // The & 31 keeps the left shift below 32 when rot is 0, where shifting by 32 would be undefined.
  return (xorShifted >> rot) | (xorShifted << ((32 - rot) & 31));
}

// E flags, G, B entries from kBGameBankSize on, the read and gallery flags and the random state
// are left as they were.
void ClearGameVariables(Variables& vars) {
  vars.v.fill(0);
  std::fill(vars.b.begin(), vars.b.begin() + kBGameBankSize, 0);
  vars.f.fill(0);
  vars.d.fill(0);
  vars.r.fill(0);
  vars.s.fill(0);
  vars.l.fill(0);
}

}  // namespace koru
