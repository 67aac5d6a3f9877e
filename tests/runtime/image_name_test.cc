// The module names that the stack listing shows.
#include "runtime/image_name.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace collect {
namespace {

std::string image_of(const void* address, size_t capacity = 256) {
  char name[256];
  find_image_name(reinterpret_cast<uintptr_t>(address), name, capacity);
  return name;
}

[[gnu::noinline]] void function_of_this_program() {}

TEST(ImageNameTest, MainProgramLibraryAndNothing) {
  EXPECT_EQ(image_of(reinterpret_cast<void*>(&function_of_this_program)),
            "runtime_image_name_test");
  EXPECT_EQ(image_of(reinterpret_cast<void*>(&gnu_get_libc_version)),
            "libc.so.6");
  EXPECT_EQ(image_of(reinterpret_cast<void*>(16)), "Unknown");
}

TEST(ImageNameTest, CutToTheCapacity) {
  EXPECT_EQ(image_of(reinterpret_cast<void*>(&function_of_this_program), 8),
            "runtime");
}

// A library loaded under a symbolic link is shown by its real file name.
// The library must not be loaded yet, or the loader keeps its first name.
TEST(ImageNameTest, SymbolicLinksAreFollowed) {
  const char* real = "/lib/x86_64-linux-gnu/libresolv.so.2";
  if (access(real, R_OK) != 0) GTEST_SKIP() << "no " << real;
  ASSERT_EQ(dlopen(real, RTLD_NOW | RTLD_NOLOAD), nullptr);
  support::TempDir directory("image-name");
  // Two links: an absolute one, and a relative one to it.
  std::string absolute = directory.file("libabsolute.so");
  std::string relative = directory.file("libalias.so");
  ASSERT_EQ(symlink(real, absolute.c_str()), 0);
  ASSERT_EQ(symlink("libabsolute.so", relative.c_str()), 0);
  void* aliased = dlopen(relative.c_str(), RTLD_NOW);
  ASSERT_NE(aliased, nullptr);
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(aliased, RTLD_DI_LINKMAP, &map), 0);
  EXPECT_EQ(std::string(map->l_name), relative);
  EXPECT_EQ(image_of(map->l_ld), "libresolv.so.2");
  dlclose(aliased);
}

}  // namespace
}  // namespace collect
