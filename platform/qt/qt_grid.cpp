// The grid EGrid and its in-place editors.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

#include "platform/grid.h"
#include "platform/program.h"
#include "platform/qt/qt_unit.h"

namespace tvplat::qt {
namespace {

// The grid: every close of its in-place editor, by the editor itself or by a move of the
// focus cell, passes here, after the editor's text was stored.
class UnitGrid : public QTableWidget {
 public:
  UnitGrid(UnitId id, QWidget* parent) : QTableWidget(parent), id_(id) {}
  QPointer<QWidget> editor;
  int editRow = 0, editColumn = 0;

  // The program's own closes end the edit before they return.
  void CloseOpenEditor() {
    FlushEditEnd();
    if (!editor) return;
    QWidget* e = editor;
    bool outer = programClose_;
    programClose_ = true;
    commitData(e);
    closeEditor(e, QAbstractItemDelegate::NoHint);
    programClose_ = outer;
  }
  // An edit's end still to be reported comes before anything else the grid reports.
  void FlushEditEnd() {
    if (!endPending_) return;
    endPending_ = false;
    DispatchEvent(id_, EventKind::GridEditEnded);
  }
  void MoveFocusCell(int row, int column) {
    FlushEditEnd();
    bool outer = programClose_;
    programClose_ = true;
    {
      QSignalBlocker block(this);
      setCurrentCell(row - 1, column - 1);
    }
    programClose_ = outer;
    CloseOpenEditor();
  }

 protected:
  void closeEditor(QWidget* e, QAbstractItemDelegate::EndEditHint hint) override {
    // Tab does not open the next cell's editor: each edit begins and ends on its own.
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem)
      hint = QAbstractItemDelegate::NoHint;
    bool open = e && e == editor;
    QTableWidget::closeEditor(e, hint);
    if (!open) return;
    editor = nullptr;
    if (programClose_) {
      DispatchEvent(id_, EventKind::GridEditEnded);
      return;
    }
    // The operator's key or click that ended the edit is carried out first: a click on
    // another cell takes the focus from the editor before it moves the focus cell, and the
    // end of the edit may send the focus back. A click on another unit delivers it before
    // its own handler runs (EndGridEdit), however quick the click.
    endPending_ = true;
    QTimer::singleShot(0, this, [this] { FlushEditEnd(); });
  }

