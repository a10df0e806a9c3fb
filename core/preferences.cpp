/*
 * Reads and writes the workspace preferences, spreading their keys over two QSettings files: a key
 * goes to the local file when AppPaths::isLocalOnlyKey accepts its "Workspace/"-prefixed path, and
 * to the synced file otherwise. read, write and writeChanged take both files already inside the
 * group. load and save open the two SettingsStore files, enter the group and then call read or
 * write. withSynced lays values found in the synced file over a copy, and withLocalOf takes the
 * local-only fields from another Preferences.
 */
#include "preferences.h"

#include "core/apppaths.h"
#include "core/settingsstore.h"

#include <QSettings>
#include <QVariant>

namespace {

const QString kGroup = QStringLiteral("Workspace");

// localKeys and syncedKeys are built only from this list, so a field whose key is not listed here
// appears in neither list.
const char* const kKeys[] = {
    "fontSize",   "aiFontSize",         "aiMaxTokens", "aiMode",
    "apiKey",     "onlineProvider",     "onlineModel", "localModel",
    "fontFamily", "checkUpdateStartup", "betaChannel", "theme",
};

// The one rule for what stays on this computer (the API key, the local model).
bool isLocal(const char* key)
{
    // The key is checked as a group path, e.g. "apiKey" becomes "Workspace/apiKey", so the rule
    // sees the same path the files store.
    return AppPaths::isLocalOnlyKey(kGroup + QLatin1Char('/') + QLatin1String(key));
}

// Returns a reference to one of the caller's two files; nothing is opened or owned here.
QSettings& fileFor(const char* key, QSettings& synced, QSettings& local)
{
    return isLocal(key) ? local : synced;
}

QVariant value(const char* key, QSettings& synced, QSettings& local, const QVariant& fallback)
{
    return fileFor(key, synced, local).value(QLatin1String(key), fallback);
}

void setValue(const char* key, QSettings& synced, QSettings& local, const QVariant& v)
{
    fileFor(key, synced, local).setValue(QLatin1String(key), v);
}

} // namespace

Preferences Preferences::read(QSettings& synced, QSettings& local)
{
    // A default-constructed Preferences supplies each fallback, so every key absent from its file
    // keeps its default value.
    const Preferences d;
    Preferences p;
    p.fontSize = value("fontSize", synced, local, d.fontSize).toInt();
    p.aiFontSize = value("aiFontSize", synced, local, d.aiFontSize).toInt();
    p.aiMaxTokens = value("aiMaxTokens", synced, local, d.aiMaxTokens).toInt();
    p.aiMode = value("aiMode", synced, local, d.aiMode).toInt();
    p.apiKey = value("apiKey", synced, local, d.apiKey).toString();
    // The model belongs to its provider: without a stored provider both fall
    // back to their defaults together.
    if (fileFor("onlineProvider", synced, local).contains(QStringLiteral("onlineProvider"))) {
        // Only reached when a provider is stored; otherwise p keeps the default provider and model
        // from its constructor.
        p.onlineProvider = value("onlineProvider", synced, local, d.onlineProvider).toString();
        p.onlineModel = value("onlineModel", synced, local, d.onlineModel).toString();
    }
    p.localModel = value("localModel", synced, local, d.localModel).toString();
    p.fontFamily = value("fontFamily", synced, local, d.fontFamily).toString();
    p.checkUpdateStartup =
        value("checkUpdateStartup", synced, local, d.checkUpdateStartup).toBool();
    p.betaChannel = value("betaChannel", synced, local, d.betaChannel).toBool();
    p.theme = value("theme", synced, local, d.theme).toInt();
    return p;
}

// Writes every key whether or not it changed, each to the file isLocal picks for it.
void Preferences::write(QSettings& synced, QSettings& local) const
{
    setValue("fontSize", synced, local, fontSize);
    setValue("aiFontSize", synced, local, aiFontSize);
    setValue("aiMaxTokens", synced, local, aiMaxTokens);
    setValue("aiMode", synced, local, aiMode);
    setValue("apiKey", synced, local, apiKey);
    setValue("onlineProvider", synced, local, onlineProvider);
    setValue("onlineModel", synced, local, onlineModel);
    setValue("localModel", synced, local, localModel);
    setValue("fontFamily", synced, local, fontFamily);
    setValue("checkUpdateStartup", synced, local, checkUpdateStartup);
    setValue("betaChannel", synced, local, betaChannel);
    setValue("theme", synced, local, theme);
}

