#include "bench/WindowDriver.h"

#include "bench/BenchSetup.h"
#include "data/TMyConnection.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "platform/MessageBox.h"
#include "platform/TRzButton.h"
#include "platform/TRzEdit.h"
#include "registration/Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <stdexcept>

BoxAnswerer::BoxAnswerer() {
    SetMessageBoxHandler([this](QWidget*, const QString& text, const QString&, unsigned flags) {
        ++shown;
        if (flags & Mb::IconError)
            errors << text;
        return Mb::IdOk;
    });
}

BoxAnswerer::~BoxAnswerer() {
    SetMessageBoxHandler({});
}

QStringList BoxAnswerer::TakeErrors() {
    return std::exchange(errors, {});
}

void Settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<TForm1> NewMainWindow(const BenchSetup& setup) {
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->Server->setText(setup.host);
    form->DB->setText(setup.schema);
    form->RzEdit1->setText(setup.user);
    form->RzEdit2->setText(setup.password);
    form->MyConnection1->Port = setup.port;
    form->show();
    Settle();
    return form;
}

namespace {

// Watches the first paint of a directory grid's viewport; the work after it runs from a zero
// timer, that is once the paint has finished.
class FirstGridPaint : public QObject {
public:
    explicit FirstGridPaint(std::function<void(TForm5&)> painted) : painted(std::move(painted)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done || event->type() != QEvent::Paint)
            return false;
        auto* viewport = qobject_cast<QWidget*>(watched);
        auto* grid = viewport ? qobject_cast<TDBGridEh*>(viewport->parentWidget()) : nullptr;
        auto* form = grid ? qobject_cast<TForm5*>(grid->window()) : nullptr;
        if (!form || grid->viewport() != viewport)
            return false;
        done = true;
        QTimer::singleShot(0, form, [this, form] { painted(*form); });
        return false;
    }

private:
    std::function<void(TForm5&)> painted;
    bool done = false;
};

} // namespace

double PressPlusUntilPainted(TForm1& form, const std::function<void(TForm5&)>& whileOpen) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point paintedAt{};
    QPointer<TForm5> shown;
    FirstGridPaint watch([&](TForm5& directory) {
        paintedAt = Clock::now();
        shown = &directory;
        whileOpen(directory);
        directory.close();
    });
    // A directory that never paints must not hang the bench.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* directory = qobject_cast<TForm5*>(window); directory && !shown)
                directory->close();
    });
    guard.start(120'000);
    qApp->installEventFilter(&watch);
    const auto pressed = Clock::now();
    form.RzButton4->click();
    qApp->removeEventFilter(&watch);
    Settle();
    if (paintedAt == Clock::time_point{})
        throw std::runtime_error("the directory's grid was never painted");
    return std::chrono::duration<double, std::milli>(paintedAt - pressed).count();
}
