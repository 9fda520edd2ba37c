// The contract cases on the simulated backend.
#include "platform/program.h"
#include "platform/sim/sim_runtime.h"
#include "tests/platform/contract_driver.h"
#include "tests/platform/test_roots.h"

namespace tvtest {
namespace {

using tvplat::sim::SimRuntime;

class SimDriver : public ContractDriver {
 public:
  void Install() override {
    sim_ = &SimRuntime::Install();
    sim_->SetRunDirectory(roots_.ProgramFolder());
    tvplat::RuntimeStart();
  }
  void RunFor(int ms) override { sim_->RunFor(ms); }
  int64_t ElapsedMs() override { return sim_->NowMs(); }
  void ClickCheckBox(tvplat::UnitId box) override { sim_->ClickCheckBox(box); }
  void ClickButton(tvplat::UnitId button) override { sim_->ClickButton(button); }
  void ChooseComboItem(tvplat::UnitId box, int index) override {
    sim_->ChooseComboItem(box, index);
  }
  void ClickToolButton(tvplat::UnitId tb, int pos) override { sim_->ClickToolButton(tb, pos); }
  void ClickTray(Click click) override {
    sim_->ClickTray(click == Click::Left     ? tvplat::sim::TrayClick::Left
                    : click == Click::Double ? tvplat::sim::TrayClick::Double
                                             : tvplat::sim::TrayClick::Right);
  }
  void AnswerNextBoxAfter(int ms, int answer, std::function<void()> whileOpen) override {
    sim_->SetBoxResponder([this, ms, answer, whileOpen](const tvplat::sim::BoxCall&) {
      sim_->SetBoxResponder(nullptr);
      sim_->RunFor(ms);
      whileOpen();
      return answer;
    });
  }

  void BeginEdit(tvplat::UnitId g, int r, int c) override { sim_->BeginEdit(g, r, c); }
  void TypeInEditor(tvplat::UnitId g, const std::string& t) override { sim_->TypeInEditor(g, t); }
  void ChooseListItem(tvplat::UnitId g, const std::string& t) override {
    sim_->ChooseListItem(g, t);
  }
  void CancelEdit(tvplat::UnitId g) override { sim_->CancelEdit(g); }
  void AnswerNextDialog(const std::string& path) override {
    sim_->SetDialogResponder([this, path](const tvplat::sim::DialogCall&) {
      sim_->SetDialogResponder(nullptr);
      return path;
    });
  }
  std::string ScratchFolder() override { return roots_.Folder(); }

 private:
  TestRoots roots_;
  // Null until Install; points at the installed runtime and does not own it.
  SimRuntime* sim_ = nullptr;
};

}  // namespace

ContractDriver& Driver() {
  static SimDriver driver;
  return driver;
}

}  // namespace tvtest
