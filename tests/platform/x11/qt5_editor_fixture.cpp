// A Qt 5 text editor of a real editor's size, with its accessibility bridge on, for what recording costs on
// one: a menu bar of eight menus whose items carry icons, shortcuts and check marks, a tool bar of fifteen
// buttons, a tabbed text area whose document holds 5,000 lines, a side pane with a list of files and a status
// bar. Each document's words are coloured, as an editor does. The Options menu's first item, the checkable
// "Line Numbers", drops down over the tool bar's "Find" button. The tool bar's "Open" opens another document
// in a tab of its own, "Close" closes the newest; "--open-ms N" has opening a document keep the application
// busy N ms at least, colouring it again and again, as a slower editor is with a larger file. Once shown it
// prints one "at <kind> <x> <y> <name>" line per control a user clicks (centres in screen pixels; kinds
// "title" for a menu title, "tool" for a tool bar button, "tab", "text" and "row" for a row of the side
// pane's list), then "ready <window>". Then one line per change: "shows <x> <y> <text>" (the centre of each
// item of any menu that pops up), "triggered <text>" (an item or button acted), "toggled <text> <0 or 1>" (a
// checkable one), "tabs <count>" (a document opened or closed), "clicked tab <text>", "line <number>" (the
// text's cursor moved to a line) and "current <text>" (the list's chosen row).
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QSyntaxHighlighter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "qt5_fixture_support.h"

