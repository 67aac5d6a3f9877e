#include "runtime/messages.h"

#include <iterator>

namespace collect {
namespace {

constexpr Message kMessages[] = {
    {9, kSeveritySevere, "permission to access file denied, unit %d, file %s"},
    {29, kSeveritySevere, "file not found, unit %d, file %s"},
    {30, kSeveritySevere, "open failure, unit %d, file %s"},
    {42, kSeveritySevere, "no such device, unit %d, file %s"},
    {43, kSeveritySevere, "file name specification error, unit %d, file %s"},
    {108, kSeveritySevere, "cannot stat file, unit %d, file %s"},
    {603, kSeveritySevere, "too many open files"},
    {99, kSeveritySevere,
     "FORT_FMT_RECL environment variable has erroneous syntax"},
    {106, kSeveritySevere,
     "FORT_BLOCKSIZE environment variable has erroneous syntax"},
    {107, kSeveritySevere,
     "FORT_BUFFERCOUNT environment variable has erroneous syntax"},
    {119, kSeveritySevere,
     "The FORT_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
    {96, kSeverityWarning,
     "FOR_FMT_TERMINATOR environment variable has erroneous syntax and was "
     "ignored"},
    {24, kSeveritySevere, "end-of-file during read, unit %d, file %s"},
    {39, kSeveritySevere, "error during read, unit %d, file %s"},
    {41, kSeveritySevere, "insufficient virtual memory"},
    {59, kSeveritySevere, "list-directed I/O syntax error, unit %d, file %s"},
    {64, kSeveritySevere, "input conversion error, unit %d, file %s"},
    {98, kSeveritySevere,
     "cannot allocate memory for the file buffer - out of memory, unit %d, "
     "file %s"},
    {47, kSeveritySevere, "write to READONLY file, unit %d, file %s"},
    {66, kSeveritySevere,
     "output statement overflows record, unit %d, file %s"},
    {38, kSeveritySevere, "error during write, unit %d, file %s"},
    {28, kSeveritySevere, "CLOSE error, unit %d, file %s"},
    {69, kSeverityError, "process interrupted (SIGINT)"},
    {78, kSeverityError, "process killed (SIGTERM)"},
    {79, kSeverityError, "process quit (SIGQUIT)"},
    {76, kSeverityError, "Abort trap signal"},
    {168, kSeveritySevere, "Program Exception - illegal instruction"},
    {174, kSeveritySevere, "SIGSEGV, %s"},
    {154, kSeveritySevere, "array index out of bounds"},
    {70, kSeveritySevere, "integer overflow"},
    {71, kSeveritySevere, "integer divide by zero"},
    {75, kSeverityError, "floating point exception"},
    {kNoMessageBufferMessage, kSeverityNone,
     "not enough memory for the message buffer of message number %d "
     "(0x%08x)"},
};

constexpr const char* kPrefixes[] = {
    "forrtl: ",
    "forrtl: info (%i): ",
    "forrtl: warning (%i): ",
    "forrtl: error (%i): ",
    "forrtl: severe (%i): ",
};

}  // namespace

const Message* find_message(int number) {
  for (const Message& message : kMessages) {
    if (message.number == number) return &message;
  }
  return nullptr;
}

const char* builtin_severity_prefix(int severity) {
  if (severity < 0 || severity >= static_cast<int>(std::size(kPrefixes))) {
    severity = kSeveritySevere;
  }
  return kPrefixes[severity];
}

const char* builtin_system_error_word() { return "forrtl"; }

}  // namespace collect
