// The optional message catalog that may replace the built-in texts. A text
// from the catalog is used only when it formats its arguments exactly as the
// built-in text does; otherwise the built-in text serves.
#pragma once

namespace collect {

// The catalog's name, looked up by catopen with flag 0 (through NLSPATH and
// LANG): set 1 holds the texts, keyed by message number.
inline constexpr const char* kMessageCatalogName = "collect";

// On the first call of the run only: opens the catalog, retrying once with
// LANG cut at its first "." when the first open fails; then takes the
// severity prefixes and the system-error word from it. Later calls, nested
// calls and calls after close_message_catalog do nothing.
void open_message_catalog_once();

// The text of message `number`: the catalog's when a catalog is open and its
// text has the same conversions as `builtin`, else `builtin`.
const char* catalog_text(int number, const char* builtin);

// The line prefix of severity code 0 to 4 (the catalog's or the built-in one).
const char* severity_prefix(int severity);

// The word that heads a system-error line, at most 16 bytes.
const char* system_error_word();

// Closes the catalog if one was opened; later diagnostics use built-in texts.
void close_message_catalog();

}  // namespace collect
