// Seams for the tests and the fuzz targets of the input side. The program
// itself never calls these; they are kept out of the production headers so
// that a reader of those sees only what the program relies on.
#pragma once

#include <cstddef>

#include "input/record_reader.h"
#include "input/record_terminator.h"

namespace collect {

// Connects unit `unit_number` to `source` instead of a file, under `name`:
// a way to feed a statement bytes that no file gives (failing reads, short
// reads). Returns 0, 41 or 98; does not enter the unit table.
int connect_unit_to_source_for_testing(int unit_number, ByteSource* source,
                                       RecordTerminator terminator,
                                       size_t buffer_size, const char* name);

// Forgets the parsed FOR_FMT_TERMINATOR setting so that the next call of
// terminator_for_unit or default_record_terminator parses it again.
void reset_terminator_setting_for_testing();

}  // namespace collect
