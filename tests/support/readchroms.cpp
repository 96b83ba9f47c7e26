// Opens each chromatogram named on the command line as every read of the
// program opens it (ReadChromFile: under the file's lock, a record that a
// write-back left played back or dropped first) and says how it went, one
// line a file: "<path>: read", or "<path>: " and the program's message for
// a file it cannot read. The lines the play-back journals come before,
// "journal: <text>". Texts in UTF-8. Exit status 0 once every file was
// tried.
#include <iostream>
#include <string>

#include "common/cp1251.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromundo.h"

int main(int argc, char** argv) {
  vestra::ChromUndoNotice() = [](const std::string& text) {
    std::cout << "journal: " << vestra::Cp1251ToUtf8(text) << "\n";
  };
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (vestra::ReadChromFile(path))
      std::cout << path << ": read\n";
    else
      std::cout << path << ": " << vestra::Cp1251ToUtf8(vestra::ChromReadErrorText(vestra::Utf8ToCp1251(name))) << "\n";
    vestra::FreeChromFile();
  }
  std::cout.flush();
  return 0;
}
