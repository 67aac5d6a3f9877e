// Where the routines that run for every value, or for every value of a
// common kind, are placed.
#pragma once

// Marks such a routine: they are kept together at the front of the
// program's code, so that where each one lies, and with it how its branches
// and fetch blocks fall for the processor, does not move when code
// elsewhere changes. A routine added elsewhere, never called, moved the
// time of whole runs by up to 5 % before.
#define COLLECT_HOT_PATH __attribute__((section(".text.hot")))
