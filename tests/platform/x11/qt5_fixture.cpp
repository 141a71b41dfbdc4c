// A small Qt 5 application with its accessibility bridge on, for the tests that record and replay clicks on
// Qt controls: a menu bar with a File menu, a tool bar with a "Tool" button and a checkable "Pane" button, a
// text field, a "Count" push button, an "Option" check box and a text area ("--at X Y" places the window
// there instead of at 40 40; "--display-name N" gives the application a display name, which Qt appends to
// every window's title; "--second-window" shows a "Qt Fixture Tools" window beside the main one;
// "--rows N" adds a list of N rows above the text area; "--pane-in-centre" puts the "Pane" button in a tool
// bar of its own atop the window's centre, which the open pane pushes aside). "Pane" shows and hides a docked
// side pane titled "Pane". Once shown it prints "ready <window> <field x> <field y> <button x> <button y>
// <check box x> <check box y> <tool x> <tool y> <File x> <File y> <Pane x> <Pane y> <text area x> <text area
// y>" (centres in screen pixels), then one line per change: "text <text>", "clicks <count>", "checked <0 or
// 1>", "tool <count>", "pane <0 or 1>", "item <x> <y>" (the centre of the File menu's "Reset" item, once the
// menu has popped up), "activated <item>", "shows <x> <y> <text>" (the centre of each item of any menu that
// pops up, the Options menu's checkable "Line Numbers" and the text area's context menu among them), "row <x>
// <y> <text>" (the centre of each row of the "Size" combo box's list, once it has popped up), "size <text>"
// (the combo box's choice) and "line-numbers <0 or 1>". The ready line ends with the combo box's centre and
// that of the Options menu's title.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include "qt5_fixture_support.h"

namespace {

using namespace pelliquart::testing::qt5;

QPoint centre_of(QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

// A combo box whose list pops up as a window of rows, as Qt draws it: tells where each row lies.
class SizeBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    void showPopup() override {
        QComboBox::showPopup();
        QTimer::singleShot(50, this, [this] {
            for (int row = 0; row < count(); ++row) {
                // Across the middle of the list's window: a row's own rectangle may be wider than the window
                // that shows it.
                const QRect rect = view()->visualRect(model()->index(row, 0));
                const QWidget* list = view()->window();
                const QPoint at(list->mapToGlobal(list->rect().center()).x(),
                                view()->viewport()->mapToGlobal(rect.center()).y());
                say(QString("row %1 %2 %3").arg(at.x()).arg(at.y()).arg(itemText(row)));
            }
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The bridge registers on the accessibility bus only when asked to: as an application does under a
    // screen reader.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    int at_x = 40;
    int at_y = 40;
    bool second_window = false;
    bool pane_in_centre = false;
    int rows = 0;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--at") == 0 && index + 2 < argc) {
            at_x = std::atoi(argv[index + 1]);
            at_y = std::atoi(argv[index + 2]);
            index += 2;
        } else if (std::strcmp(argv[index], "--display-name") == 0 && index + 1 < argc) {
            QGuiApplication::setApplicationDisplayName(argv[++index]);
        } else if (std::strcmp(argv[index], "--second-window") == 0) {
            second_window = true;
        } else if (std::strcmp(argv[index], "--pane-in-centre") == 0) {
            pane_in_centre = true;
        } else if (std::strcmp(argv[index], "--rows") == 0 && index + 1 < argc) {
            rows = std::atoi(argv[++index]);
        }
    }

    QMainWindow window;
    window.setWindowTitle("Qt Fixture");
    QMenu* file = window.menuBar()->addMenu("File");
    QAction* reset = file->addAction("Reset");
    file->addAction("Quit");
    QObject::connect(file, &QMenu::triggered, [](QAction* action) { say("activated " + action->text()); });
    // Shown, the menu has its place; its items have theirs once the event loop has laid it out.
    QObject::connect(file, &QMenu::aboutToShow, [file, reset] {
        QTimer::singleShot(50, file, [file, reset] {
            const QPoint item = file->mapToGlobal(file->actionGeometry(reset).center());
            say(QString("item %1 %2").arg(item.x()).arg(item.y()));
        });
    });

    // A checkable item with a shortcut, as an editor's options are: its name carries the shortcut's blank.
    QMenu* options = window.menuBar()->addMenu("Options");
    QAction* word_wrap = options->addAction("Word Wrap");
    word_wrap->setCheckable(true);
    options->addSeparator();
    QAction* line_numbers = options->addAction("Line Numbers");
    line_numbers->setCheckable(true);
    line_numbers->setChecked(true);
    line_numbers->setShortcut(QKeySequence("Ctrl+L"));
    QObject::connect(line_numbers, &QAction::toggled,
                     [](bool on) { say(QString("line-numbers %1").arg(on ? 1 : 0)); });
    options->addAction("Preferences");
    MenuAnnouncer announcer;
    application.installEventFilter(&announcer);

    QToolBar* tools = window.addToolBar("Tools");
    QAction* tool = tools->addAction("Tool");
    int tool_count = 0;
    QObject::connect(tool, &QAction::triggered, [&tool_count] { say(QString("tool %1").arg(++tool_count)); });
    // A button that stays down while its side pane is open: the dock's own action, named after the dock, as
    // editors show and hide their side panes. Opening the pane adds an element of the same name (the dock)
    // and narrows the window's centre.
    auto* side = new QDockWidget("Pane", &window);
    side->setWidget(new QPlainTextEdit);
    window.addDockWidget(Qt::LeftDockWidgetArea, side);
    side->hide();
    QAction* pane = side->toggleViewAction();
    QToolBar* pane_tools = pane_in_centre ? new QToolBar("Pane tools") : tools;
    pane_tools->addAction(pane);
    QObject::connect(pane, &QAction::toggled, [](bool on) { say(QString("pane %1").arg(on ? 1 : 0)); });

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    if (pane_in_centre) layout->addWidget(pane_tools);
    auto* field = new QLineEdit;
    auto* button = new QPushButton("Count");
    auto* option = new QCheckBox("Option");
    layout->addWidget(field);
    layout->addWidget(button);
    // A check box toggles only on its box and label: kept to their size, its centre lies on them.
    layout->addWidget(option, 0, Qt::AlignLeft);
    auto* size = new SizeBox;
    size->setAccessibleName("Size");
    size->addItems({"10", "12", "14", "18", "24"});
    layout->addWidget(size, 0, Qt::AlignLeft);
    QObject::connect(size, &QComboBox::currentTextChanged, [](const QString& text) { say("size " + text); });
    if (rows > 0) {
        // As an editor's outline or file list: a tree of many elements beside the menus.
        auto* list = new QListWidget;
        for (int row = 0; row < rows; ++row)
            list->addItem(QString("Row %1").arg(row));
        list->setFixedHeight(60);
        layout->addWidget(list);
    }
    auto* notes = new QPlainTextEdit;
    layout->addWidget(notes);
    window.setCentralWidget(central);
    int clicks = 0;
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) { say("text " + text); });
    QObject::connect(button, &QPushButton::clicked, [&clicks] { say(QString("clicks %1").arg(++clicks)); });
    QObject::connect(option, &QCheckBox::toggled,
                     [](bool on) { say(QString("checked %1").arg(on ? 1 : 0)); });

