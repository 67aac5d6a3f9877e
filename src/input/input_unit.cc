/*
 * Keeps one record per unit number and joins a unit to the source of its bytes. A lookup that
 * misses the last found unit searches a fixed array, then a heap list, and claims a new slot when
 * neither holds the number. Slots are not given back, so a unit's address holds for the run.
 */
#include "input/input_unit.h"

#include <cstring>
#include <new>

#include "input/testing_hooks.h"
#include "runtime/heap.h"

namespace collect {
namespace {

// The program reads two units; a few more fit without the heap.
constexpr int kStaticUnits = 4;

struct UnitSlot {
  InputUnit unit;
  bool in_use = false;
  UnitSlot* next = nullptr;  // the next slot obtained from the heap
};

UnitSlot static_slots[kStaticUnits];
UnitSlot* heap_slots = nullptr;

UnitSlot* slot_of(int unit_number) {
  for (UnitSlot& slot : static_slots) {
    if (slot.in_use && slot.unit.number == unit_number) return &slot;
  }
  // No in_use test here: a slot joins this list only as it is being claimed.
  for (UnitSlot* slot = heap_slots; slot != nullptr; slot = slot->next) {
    if (slot->unit.number == unit_number) return slot;
  }
  return nullptr;
}

UnitSlot* new_slot() {
  // With four static slots, the fifth distinct unit number is the first to need the heap.
  for (UnitSlot& slot : static_slots) {
    if (!slot.in_use) return &slot;
  }
  void* memory = runtime_allocate(sizeof(UnitSlot));
  if (memory == nullptr) return nullptr;
  UnitSlot* slot = new (memory) UnitSlot;
  slot->next = heap_slots;
  heap_slots = slot;
  return slot;
}

// A unit that failed to connect keeps nothing of the attempt.
void clear_for_connection(InputUnit& unit, int unit_number) {
  unit.number = unit_number;
  unit.descriptor = -1;
  unit.saved_error = 0;
  unit.name[0] = '\0';
  unit.connected = false;
  unit.resume_offset = 0;
}

}  // namespace

void InputUnit::release() {
  reader.release();
  // Forgotten before released (see RecordReader::release).
  char* buffer = field_buffer;
  field_buffer = nullptr;
  runtime_release(buffer);
  field_buffer_size = 0;
  connected = false;
}

InputUnit* last_found_unit = nullptr;

InputUnit* find_other_input_unit(int unit_number) {
  UnitSlot* slot = slot_of(unit_number);
  if (slot == nullptr) {
    slot = new_slot();
    if (slot == nullptr) return nullptr;
    slot->in_use = true;
    // Sets the number too, by which later lookups find this slot even if connecting fails.
    clear_for_connection(slot->unit, unit_number);
  }
  last_found_unit = &slot->unit;
  return last_found_unit;
}

int connect_unit(InputUnit& unit, int unit_number) {
  clear_for_connection(unit, unit_number);
  int message = connect_input_unit(unit_number, unit);
  if (message != 0) return message;
  unit.file.set_descriptor(unit.descriptor);
  message = unit.reader.attach(&unit.file, unit.terminator, unit.buffer_size);
  if (message != 0) return message;
  // Set last, so that after a failure above the next read statement connects anew.
  unit.connected = true;
  return 0;
}

// Takes the place of connect_unit: with connected set, the first read statement skips the file
// lookup and goes straight to its records.
int connect_unit_to_source_for_testing(int unit_number, ByteSource* source,
                                       RecordTerminator terminator,
                                       size_t buffer_size, const char* name) {
  InputUnit* unit = find_input_unit(unit_number);
  if (unit == nullptr) return kInsufficientMemory;
  clear_for_connection(*unit, unit_number);
  std::strncpy(unit->name, name, kMaxFileName);
  unit->terminator = terminator;
  unit->buffer_size = buffer_size;
  int message = unit->reader.attach(source, terminator, buffer_size);
  if (message != 0) return message;
  unit->connected = true;
  return 0;
}

}  // namespace collect
