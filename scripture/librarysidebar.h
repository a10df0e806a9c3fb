#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class AiHelper;
class QButtonGroup;
class QComboBox;
class QIcon;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The left-hand part of the main window: a rail of eight buttons that is always
// visible and, beside it, a collapsible panel with the Bible page (translation
// chooser and book tree) and the AI page. It keeps no data of its own: it turns
// presses and clicks into requests and relays the AI panel's results.
class LibrarySidebar : public QWidget
{
    Q_OBJECT
public:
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

    AiHelper* aiHelper() const;
    void setAiFontSize(int px);
    void setAiContext(const QString& text);

    // 2 is light, any other code dark.
    void applyTheme(int code);

signals:
    void chapterSelected(const QString& translation, int book, int chapter);
    void bibleVersionChanged(const QString& translation);
    void sermonBuilderRequested();
    void collapseRequested();
    void aiTextToSermon(const QString& text);
    void requestUpdateSermonPrep(const QMap<QString, QString>& fields, bool show);
    void requestUpdateSlides(const QList<std::pair<QString, QList<QString> > >& slides);
    void aiRequestingContext();
    void settingsRequested();
    void libraryRequested();
    void searchTabRequested(const QString& query);
    void bibleReferenceClicked(const QString& reference);
    void notesRequested();
    void calendarRequested();

public slots:
    void onTabChanged(int index);
    void onTreeItemClicked(QTreeWidgetItem* item, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupBibleTab();
    void setupAiTab();
    void fillChapters(QTreeWidgetItem* item);

    static QIcon makeBibleIcon();
    static QIcon makeLibraryIcon();
    static QIcon makeSearchIcon();
    static QIcon makeSermonIcon();
    static QIcon makeAiIcon();
    static QIcon makeSettingsIcon();
    static QIcon makeNotesIcon();
    static QIcon makeCalendarIcon();

    QWidget* rail = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    QList<QToolButton*> buttons;
    int theme = 1;
    QStackedWidget* pages = nullptr;
    QWidget* panel = nullptr;
    QComboBox* bibleCombo = nullptr;
    QTreeWidget* bookTree = nullptr;
    AiHelper* aiPanel = nullptr;
    bool collapsed = false;
};
