// Try-listen: the music of the grid's focus cell at once, without waiting for its time.
#pragma once

#include <string>

namespace tvapp {

void BindTryListenHandlers();

void TryListenCell();

// The try-listen volume of the cell (row, column): the number after the first "+" of the
// text one column to its right as last loaded or saved, else 100.
int TryListenVolume(int row, int column);

}  // namespace tvapp
