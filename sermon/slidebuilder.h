#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QLabel;

// The "Slides" inner tab of a sermon editor. For now it keeps the slide list,
// the sermon text and the theme; the editor, preview, presenting and exports
// come with the slide builder itself.
class SlideBuilder : public QWidget
{
    Q_OBJECT
public:
    // One slide, shared with the presenter window.
    struct Slide {
        int layout = 0;          // 0 bullet list, 1 title only, 2 scripture or quotation
        QString title;
        QStringList bullets;     // the body lines in order
        QString background;      // absolute path of the picture; empty for none
    };

    explicit SlideBuilder(QWidget* parent = nullptr);

    // The manuscript as plain text; the sermon editor gives it each time the
    // "Slides" tab becomes current.
    void setSermonText(const QString& text);
    QString sermonText() const { return m_sermonText; }

    // 1 is dark, anything else light.
    void applyTheme(int code);
    int themeCode() const { return m_theme; }

    // Replaces every slide with one bullet-list slide per (title, lines) pair.
    void populateSlides(const QList<std::pair<QString, QStringList>>& slides);
    // Whether the slides differ from the single blank slide of a new builder.
    bool hasContent() const;
    QList<Slide> slides() const { return m_slides; }

signals:
    void requestAiSlideGeneration(const QString& sermonText);

private:
    static Slide blankSlide();

    QList<Slide> m_slides;
    QString m_sermonText;
    QLabel* m_placeholder = nullptr;
    int m_theme = 1;
};
