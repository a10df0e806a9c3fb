#pragma once

#include <QDate>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// A sermon's fields as its file and its recovery snapshot keep them: the
// metadata and the manuscript as the rich-text editor's HTML. The editor
// fills one from its widgets to save and applies one after a load.
struct SermonData {
    QString title;
    QString subject;
    QString passage;
    QDate date;      // invalid after reading: the file gave no usable date
    QString series;
    int part = 0;    // part within the series, 0 to kMaxPart; 0 means none
    QString html;    // the whole manuscript (QTextEdit::toHtml)
    // What the preparation sheets hold, by sheet kind ("expository",
    // "topical", "textual") and field key; only non-empty values, and no
    // kind without one.
    QMap<QString, QMap<QString, QString>> prep;

    static constexpr int kMaxPart = 999;

    // The sheet kinds in the order of SermonPrep's types.
    static QStringList prepKinds();

    // The object of the package's data member: title, subject, passage,
    // date ("yyyy-MM-dd"), series, part and html; "prep" only when a sheet
    // holds something, so readers that do not know it lose nothing.
    QJsonObject toJson() const;

    // Reads such an object without trusting it: a missing key or a value of
    // another type gives empty text, part 0 or an invalid date.
    static SermonData fromJson(const QJsonObject& object);

    // "part" as the editor's spin box takes it: a whole number limited to 0
    // to kMaxPart; anything else (missing, text, a fraction) is 0.
    static int partFromJson(const QJsonValue& value);
    // "date" as an ISO date; invalid when missing or unparsable.
    static QDate dateFromJson(const QJsonValue& value);

    bool operator==(const SermonData& other) const;
    bool operator!=(const SermonData& other) const { return !(*this == other); }
};
