// The application on the simulated backend in a program folder of its own: every root the
// program touches lies in a fresh temporary folder, and the program folder holds the plan
// folder with its list, as a staged program folder does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/plans.h"
#include "app/program_entry.h"
#include "app/program_variables.h"
#include "app/settings.h"
#include "dbengine/commands.h"
#include "dbengine/internal_fault.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/program.h"
#include "platform/sim/sim_runtime.h"
#include "platform/value_store.h"
#include "resources/default_plan.h"
#include "resources/main_window_template.h"
#include "tests/platform/test_roots.h"

namespace tvapp::testing {

// The simulated backend, where an end of the process is expected only inside a death test: an
// end anywhere else would let the test binary stop with exit code 0, as if all had passed.
class EndCheckingSim : public tvplat::sim::SimRuntime {
 public:
  [[noreturn]] void EndProcess(int code) override {
    if (::testing::internal::InDeathTestChild()) SimRuntime::EndProcess(code);
    std::fprintf(stderr, "the program ended with exit code %d outside a death test\n", code);
    std::fflush(nullptr);
    std::_Exit(98);
  }
};

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    NewBackend();
    tvplat::ClearHandlers();
    tvplat::RuntimeStart();
    InitGlobals();
    BindProgramHandlers();
    tvdb::SetInternalFaultHandler([](const std::string& m) { tvplat::ShowInternalFaultBox(m); });
    std::filesystem::create_directories(Native(PlanFolder()));
    PutPlanList("默认方案");
  }
  void TearDown() override {
    tvdb::CloseDatabase(tvdb::TypedValue::Text(PlanPath));
    PlanPath.clear();
  }

  // Builds the window, which runs the start-up.
  void Start() { ASSERT_TRUE(tvplat::LoadStartWindow(MainWindowTemplate())); }
  // A backend of its own for the next start, in the same folders.
  void NewBackend() {
    auto next = std::make_unique<EndCheckingSim>();
    tvplat::InstallRuntime(next.get());
    backend_ = std::move(next);
    sim_ = backend_.get();
    sim_->SetRunDirectory(roots_.ProgramFolder());
  }
  // The program's window is closed, which ends it; then it starts again in the same folders.
  void Restart() {
    sim_->CloseWindow();
    tvdb::CloseDatabase(tvdb::TypedValue::Text(PlanPath));
    NewBackend();
    tvplat::RuntimeStart();
    InitGlobals();
    Start();
  }
  // Message boxes are written on standard error, for death tests to match: "box: text #
  // title # flags", line ends as <CR> and <LF>.
  void PrintBoxes() {
    sim_->SetBoxResponder([](const tvplat::sim::BoxCall& box) {
      std::fprintf(stderr, "box: %s # %s # %d\n", BoxLine(box.text).c_str(),
                   BoxLine(box.title).c_str(), box.flags);
      return tvplat::kAnswerOk;
    });
  }
  static std::string BoxLine(const std::string& gbk) {
    std::string out;
    for (char c : tvplat::Utf8FromSystem(gbk))
      out += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : std::string(1, c);
    return out;
  }

  static std::string Native(const std::string& systemPath) {
    return tvplat::NativePath(systemPath);
  }
  static std::string ConfigFile() { return "C:\\daling.ini"; }
  static std::string Config(const char* section, const char* key) {
    return tvplat::ReadIniText(ConfigFile(), section, key);
  }
  static void PutConfig(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(tvplat::WriteIniText(ConfigFile(), section, key, value));
  }
  static void PutPlanList(const std::string& bytes) {
    std::ofstream(Native(PlanListPath()), std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string PlanImage() {
    const auto& image = DefaultPlanDatabase();
    return std::string(image.begin(), image.end());
  }
  // The built-in plan cut to n records: header count and file length agree.
  static std::string PlanOfRecords(int n) {
    std::string bytes = PlanImage().substr(0, kPlanDataStart + n * kPlanRecordSize);
    for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return bytes;
  }
  const std::vector<tvplat::sim::BoxCall>& Boxes() const { return sim_->Boxes(); }

  tvtest::TestRoots roots_;
  std::unique_ptr<EndCheckingSim> backend_;
  tvplat::sim::SimRuntime* sim_ = nullptr;
};

}  // namespace tvapp::testing
