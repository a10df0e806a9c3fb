#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

// A preparation sheet: a fill-in form that walks the preacher through one
// homiletic method (expository, topical or textual) and turns the filled form
// into a starting manuscript. A sheet lives as an inner tab of a sermon
// editor, which keeps its values with the sermon. Every field carries its map
// key as object name.
class SermonPrep : public QWidget
{
    Q_OBJECT
public:
    // Any value other than Topical and Textual behaves as Expository.
    enum PrepType { Expository = 0, Topical = 1, Textual = 2 };

    SermonPrep(PrepType type, QWidget* parent = nullptr);

    PrepType prepType() const { return m_prepType; }

    // The manuscript HTML of the sheet's kind, and of the two other kinds.
    QString generateManuscript() const;
    QString generateTopicalManuscript() const;
    QString generateTextualManuscript() const;
    // The plain-text summary of the sheet's kind.
    QString currentText() const;

    // Fills the sheet's own fields from a preparation-sheet map: keys are
    // compared exactly; a key that is absent leaves its field as it is, and
    // every other key is ignored. Values are taken as plain text.
    void updateFields(const QMap<QString, QString>& fields);

    // 2 is light, anything else dark.
    void applyTheme(int theme);

    // The current values of the sheet's fields, by key.
    QMap<QString, QString> values() const;
    // Only the fields that hold something.
    QMap<QString, QString> filledValues() const;
    bool hasContent() const { return !filledValues().isEmpty(); }
    // Empties every field.
    void clearFields();

    // The text the sermon's fields and sheets hold together, as its file
    // counts it (keys included); unless set, this sheet's values alone. An
    // area refuses a paste that would take it past the budget ("Paste Too
    // Large") and nothing changes.
    void setTextInUse(std::function<qint64()> inUse);
    qint64 textInUse() const;

signals:
    void sendToManuscriptRequested(const QString& text);
    // Any field changed, typed or filled.
    void edited();

private:
    int m_theme = 1;
    bool m_themeApplied = false;   // applyTheme has run
    void setupUI();
    void setupExpositoryUI(QVBoxLayout* form);
    void setupTopicalUI(QVBoxLayout* form);
    void setupTextualUI(QVBoxLayout* form);

    // A field of the form: its map key, the caption shown with it and its
    // placeholder.
    struct Field {
        const char* key;
        const char* caption;
        const char* placeholder;
    };

    QLineEdit* createField(const QString& key, const QString& placeholder);
    QTextEdit* createArea(const QString& key, const QString& placeholder, int maxHeight = -1);
    QLabel* caption(const QString& text);
    QLabel* bigCaption(const QString& text);
    QGroupBox* pointBox(const QString& title);
    QGroupBox* sectionBox(const QString& title);
    // A grid of captions beside one-line fields, one row each.
    void addFieldRows(QVBoxLayout* form, std::initializer_list<Field> rows);
    // The two boxes side by side, each a caption above an area per field.
    void addIntroductionAndConclusion(QVBoxLayout* form, std::initializer_list<Field> introduction,
                                      std::initializer_list<Field> conclusion);
    void addHeader(QVBoxLayout* form, const QString& text);
    void addOutlineLabel(QVBoxLayout* form);
    void addManuscriptButton(QVBoxLayout* form);

    PrepType m_prepType;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_formWidget = nullptr;
    QLabel* m_headerLabel = nullptr;
    QLabel* m_outlineLabel = nullptr;
    QPushButton* m_manuscriptButton = nullptr;
    QMap<QString, QLineEdit*> m_lines;
    QMap<QString, QTextEdit*> m_areas;
    std::function<qint64()> m_textInUse;
};
