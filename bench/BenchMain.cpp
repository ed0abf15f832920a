// Measures the program's actions on its real windows (offscreen platform) against a private
// MariaDB server filled with N employees, each read compared with the same statements through bare
// Connector/C in the same process. One process per N: scripts/bench runs it for every size.
#include "bench/BareClient.h"
#include "bench/BenchSetup.h"
#include "bench/Harness.h"
#include "bench/PersonFill.h"
#include "bench/StatementCounter.h"
#include "bench/WindowDriver.h"

#include "data/PersonTable.h"
#include "data/TMyDataSource.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "directory/TLabeledEdit.h"
#include "platform/TRzButton.h"
#include "platform/TRzComboBox.h"
#include "platform/TRzEdit.h"
#include "registration/Unit1.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>

namespace {

// One action as the bench runs it. Everything but `action` and `floor` is untimed.
struct Action {
    QString name{};
    std::function<void()> prepare{};       // before each run of the action
    std::function<void()> action{};        // the operator's press
    std::function<double()> timedAction{}; // instead of action: times itself, in milliseconds
    std::function<void()> floorPrepare{};  // before each run of the floor
    std::function<void()> floor{};         // the same statements bare; empty: no floor
    QString expected{};                    // the statements the action should send, by kind
};

struct Bench {
    const BenchSetup& setup;
    BareClient& admin;
    StatementCounter& counter;
    BoxAnswerer& boxes;
    Report report;

    QByteArray Table() const { return PersonTable::TableReference(setup.schema).toUtf8(); }
    QByteArray PickerSql() const { return PersonTable::PickerListing(setup.schema).toUtf8(); }
    QByteArray DirectorySql() const { return PersonTable::DirectoryListing(setup.schema).toUtf8(); }
    BareClient Operator() const {
        return BareClient::Tcp(setup.host, setup.port, setup.user, setup.password);
    }

