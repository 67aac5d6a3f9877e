// collect-table: turns tables into collect's two input files and checks
// input files the way collect will read them.
#include "table/tool.h"

int main(int argc, char** argv) {
  return collect::table::run_tool(argc - 1, argv + 1);
}
