#include "platform/DesktopFont.h"
#include "platform/FailureHandler.h"
#include "platform/FixedWindows.h"
#include "platform/FreeMemory.h"
#include "platform/ProcessHardening.h"
#include "platform/QtTranslations.h"
#include "platform/TApplication.h"
#include "platform/Utf8Locale.h"
#include "registration/Unit1.h"

#include <QIcon>

int main(int, char** argv) {
    MakeProcessUndumpable();
    KeepLargeBlocksApart();
    // The program reads no command line: Qt gets the program name only, so no option of its own
    // (-style, -reverse, ...) can change the program either.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication application(qtArgc, qtArgv);
    UseUtf8CharacterLocale();
    // The name only: a display name would be appended to every other window's title.
    QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/orvalin-registrator-32.png")));
    // The Wayland app_id: docks and task bars find the menu entry, and its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVALIN_DESKTOP_ENTRY));
    HoldFixedWindows();
    InstallQtTranslations();
    InstallFontSubstitutes();

    TForm1 form;
    form.show();
    QApplication::exec();
    return 0;
}
