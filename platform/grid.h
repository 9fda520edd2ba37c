// The grid EGrid. Row 0 and column 0 are fixed (header row, label column) and counted by
// GridRowCount and GridColumnCount.
//
// The in-place editor of a data cell raises GridEditBegun when it opens. It closes when it
// loses the focus (the focus cell moves, FocusUnit, a message box opens): it stores its text
// into the cell and raises GridEditEnded before the call that moved the focus returns, the
// focus cell already moved, so that the handler may move it back; a
// cancelled edit raises GridEditEnded with the cell unchanged. Choosing an item of a
// drop-down-list column puts the item into the still open editor and raises
// GridListItemChosen (row, column, item) while the cell still holds its old text.
//
// The operator's click or choice on another unit (a button, a toolbar button, a check box, a
// combo box) ends an open edit, GridEditEnded handled, before that unit's own handler runs,
// also when the unit takes no focus and when the click is quicker than the editor's close.
#pragma once

#include <string>

#include "platform/units.h"

namespace tvplat {

int GridRowCount(UnitId grid);
void SetGridRowCount(UnitId grid, int rows);
int GridColumnCount(UnitId grid);
void SetGridColumnCount(UnitId grid, int columns);
void SetColumnWidth(UnitId grid, int column, int width);

constexpr int kAlignLeft = 1, kAlignCentre = 2, kAlignRight = 3;
void SetCellAlignment(UnitId grid, int firstRow, int firstColumn, int lastRow, int lastColumn,
                      int mode);
// A cell outside the grid is left alone.
void SetCellData(UnitId grid, int row, int column, const std::string& text);
std::string GetCellData(UnitId grid, int row, int column);

// -1 when there is no focus cell.
int GetCursorRow(UnitId grid);
int GetCursorColumn(UnitId grid);
// Raises GridCursorChanged only when the focus really moves.
void SetCursorCell(UnitId grid, int row, int column);

constexpr int kColumnDropDownList = 4;
void SetColumnType(UnitId grid, int column, int kind);
void AddListItem(UnitId grid, const std::string& text);

// Ends an open edit of the grid as a move of the focus would, before the call returns: for a
// handler about to replace the cells, so that the edit ends in the rows it was typed into.
void EndGridEdit(UnitId grid);

}  // namespace tvplat
