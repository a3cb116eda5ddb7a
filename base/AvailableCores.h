#pragma once

#include <cstdint>

// The cores this process may run on (its affinity), at least one: the most threads that
// can work at once, for the reader's parse and the engine's passes alike.
uint32_t availableCores();
