// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Gives each setting a name in the INI file and a fallback, and reads and writes the settings
// through that table. The shared instance holds just a path, where empty stands for the default
// file. No open QSettings is kept: value() and setValue() each make one on whatever path() gives
// at that moment, so a switch by useFile() or a Temporary takes effect with the next call.
struct KeyInfo
{
    QString name;
    QVariant fallback;
};

KeyInfo infoOf(Settings::Key key)
{
    switch (key) {
    case Settings::Key::ImportSalesReportsWithoutAsking:
        return {u"downloads/importSalesReportsWithoutAsking"_s, false};
    case Settings::Key::HistorySplit:
        return {u"history/split"_s, QByteArray()};
    case Settings::Key::DailyScanOn:
        return {u"dailyScan/on"_s, false};
    case Settings::Key::DailyScanAt:
        return {u"dailyScan/at"_s, u"09:00"_s};
    case Settings::Key::DailyScanShops:
        return {u"dailyScan/shops"_s, QStringList()};
    case Settings::Key::DailyScanIncludePrivate:
        return {u"dailyScan/includePrivate"_s, false};
    case Settings::Key::DailyScanNotify:
        return {u"dailyScan/notify"_s, true};
    case Settings::Key::NotificationId:
        return {u"dailyScan/notificationId"_s, 0U};
    case Settings::Key::WindowLastOpen:
        return {u"window/lastOpen"_s, QDateTime()};
    case Settings::Key::EarningsSplit:
        return {u"earnings/split"_s, QByteArray()};
    case Settings::Key::HistoryCompareWith:
        return {u"history/compareWith"_s, QString()};
    }
    return {};
}

} // namespace

Settings &Settings::instance()
{
    static Settings settings;
    return settings;
}

QString Settings::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(folder).filePath(u"settings.ini"_s);
}

QString Settings::path() const
{
    return m_path.isEmpty() ? defaultPath() : m_path;
}

void Settings::useFile(const QString &path)
{
    m_path = path;
}

Settings::Temporary::Temporary()
    : m_before(instance().m_path)
{
    // m_folder is made before this body runs, so path() already names a file in the new folder.
    instance().useFile(path());
}

Settings::Temporary::~Temporary()
{
    // This body runs before m_folder is destroyed, so the settings have left the temporary file
    // before its folder is removed.
    instance().useFile(m_before);
}

QVariant Settings::value(Key key) const
{
    const KeyInfo info = infoOf(key);
    return QSettings(path(), QSettings::IniFormat).value(info.name, info.fallback);
}

void Settings::setValue(Key key, const QVariant &value)
{
    // The QSettings object ends with this statement and saves the value then, so a slot on
    // changed() that calls value() finds the new one.
    QSettings(path(), QSettings::IniFormat).setValue(infoOf(key).name, value);
    emit changed(key);
}
