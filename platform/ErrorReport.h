// The program's error reporter, and the zero-filled blocks whose failure it reports.
#pragma once

#include <cstdint>
#include <string>

using ErrorCode = uint32_t;

inline constexpr ErrorCode ErrOutOfMemory = 0x01000002;
inline constexpr ErrorCode ErrPerformance = 0x01000004;
inline constexpr ErrorCode ErrFileNotFound = 0x01000005;
inline constexpr ErrorCode ErrBadHexData = 0x01000006;
inline constexpr ErrorCode ErrFileOpen = 0x01000007;
inline constexpr ErrorCode ErrDataTooLarge = 0x0100000A;
inline constexpr ErrorCode ErrBadParameter = 0x0100000B;
inline constexpr ErrorCode ErrNoCurrentDirectory = 0x0100000C;
inline constexpr ErrorCode ErrFileSize = 0x0100000D;
inline constexpr ErrorCode ErrTimeSignature = 0x0100000E;

// The largest movie the editor opens.
inline constexpr uint32_t MaxMovieBytes = 983040;  // 0xF0000

// The report text of a code: "GENE%08X %s".
std::string ErrorReportText(ErrorCode code);
// Shows the error report of a code; `detail` names what it is about (the file that could not
// be opened) for sinks that say so, and is not part of the text.
void ReportError(ErrorCode code, const std::string& detail = {});

// A zero-filled block; null (after reporting ErrOutOfMemory) when it cannot be had.
uint8_t* AllocZeroed(uint32_t bytes);
void FreeZeroed(uint8_t* block);
