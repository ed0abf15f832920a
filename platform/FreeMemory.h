#pragma once

// Hands the heap's free pages back to the operating system (glibc's malloc_trim), so memory a
// large listing used leaves the process's footprint once the listing is released.
void ReturnFreeMemory();
