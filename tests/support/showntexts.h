#pragma once

// Every text a window shows, gathered by walking its widgets: label texts,
// tooltips, list rows (text and tooltip), combo box entries, button texts
// and a message box's texts. A test of outside text checks each is bounded.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace ShownTexts {

struct Shown {
    QString where; // the widget's class and object name, and the part
    QString text;
};

inline QString nameOf(const QWidget* widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
        + widget->objectName();
}

// What `widget` itself shows (not its children).
inline QList<Shown> ownTexts(QWidget* widget)
{
    QList<Shown> shown;
    const QString name = nameOf(widget);
    if (!widget->toolTip().isEmpty())
        shown.append({name + QStringLiteral(" tooltip"), widget->toolTip()});
    if (auto* label = qobject_cast<QLabel*>(widget))
        shown.append({name, label->text()});
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        shown.append({name, button->text()});
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < box->count(); ++i)
            shown.append({name + QStringLiteral(" entry"), box->itemText(i)});
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            shown.append({name + QStringLiteral(" row"), list->item(i)->text()});
            if (!list->item(i)->toolTip().isEmpty())
                shown.append({name + QStringLiteral(" row tooltip"), list->item(i)->toolTip()});
        }
    }
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        shown.append({name + QStringLiteral(" text"), box->text()});
        shown.append({name + QStringLiteral(" informative text"), box->informativeText()});
        shown.append({name + QStringLiteral(" detailed text"), box->detailedText()});
    }
    return shown;
}

// What `root` and every widget under it show.
inline QList<Shown> of(QWidget* root)
{
    QList<Shown> shown = ownTexts(root);
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children)
        shown += ownTexts(child);
    return shown;
}

// What every widget of the application shows.
inline QList<Shown> everywhere()
{
    QList<Shown> shown;
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        shown += ownTexts(widget);
    return shown;
}

// The lines of a text as Qt's views break them (LF, CR, CR LF, U+2028,
// U+2029, and a rich text's <br> and <p>).
inline int lineCount(const QString& text)
{
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029)
            ++lines;
    }
    return lines + int(text.count(QStringLiteral("<br>"))) + int(text.count(QStringLiteral("<p>")));
}

} // namespace ShownTexts
