#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QUrl;

// The "Dictionary" tab of a Bible reader's side panel: a lookup field above
// the definition, whose scripture references show their verse in a tooltip
// while the pointer rests on them.
class DictionaryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DictionaryPanel(QWidget* parent = nullptr);

    // Looks the term up and shows the result; the field keeps its text.
    void lookup(const QString& term);
    // 2 is light; any other value restores the construction (dark) styles.
    void applyTheme(int code);

private slots:
    void onSearch();
    void onHovered(const QUrl& url);

private:
    QLineEdit* m_termEdit = nullptr;
    QTextBrowser* m_resultView = nullptr;
};
