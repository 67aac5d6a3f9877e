#include "runtime/catalog.h"

#include <nl_types.h>

#include <cstdlib>
#include <cstring>

#include "runtime/format_check.h"
#include "runtime/messages.h"
#include "runtime/switches.h"

namespace collect {
namespace {

constexpr int kTextSet = 1;
constexpr int kSeverityCount = 5;
constexpr size_t kMaxWordLength = 16;
const nl_catd kNoCatalog = reinterpret_cast<nl_catd>(-1);

// Set before the open is tried, so that a diagnostic nested in the open (a
// signal) does not try again.
volatile bool open_attempted = false;
nl_catd catalog = kNoCatalog;
const char* prefixes[kSeverityCount] = {};
char word[kMaxWordLength + 1] = {};

void use_builtin_texts() {
  for (int severity = 0; severity < kSeverityCount; ++severity) {
    prefixes[severity] = builtin_severity_prefix(severity);
  }
  // The built-in word is shorter than the room for the catalog's.
  // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy)
  std::strcpy(word, builtin_system_error_word());
}

// A failed open is tried once more with LANG cut at its first "." (the
// catalog directory is often named after the language and territory alone);
// LANG gets its full value back afterwards.
nl_catd open_with_language_retry() {
  nl_catd opened = catopen(kMessageCatalogName, 0);
  if (opened != kNoCatalog) return opened;
  const char* language = bounded_environment_value("LANG");
  if (language == nullptr) return opened;
  char full[kMaxSwitchLength + 1];
  // bounded_environment_value gives at most kMaxSwitchLength characters.
  // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy)
  std::strcpy(full, language);
  char* dot = std::strchr(full, '.');
  if (dot == nullptr) return opened;
  *dot = '\0';
  setenv("LANG", full, 1);
  opened = catopen(kMessageCatalogName, 0);
  *dot = '.';
  setenv("LANG", full, 1);
  return opened;
}

void take_catalog_texts() {
  for (int severity = 0; severity < kSeverityCount; ++severity) {
    prefixes[severity] = catalog_text(kPrefixEntryBase + severity,
                                      builtin_severity_prefix(severity));
  }
  // The word is written as it is, never used as a template.
  const char* from_catalog = catgets(catalog, kTextSet, kSystemErrorWordEntry,
                                     builtin_system_error_word());
  std::strncpy(word, from_catalog, kMaxWordLength);
  word[kMaxWordLength] = '\0';
}

void ensure_builtin_defaults() {
  if (prefixes[0] == nullptr) use_builtin_texts();
}

}  // namespace

void open_message_catalog_once() {
  ensure_builtin_defaults();
  if (open_attempted) return;
  open_attempted = true;
  nl_catd opened = open_with_language_retry();
  if (opened == kNoCatalog) return;
  catalog = opened;
  take_catalog_texts();
}

const char* catalog_text(int number, const char* builtin) {
  if (catalog == kNoCatalog) return builtin;
  const char* text = catgets(catalog, kTextSet, number, builtin);
  if (text == nullptr || !same_conversions(text, builtin)) return builtin;
  return text;
}

const char* severity_prefix(int severity) {
  ensure_builtin_defaults();
  if (severity < 0 || severity >= kSeverityCount) severity = kSeveritySevere;
  return prefixes[severity];
}

const char* system_error_word() {
  ensure_builtin_defaults();
  return word;
}

void close_message_catalog() {
  // After the normal end nothing reopens the catalog.
  open_attempted = true;
  // The prefixes may point into the catalog: they are put back first.
  use_builtin_texts();
  if (catalog != kNoCatalog) {
    nl_catd closing = catalog;
    catalog = kNoCatalog;
    catclose(closing);
  }
}

}  // namespace collect
