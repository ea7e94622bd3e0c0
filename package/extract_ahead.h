#pragma once
// Inflating, on helper threads, the entries a caller is about to extract one
// after the other, so that its own thread only writes. The caller keeps its
// order; at most a few entries wait inflated at any time.
#include <cstdint>

constexpr int EXTRACT_AHEAD_HELPERS = 8;
constexpr int EXTRACT_AHEAD_ENTRIES = 2 * EXTRACT_AHEAD_HELPERS;  // inflated and not yet taken, at most
constexpr uint32_t EXTRACT_AHEAD_BYTES = 16u << 20;             // their content together, at most
constexpr uint32_t EXTRACT_AHEAD_LARGEST = 4u << 20;            // a larger entry is left to the caller

// Starts inflating the count entries of order ahead of the caller, which takes them in that order;
// order must stay valid until ExtractAheadStop. Answers the helpers started (0: the caller does all).
int ExtractAheadStart(const int* order, int count);
// Answers the content of entry index when it is the order's next and was inflated ahead (free it
// with PackageFreeData), or null: the caller extracts it itself. Either way the order moves on.
void* ExtractAheadTake(int index);
// Stops the helpers and frees what they inflated that was not taken; safe without a start.
void ExtractAheadStop();
