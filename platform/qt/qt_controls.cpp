// Check boxes and list-only combo boxes.
#include <QCheckBox>
#include <QComboBox>

#include "platform/program.h"
#include "platform/qt/qt_unit.h"

namespace tvplat::qt {
namespace {

// A list-only combo box that reports the opening and every closing of its list.
class UnitComboBox : public QComboBox {
 public:
  UnitComboBox(UnitId id, QWidget* parent) : QComboBox(parent), id_(id) {}
  void showPopup() override {
    DispatchEvent(id_, EventKind::ComboBoxDropDown);
    open_ = true;
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (!open_) return;
    open_ = false;
    // The toolkit hides the list before it applies the item chosen in it; the close-up is
    // reported once that item is the current one.
    QTimer::singleShot(0, this, [id = id_] { DispatchEvent(id, EventKind::ComboBoxCloseUp); });
  }

 private:
  UnitId id_;
  bool open_ = false;
};

}  // namespace

bool QtRuntime::CheckBoxChecked(UnitId box) {
  auto* b = qobject_cast<QCheckBox*>(U(box).widget.data());
  return b && b->isChecked();
}
void QtRuntime::SetCheckBoxChecked(UnitId box, bool checked) {
  if (auto* b = qobject_cast<QCheckBox*>(U(box).widget.data())) {
    QSignalBlocker block(b);
    b->setChecked(checked);
  }
}

static QComboBox* Combo(QWidget* w) {
  return qobject_cast<QComboBox*>(w);
}

int QtRuntime::ComboIndex(UnitId box) {
  QComboBox* c = Combo(U(box).widget);
  return c ? c->currentIndex() : -1;
}
void QtRuntime::SetComboIndex(UnitId box, int index) {
  if (QComboBox* c = Combo(U(box).widget)) {
    QSignalBlocker block(c);
    c->setCurrentIndex(index);
  }
}
int QtRuntime::ComboCount(UnitId box) {
  QComboBox* c = Combo(U(box).widget);
  return c ? c->count() : 0;
}
std::string QtRuntime::ComboItem(UnitId box, int index) {
  QComboBox* c = Combo(U(box).widget);
  return c ? FromQt(c->itemText(index)) : std::string();
}
void QtRuntime::ComboAdd(UnitId box, const std::string& text) {
  if (QComboBox* c = Combo(U(box).widget)) {
    QSignalBlocker block(c);
    int index = c->currentIndex();
    c->addItem(ToQt(text));
    c->setCurrentIndex(index);  // adding to an empty list selects nothing
  }
}
void QtRuntime::ComboClear(UnitId box) {
  if (QComboBox* c = Combo(U(box).widget)) {
    QSignalBlocker block(c);
    c->clear();
  }
}

QWidget* QtRuntime::CreateComboBox(UnitId id, QWidget* parent) {
  auto* c = new UnitComboBox(id, parent);
  c->setEditable(false);
  for (const std::string& item : U(id).design.items) c->addItem(ToQt(item));
  c->setCurrentIndex(-1);
  c->setMaxVisibleItems(12);
  // Writes block the signals, so a change seen here is the operator's.
  connect(c, &QComboBox::currentIndexChanged, this,
          [id] { DispatchEvent(id, EventKind::ComboBoxSelChanged); });
  return c;
}

}  // namespace tvplat::qt