    // Runs the action setup.reps times, the first run counted on the server, each run followed
    // by one run of its floor.
    void Measure(const Action& a) {
        std::vector<double> spent, floors, ratios, cpu, floorCpu;
        StatementCounter::Count count;
        QStringList notes;
        for (int i = 0; i < setup.reps; ++i) {
            if (a.prepare)
                a.prepare();
            if (i == 0)
                counter.Start();
            const double cpuBefore = ProcessCpuMs();
            spent.push_back(a.timedAction ? a.timedAction() : TimeMs(a.action));
            cpu.push_back(ProcessCpuMs() - cpuBefore);
            if (i == 0)
                count = counter.Stop();
            for (const QString& error : boxes.TakeErrors())
                if (!notes.contains(QStringLiteral("error box: ") + error))
                    notes << QStringLiteral("error box: ") + error;
            if (a.floorPrepare)
                a.floorPrepare();
            if (a.floor) {
                const double floorCpuBefore = ProcessCpuMs();
                floors.push_back(TimeMs(a.floor));
                floorCpu.push_back(ProcessCpuMs() - floorCpuBefore);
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
        if (count.breakdown != a.expected)
            notes << QStringLiteral("expected %1").arg(a.expected);
        report.Time(a.name, Summarize(spent), a.floor ? Summarize(floors).median : -1,
                    static_cast<int>(count.questions), count.breakdown, notes.join("; "),
                    {Summarize(cpu).median, a.floor ? Summarize(floorCpu).median : -1});
    }

    // Decoding a listing's texts, which the floor leaves out: measured alone, in memory.
    void MeasureDecoding(const QString& name, const QByteArray& sql, BareClient& client) {
        report.Time(name, Summarize(client.DecodeMs(sql, setup.reps)), -1, -1, {},
                    QStringLiteral("CP1251 to QString by table, every text of the listing"));
    }
};

// The program's footprint before connecting, with the picker filled, with the directory open,
// after an addition and a deletion there (each with its refresh), and after the directory closed.
// The peak (VmHWM) is the process's highest so far.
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

// Each run on a fresh main window; the last one stays connected for the other actions.
std::unique_ptr<TForm1> MeasureConnect(Bench& bench) {
    std::unique_ptr<TForm1> form;
    bench.Measure({
        .name = QStringLiteral("connect (press to filled picker)"),
        .prepare =
            [&] {
                form.reset();
                Settle();
                form = NewMainWindow(bench.setup);
            },
        .action = [&] { form->RzButton2->click(); },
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
    bench.Measure({
        .name = QStringLiteral("picker refill (open list)"),
        .action =
            [&] {
                form.RzComboBox1->showPopup();
                form.RzComboBox1->hidePopup();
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
    bench.Measure({
        .name = QStringLiteral("register one"),
        .action = [&] { form.RzButton1->click(); },
        .floor = [&] { client.Exec(update); },
        .expected = QStringLiteral("update 1"),
    });
}

// Longer passwords only while the shorter took under ten seconds.
void MeasurePassword(Bench& bench, TForm1& form) {
    for (int length : {10'000, 100'000, 1'000'000}) {
        form.RzEdit5->setText(QString::number(length));
        std::vector<double> spent;
        for (int i = 0; i < std::min(bench.setup.reps, 5); ++i) {
            spent.push_back(TimeMs([&] { form.RzButton3->click(); }));
            if (spent.back() > 10'000)
                break;
        }
        const Stats stats = Summarize(spent);
        QString note;
        if (form.RzEdit4->text().size() != length)
            note = QStringLiteral("box holds %1 letters").arg(form.RzEdit4->text().size());
        bench.report.Time(QStringLiteral("password of %1 letters").arg(length), stats, -1, -1, {},
                          note);
        if (stats.median > 10'000)
            break;
    }
}

void MeasureDirectoryOpen(Bench& bench, TForm1& form, BareClient& client) {
    bench.Measure({
        .name = QStringLiteral("directory open (press to painted grid)"),
        .timedAction = [&] { return PressPlusUntilPainted(form, [](TForm5&) {}); },
        .floor = [&] { client.ReadAll(bench.DirectorySql()); },
        .expected = QStringLiteral("select 1"),
    });
}

// Paint cost per screen: page down, repaint at once, time each page. Beyond scrollPages pages,
// three runs are painted: from the top, from the middle and down to the bottom.
void MeasureScrolling(Bench& bench, TForm5& directory) {
    TDBGridEh* grid = directory.DBGridEh1;
    QScrollBar* bar = grid->verticalScrollBar();
    const int page = std::max(1, bar->pageStep());
    const int pages = bar->maximum() / page + 1;
    const int run = bench.setup.scrollPages / 3;
    std::vector<int> starts = {0};
    if (pages > bench.setup.scrollPages)
        starts = {0, bar->maximum() / 2, std::max(0, bar->maximum() - run * page)};
    std::vector<double> spent;
    for (int start : starts) {
        bar->setValue(start);
        grid->viewport()->repaint();
        const int count = starts.size() == 1 ? pages : run;
        for (int i = 0; i < count && bar->value() < bar->maximum(); ++i)
            spent.push_back(TimeMs([&] {
                bar->setValue(bar->value() + page);
                grid->viewport()->repaint();
            }));
    }
    bar->setValue(0);
    const Stats stats = Summarize(spent);
    bench.report.Time(QStringLiteral("scroll one screen (per page)"), stats, -1, -1, {},
                      QStringLiteral("%1 rows a page, %2 of %3 pages painted, p90 %4 ms")
                          .arg(page)
                          .arg(stats.runs)
                          .arg(pages)
                          .arg(stats.p90, 0, 'f', 3));
}

// Adds setup.reps employees through the window, then deletes them again; each floor does the
// same statements bare, on rows of its own.
void MeasureAddDelete(Bench& bench, TForm5& directory, BareClient& client) {
    TDBGridEh* grid = directory.DBGridEh1;
    TMyDataSource* source = grid->DataSource();
    const QString added = AddedName(0).section(' ', 0, 0); // every added name starts so
    const QByteArray floorName = EncodeCp1251(AddedName(-1));
    const QByteArray listing = bench.DirectorySql();
    const QByteArray table = bench.Table();
    int serial = 0;
    directory.LabeledEdit2->setText(QStringLiteral("Тестировщик"));
    bench.Measure({
        .name = QStringLiteral("add one (insert, refresh)"),
        .prepare = [&] { directory.LabeledEdit1->setText(AddedName(++serial)); },
        .action = [&] { directory.Button1->click(); },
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
            },
        .action = [&] { directory.Button2->click(); },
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
}

// The offscreen platform warns on every popup that it cannot raise or grab; nothing else is
// dropped.
QtMessageHandler standardHandler = nullptr;
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (standardHandler)
        standardHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    standardHandler = qInstallMessageHandler(QuietOffscreen);
    QApplication app(argc, argv);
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
        StatementCounter counter(admin);
        BoxAnswerer boxes;
        Bench bench{setup, admin, counter, boxes, Report(setup.Label())};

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
        MeasurePicker(bench, *form, client);
        MeasureDirectoryOpen(bench, *form, client);
        PressPlusUntilPainted(*form, [&](TForm5& directory) {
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
