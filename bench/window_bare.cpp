// The reference of the start-up benchmark: a bare Qt window, shown, its
// first events handled, then one line written to the file named. With
// "--text" the window holds one button, so that it loads fonts as any window
// with a caption on a control must.
#include <QApplication>
#include <QPushButton>
#include <cstring>
#include <fstream>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(466, 268);
  if (argc > 2 && std::strcmp(argv[2], "--text") == 0) new QPushButton("Connect", &window);
  window.show();
  QCoreApplication::processEvents();
  if (argc > 1) std::ofstream(argv[1]) << "shown\n";
  return 0;
}
