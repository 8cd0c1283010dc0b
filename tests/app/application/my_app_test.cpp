#include "app/application/my_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <memory>
#include <string>
#include <vector>

namespace vellor {
namespace {

class NoDialog : public FileChooser {
 public:
  void chooseFiles(const std::vector<std::string>&, Chosen) override {}
};

TEST(MyApp, namesTheApplicationAndItsOnlyPage) {
  MyApp app(std::make_unique<NoDialog>());

  EXPECT_EQ(QApplication::applicationDisplayName().toStdString(), "Vellor - briefing generator");
  EXPECT_EQ(app.homePage().title.toStdString(), "Vellor - briefing generator");
  EXPECT_EQ(app.homePage().windowTitle().toStdString(), "Vellor - briefing generator");
  EXPECT_FALSE(app.homePage().isVisible());

  app.show();
  EXPECT_TRUE(app.homePage().isVisible());
  EXPECT_TRUE(app.homePage().isWindow());
  EXPECT_GE(app.homePage().width(), app.homePage().minimumWidth());
  EXPECT_GE(app.homePage().height(), app.homePage().minimumHeight());
}

}  // namespace
}  // namespace vellor
