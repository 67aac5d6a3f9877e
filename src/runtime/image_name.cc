#include "runtime/image_name.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

namespace collect {
namespace {

constexpr int kMaxLinkSteps = 40;

void copy_cut(const char* text, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t size = std::strlen(text);
  if (size >= capacity) size = capacity - 1;
  std::memcpy(out, text, size);
  out[size] = '\0';
}

// Replaces `path` by the target of the symbolic link it names, as long as it
// names one; a relative target counts from the link's own directory.
void follow_links(char* path) {
  for (int step = 0; step < kMaxLinkSteps; ++step) {
    char target[PATH_MAX];
    ssize_t size = readlink(path, target, sizeof target - 1);
    if (size <= 0) return;
    target[size] = '\0';
    if (target[0] == '/') {
      copy_cut(target, path, PATH_MAX);
      continue;
    }
    const char* slash = std::strrchr(path, '/');
    size_t directory =
        slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
    if (directory + static_cast<size_t>(size) >= PATH_MAX) return;
    std::memcpy(path + directory, target, static_cast<size_t>(size) + 1);
  }
}

const char* without_directories(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

}  // namespace

void find_image_name(uintptr_t address, char* out, size_t capacity) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(address), &info,
              reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
    copy_cut("Unknown", out, capacity);
    return;
  }
  // The main program is the first module loaded; the loader knows it by an
  // empty or argv-derived name, so the kernel's link to it is used instead.
  bool main_program = (map != nullptr && map->l_prev == nullptr) ||
                      info.dli_fname == nullptr || info.dli_fname[0] == '\0';
  char path[PATH_MAX];
  copy_cut(main_program ? "/proc/self/exe" : info.dli_fname, path, sizeof path);
  follow_links(path);
  const char* name = without_directories(path);
  copy_cut(name[0] != '\0' ? name : "Unknown", out, capacity);
}

}  // namespace collect
