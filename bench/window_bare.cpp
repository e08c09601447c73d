// The reference of the start-up benchmark: a bare Qt window, shown, its
// first events handled, then one line written to the file named.
#include <QApplication>
#include <QWidget>
#include <fstream>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(466, 268);
  window.show();
  QCoreApplication::processEvents();
  if (argc > 1) std::ofstream(argv[1]) << "shown\n";
  return 0;
}
