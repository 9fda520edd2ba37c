// What the contract cases need from a backend beyond the platform interface: letting time
// pass with the loop running, and acting as the operator would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/units.h"

namespace tvtest {

enum class Click { Left, Double, Right };

class ContractDriver {
 public:
  virtual ~ContractDriver() = default;
  // Installs and starts the backend (once per test).
  virtual void Install() = 0;
  // Runs the message loop for ms milliseconds.
  virtual void RunFor(int ms) = 0;
  // Milliseconds on the backend's clock.
  virtual int64_t ElapsedMs() = 0;
  virtual void ClickCheckBox(tvplat::UnitId box) = 0;
  // Press and release at once, as a quick click (a touchpad tap, xdotool) gives them.
  virtual void ClickButton(tvplat::UnitId button) = 0;
  virtual void ClickTray(Click click) = 0;
  virtual void ClickToolButton(tvplat::UnitId toolbar, int position) = 0;
  // Opens the combo box's list and closes it again, choosing the item index (-1: none).
  virtual void ChooseComboItem(tvplat::UnitId box, int index) = 0;
  // The next message box stays open for ms with the loop running, then whileOpen runs and
  // the box is answered with the button of answer.
  virtual void AnswerNextBoxAfter(int ms, int answer, std::function<void()> whileOpen) = 0;
  // The grid's in-place editor, as the operator opens and fills it.
  virtual void BeginEdit(tvplat::UnitId grid, int row, int column) = 0;
  virtual void TypeInEditor(tvplat::UnitId grid, const std::string& text) = 0;
  virtual void ChooseListItem(tvplat::UnitId grid, const std::string& item) = 0;
  virtual void CancelEdit(tvplat::UnitId grid) = 0;
  // The next file dialog or folder browser is answered with that full path, typed into its
  // name field; the empty text cancels it.
  virtual void AnswerNextDialog(const std::string& path) = 0;
  // A folder that exists for the test, in native form.
  virtual std::string ScratchFolder() = 0;
};

// The backend under test; each test program defines it.
ContractDriver& Driver();

}  // namespace tvtest
