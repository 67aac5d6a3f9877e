// The built-in message table: every message the program can issue, the line
// prefixes of the five severity codes and the word that heads a system-error
// line.
#pragma once

namespace collect {

inline constexpr int kSeverityNone = 0;
inline constexpr int kSeverityInfo = 1;
inline constexpr int kSeverityWarning = 2;
inline constexpr int kSeverityError = 3;
inline constexpr int kSeveritySevere = 4;

struct Message {
  int number;
  int severity;      // kSeverityNone .. kSeveritySevere
  const char* text;  // printf template without a trailing line break
};

// Catalog keys of the entries that are not messages: the prefix of severity
// code c is entry kPrefixEntryBase + c, the system-error word is
// kSystemErrorWordEntry. No message number reaches them.
inline constexpr int kPrefixEntryBase = 900;
inline constexpr int kSystemErrorWordEntry = 905;

// The numbers of the messages, named after what they say. A function that
// can fail returns 0 or one of these; an errno value is never one of them
// (open_failure_message and the saved error of a unit keep the two apart).
//
// Connecting a unit to its file.
inline constexpr int kPermissionDenied = 9;
inline constexpr int kFileNotFound = 29;
inline constexpr int kOpenFailure = 30;
inline constexpr int kNoSuchDevice = 42;
inline constexpr int kFileNameError = 43;
inline constexpr int kCannotStat = 108;
inline constexpr int kTooManyOpenFiles = 603;
inline constexpr int kRecordLengthSyntax = 99;
inline constexpr int kBlockSizeSyntax = 106;
inline constexpr int kBufferCountSyntax = 107;
inline constexpr int kThresholdSyntax = 119;
inline constexpr int kMalformedTerminatorSetting = 96;  // a warning
// Reading.
inline constexpr int kEndOfFileDuringRead = 24;
inline constexpr int kErrorDuringRead = 39;
inline constexpr int kInsufficientMemory = 41;
inline constexpr int kListSyntaxError = 59;
inline constexpr int kConversionError = 64;
inline constexpr int kFileBufferExhausted = 98;
// Writing and closing.
inline constexpr int kWriteToReadOnlyFile = 47;
inline constexpr int kRecordOverflow = 66;
inline constexpr int kErrorDuringWrite = 38;
inline constexpr int kCloseError = 28;
// Caught signals (see signal_table.h for which signal gives which).
inline constexpr int kProcessInterrupted = 69;      // SIGINT
inline constexpr int kProcessKilled = 78;           // SIGTERM
inline constexpr int kProcessQuit = 79;             // SIGQUIT
inline constexpr int kAbortTrap = 76;               // SIGABRT
inline constexpr int kIllegalInstruction = 168;     // SIGILL
inline constexpr int kSegmentationFault = 174;      // SIGSEGV
inline constexpr int kArrayIndexOutOfBounds = 154;  // SIGSEGV at a bounds check
inline constexpr int kIntegerOverflow = 70;         // SIGFPE
inline constexpr int kIntegerDivideByZero = 71;     // SIGFPE
inline constexpr int kFloatingPointException = 75;  // SIGFPE
// Message 503 is written when the buffer of a diagnostic cannot be had; its
// text takes the diagnostic's number twice, in decimal and as 8 hexadecimal
// digits.
inline constexpr int kNoMessageBufferMessage = 503;

// Every named message number above, once; the table holds a text for each
// of them and for no other number.
inline constexpr int kNamedMessages[] = {
    kPermissionDenied,
    kFileNotFound,
    kOpenFailure,
    kNoSuchDevice,
    kFileNameError,
    kCannotStat,
    kTooManyOpenFiles,
    kRecordLengthSyntax,
    kBlockSizeSyntax,
    kBufferCountSyntax,
    kThresholdSyntax,
    kMalformedTerminatorSetting,
    kEndOfFileDuringRead,
    kErrorDuringRead,
    kInsufficientMemory,
    kListSyntaxError,
    kConversionError,
    kFileBufferExhausted,
    kWriteToReadOnlyFile,
    kRecordOverflow,
    kErrorDuringWrite,
    kCloseError,
    kProcessInterrupted,
    kProcessKilled,
    kProcessQuit,
    kAbortTrap,
    kIllegalInstruction,
    kSegmentationFault,
    kArrayIndexOutOfBounds,
    kIntegerOverflow,
    kIntegerDivideByZero,
    kFloatingPointException,
    kNoMessageBufferMessage,
};

// The entry of `number` (first match in table order), or nullptr when the
// table has none.
const Message* find_message(int number);

// The built-in prefix of severity code `severity` (0 to 4; any other code is
// treated as 4). Every prefix but that of code 0 holds one "%i".
const char* builtin_severity_prefix(int severity);

// "forrtl": the built-in word that heads system-error lines.
const char* builtin_system_error_word();

}  // namespace collect
