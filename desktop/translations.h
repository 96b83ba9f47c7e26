// Qt's own texts (the buttons and labels of the standard file, print and
// message dialogs) in Russian: the translations that Qt installs beside its
// libraries, loaded once a program's application object exists.
#pragma once

class QCoreApplication;

namespace vestra {

// Installs Qt's Russian translations into `app`. False (Qt's texts stay
// English) when they are not installed.
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace vestra
