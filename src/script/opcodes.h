// The numbers of the compiled script format that both the compiler and the interpreter use:
// operation codes, expression tokens, and the unified variable address space.
#pragma once

#include <cstdint>

namespace koru {

// Operation codes of line records. The compiler writes only these; the interpreter also runs
// kOp58 and kOp64, which no source form produces.
enum Opcode : uint8_t {
  kOpNop = 0,
  kOpText = 1,
  kOpRemark = 2,
  kOpBlank = 3,
  kOpPageWait = 4,
  kOpClickWait = 5,
  kOpAssign = 6,
  kOpLabel = 7,
  kOpBlockOpen = 8,
  kOpBlockClose = 9,
  kOpCase = 10,
  kOpNamePreset = 12,
  kOpNameText = 13,
  kOpBadCommand = 14,
  kOpBg = 16,  // BG, GRA
  kOpBgKeep = 17,
  kOpSpr = 18,
  kOpClrs = 19,  // CLRS, CLRB
  kOpCv = 20,
  kOpSe = 21,
  kOpSeLoop = 22,
  kOpSeOff = 23,
  kOpXFade = 24,
  kOpMusic = 25,
  kOpJmp = 26,  // JMP, CHAIN
  kOpCall = 27,
  kOpGo = 28,
  kOpIf = 29,
  kOpElse = 30,
  kOpEnd = 31,  // END, RETURN
  kOpStop = 32,
  kOpSelect = 33,
  kOpClickMap = 34,
  kOpShake = 35,
  kOpWinOpen = 36,
  kOpWinClose = 37,
  kOpSleep = 38,
  kOpUntil = 39,
  kOpGameInit = 40,
  kOpLoop = 41,
  kOpSwitch = 42,
  kOpBring = 43,
  kOpTitle = 44,
  kOpSaveCtrl = 45,
  kOpMask = 46,
  kOpMap = 47,
  kOpDbgMode = 48,
  kOpGameClr = 49,
  kOpExitGame = 50,
  kOpLoad = 51,
  kOpWhipper = 52,
  kOpSetName = 53,
  kOpConfig = 54,
  kOpViewer = 55,
  kOpOvr = 56,
  kOpWatch = 57,
  kOp58 = 58,
  kOpObjSet = 59,
  kOpObjDel = 60,
  kOpObjMove = 61,  // OBJ_IN, OBJ_OUT, OBJ_MOV
  kOp64 = 64,
  kOpAnim = 65,
  kOpMaintenance = 66,
  kOpBreak = 67,
  kOpMakeMask = 68,
  kOpTwSet = 69,
  kOpWeb = 70,
  kOpFace = 71,
  kOpVsync = 72,
  kOpObj = 73,
  kOpSpecial = 74,
  kOpScroll = 75,
  kOpRollMode = 76,
  kOpGraEntry = 77,
  kOpGame = 78,
  kOpUpdate = 79,
  kOpInSpr = 80,
  kOpOutSpr = 81,
  kOpMovSpr = 82,
  kOpClick = 83,
  kOpCls = 84,
  kOpPosSpr = 85,
  kOpMFade = 86,
  kOpChar = 87,
  kOpDelChar = 88,
  kOpMemClr = 89,
  kOpMulti = 90,
  kOpChgTw = 91,
  kOpTwMode = 92,
  kOpTransSpr = 93,
  kOpZoomSpr = 94,
  kOpKeySet = 95,
  kOpUnlock = 96,
  kOpSeFo = 97,
};

// Block kinds of BLOCK_OPEN / BLOCK_CLOSE.
constexpr uint8_t kBlockCase = 0;  // after SELECT, SWITCH, CLICKMAP
constexpr uint8_t kBlockIf = 1;    // after IF or ELSE
constexpr uint8_t kBlockLoop = 2;  // after LOOP

// Expression tokens. A byte b1 <= kTokVariableMax starts a two-byte variable address, stored
// high byte first.
constexpr uint8_t kTokVariableMax = 0xEA;
constexpr uint8_t kTokConst8 = 0xEB;
constexpr uint8_t kTokConst16 = 0xEC;
constexpr uint8_t kTokConst32 = 0xED;
constexpr uint8_t kTokAdd = 0xEE;
constexpr uint8_t kTokSub = 0xEF;
constexpr uint8_t kTokMul = 0xF0;
constexpr uint8_t kTokDiv = 0xF1;
constexpr uint8_t kTokAnd = 0xF2;
constexpr uint8_t kTokOr = 0xF3;
constexpr uint8_t kTokMod = 0xF4;
constexpr uint8_t kTokEqual = 0xF5;  // assignment in an ASSIGN record
constexpr uint8_t kTokNotEqual = 0xF6;
constexpr uint8_t kTokGreater = 0xF7;
constexpr uint8_t kTokGreaterEqual = 0xF8;
constexpr uint8_t kTokLess = 0xF9;
constexpr uint8_t kTokLessEqual = 0xFA;
constexpr uint8_t kTokLogicalAnd = 0xFB;
constexpr uint8_t kTokLogicalOr = 0xFC;
constexpr uint8_t kTokOpen = 0xFD;
constexpr uint8_t kTokClose = 0xFE;
constexpr uint8_t kTokEnd = 0xFF;

// The unified variable address space: each bank's first address.
constexpr int kAddrV = 0;       // V0-V9999
constexpr int kAddrB = 10000;   // B0-B29999
constexpr int kAddrF = 40000;   // F0-F9999
constexpr int kAddrE = 50000;   // E0-E999
constexpr int kAddrD = 51000;   // D0-D999
constexpr int kAddrR = 52000;   // R0-R999
constexpr int kAddrS = 53000;   // S0-S999
constexpr int kAddrL = 54000;   // L0-L999
constexpr int kAddrG = 55000;   // G0-G99
constexpr int kAddrQ = 55100;   // Q1-Q1899: Qn = 55100 + n

// A value reference (ValueRef): 0xFFFF none, kRefConstBase + n the constant n (0..9999), any
// other value a variable address.
constexpr uint16_t kRefNone = 0xFFFF;
constexpr int kRefConstBase = 55100;

// Bounds of a compiled script.
constexpr int kMaxRecordPayload = 255;

}  // namespace koru
