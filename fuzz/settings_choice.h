// The environments of the settings fuzz target: the variables that the
// program reads, the pools of valid, boundary and hostile values for each
// kind, and the choice of one environment from the fuzzer's input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace collect::fuzz {

enum class Kind {
  kFile,
  kOutputFile,
  kHome,
  kTerminator,
  kInteger,
  kSwitch,
  kLogFile,
  kErrorFile,
  kLanguage,
  kCatalogPath
};

struct Variable {
  const char* name;
  Kind kind;
};

inline const Variable kVariables[] = {
    {"FORT333", Kind::kFile},
    {"FORT1000", Kind::kFile},
    {"HOME", Kind::kHome},
    {"FOR_FMT_TERMINATOR", Kind::kTerminator},
    {"FORT_FMT_RECL", Kind::kInteger},
    {"FORT_BLOCKSIZE", Kind::kInteger},
    {"FORT_BUFFERCOUNT", Kind::kInteger},
    {"FORT_BUFFERING_THRESHOLD", Kind::kInteger},
    {"FORT_BUFFERED", Kind::kSwitch},
    {"FOR_PRINT", Kind::kOutputFile},
    {"FORT_BUFFER_STDOUT", Kind::kSwitch},
    {"FOR_DISABLE_STACK_TRACE", Kind::kSwitch},
    {"FOR_FORCE_STACK_TRACE", Kind::kSwitch},
    {"FOR_ENABLE_VERBOSE_STACK_TRACE", Kind::kSwitch},
    {"TBK_ENABLE_VERBOSE_STACK_TRACE", Kind::kSwitch},
    {"FOR_DIAGNOSTIC_LOG_FILE", Kind::kLogFile},
    {"FOR_DISABLE_DIAGNOSTIC_DISPLAY", Kind::kSwitch},
    {"FORT0", Kind::kErrorFile},
    {"FOR_DUMP_CORE_FILE", Kind::kSwitch},
    {"x52_dump_flag", Kind::kSwitch},
    {"morvale_dump_flag", Kind::kSwitch},
    {"FOR__IS_DEBUGGER_PRESENT", Kind::kSwitch},
    {"FOR_DEBUGGER_IS_PRESENT", Kind::kSwitch},
    {"LANG", Kind::kLanguage},
    {"NLSPATH", Kind::kCatalogPath},
    {"FOR_IGNORE_EXCEPTIONS", Kind::kSwitch},
    {"FOR_DUMP_EXCEPTION_INFO", Kind::kSwitch},
};
inline constexpr size_t kVariableCount =
    sizeof kVariables / sizeof kVariables[0];

// Where the run happens: the inputs live in "in/", out of reach of the
// output names of the pools, and the default names fort.333 and fort.1000
// lead there; standard output and standard error are caught
// beside the directory, out of reach of any relative name.
struct RunPlace {
  std::string directory;
  std::string control() const { return directory + "/in/ctl.txt"; }
  std::string data() const { return directory + "/in/data.txt"; }
  std::string out() const { return directory + ".stdout"; }
  std::string err() const { return directory + ".stderr"; }
};

inline std::string repeated(char c, size_t count) {
  return std::string(count, c);
}

// A relative name of `name` whose full name (directory, "/", name) has
// exactly `length` characters, padded with "./" steps and one "/".
inline std::string name_of_full_length(const RunPlace& place,
                                       const std::string& name, size_t length) {
  size_t fixed = place.directory.size() + 1 + name.size();
  if (length <= fixed) return name;
  size_t padding = length - fixed;
  std::string steps;
  while (steps.size() + 2 <= padding) steps += "./";
  if (steps.size() < padding) steps += "/";
  // "//" is one more step: a name "in//ctl.txt" is the same file.
  return steps + name;
}

inline std::vector<std::string> file_pool(const RunPlace& place, bool input) {
  const std::string name = input ? "in/ctl.txt" : "out.txt";
  std::vector<std::string> pool = {name,
                                   " " + name + "  ",
                                   "~/" + name,
                                   "missing/x.txt",
                                   ".",
                                   "",
                                   "   ",
                                   "/dev/null",
                                   place.directory + "/" + name,
                                   name_of_full_length(place, name, 4095),
                                   name_of_full_length(place, name, 4096),
                                   name_of_full_length(place, name, 4097),
                                   repeated('n', 255),
                                   repeated('n', 256),
                                   "~",
                                   "~/"};
  if (input) {
    pool.insert(pool.end(), {"in/data.txt", "in"});
  } else {
    pool.push_back("ro.txt");
  }
  return pool;
}