    window.resize(320, 360);
    window.move(at_x, at_y);
    window.show();
    QWidget tools_window;
    if (second_window) {
        tools_window.setWindowTitle("Qt Fixture Tools");
        tools_window.resize(200, 120);
        tools_window.move(at_x + 360, at_y);
        tools_window.show();
    }
    const auto announce = [&] {
        const QPoint field_at = centre_of(field);
        const QPoint button_at = centre_of(button);
        const QPoint option_at = centre_of(option);
        const QPoint tool_at = centre_of(tools->widgetForAction(tool));
        const QRect file_rect = window.menuBar()->actionGeometry(file->menuAction());
        const QPoint file_at = window.menuBar()->mapToGlobal(file_rect.center());
        const QPoint pane_at = centre_of(pane_tools->widgetForAction(pane));
        const QPoint notes_at = centre_of(notes);
        const QPoint size_at = centre_of(size);
        const QPoint options_at =
            window.menuBar()->mapToGlobal(window.menuBar()->actionGeometry(options->menuAction()).center());
        say(QString("ready %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15 %16 %17 %18 %19")
                .arg(window.winId())
                .arg(field_at.x())
                .arg(field_at.y())
                .arg(button_at.x())
                .arg(button_at.y())
                .arg(option_at.x())
                .arg(option_at.y())
                .arg(tool_at.x())
                .arg(tool_at.y())
                .arg(file_at.x())
                .arg(file_at.y())
                .arg(pane_at.x())
                .arg(pane_at.y())
                .arg(notes_at.x())
                .arg(notes_at.y())
                .arg(size_at.x())
                .arg(size_at.y())
                .arg(options_at.x())
                .arg(options_at.y()));
    };
    announce_once_registered(&window, announce);
    return application.exec();
}
