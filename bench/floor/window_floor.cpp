// The window start's floor: a Qt program that shows a QMainWindow with a
// QListView of the names of the chromatograms in a folder (names only, no
// file is opened) and runs until it is killed.
//   vestra_window_floor FOLDER
#include <dirent.h>

#include <QApplication>
#include <QListView>
#include <QMainWindow>
#include <QStringList>
#include <QStringListModel>
#include <string>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList names;
  if (argc > 1) {
    if (DIR* dir = ::opendir(argv[1])) {
      while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".chr") == 0) names << QString::fromStdString(name);
      }
      ::closedir(dir);
    }
  }
  names.sort();
  QMainWindow window;
  auto* list = new QListView(&window);
  list->setModel(new QStringListModel(names, list));
  window.setCentralWidget(list);
  window.resize(800, 600);
  window.show();
  return app.exec();
}
