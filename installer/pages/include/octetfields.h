// The dotted-quad fields the search settings and address setting dialogs
// share: four octet edits for an address followed by four for its mask.
#pragma once
#include <string>

// The number of an octet field; -1 for one that is empty or not all digits.
int Octet(const std::u16string& f);

// fields[0..3] hold an address, fields[4..7] its mask. When the mask is
// empty and the address complete, fills the mask of the address's class
// (10.x: 255.0.0.0, 172.16-31.x: 255.255.0.0, else 255.255.255.0); true
// when it did.
bool FillDefaultMask(std::u16string* fields);
