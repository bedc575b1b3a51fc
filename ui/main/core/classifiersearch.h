#pragma once

#include <cstdint>
#include <string_view>

class TData1;

// One step of the classifier search, without the cursor and the message: the first step
// for a text (findStarted 0) builds and opens the query on its matches and takes the first;
// each further step takes the next match, and the first again after the last. The step
// then locates the match's code in the classifier table. Returns the locate's result.
// findStarted becomes 1 only once a new query is open; an error leaves it as it was.
// The caller handles an empty text (nothing happens at all).
bool classifierSearchStep(TData1 &data, std::string_view text, std::int16_t &findStarted);
