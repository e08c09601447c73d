// Entry point of the link core's test programs: GoogleTest inside a running
// QCoreApplication (no display, no widgets).
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
