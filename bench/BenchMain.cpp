// Measures the program's actions as the screen shows them: a click sent through XTest on a real
// X server (Xvfb), timed to the screen's last change (XDamage), against a private MariaDB server
// filled with N employees; every run is followed by the same statements through bare Connector/C
// in the same process. One process per N and form: scripts/bench runs it for every one.
#include "bench/BareClient.h"
#include "bench/BenchSetup.h"
#include "bench/Harness.h"
#include "bench/PersonFill.h"
#include "bench/ScreenWatch.h"
#include "bench/StatementCounter.h"
#include "bench/WindowDriver.h"

#include "data/PersonTable.h"
#include "data/TMyDataSource.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "directory/TLabeledEdit.h"
#include "platform/FreeMemory.h"
#include "platform/TRzButton.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"
#include "platform/TRzLabel.h"
#include "registration/Unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>

namespace {

QPoint Middle(QWidget* widget) {
    return widget->rect().center();
}

// One action as the bench runs it: `click` clicks on the screen and waits for it to settle;
// everything but the click and the floor is untimed.
struct Action {
    QString name{};
    std::function<void()> prepare{};      // before each run of the action
    std::function<OnScreen()> click{};    // the operator's press, to the settled screen
    std::function<void()> floorPrepare{}; // before each run of the floor
    std::function<void()> floor{};        // the same statements bare; empty: no floor
    QString expected{};                   // the statements the action should send, by kind
    int reps = 0;                         // 0: the setup's
};

struct Bench {
    const BenchSetup& setup;
    BareClient& admin;
    StatementCounter& counter;
    BoxAnswerer& boxes;
    ScreenWatch& screen;
    Report report;

    QByteArray Table() const { return PersonTable::TableReference(setup.schema).toUtf8(); }
    QByteArray PickerSql() const { return PersonTable::PickerListing(setup.schema).toUtf8(); }
    QByteArray DirectorySql() const { return PersonTable::DirectoryListing(setup.schema).toUtf8(); }
    BareClient Operator() const {
        return BareClient::Tcp(setup.host, setup.port, setup.user, setup.password);
    }

    // Runs the action its reps times, the first run counted on the server, each run followed
    // by one run of its floor.
    void Measure(const Action& a) {
        std::vector<double> spent, floors, ratios, cpu, floorCpu, first;
        StatementCounter::Count count;
        QStringList notes;
        for (int i = 0; i < (a.reps ? a.reps : setup.reps); ++i) {
            if (a.prepare)
                a.prepare();
            if (i == 0)
                counter.Start();
            const OnScreen run = a.click();
            spent.push_back(run.ms);
            cpu.push_back(run.cpuMs);
            if (run.firstMs >= 0)
                first.push_back(run.firstMs);
            if (i == 0)
                count = counter.Stop();
            for (const QString& error : boxes.TakeErrors())
                if (!notes.contains(QStringLiteral("error box: ") + error))
                    notes << QStringLiteral("error box: ") + error;
            if (a.floorPrepare)
                a.floorPrepare();
            if (a.floor) {
                const double floorCpuBefore = ProcessCpuMs() - screen.WatcherCpuMs();
                floors.push_back(TimeMs(a.floor));
                floorCpu.push_back(ProcessCpuMs() - screen.WatcherCpuMs() - floorCpuBefore);
                ratios.push_back(spent.back() / floors.back());
            }
        }
        // Each run against the floor run right after it: the spread of those ratios says
        // whether a median ratio near 1 is a difference at all.
        if (a.floor) {
            const Stats r = Summarize(ratios);
            notes << QStringLiteral("run ratios %1-%2%3")
                         .arg(r.min, 0, 'f', 2)
                         .arg(r.max, 0, 'f', 2)
                         .arg(r.min < 1 && r.max > 1 ? QStringLiteral(" (crosses 1)") : QString());
            // Which side a wide spread comes from: the middle halves of both sets of runs.
            const Stats s = Summarize(spent);
            const Stats f = Summarize(floors);
            notes << QStringLiteral("middle half %1-%2 ms, floor %3-%4 ms")
                         .arg(s.q1, 0, 'f', 1)
                         .arg(s.q3, 0, 'f', 1)
                         .arg(f.q1, 0, 'f', 1)
                         .arg(f.q3, 0, 'f', 1);
        }
        if (!a.expected.isNull() && count.breakdown != a.expected)
            notes << QStringLiteral("expected %1").arg(a.expected);
        report.Time(a.name, Summarize(spent), a.floor ? Summarize(floors).median : -1,
                    a.expected.isNull() ? -1 : static_cast<int>(count.questions),
                    a.expected.isNull() ? QString() : count.breakdown, notes.join("; "),
                    {Summarize(cpu).median, a.floor ? Summarize(floorCpu).median : -1},
                    first.empty() ? -1 : Summarize(first).median);
    }

