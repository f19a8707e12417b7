#pragma once
// The one switch of the engine's reading of look-alike characters: a digit
// among letters, or a letter among digits, taken as its look-alike where the
// recogniser nearly read it so (stages/lookalikes.hpp).

namespace inkscan {

// On (the default) or off for the whole process; the accuracy tool measures
// with it off.
void set_word_lookalikes(bool enabled);
bool word_lookalikes_enabled();

}  // namespace inkscan
