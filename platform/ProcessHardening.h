#pragma once

// Keeps the MySQL password out of core dumps and out of reach of other programs of the same user:
// no core file, and the process is not dumpable, so they cannot attach to it or read its memory
// through /proc. On Windows: no fault box, no heap in error reports, and a process object that
// other programs of the user may not read (platform/win/ProcessHardening.cpp says what that
// cannot stop). Called first thing at start, before any secret exists.
void MakeProcessUndumpable();
