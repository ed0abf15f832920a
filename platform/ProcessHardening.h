#pragma once

// Keeps the MySQL password out of core dumps and out of reach of other programs of the same user:
// no core file, and the process is not dumpable, so they cannot attach to it or read its memory
// through /proc. Called first thing at start, before any secret exists.
void MakeProcessUndumpable();
