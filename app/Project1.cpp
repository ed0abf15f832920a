#include "platform/DesktopFont.h"
#include "platform/ExitDeadline.h"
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

    {
        TForm1 form;
        form.show();
        QApplication::exec();
    }
    // The windows are gone and the server's connection is closed. Qt 6.4's Wayland plugin may
    // now wait forever on its way out: the main thread can prepare a read of the connection for
    // the event thread just before it stops that thread, which then ends without the read, and
    // the frame callbacks' thread waits in wl_display_read_events for it while the main thread
    // waits for that thread. Ending takes a few milliseconds, so a second is plenty.
    EndProcessWithin(std::chrono::seconds(1), 0);
    return 0;
}
