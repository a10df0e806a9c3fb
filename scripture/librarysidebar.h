#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QButtonGroup;
class QComboBox;
class QIcon;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The left-hand part of the main window: a rail of eight buttons that is always
// visible and, beside it, a collapsible panel with the Bible page (translation
// chooser and book tree) and the AI page. It keeps no data of its own: it turns
// presses and clicks into requests. It hosts the AI panel; the main window
// builds it when the AI page first opens and wires the panel's results.
class LibrarySidebar : public QWidget
{
    Q_OBJECT
public:
    // The rail's buttons, top to bottom; each button's id in the group.
    enum RailButton {
        BibleButton = 0,
        LibraryButton = 1,
        SearchButton = 2,
        SermonButton = 3,
        AiButton = 4,
        SettingsButton = 5,
        NotesButton = 6,
        CalendarButton = 7,
        RailButtonCount = 8,
        NoRailButton = -1
    };

    explicit LibrarySidebar(QWidget* parent = nullptr);

    void populateBibles(const QStringList& names);
    // Reflects the current tab's translation without reporting it back as a
    // choice of the user.
    void setBibleVersion(const QString& name);
    QString bibleVersion() const;
    void triggerSearch(const QString& text);

    void setCollapsed(bool collapse);
    bool isCollapsed() const;
    void openAiTab();

    // Marks the button of the page the user sees: the tab page's own button,
    // or with NoRailButton the panel page's button (Bible or AI) while the
    // panel shows, none while it is hidden. Emits nothing.
    void markShownPage(RailButton button);
    // The checked button, or NoRailButton.
    RailButton checkedButton() const;

    // The rail's buttons in rail order, and the scroll area that holds them
    // (it scrolls when the window is too low for the smallest buttons).
    QList<QToolButton*> railButtons() const { return m_buttons; }
    QScrollArea* railArea() const { return m_railArea; }
    // The button size s for a rail of that height: the buttons are s wide
    // (wider where the longest label needs it) and s + 14 high; the largest
    // s at which all eight, the spacing and the margins fit, at most 80 and
    // never below 48.
    static int buttonSizeFor(int railHeight);

    // The AI page shown under the rail's AI button, built and wired by the
    // window. The sidebar owns it; a page handed over before is deleted.
    // Until one is given, aiPageNeeded asks for it each time the AI page is
    // about to show, so the window may build it only then.
    void setAiPage(QWidget* page);
    QWidget* aiPage() const;

    // 2 is light, any other code dark.
    void applyTheme(int code);

signals:
    void chapterSelected(const QString& translation, int book, int chapter);
    void bibleVersionChanged(const QString& translation);
    void sermonBuilderRequested();
    void collapseRequested();
    void settingsRequested();
    void libraryRequested();
    void searchTabRequested(const QString& query);
    void notesRequested();
    void calendarRequested();
    // Emitted while the AI page is still the empty stand-in, right before it
    // shows; a receiver may call setAiPage at once.
    void aiPageNeeded();

public slots:
    void onTabChanged(int index);
    void onTreeItemClicked(QTreeWidgetItem* item, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setupBibleTab();
    void setupAiTab();
    void fillChapters(QTreeWidgetItem* item);

    static QIcon makeBibleIcon(const QColor& color);
    static QIcon makeLibraryIcon(const QColor& color);
    static QIcon makeSearchIcon(const QColor& color);
    static QIcon makeSermonIcon(const QColor& color);
    static QIcon makeAiIcon(const QColor& color);
    static QIcon makeSettingsIcon(const QColor& color);
    static QIcon makeNotesIcon(const QColor& color);
    static QIcon makeCalendarIcon(const QColor& color);

    void fitRail();
    // The width a button needs to show its label whole.
    int widestLabel() const;

    QScrollArea* m_railArea = nullptr;
    QWidget* m_rail = nullptr;
    QButtonGroup* m_buttonGroup = nullptr;
    QList<QToolButton*> m_buttons;
    QList<QIcon (*)(const QColor&)> m_iconPainters; // one per button
    QColor m_iconColor;
    int m_theme = 1;
    bool m_themed = false; // applyTheme has run
    QStackedWidget* m_pages = nullptr;
    QWidget* m_panel = nullptr;
    QComboBox* m_bibleCombo = nullptr;
    QTreeWidget* m_bookTree = nullptr;
    QWidget* m_aiPage = nullptr;
    bool m_aiPageGiven = false; // m_aiPage came from setAiPage
    bool m_collapsed = false;
};
