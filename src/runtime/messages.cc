/*
 * Holds the built-in diagnostic texts as constant tables and looks them up without allocating or
 * changing anything. A message is found by its number and carries a severity; that severity in
 * turn selects the prefix. Both lookups return pointers to static data, which stay valid for the
 * whole run and must not be released.
 */
#include "runtime/messages.h"

#include <iterator>

namespace collect {
namespace {

// The texts are printf templates, so their conversions fix what a caller has to pass. Where a unit
// and a file appear, the unit is read first as an int, then the file as a string; the segmentation
// fault entry reads one string, and the last entry two integers. The order of entries matters only
// if a number occurs twice, as the first match wins.
constexpr Message kMessages[] = {
    {kPermissionDenied, kSeveritySevere,
     "permission to access file denied, unit %d, file %s"},
    {kFileNotFound, kSeveritySevere, "file not found, unit %d, file %s"},
    {kOpenFailure, kSeveritySevere, "open failure, unit %d, file %s"},
    {kNoSuchDevice, kSeveritySevere, "no such device, unit %d, file %s"},
    {kFileNameError, kSeveritySevere,
     "file name specification error, unit %d, file %s"},
    {kCannotStat, kSeveritySevere, "cannot stat file, unit %d, file %s"},
    {kTooManyOpenFiles, kSeveritySevere, "too many open files"},
    {kRecordLengthSyntax, kSeveritySevere,
     "FORT_FMT_RECL environment variable has erroneous syntax"},
    {kBlockSizeSyntax, kSeveritySevere,
     "FORT_BLOCKSIZE environment variable has erroneous syntax"},
    {kBufferCountSyntax, kSeveritySevere,
     "FORT_BUFFERCOUNT environment variable has erroneous syntax"},
    {kThresholdSyntax, kSeveritySevere,
     "The FORT_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
    {kMalformedTerminatorSetting, kSeverityWarning,
     "FOR_FMT_TERMINATOR environment variable has erroneous syntax and was "
     "ignored"},
    {kEndOfFileDuringRead, kSeveritySevere,
     "end-of-file during read, unit %d, file %s"},
    {kErrorDuringRead, kSeveritySevere, "error during read, unit %d, file %s"},
    {kInsufficientMemory, kSeveritySevere, "insufficient virtual memory"},
    {kListSyntaxError, kSeveritySevere,
     "list-directed I/O syntax error, unit %d, file %s"},
    {kConversionError, kSeveritySevere,
     "input conversion error, unit %d, file %s"},
    {kFileBufferExhausted, kSeveritySevere,
     "cannot allocate memory for the file buffer - out of memory, unit %d, "
     "file %s"},
    {kWriteToReadOnlyFile, kSeveritySevere,
     "write to READONLY file, unit %d, file %s"},
    {kRecordOverflow, kSeveritySevere,
     "output statement overflows record, unit %d, file %s"},
    {kErrorDuringWrite, kSeveritySevere,
     "error during write, unit %d, file %s"},
    {kCloseError, kSeveritySevere, "CLOSE error, unit %d, file %s"},
    {kProcessInterrupted, kSeverityError, "process interrupted (SIGINT)"},
    {kProcessKilled, kSeverityError, "process killed (SIGTERM)"},
    {kProcessQuit, kSeverityError, "process quit (SIGQUIT)"},
    {kAbortTrap, kSeverityError, "Abort trap signal"},
    {kIllegalInstruction, kSeveritySevere,
     "Program Exception - illegal instruction"},
    {kSegmentationFault, kSeveritySevere, "SIGSEGV, %s"},
    {kArrayIndexOutOfBounds, kSeveritySevere, "array index out of bounds"},
    {kIntegerOverflow, kSeveritySevere, "integer overflow"},
    {kIntegerDivideByZero, kSeveritySevere, "integer divide by zero"},
    {kFloatingPointException, kSeverityError, "floating point exception"},
    {kNoMessageBufferMessage, kSeverityNone,
     "not enough memory for the message buffer of message number %d "
     "(0x%08x)"},
};

// The index is the severity value, so the order here must follow the severity constants. Entry 0
// reads no argument; the other four read one int.
constexpr const char* kPrefixes[] = {
    "forrtl: ",
    "forrtl: info (%i): ",
    "forrtl: warning (%i): ",
    "forrtl: error (%i): ",
    "forrtl: severe (%i): ",
};

}  // namespace

// Searches the table from the front; an unknown number gives nullptr, which the caller has to test
// for.
const Message* find_message(int number) {
  for (const Message& message : kMessages) {
    if (message.number == number) return &message;
  }
  return nullptr;
}

const char* builtin_severity_prefix(int severity) {
  // Keeps the index inside the table: with five prefixes, -1 or 5 gets the kSeveritySevere one, so
  // the result is never null.
  if (severity < 0 || severity >= static_cast<int>(std::size(kPrefixes))) {
    severity = kSeveritySevere;
  }
  return kPrefixes[severity];
}

// The word that opens each prefix above, but a separate literal: changing one leaves the other as
// it was.
const char* builtin_system_error_word() { return "forrtl"; }

}  // namespace collect