namespace {

using namespace pelliquart::testing::qt5;

constexpr int document_lines = 5000;
constexpr int listed_files = 200;

QPoint centre_of(QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

void say_at(const char* kind, QPoint at, const QString& name) {
    say(QString("at %1 %2 %3 %4").arg(kind).arg(at.x()).arg(at.y()).arg(name));
}

// Colours a document's words as an editor does, every line at once once the document is set: the work that
// makes opening a document take a while.
class Highlighter : public QSyntaxHighlighter {
  public:
    explicit Highlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        QTextCharFormat keyword;
        keyword.setForeground(Qt::darkBlue);
        keyword.setFontWeight(QFont::Bold);
        QTextCharFormat number;
        number.setForeground(Qt::darkMagenta);
        QTextCharFormat quoted;
        quoted.setForeground(Qt::darkGreen);
        QTextCharFormat call;
        call.setForeground(Qt::darkCyan);
        rules_ = {
            {QRegularExpression(R"(\b(int|char|double|return|const|auto|if|else|for|while)\b)"), keyword},
            {QRegularExpression(R"(\b[0-9]+\b)"), number},
            {QRegularExpression(R"("[^"]*")"), quoted},
            {QRegularExpression(R"(\b[a-z_]+(?=\())"), call}};
    }

  protected:
    void highlightBlock(const QString& text) override {
        for (const auto& [pattern, format] : rules_) {
            for (auto match = pattern.globalMatch(text); match.hasNext();) {
                const auto found = match.next();
                setFormat(int(found.capturedStart()), int(found.capturedLength()), format);
            }
        }
    }

  private:
    std::vector<std::pair<QRegularExpression, QTextCharFormat>> rules_;
};

// A document as an editor shows one: many lines of source text.
QPlainTextEdit* document(int number) {
    auto* text = new QPlainTextEdit;
    QString lines;
    lines.reserve(document_lines * 48);
    for (int line = 1; line <= document_lines; ++line)
        lines += QString("%1: int value_%2 = compute(%3, \"document %4\");\n")
                     .arg(line)
                     .arg(line)
                     .arg(line % 97)
                     .arg(number);
    text->setPlainText(lines);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    new Highlighter(text->document());
    QObject::connect(text, &QPlainTextEdit::cursorPositionChanged,
                     [text] { say(QString("line %1").arg(text->textCursor().blockNumber() + 1)); });
    return text;
}

struct Item {
    const char* text;
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;  // none
    const char* shortcut = nullptr;
    bool checkable = false;
    bool separator_before = false;
};

struct MenuSpec {
    const char* title;
    std::vector<Item> items;
};

}  // namespace

int main(int argc, char** argv) {
    // The bridge registers on the accessibility bus only when asked to: as an application does under a
    // screen reader.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    int opening_ms = 0;
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], "--open-ms") == 0) opening_ms = std::atoi(argv[++index]);
    }
    QMainWindow window;
    window.setWindowTitle("Qt Editor Fixture");
    QStyle* style = application.style();
    const auto icon_of = [style](QStyle::StandardPixmap icon) {
        return icon == QStyle::SP_CustomBase ? QIcon() : style->standardIcon(icon);
    };
    const auto acted = [](QAction* action) {
        QObject::connect(action, &QAction::triggered, [action](bool checked) {
            const QString text = action->text().remove('&');
            if (action->isCheckable())
                say(QString("toggled %1 %2").arg(text).arg(checked ? 1 : 0));
            else
                say("triggered " + text);
        });
    };

    // Line Numbers first in its menu: it drops down over the tool bar, where "Find" lies below it.
    const std::vector<MenuSpec> menus = {
        {"File",
         {{"New", QStyle::SP_FileIcon, "Ctrl+N"},
          {"Open...", QStyle::SP_DialogOpenButton, "Ctrl+O"},
          {"Save", QStyle::SP_DialogSaveButton, "Ctrl+S"},
          {"Save As...", QStyle::SP_CustomBase, "Ctrl+Shift+S"},
          {"Save All"},
          {"Reload", QStyle::SP_BrowserReload, "F5", false, true},
          {"Print...", QStyle::SP_CustomBase, "Ctrl+P"},
          {"Close", QStyle::SP_DialogCloseButton, "Ctrl+W", false, true},
          {"Quit", QStyle::SP_TitleBarCloseButton, "Ctrl+Q"}}},
        {"Edit",
         {{"Undo", QStyle::SP_ArrowBack, "Ctrl+Z"},
          {"Redo", QStyle::SP_ArrowForward, "Ctrl+Y"},
          {"Cut", QStyle::SP_CustomBase, "Ctrl+X", false, true},
          {"Copy", QStyle::SP_CustomBase, "Ctrl+C"},
          {"Paste", QStyle::SP_CustomBase, "Ctrl+V"},
          {"Select All", QStyle::SP_CustomBase, "Ctrl+A", false, true},
          {"Read Only", QStyle::SP_CustomBase, nullptr, true}}},
        {"View",
         {{"Tool Bar", QStyle::SP_CustomBase, nullptr, true},
          {"Status Bar", QStyle::SP_CustomBase, nullptr, true},
          {"Side Pane", QStyle::SP_CustomBase, "F9", true},
          {"Zoom In", QStyle::SP_ArrowUp, "Ctrl++", false, true},
          {"Zoom Out", QStyle::SP_ArrowDown, "Ctrl+-"},
          {"Full Screen", QStyle::SP_TitleBarMaxButton, "F11", true}}},
        {"Search",
         {{"Find...", QStyle::SP_FileDialogContentsView, "Ctrl+F"},
          {"Find Next", QStyle::SP_ArrowDown, "F3"},
          {"Find Previous", QStyle::SP_ArrowUp, "Shift+F3"},
          {"Replace...", QStyle::SP_CustomBase, "Ctrl+H"},
          {"Go to Line...", QStyle::SP_CustomBase, "Ctrl+G", false, true}}},
        {"Options",
         {{"Line Numbers", QStyle::SP_CustomBase, "Ctrl+L", true},
          {"Word Wrap", QStyle::SP_CustomBase, "Ctrl+R", true},
          {"Show Spaces", QStyle::SP_CustomBase, nullptr, true},
          {"Auto Indent", QStyle::SP_CustomBase, nullptr, true},
          {"Highlight Current Line", QStyle::SP_CustomBase, nullptr, true},
          {"Preferences...", QStyle::SP_FileDialogDetailedView, "Ctrl+,", false, true}}},
        {"Tools",
         {{"Run", QStyle::SP_MediaPlay, "F6"},
          {"Stop", QStyle::SP_MediaStop, "Shift+F6"},
          {"Sort Lines", QStyle::SP_CustomBase, nullptr, false, true},
          {"Spell Check", QStyle::SP_CustomBase, "F7", true}}},
        {"Window",
         {{"Next Tab", QStyle::SP_ArrowRight, "Ctrl+Tab"},
          {"Previous Tab", QStyle::SP_ArrowLeft, "Ctrl+Shift+Tab"},
          {"Split View", QStyle::SP_CustomBase, nullptr, true, true}}},
        {"Help",
         {{"Contents", QStyle::SP_DialogHelpButton, "F1"},
          {"About", QStyle::SP_MessageBoxInformation, nullptr, false, true}}},
    };
    std::vector<QMenu*> titles;
    for (const auto& spec : menus) {
        QMenu* menu = window.menuBar()->addMenu(spec.title);
        titles.push_back(menu);
        for (const auto& item : spec.items) {
            if (item.separator_before) menu->addSeparator();
            QAction* action = menu->addAction(icon_of(item.icon), item.text);
            if (item.shortcut) action->setShortcut(QKeySequence(item.shortcut));
            action->setCheckable(item.checkable);
            // Shown on, as an editor starts with its line numbers and bars shown.
            action->setChecked(item.checkable && QString(item.text) != "Full Screen");
            acted(action);
        }
    }
    MenuAnnouncer announcer;
    application.installEventFilter(&announcer);

    auto* tabs = new QTabWidget;
    tabs->setTabsClosable(true);
    tabs->setMovable(true);
    tabs->addTab(document(1), "main.cpp");
    int opened = 1;
    QObject::connect(tabs->tabBar(), &QTabBar::tabBarClicked,
                     [tabs](int index) { say("clicked tab " + tabs->tabText(index)); });
    window.setCentralWidget(tabs);

    struct Tool {
        const char* text;
        QStyle::StandardPixmap icon;
    };
    const Tool tools[] = {
        {"New", QStyle::SP_FileIcon},
        {"Open", QStyle::SP_DialogOpenButton},
        {"Save", QStyle::SP_DialogSaveButton},
        {"Save All", QStyle::SP_DriveFDIcon},
        {"Close", QStyle::SP_DialogCloseButton},
        {"Undo", QStyle::SP_ArrowBack},
        {"Redo", QStyle::SP_ArrowForward},
        {"Cut", QStyle::SP_DialogDiscardButton},
        {"Copy", QStyle::SP_FileDialogNewFolder},
        // Tenth: below the middle of the Options menu's first item.
        {"Find", QStyle::SP_FileDialogContentsView},
        {"Replace", QStyle::SP_BrowserReload},
        {"Paste", QStyle::SP_DialogApplyButton},
        {"Zoom In", QStyle::SP_ArrowUp},
        {"Zoom Out", QStyle::SP_ArrowDown},
        {"Run", QStyle::SP_MediaPlay},
    };
    QToolBar* bar = window.addToolBar("Main tools");
    std::vector<QAction*> tool_actions;
    for (const auto& tool : tools) {
        QAction* action = bar->addAction(style->standardIcon(tool.icon), tool.text);
        tool_actions.push_back(action);
        const QString text = tool.text;
        if (text == "Open") {
            QObject::connect(action, &QAction::triggered, [&, tabs] {
                ++opened;
                auto* opening = document(opened);
                // Read and coloured in full before its tab shows, as an editor opens a large file: the
                // application answers nothing on the bus meanwhile.
                auto* colours = opening->document()->findChild<Highlighter*>();
                QElapsedTimer reading;
                reading.start();
                do
                    colours->rehighlight();
                while (reading.elapsed() < opening_ms);
                tabs->setCurrentIndex(tabs->addTab(opening, QString("file%1.cpp").arg(opened)));
                say(QString("tabs %1").arg(tabs->count()));
            });
        } else if (text == "Close") {
            // The newest document: the first stays open.
            QObject::connect(action, &QAction::triggered, [tabs] {
                if (tabs->count() > 1) delete tabs->widget(tabs->count() - 1);
                say(QString("tabs %1").arg(tabs->count()));
            });
        } else {
            acted(action);
        }
    }

    auto* files = new QListWidget;
    for (int row = 0; row < listed_files; ++row)
        files->addItem(QString("src/unit_%1.cpp").arg(row, 3, 10, QChar('0')));
    QObject::connect(files, &QListWidget::currentTextChanged,
                     [](const QString& text) { say("current " + text); });
    auto* side = new QDockWidget("Files", &window);
    side->setWidget(files);
    window.addDockWidget(Qt::LeftDockWidgetArea, side);

    window.statusBar()->addWidget(new QLabel("Ready"));
    window.statusBar()->addPermanentWidget(new QLabel("Ln 1, Col 1"));
    window.statusBar()->addPermanentWidget(new QLabel("UTF-8"));
    window.statusBar()->addPermanentWidget(new QLabel("C++"));

    window.resize(900, 640);
    window.move(40, 40);
    window.show();
    announce_once_registered(&window, [&] {
        for (QMenu* menu : titles) {
            const QRect title = window.menuBar()->actionGeometry(menu->menuAction());
            say_at("title", window.menuBar()->mapToGlobal(title.center()), menu->title());
        }
        for (QAction* action : tool_actions)
            say_at("tool", centre_of(bar->widgetForAction(action)), action->text());
        say_at("tab", tabs->tabBar()->mapToGlobal(tabs->tabBar()->tabRect(0).center()), tabs->tabText(0));
        auto* text = static_cast<QPlainTextEdit*>(tabs->widget(0));
        say_at("text", centre_of(text->viewport()), "main.cpp");
        for (int row : {3, 7}) {
            const QRect rect = files->visualItemRect(files->item(row));
            say_at("row", files->viewport()->mapToGlobal(rect.center()), files->item(row)->text());
        }
        say(QString("ready %1").arg(window.winId()));
    });
    return application.exec();
}
