// The capacity of a listing line.
#pragma once

// A listing line is written whole, however long. Its buffer holds the
// longest one a 510-character source line can give: no token's listing text
// is more than about 21 times its source text (a one-letter constant with a
// 41-character value and a blank).
constexpr int kListingLineCapacity = 16384;
