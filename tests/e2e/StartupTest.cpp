// The real program under Xvfb: it starts with its window in place, ignores its command line and
// ends with exit code 0 when the window is asked to close, as a window manager asks
// (WM_DELETE_WINDOW). Plain Xvfb has no window manager, so the window is the top-level X window.

#include "ProgramDriver.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include <unistd.h>

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Display, decltype(&XCloseDisplay)> display{nullptr, &XCloseDisplay};

private slots:
    void initTestCase() {
        display.reset(XOpenDisplay(nullptr));
        QVERIFY2(display, "no X display");
    }

    void startsCentredAndEndsWithZero() {
        // Options Qt would honour if the program passed them on: they must change nothing.
        ProgramDriver program;
        const std::optional<ShownWindow> main =
            program.Start({"-geometry", "+0+0", "-reverse", "--unknown"});
        QVERIFY2(main, "the main window did not appear");
        QCOMPARE(main->area.size(), QSize(457, 272));
        const QSize screen = program.ScreenSize();
        QVERIFY(qAbs(main->area.x() - (screen.width() - 457) / 2) <= 1);
        QVERIFY(qAbs(main->area.y() - (screen.height() - 272) / 2) <= 1);

        // Fixed size: the window manager is told the minimum and maximum are the same.
        Display* x = display.get();
        const Window window = main->id.toULong();
        XSizeHints hints;
        long supplied = 0;
        QVERIFY(XGetWMNormalHints(x, window, &hints, &supplied));
        QVERIFY((hints.flags & PMinSize) && (hints.flags & PMaxSize));
        QCOMPARE(QSize(hints.min_width, hints.min_height), QSize(457, 272));
        QCOMPARE(QSize(hints.max_width, hints.max_height), QSize(457, 272));

        // The program's icon marks the window.
        const Atom iconAtom = XInternAtom(x, "_NET_WM_ICON", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* icon = nullptr;
        QCOMPARE(XGetWindowProperty(x, window, iconAtom, 0, 2, False, XA_CARDINAL, &type, &format,
                                    &items, &remaining, &icon),
                 Success);
        QVERIFY(icon);
        const long width = reinterpret_cast<long*>(icon)[0];
        const long height = reinterpret_cast<long*>(icon)[1];
        XFree(icon);
        QCOMPARE(items, 2UL);
        QCOMPARE(QSize(width, height), QSize(32, 32));

        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
    }

    // No core file, and other programs of its user may not attach to it or read its memory: the
    // /proc files of a process that is not dumpable belong to root. Run as a user other than
    // root, where that shows.
    void notDumpable() {
        ProgramDriver program;
        QTemporaryDir home(QDir::tempPath() + "/orvalin-home-XXXXXX");
        QVERIFY(home.isValid());
        program.UseHome(home.path());
        unsigned uid = geteuid();
        if (uid == 0) {
            uid = 65534; // nobody
            program.RunAs(uid, uid);
            QStringList folders{home.path()};
            for (const QString& name :
                 QDir(home.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                folders.append(home.filePath(name));
            for (const QString& folder : folders)
                QVERIFY(chown(folder.toLocal8Bit().constData(), uid, uid) == 0);
        }
        const std::optional<ShownWindow> main = program.Start();
        QVERIFY2(main, "the main window did not appear");
        const QString proc = QString("/proc/%1/").arg(program.Pid());

        QFile status(proc + "status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromLatin1(status.readAll()).contains(QString("\nUid:\t%1\t").arg(uid)));
        for (const char* file : {"mem", "environ", "status"})
            QCOMPARE(QFileInfo(proc + file).ownerId(), 0u);
        QFile limits(proc + "limits");
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString core = QString::fromLatin1(limits.readAll())
                                 .section("Max core file size", 1)
                                 .section('\n', 0, 0)
                                 .simplified();
        QCOMPARE(core, QString("0 0 bytes"));

        QVERIFY(program.RequestClose(main->id));
        QCOMPARE(program.WaitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "StartupTest.moc"