 private:
  UnitId id_;
  bool programClose_ = false;
  bool endPending_ = false;
};

// Line editors for text cells, editable drop-down lists for list columns.
class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(UnitGrid* grid, UnitId id, const std::map<int, int>* types,
               const std::vector<std::string>* items)
      : QStyledItemDelegate(grid), grid_(grid), id_(id), types_(types), items_(items) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    int row = index.row() + 1, column = index.column() + 1;
    grid_->FlushEditEnd();
    grid_->editRow = row;
    grid_->editColumn = column;
    DispatchEvent(id_, EventKind::GridEditBegun);
    QWidget* editor = nullptr;
    auto type = types_->find(column);
    if (type != types_->end() && type->second == kColumnDropDownList) {
      auto* combo = new QComboBox(parent);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      for (const std::string& item : *items_) combo->addItem(ToQt(item));
      UnitId id = id_;
      connect(combo, &QComboBox::activated, combo, [this, combo, id, row, column](int i) {
        QString item = combo->itemText(i);
        combo->setEditText(item);
        // Handed over once the list's own signal has returned: the handler may close the
        // editor (and so delete the list) or rewrite the cell, which must not happen while
        // the list is still delivering its signal.
        QTimer::singleShot(0, grid_, [id, row, column, item] {
          DispatchEvent(id, EventKind::GridListItemChosen, EventArgs{row, column, FromQt(item)});
        });
      });
      editor = combo;
    } else {
      editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    grid_->editor = editor;
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      combo->setEditText(index.data(Qt::EditRole).toString());
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, combo->currentText(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  UnitGrid* grid_;
  UnitId id_;
  const std::map<int, int>* types_;
  const std::vector<std::string>* items_;
};

Qt::Alignment AlignmentOf(int mode) {
  switch (mode) {
    case 1:
      return Qt::AlignLeft | Qt::AlignVCenter;
    case 3:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignCenter;
  }
}

}  // namespace

static QTableWidget* Table(QWidget* w) {
  return qobject_cast<QTableWidget*>(w);
}

int QtRuntime::GridRows(UnitId g) {
  QTableWidget* t = Table(U(g).widget);
  return t ? t->rowCount() + 1 : 1;
}
void QtRuntime::SetGridRows(UnitId g, int rows) {
  if (QTableWidget* t = Table(U(g).widget)) {
    QSignalBlocker block(t);
    t->setRowCount(rows - 1);
    // Fixed cells without a text stay empty rather than showing their numbers.
    for (int r = 0; r < rows - 1; ++r)
      if (!t->verticalHeaderItem(r)) t->setVerticalHeaderItem(r, new QTableWidgetItem);
  }
}
int QtRuntime::GridColumns(UnitId g) {
  QTableWidget* t = Table(U(g).widget);
  return t ? t->columnCount() + 1 : 1;
}
void QtRuntime::SetGridColumns(UnitId g, int columns) {
  if (QTableWidget* t = Table(U(g).widget)) {
    QSignalBlocker block(t);
    t->setColumnCount(columns - 1);
    for (int c = 0; c < columns - 1; ++c)
      if (!t->horizontalHeaderItem(c)) t->setHorizontalHeaderItem(c, new QTableWidgetItem);
  }
}
void QtRuntime::SetColumnWidth(UnitId g, int column, int width) {
  QTableWidget* t = Table(U(g).widget);
  if (!t) return;
  if (column == 0) {
    t->verticalHeader()->setFixedWidth(width);
  } else {
    t->setColumnWidth(column - 1, width);
  }
}

// Row 0 is the header row and column 0 the label column; (0, 0) is the corner.
static QTableWidgetItem* GridItem(QTableWidget* t, int row, int column, bool create) {
  QTableWidgetItem* item = nullptr;
  if (row == 0) {
    item = t->horizontalHeaderItem(column - 1);
    if (!item && create) t->setHorizontalHeaderItem(column - 1, item = new QTableWidgetItem);
  } else if (column == 0) {
    item = t->verticalHeaderItem(row - 1);
    if (!item && create) t->setVerticalHeaderItem(row - 1, item = new QTableWidgetItem);
  } else {
    item = t->item(row - 1, column - 1);
    if (!item && create) t->setItem(row - 1, column - 1, item = new QTableWidgetItem);
  }
  return item;
}

void QtRuntime::SetCellAlignment(UnitId g, int row, int column, int mode) {
  QTableWidget* t = Table(U(g).widget);
  if (!t || (row == 0 && column == 0)) return;
  GridItem(t, row, column, true)->setTextAlignment(AlignmentOf(mode));
}
void QtRuntime::SetCell(UnitId g, int row, int column, const std::string& text) {
  QTableWidget* t = Table(U(g).widget);
  if (!t) return;
  if (row == 0 && column == 0) {
    U(g).corner = text;
    return;
  }
  QSignalBlocker block(t);
  GridItem(t, row, column, true)->setText(ToQt(text));
}
std::string QtRuntime::Cell(UnitId g, int row, int column) {
  QTableWidget* t = Table(U(g).widget);
  if (!t) return {};
  if (row == 0 && column == 0) return U(g).corner;
  QTableWidgetItem* item = GridItem(t, row, column, false);
  return item ? FromQt(item->text()) : std::string();
}
int QtRuntime::CursorRow(UnitId g) {
  QTableWidget* t = Table(U(g).widget);
  return t && t->currentRow() >= 0 && t->currentColumn() >= 0 ? t->currentRow() + 1 : -1;
}
int QtRuntime::CursorColumn(UnitId g) {
  QTableWidget* t = Table(U(g).widget);
  return t && t->currentRow() >= 0 && t->currentColumn() >= 0 ? t->currentColumn() + 1 : -1;
}
// As for the operator's moves, the focus moves first and the view then closes the editor of
// the cell it left, so that the end of the edit may send the focus back.
void QtRuntime::SetCursor(UnitId g, int row, int column) {
  QTableWidget* t = Table(U(g).widget);
  if (!t) return;
  if (auto* grid = dynamic_cast<UnitGrid*>(t)) grid->MoveFocusCell(row, column);
}
void QtRuntime::SetColumnType(UnitId g, int column, int kind) {
  U(g).columnTypes[column] = kind;
}
void QtRuntime::AddListItem(UnitId g, const std::string& text) {
  U(g).listItems.push_back(text);
}

void QtRuntime::EndGridEdit(UnitId g) {
  if (auto* grid = dynamic_cast<UnitGrid*>(U(g).widget.data())) grid->CloseOpenEditor();
}

void QtRuntime::CloseGridEditors() {
  for (auto& u : units_)
    if (auto* grid = dynamic_cast<UnitGrid*>(u->widget.data())) grid->CloseOpenEditor();
}

QWidget* QtRuntime::GridEditor(UnitId grid) const {
  auto* g = dynamic_cast<UnitGrid*>(U(grid).widget.data());
  return g ? g->editor.data() : nullptr;
}

QWidget* QtRuntime::CreateGrid(UnitId id, QWidget* parent) {
  Unit& u = U(id);
  auto* g = new UnitGrid(id, parent);
  g->setItemDelegate(new GridDelegate(g, id, &u.columnTypes, &u.listItems));
  g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                     QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  g->setRowCount(0);
  g->setColumnCount(0);
  g->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  g->verticalHeader()->setMinimumSectionSize(16);
  g->verticalHeader()->setDefaultSectionSize(20);
  g->horizontalHeader()->setFixedHeight(20);
  g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  g->horizontalHeader()->setHighlightSections(false);
  g->verticalHeader()->setHighlightSections(false);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(g, &QTableWidget::currentCellChanged, this,
          [id] { DispatchEvent(id, EventKind::GridCursorChanged); });
  return g;
}

}  // namespace tvplat::qt