inline std::vector<std::string> pool_for(Kind kind, const RunPlace& place,
                                         const std::string& catalog) {
  switch (kind) {
    case Kind::kFile:
      return file_pool(place, true);
    case Kind::kOutputFile:
      return file_pool(place, false);
    case Kind::kHome:
      return {
          place.directory,    place.directory + "/", "", "/nonexistent", "in",
          repeated('h', 4096)};
    case Kind::kTerminator:
      return {"CR",
              "LF",
              "CRLF",
              "CR;LF:1000",
              "CRLF;CR:333",
              "1000",
              "333,1000",
              "XX",
              "",
              "CR;",
              "0-4294967296",
              "CRLF:" + repeated('0', 251) + "1000",
              "CRLF:" + repeated('0', 252) + "1000",
              repeated('X', 260),
              repeated('X', 261)};
    case Kind::kInteger:
      return {"0",
              "1",
              "2",
              "12",
              "13",
              "16",
              "512",
              "4096",
              "127",
              "128",
              "2147467264",
              "2147467265",
              "2147483647",
              "2147483648",
              "-1",
              "-2147483648",
              " 1 2 ",
              "1x",
              "",
              "   ",
              "+5",
              "\t1",
              "99999999999",
              repeated('0', 258) + "1",
              repeated('0', 259) + "1",
              repeated('0', 260) + "1"};
    case Kind::kSwitch:
      return {"1",
              "0",
              "yes",
              "no",
              "T",
              "false",
              "",
              " 1",
              "1x",
              "10",
              repeated('y', 260),
              repeated('y', 261),
              "0000",
              "Y"};
    case Kind::kLogFile:
      return {"diag.txt",         "missing/diag.txt", ".",  "",
              repeated('d', 260), repeated('d', 261), "in", "/dev/full"};
    case Kind::kErrorFile:
      return {"err.txt",          "missing/err.txt",  ".", "",
              repeated('e', 260), repeated('e', 261), "in"};
    case Kind::kLanguage:
      return {"C",
              "en_US.UTF-8",
              "xx_YY.UTF-8",
              "",
              ".",
              "xx_YY",
              "xx_YY." + repeated('u', 254),
              "xx_YY." + repeated('u', 255),
              repeated('l', 4096)};
    case Kind::kCatalogPath:
      if (catalog.empty()) return {"%N", ""};
      return {catalog + "/%N.cat",  catalog + "/%L/%N.cat", "%N", "", "%",
              "/nonexistent/%L/%N", repeated('%', 300)};
  }
  return {};
}

// A text from the input may be anything that does not reach outside the run
// directory: a hostile name must not touch the system's files or devices
// (nor reach a named pipe, which would block), nor the input files and the
// links to them.
inline bool safe_text(Kind kind, const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  switch (kind) {
    case Kind::kTerminator:
    case Kind::kInteger:
    case Kind::kSwitch:
      return true;
    default:
      return text.find('/') == std::string::npos &&
             text.find("in") == std::string::npos &&
             text.find("fort") == std::string::npos && text != "~";
  }
}

struct Setting {
  size_t variable;
  std::optional<std::string> value;  // none: unset
};

inline std::vector<Setting> choose_settings(FuzzedDataProvider& input,
                                            const RunPlace& place,
                                            const std::string& catalog) {
  std::vector<Setting> settings;
  for (size_t v = 0; v < kVariableCount; ++v) {
    const Kind kind = kVariables[v].kind;
    const std::vector<std::string> pool = pool_for(kind, place, catalog);
    const size_t choice = input.ConsumeIntegral<uint8_t>();
    Setting setting{v, std::nullopt};
    if (choice >= 1 && choice <= pool.size()) {
      setting.value = pool[choice - 1];
    } else if (choice >= 0xF0) {
      std::string text = input.ConsumeRandomLengthString(300);
      if (safe_text(kind, text)) setting.value = text;
    }
    settings.push_back(setting);
  }
  return settings;
}

inline const std::string* value_of(const std::vector<Setting>& settings,
                                   const char* name) {
  for (const Setting& s : settings) {
    if (std::strcmp(kVariables[s.variable].name, name) == 0 && s.value) {
      return &*s.value;
    }
  }
  return nullptr;
}

// The switch test, written here on its own. A long run of digits whose value
// may not fit is neither on nor off for the checks.
enum class SwitchState { kOff, kOn, kUnsure };
inline SwitchState switch_state(const std::string* value) {
  if (value == nullptr || value->empty() || value->size() > 260) {
    return SwitchState::kOff;
  }
  const char first = (*value)[0];
  if (first == 't' || first == 'T' || first == 'y' || first == 'Y') {
    return SwitchState::kOn;
  }
  bool digits = true, non_zero = false;
  for (char c : *value) {
    if (c < '0' || c > '9') digits = false;
    if (c > '0' && c <= '9') non_zero = true;
  }
  if (!digits) return SwitchState::kOff;
  if (!non_zero) return SwitchState::kOff;
  size_t significant = value->size() - value->find_first_not_of('0');
  return significant <= 9 ? SwitchState::kOn : SwitchState::kUnsure;
}

inline bool any_not_off(const std::vector<Setting>& settings,
                        std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (switch_state(value_of(settings, name)) != SwitchState::kOff) {
      return true;
    }
  }
  return false;
}

}  // namespace collect::fuzz
