// The function symbols of an ELF executable, to tell which routine a listed
// address lies in.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace collect::e2e {

struct FunctionSymbol {
  std::string name;  // as in the symbol table (mangled)
  uint64_t start = 0;
  uint64_t size = 0;
};

// The functions of the symbol table of `path` (empty when it has none).
inline std::vector<FunctionSymbol> function_symbols(const std::string& path) {
  std::vector<FunctionSymbol> functions;
  std::string image = TempDir::read_file(path);
  if (image.size() < sizeof(Elf64_Ehdr)) return functions;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return functions;
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    std::memcpy(&section,
                image.data() + header.e_shoff +
                    static_cast<size_t>(i) * header.e_shentsize,
                sizeof section);
    if (section.sh_type != SHT_SYMTAB) continue;
    Elf64_Shdr strings;
    std::memcpy(
        &strings,
        image.data() + header.e_shoff +
            static_cast<size_t>(section.sh_link) * header.e_shentsize,
        sizeof strings);
    for (uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size;
         offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + section.sh_offset + offset,
                  sizeof symbol);
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0)
        continue;
      functions.push_back({image.data() + strings.sh_offset + symbol.st_name,
                           symbol.st_value, symbol.st_size});
    }
  }
  return functions;
}

// The function whose code holds `address` (an offset in the file's
// addresses), or nullptr. A function of size 0 holds its first bytes only.
inline const FunctionSymbol* function_at(
    const std::vector<FunctionSymbol>& functions, uint64_t address) {
  for (const FunctionSymbol& function : functions) {
    uint64_t size = function.size != 0 ? function.size : 1;
    if (address >= function.start && address < function.start + size)
      return &function;
  }
  return nullptr;
}

inline const FunctionSymbol* function_named(
    const std::vector<FunctionSymbol>& functions, const std::string& name) {
  for (const FunctionSymbol& function : functions) {
    if (function.name == name) return &function;
  }
  return nullptr;
}

}  // namespace collect::e2e
