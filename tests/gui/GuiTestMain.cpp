// One QApplication for all window tests, with settings of its own that every test starts without.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "app/uStartup.h"

namespace {

// Each test starts as a first start of the program: no folders remembered from another test.
class TFreshSettings : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { QSettings().clear(); }
};

}  // namespace

int main(int argc, char** argv) {
  // Test discovery starts this program without the test environment: never ask for a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's own settings are never read or written by a test.
  QTemporaryDir Config;
  if (!Config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
  // The window's locale as the program sets it, before Qt reads the system's.
  upd::UseRussianLocale();
  QApplication App(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setOrganizationName(QStringLiteral("upd-converter-tests"));
  QApplication::setApplicationName(QStringLiteral("gui_tests"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Config.path());
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshSettings);
  return RUN_ALL_TESTS();
}