    // Decoding a listing's texts, which the floor leaves out: measured alone, in memory.
    void MeasureDecoding(const QString& name, const QByteArray& sql, BareClient& client) {
        report.Time(name, Summarize(client.DecodeMs(sql, setup.reps)), -1, -1, {},
                    QStringLiteral("CP1251 to QString by table, every text of the listing"));
    }
};

TForm5* OpenDirectory() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* directory = qobject_cast<TForm5*>(window); directory && directory->isVisible())
            return directory;
    return nullptr;
}

// Opens the directory by a click on "+", runs `whileOpen` in it once it is shown, and closes it.
OnScreen ClickPlus(Bench& bench, TForm1& form, const std::function<void(TForm5&)>& whileOpen) {
    return ClickUntilSettled(
        bench.screen, form.RzButton4, Middle(form.RzButton4),
        [] {
            TForm5* directory = OpenDirectory();
            return directory && directory->DBGridEh1->DataSource()->rowCount() > 0;
        },
        [&] {
            TForm5* directory = OpenDirectory();
            whileOpen(*directory);
            directory->close();
        },
        []() -> QWidget* {
            TForm5* directory = OpenDirectory();
            return directory && directory->DBGridEh1->DataSource()->rowCount() > 0
                       ? directory->DBGridEh1->viewport()
                       : nullptr;
        });
}

// The footprint along the operator's round: the picker opened, the directory opened, an addition
// and a deletion there (each with its refresh), the directory closed, and the picker and the
// directory once more. VmHWM is the process's highest so far.
void MeasureMemory(Bench& bench) {
    const auto memory = [&](const QString& when) {
        bench.report.Memory(QStringLiteral("rss_") + when + QStringLiteral("_mib"),
                            ProcStatusMiB("VmRSS"));
        bench.report.Memory(QStringLiteral("hwm_") + when + QStringLiteral("_mib"),
                            ProcStatusMiB("VmHWM"));
    };
    auto form = NewMainWindow(bench.setup);
    memory(QStringLiteral("empty"));
    form->RzButton2->click();
    Settle();
    memory(QStringLiteral("connected"));
    const auto picker = [&](const QString& when) {
        form->RzComboBox1->showPopup();
        Settle();
        form->RzComboBox1->hidePopup();
        Settle();
        memory(when);
    };
    picker(QStringLiteral("picker"));
    PressPlusUntilPainted(*form, [&](TForm5& directory) {
        memory(QStringLiteral("directory_open"));
        directory.LabeledEdit1->setText(AddedName(0));
        directory.LabeledEdit2->setText(QStringLiteral("Тестировщик"));
        directory.Button1->click();
        memory(QStringLiteral("added"));
        // Added names sort after every generated one.
        TMyDataSource* source = directory.DBGridEh1->DataSource();
        directory.DBGridEh1->setCurrentIndex(source->index(source->rowCount() - 1, 1));
        directory.Button2->click();
        memory(QStringLiteral("deleted"));
    });
    memory(QStringLiteral("directory_closed"));
    picker(QStringLiteral("picker_again"));
    PressPlusUntilPainted(*form, [&](TForm5&) { memory(QStringLiteral("directory_again")); });
    memory(QStringLiteral("closed_again"));
    for (const QString& error : bench.boxes.TakeErrors())
        std::fprintf(stderr, "orvalin_bench: error box while measuring memory: %s\n",
                     error.toUtf8().constData());
}

