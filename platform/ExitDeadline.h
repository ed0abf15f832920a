#pragma once

#include <chrono>

// Ends the process with `status` once `bound` has passed, whatever it is doing then. For the way
// out after the last window has closed and the server's connection with it: nothing of the
// operator's is left to lose, and a program that lingers after its window has gone cannot be
// started again cleanly. A process that ends sooner of its own accord ends as usual.
void EndProcessWithin(std::chrono::milliseconds bound, int status);
