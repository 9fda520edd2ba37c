// The look of the Qt units (QT_QPA_PLATFORM=offscreen): the themes as application palettes,
// background colours written as BackColour, and greyed units.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include "platform/program.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_runtime.h"
#include "platform/skin.h"
#include "platform/window.h"
#include "resources/main_window_template.h"
#include "tests/platform/test_roots.h"

namespace tvtest {
namespace {

using namespace tvapp;

tvplat::qt::QtRuntime& Rt() {
  return tvplat::qt::InstalledQtRuntime();
}

class QtSkin : public ::testing::Test {
 protected:
  // The application is created once for the suite, while SetUp and TearDown give each test a
  // window of its own. Handlers are cleared first so that none from an earlier test reacts to the
  // new window.
  static void SetUpTestSuite() {
    static TestRoots roots;
    static int argc = 1;
    static char name[] = "tollvane-qt-skin";
    static char* argv[] = {name, nullptr};
    tvplat::qt::InstallQtRuntime(argc, argv);
    tvplat::RuntimeStart();
  }
  void SetUp() override {
    tvplat::ClearHandlers();
    ASSERT_TRUE(tvplat::LoadStartWindow(MainWindowTemplate()));
  }
  void TearDown() override { Rt().DestroyWindow(); }
  QColor Colour(tvplat::UnitId unit, QPalette::ColorRole role) {
    return Rt().Widget(unit)->palette().color(role);
  }
};

TEST_F(QtSkin, BackColoursAreRedInTheLowByteAndTheOwnColourComesBack) {
  // Read before any change, as the value the last check must get back.
  const QColor own = Colour(状态条1, QPalette::Window);
  tvplat::SetBackColour(高级表格1, 0xF8E1C2);  // the grid's colour is that of its cells
  tvplat::SetBackColour(状态条1, 0xF2CF9F);
  // The lowest byte is red: 0xF8E1C2 splits into blue 0xF8 (248), green 0xE1 (225) and red 0xC2
  // (194).
  EXPECT_EQ(Colour(高级表格1, QPalette::Base), QColor(194, 225, 248));
  EXPECT_EQ(Colour(状态条1, QPalette::Window), QColor(0x9F, 0xCF, 0xF2));
  // A child widget does not paint its Window colour unless this is on, so the palette alone would
  // not show it.
  EXPECT_TRUE(Rt().Widget(状态条1)->autoFillBackground());
  // Zero must count as a real colour and not as "no colour set"; giving the unit's own look back
  // takes kOwnBackColour.
  tvplat::SetBackColour(状态条1, 0);  // black, as a skin outside the table paints
  EXPECT_EQ(Colour(状态条1, QPalette::Window), QColor(0, 0, 0));
  tvplat::SetBackColour(状态条1, tvplat::kOwnBackColour);
  EXPECT_EQ(Colour(状态条1, QPalette::Window), own);
}

TEST_F(QtSkin, ThemesTintTheApplicationAndNoneIsTheStylesOwnLook) {
  // The style's own palette does not change with the application's, so it stays a fixed measure
  // for both the tinted and the untinted look.
  const QPalette standard = QApplication::style()->standardPalette();
  // Indexed by the theme constants themselves, which must therefore stay below 4.
  QColor seen[4];
  for (int theme : {tvplat::kThemeBlue, tvplat::kThemeOlive, tvplat::kThemeSilver}) {
    tvplat::SetXpStyle(theme);
    seen[theme] = QApplication::palette().color(QPalette::Window);
    EXPECT_NE(seen[theme], standard.color(QPalette::Window)) << theme;
    // Prints the colours to help when a check fails; nothing is tested here.
    for (tvplat::UnitId u : {MainWindow, 选择夹1, 分组框2, 状态条1, 选择框3})
      std::fprintf(stderr, "unit %d %s\n", u, Colour(u, QPalette::Window).name().toLatin1().data());
    EXPECT_EQ(Colour(分组框2, QPalette::Window), seen[theme]);  // units follow the theme
  }
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[2], seen[3]);
  tvplat::SetXpStyle(7);  // not a theme: left as it is
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), seen[3]);
  // The palette belongs to the application and outlives the window, so this also leaves later
  // tests without a tint.
  tvplat::SetXpStyle(tvplat::kThemeNone);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), standard.color(QPalette::Window));
}

TEST_F(QtSkin, DisabledUnitsAreGreyed) {
  // Checked on both sides, the platform's answer and the widget's state, so that the two cannot
  // drift apart.
  tvplat::SetUnitDisabled(组合框2, true);
  EXPECT_TRUE(tvplat::UnitDisabled(组合框2));
  EXPECT_FALSE(Rt().Widget(组合框2)->isEnabled());
  tvplat::SetUnitDisabled(组合框2, false);
  EXPECT_FALSE(tvplat::UnitDisabled(组合框2));
}

}  // namespace
}  // namespace tvtest