// The raw size of what the picker and the directory fetch: the sum of the values' lengths.
void MeasureRawText(Bench& bench, BareClient& client) {
    const BareClient::Walk picker = client.ReadAll(bench.PickerSql());
    const BareClient::Walk directory = client.ReadAll(bench.DirectorySql());
    bench.report.Memory(QStringLiteral("raw_picker_mib"), picker.rawBytes / 1048576.0);
    bench.report.Memory(QStringLiteral("raw_directory_mib"), directory.rawBytes / 1048576.0);
    bench.report.Memory(QStringLiteral("rows_listed"), static_cast<double>(directory.rows));
}

// What the harness itself costs: a click on a label, which does nothing.
void MeasureIdleClick(Bench& bench, TForm1& form) {
    bench.Measure({
        .name = QStringLiteral("click on a label (nothing to do: the harness's own cost)"),
        .click =
            [&] {
                return ClickUntilSettled(bench.screen, form.RzLabel1, {2, 2}, [] { return true; });
            },
    });
}

// Each run on a fresh main window; the last one stays connected for the other actions.
std::unique_ptr<TForm1> MeasureConnect(Bench& bench) {
    std::unique_ptr<TForm1> form;
    bench.Measure({
        .name = QStringLiteral("connect (click to drawn picker)"),
        .prepare =
            [&] {
                form.reset();
                Settle();
                form = NewMainWindow(bench.setup);
                WaitQuiet(bench.screen);
            },
        .click =
            [&] {
                const auto filled = [&] {
                    return !form->RzButton2->isEnabled() && form->RzComboBox1->count() > 0;
                };
                return ClickUntilSettled(
                    bench.screen, form->RzButton2, Middle(form->RzButton2), filled, {},
                    [&]() -> QWidget* { return filled() ? form->RzComboBox1 : nullptr; });
            },
        .floor =
            [&] {
                BareClient client = bench.Operator();
                client.ReadAll(bench.PickerSql());
            },
        // The connect step's strict mode, then the character-set statement's two.
        .expected = QStringLiteral("select 1, set_option 3"),
    });
    return form;
}

void MeasurePicker(Bench& bench, TForm1& form, BareClient& client) {
    TRzComboBox* combo = form.RzComboBox1;
    bench.Measure({
        .name = QStringLiteral("picker opening (click to drawn list)"),
        .click =
            [&] {
                const auto open = [&] { return combo->view()->isVisible() && combo->count() > 0; };
                return ClickUntilSettled(
                    bench.screen, combo, Middle(combo), open, [&] { combo->hidePopup(); },
                    [&]() -> QWidget* { return open() ? combo->view()->viewport() : nullptr; });
            },
        .floor = [&] { client.ReadAll(bench.PickerSql()); },
        .expected = QStringLiteral("select 1"),
    });
}

void MeasureRegister(Bench& bench, TForm1& form, BareClient& client) {
    form.RzComboBox1->SetItemIndex(std::min(1, form.RzComboBox1->count() - 1));
    const std::int32_t id = PersonIds.at(static_cast<std::size_t>(form.RzComboBox1->ItemIndex()));
    form.RzEdit3->setText(QStringLiteral("bench_login"));
    form.RzEdit4->setText(QStringLiteral("Secret12"));
    const QByteArray update = "UPDATE " + bench.Table() +
                              " SET prs_login = 'bench_login', prs_password = MD5('Secret12'), "
                              "prs_reg = 1 WHERE prs_id = " +
                              QByteArray::number(id);
    int shown = 0;
    bench.Measure({
        .name = QStringLiteral("register one"),
        .prepare = [&] { shown = bench.boxes.Shown(); },
        .click =
            [&] {
                return ClickUntilSettled(bench.screen, form.RzButton1, Middle(form.RzButton1),
                                         [&] { return bench.boxes.Shown() > shown; });
            },
        .floor = [&] { client.Exec(update); },
        .expected = QStringLiteral("update 1"),
    });
}

