#pragma once

#include <cstdint>

// Milliseconds since midnight of the current UTC day.
std::uint32_t SystemUtcTimeOfDayMs();