// Writes a key only when its value differs from base or its file lacks it. With fontSize 12 in
// both and the key present, the file entry is left untouched; with the key absent, 12 is written.
void Preferences::writeChanged(const Preferences& base, QSettings& synced, QSettings& local) const
{
    // Checks the file the key belongs to, not both files.
    const auto missing = [&](const char* key) {
        return !fileFor(key, synced, local).contains(QLatin1String(key));
    };
    const auto put = [&](const char* key, const QVariant& now, const QVariant& before) {
        if (now != before || missing(key))
            setValue(key, synced, local, now);
    };
    put("fontSize", fontSize, base.fontSize);
    put("aiFontSize", aiFontSize, base.aiFontSize);
    put("aiMaxTokens", aiMaxTokens, base.aiMaxTokens);
    put("aiMode", aiMode, base.aiMode);
    put("apiKey", apiKey, base.apiKey);
    // A model read without its provider falls back with it, so the two go
    // to the file as one.
    if (onlineProvider != base.onlineProvider || onlineModel != base.onlineModel
        || missing("onlineProvider") || missing("onlineModel")) {
        // Both are written even when only one changed, so read never finds a model stored without
        // its provider.
        setValue("onlineProvider", synced, local, onlineProvider);
        setValue("onlineModel", synced, local, onlineModel);
    }
    put("localModel", localModel, base.localModel);
    put("fontFamily", fontFamily, base.fontFamily);
    put("checkUpdateStartup", checkUpdateStartup, base.checkUpdateStartup);
    put("betaChannel", betaChannel, base.betaChannel);
    put("theme", theme, base.theme);
}

// Starts from this copy and replaces only non-local fields whose keys are present in the synced
// file with a usable value; apiKey and localModel are never read here.
Preferences Preferences::withSynced(QSettings& synced) const
{
    Preferences p = *this;
    const auto text = [&synced](const char* key, QString* target) {
        if (isLocal(key) || !synced.contains(QLatin1String(key)))
            return;
        const QVariant v = synced.value(QLatin1String(key));
        // A stored value that cannot become a string leaves the field as it was.
        if (v.canConvert<QString>())
            *target = v.toString();
    };
    const auto number = [&synced](const char* key, int* target) {
        if (isLocal(key) || !synced.contains(QLatin1String(key)))
            return;
        bool ok = false;
        // A stored value such as "abc" fails the conversion and leaves the field unchanged.
        const int n = synced.value(QLatin1String(key)).toInt(&ok);
        if (ok)
            *target = n;
    };
    const auto flag = [&synced](const char* key, bool* target) {
        if (isLocal(key) || !synced.contains(QLatin1String(key)))
            return;
        // Trimmed and lower-cased, so " TRUE " counts as true; any other text such as "yes" leaves
        // the flag unchanged.
        const QString v = synced.value(QLatin1String(key)).toString().trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            *target = true;
        else if (v == QLatin1String("false") || v == QLatin1String("0"))
            *target = false;
    };
    text("fontFamily", &p.fontFamily);
    number("fontSize", &p.fontSize);
    number("aiFontSize", &p.aiFontSize);
    number("aiMaxTokens", &p.aiMaxTokens);
    number("aiMode", &p.aiMode);
    text("onlineProvider", &p.onlineProvider);
    text("onlineModel", &p.onlineModel);
    flag("checkUpdateStartup", &p.checkUpdateStartup);
    flag("betaChannel", &p.betaChannel);
    number("theme", &p.theme);
    return p;
}

// Copies a field only when its key is local-only by the same rule, so a key the rule puts in the
// synced file keeps this object's value.
Preferences Preferences::withLocalOf(const Preferences& other) const
{
    Preferences p = *this;
    if (isLocal("apiKey"))
        p.apiKey = other.apiKey;
    if (isLocal("localModel"))
        p.localModel = other.localModel;
    return p;
}

Preferences Preferences::load()
{
    SettingsStore synced = SettingsStore::synced();
    SettingsStore local = SettingsStore::local();
    // The group must be entered before read, which looks keys up without a prefix.
    synced->beginGroup(kGroup);
    local->beginGroup(kGroup);
    return read(synced.settings(), local.settings());
}

bool Preferences::save() const
{
    SettingsStore synced = SettingsStore::synced();
    SettingsStore local = SettingsStore::local();
    synced->beginGroup(kGroup);
    local->beginGroup(kGroup);
    write(synced.settings(), local.settings());
    // The synced result is stored first so that local.save() is always called; the save reports
    // success only when both files saved.
    const bool syncedSaved = synced.save();
    return local.save() && syncedSaved;
}

// Keys are listed in kKeys order.
QStringList Preferences::localKeys()
{
    QStringList keys;
    for (const char* key : kKeys)
        if (isLocal(key))
            keys.append(QLatin1String(key));
    return keys;
}

QStringList Preferences::syncedKeys()
{
    QStringList keys;
    for (const char* key : kKeys)
        if (!isLocal(key))
            keys.append(QLatin1String(key));
    return keys;
}

// Compares all twelve fields, the local-only ones included.
bool Preferences::operator==(const Preferences& o) const
{
    return fontFamily == o.fontFamily && fontSize == o.fontSize && aiFontSize == o.aiFontSize
        && aiMaxTokens == o.aiMaxTokens && aiMode == o.aiMode && apiKey == o.apiKey
        && onlineProvider == o.onlineProvider && onlineModel == o.onlineModel
        && localModel == o.localModel && checkUpdateStartup == o.checkUpdateStartup
        && betaChannel == o.betaChannel && theme == o.theme;
}