// Longer passwords only while the shorter ones' runs took under 50 s in all.
void MeasurePassword(Bench& bench, TForm1& form) {
    for (int length : {10'000, 100'000, 1'000'000}) {
        form.RzEdit5->setText(QString::number(length));
        QElapsedTimer took;
        took.start();
        bench.Measure({
            .name = QStringLiteral("password of %1 letters").arg(length),
            .prepare =
                [&] {
                    form.RzEdit4->clear();
                    WaitQuiet(bench.screen);
                },
            .click =
                [&] {
                    return ClickUntilSettled(bench.screen, form.RzButton3, Middle(form.RzButton3),
                                             [&] { return form.RzEdit4->text().size() == length; });
                },
            .reps = std::min(bench.setup.reps, 5),
        });
        if (took.elapsed() > 50'000)
            break;
    }
}

void MeasureDirectoryOpen(Bench& bench, TForm1& form, BareClient& client) {
    bench.Measure({
        .name = QStringLiteral("directory opening (click to drawn grid)"),
        .click = [&] { return ClickPlus(bench, form, [](TForm5&) {}); },
        .floor = [&] { client.ReadAll(bench.DirectorySql()); },
        .expected = QStringLiteral("select 1"),
    });
}

// A click in the scroll bar's trough below its handle: one page down. The runs start at the top
// and at the middle in turn, so a million rows are scrolled where they are deepest too.
void MeasureScrolling(Bench& bench, TForm5& directory) {
    TDBGridEh* grid = directory.DBGridEh1;
    QScrollBar* bar = grid->verticalScrollBar();
    int from = 0, run = 0;
    bench.Measure({
        .name = QStringLiteral("scroll one page (click in the scroll bar)"),
        .prepare =
            [&] {
                bar->setValue(run++ % 2 ? bar->maximum() / 2 : 0);
                from = bar->value();
                WaitQuiet(bench.screen);
            },
        .click =
            [&] {
                return ClickUntilSettled(bench.screen, bar, {bar->width() / 2, bar->height() - 24},
                                         [&] { return bar->value() != from; });
            },
    });
    bar->setValue(0);
}

// Adds employees through the window, then deletes them again; each floor does the same
// statements bare, on rows of its own.
void MeasureAddDelete(Bench& bench, TForm5& directory, BareClient& client) {
    TDBGridEh* grid = directory.DBGridEh1;
    TMyDataSource* source = grid->DataSource();
    const QString added = AddedName(0).section(' ', 0, 0); // every added name starts so
    const QByteArray floorName = EncodeCp1251(AddedName(-1));
    const QByteArray listing = bench.DirectorySql();
    const QByteArray table = bench.Table();
    int serial = 0;
    // An action's refresh has ended when the grid's model was reset and holds rows again.
    int resets = 0, resetsBefore = 0;
    const QMetaObject::Connection counting =
        QObject::connect(source, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const auto refreshed = [&] { return resets > resetsBefore && source->rowCount() > 0; };
    directory.LabeledEdit2->setText(QStringLiteral("Тестировщик"));
    bench.Measure({
        .name = QStringLiteral("add one (insert, refresh)"),
        .prepare =
            [&] {
                directory.LabeledEdit1->setText(AddedName(++serial));
                WaitQuiet(bench.screen);
                resetsBefore = resets;
            },
        .click =
            [&] {
                return ClickUntilSettled(bench.screen, directory.Button1, Middle(directory.Button1),
                                         refreshed);
            },
        .floor =
            [&] {
                client.Exec("INSERT INTO " + table +
                            " (prs_name, prs_position, prs_exec, prs_reg) VALUES ('" + floorName +
                            "', 'x', 1, 0)");
                client.ReadAll(listing);
            },
        .expected = QStringLiteral("insert 1, select 1"),
    });

    QByteArray floorId;
    bench.Measure({
        .name = QStringLiteral("delete one (check, confirm, delete, refresh)"),
        .prepare =
            [&] {
                // Added names sort after every generated one: the last row is one of ours.
                const int last = source->rowCount() - 1;
                const QModelIndex cell = source->index(last, 1);
                if (!source->data(cell, Qt::DisplayRole).toString().startsWith(added))
                    throw std::runtime_error("the last row is not an added employee");
                grid->setCurrentIndex(cell);
                WaitQuiet(bench.screen);
                resetsBefore = resets;
            },
        .click =
            [&] {
                return ClickUntilSettled(bench.screen, directory.Button2, Middle(directory.Button2),
                                         refreshed);
            },
        .floorPrepare =
            [&] {
                floorId = QByteArray::fromStdString(
                    bench.admin
                        .Rows("SELECT MAX(prs_id) FROM " + table + " WHERE prs_name LIKE '%-1'")
                        .at(0)
                        .at(0));
            },
        .floor =
            [&] {
                client.ReadAll("SELECT prs_login FROM " + table + " WHERE prs_id = " + floorId);
                client.Exec("DELETE FROM " + table + " WHERE prs_id = " + floorId);
                client.ReadAll(listing);
            },
        .expected = QStringLiteral("delete 1, select 2"),
    });
    QObject::disconnect(counting);
}

} // namespace

int main(int argc, char** argv) {
    // The windows are really drawn: on the X server that $DISPLAY names.
    qputenv("QT_QPA_PLATFORM", "xcb");
    KeepLargeBlocksApart(); // as the program does
    QApplication app(argc, argv);
    // A blinking text cursor would change the screen every half second: it would never settle.
    QApplication::setCursorFlashTime(0);
    const BenchSetup setup = BenchSetup::FromArguments(QApplication::arguments());
    try {
        BareClient admin =
            BareClient::Socket(setup.socket, QStringLiteral("root"), setup.rootPassword);
        if (setup.fill) {
            std::fprintf(stderr, "orvalin_bench: filling %lld rows\n",
                         static_cast<long long>(setup.rows));
            const double fillMs =
                TimeMs([&] { FillPersons(admin, setup.schema, setup.rows, setup.indexedForm); });
            std::fprintf(stderr, "orvalin_bench: filled in %.1f s\n", fillMs / 1000);
        }
        if (!setup.measure)
            return 0;
        const std::unique_ptr<ScreenWatch> screen = ScreenWatch::Open();
        if (!screen)
            throw std::runtime_error("no X server with XTest and DAMAGE on $DISPLAY");
        StatementCounter counter(admin);
        BoxAnswerer boxes(*screen);
        Bench bench{setup, admin, counter, boxes, *screen, Report(setup.Label())};

        if (!setup.readsOnly)
            MeasureMemory(bench); // first: nothing else has grown the heap yet
        if (setup.memoryOnly)
            return 0;
        Settle();
        BareClient client = bench.Operator();
        if (setup.readsOnly) {
            std::unique_ptr<TForm1> form = MeasureConnect(bench);
            MeasurePicker(bench, *form, client);
            MeasureDirectoryOpen(bench, *form, client);
            return 0;
        }
        MeasureRawText(bench, client);
        bench.MeasureDecoding(QStringLiteral("decoding the picker's names (not in its floor)"),
                              bench.PickerSql(), client);
        bench.MeasureDecoding(QStringLiteral("decoding the directory's texts (not in its floor)"),
                              bench.DirectorySql(), client);
        std::unique_ptr<TForm1> form = MeasureConnect(bench);
        MeasureIdleClick(bench, *form);
        MeasurePicker(bench, *form, client);
        MeasureDirectoryOpen(bench, *form, client);
        ClickPlus(bench, *form, [&](TForm5& directory) {
            MeasureScrolling(bench, directory);
            MeasureAddDelete(bench, directory, client);
        });
        MeasureRegister(bench, *form, client);
        MeasurePassword(bench, *form);
        for (const QString& error : boxes.TakeErrors())
            std::fprintf(stderr, "orvalin_bench: error box: %s\n", error.toUtf8().constData());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "orvalin_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
